#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QAction;

// How long a window opened from the main window lives.
enum class Lebensdauer {
    Behalten, // made at the first opening, then shown again with its state; closing hides it
    Modal, // made, shown modally and freed at every opening
    Neu, // made and shown without waiting at every opening; freed with its owner at the end of the run
};

// The windows and routines that the main window's commands reach, by name, and
// the one place that carries out the three lifetimes. A window or routine becomes
// available with a single registrieren() line; until then the commands that
// reach it stay disabled.
class Fensterregister : public QObject
{
    Q_OBJECT

public:
    // Makes the window with the given owner (the main window). A modal window is a QDialog.
    using Fabrik = std::function<QWidget *(QWidget *besitzer)>;

    void registrieren(const QString &klasse, Fabrik fabrik);
    // A command's work that opens no window of its own (named after the command).
    void registrierenAblauf(const QString &name, std::function<void()> ablauf);
    void entfernen(const QString &name);
    bool vorhanden(const QString &klasse) const;
    QStringList klassen() const; // every registered window class, sorted
    std::function<void()> ablauf(const QString &name) const;

    // Opens the window the way the lifetime says. Returns the shown window, or
    // nullptr for a modal one (freed when this returns). Throws kalvero::Error
    // with a German message for a window that is not registered.
    QWidget *oeffnen(const QString &klasse, Lebensdauer lebensdauer, QWidget *besitzer);

    // The kept window, or the newest window of a "new" class; nullptr before the first opening.
    QWidget *fenster(const QString &klasse) const;

signals:
    void registriert(const QString &name);

private:
    struct Eintrag
    {
        Fabrik fabrik;
        QPointer<QWidget> zuletzt;
    };

    QWidget *behaltenesZeigen(Eintrag &eintrag, QWidget *besitzer);
    void modalZeigen(const Eintrag &eintrag, QWidget *besitzer);
    QWidget *neuesZeigen(Eintrag &eintrag, QWidget *besitzer);

    QHash<QString, Eintrag> m_eintraege;
    QHash<QString, std::function<void()>> m_ablaeufe;
};

// What a command or control says while its function is not there yet.
QString nichtVerfuegbarText();

// Keeps a command that opens a window of the register disabled, with the text above as its
// tooltip, until that window is registered; then it has its own tooltip again.
void verfuegbarMitFenster(QAction &aktion, const QString &klasse);

// The program's one register.
Fensterregister &fensterregister();

// Shows a window, brings it to the front and restores it when minimised.
void nachVorne(QWidget &fenster);
