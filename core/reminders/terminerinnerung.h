#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QTimer;
class TErinnerungsfenster;

// The appointment reminders of the run: the minute tick that fills and shows the pop-up, what
// its links do, and the short jump timer that opens a linked appointment after the dialog that
// asked for it has closed. Its one instance is terminerinnerung().
class Terminerinnerung : public QObject
{
    Q_OBJECT

public:
    explicit Terminerinnerung(QObject *parent = nullptr);
    ~Terminerinnerung() override;

    TErinnerungsfenster &fenster();
    QTimer *timerspringezutermin;

    // One tick of the reminder timer. A failing query ends the tick with a German message; the
    // next tick tries again.
    void tick();
    void AlertWindow1AnchorClick(const QString &anker, int index);
    // Opens the appointment of sprungtermin after 250 ms.
    void sprungStarten();
    void timerspringezuterminTimer();

    // Seams that tests replace: opening an appointment, and the delay question (the typed
    // text, nothing when cancelled).
    std::function<void(const QString &uid)> terminOeffnen;
    std::function<std::optional<QString>()> verzoegerungFragen;

private:
    std::unique_ptr<TErinnerungsfenster> m_fenster;
};

Terminerinnerung &terminerinnerung();
