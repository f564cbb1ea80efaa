#pragma once

#include <QStringList>
#include <QWidget>

class QLabel;
class QTextBrowser;
class QTimer;
class QToolButton;

// The reminder pop-up: a frameless window that stays on top in the top left corner of the
// screen and shows a list of HTML messages one at a time, with buttons to step through them,
// the position as "%d von %d" and a close button. It hides itself after its display time and
// reports clicks on the links of a message.
class TErinnerungsfenster : public QWidget
{
    Q_OBJECT

public:
    explicit TErinnerungsfenster(QWidget *parent = nullptr);

    void setzeAnzeigedauer(int millisekunden);
    void setzeAutomatischAusblenden(bool an);

    void leeren();
    void hinzufuegen(const QString &html);
    void loeschen(int index);
    int anzahl() const
    {
        return m_meldungen.size();
    }
    int aktuell() const
    {
        return m_aktuell;
    }
    QString meldung(int index) const
    {
        return m_meldungen.value(index);
    }
    void zeigeMeldung(int index);
    // Shows the window with its first message, top left, and starts the display time.
    void anzeigen();
    QString position() const; // "2 von 3"

signals:
    // A link of the message at that index was clicked.
    void ankerGeklickt(const QString &anker, int index);

private:
    void aktualisieren();
    void leisteAktualisieren(); // position and arrows only

    QStringList m_meldungen;
    int m_aktuell = -1;
    bool m_automatisch = true;
    QTextBrowser *m_text;
    QLabel *m_position;
    QToolButton *m_zurueck;
    QToolButton *m_weiter;
    QToolButton *m_schliessen;
    QTimer *m_ausblenden;
};
