#pragma once

#include "core/mainwindow/hinweisdaten.h"
#include "core/mainwindow/pop3zaehler.h"

#include <QDate>
#include <QElapsedTimer>
#include <QHash>
#include <QWidget>
#include <array>
#include <functional>

class KlappPanel;
class QAction;
class QCheckBox;
class QLabel;
class QTimer;
class QToolButton;
class TMonatskalender;

// The main window's client area: counters of what is due, the month calendar of the
// appointments and the goal-achievement figures, refreshed every five minutes.
class TDashboard : public QWidget
{
    Q_OBJECT

public:
    explicit TDashboard(QWidget *parent = nullptr);
    ~TDashboard() override;

    // Shows or hides the three goal-achievement buttons and the goal labels after the smiley
    // switch of the ini (the valuation label only while the year plans a valuation).
    void zielerreichungAnzeigen();
    // One goal figure of the planning: the label's text and the smiley image (0 to 3).
    struct Zielfigur
    {
        QString text;
        int bild = 0;
    };
    // The planning computation's figures for turnover, commission and valuation, whether the
    // year plans a valuation, and the panel's caption.
    void zielerreichungSetzen(
        const std::array<Zielfigur, 3> &figuren, bool bewertungGeplant, const QString &titel);
    // The smiley image of a goal button (0 to 3).
    int smileybild(int knopf) const
    {
        return m_smileys.at(static_cast<std::size_t>(knopf));
    }

    // The refresh and the button that runs it, and the button of the today view.
    void setzeAktionen(QAction *aktualisieren, QAction *today);
    // Counts everything and rebuilds the calendar. The mail servers are asked without
    // blocking the window; the refresh ends (aktualisiert()) when they have answered.
    // A call while a refresh runs does nothing.
    void actAktualisierenExecute();
    bool laeuft() const
    {
        return m_laeuft;
    }

    // Marks the days with appointments of the weeks the calendar shows.
    void kalenderLaden();
    // The subjects of a day's entries, in order of their start.
    QStringList betreffe(const QDate &tag);

    // The counts of the last refresh.
    const Hinweisdaten &hinweisdaten() const
    {
        return m_hinweise;
    }
    int anzahlEmails() const
    {
        return m_anzahlEmails;
    }
    Pop3Zaehler &pop3Zaehler()
    {
        return m_pop3;
    }

    // "Hinweise": the counters.
    KlappPanel *AdvPanel10;
    QLabel *lblAnzahlWiedervorlagen;
    QLabel *lblAnzahlAufgaben;
    QLabel *lblanzahltermine;
    QLabel *lblAnzahlKursziel;
    QLabel *lblAnzahlStopLoss;
    QLabel *lblAnzahlLaufzeitEnde;
    QLabel *lblAnzahlEmails;
    QLabel *lblEmailEingangUnbearbeitet;
    QLabel *lblEmailEingangUngelesen;
    QCheckBox *CheckEmails; // kept in the settings ini
    QCheckBox *CheckGoogleSync; // shows GoogleSync of the Google settings, read-only

    // "Kalenderübersicht".
    KlappPanel *AdvPanel2;
    TMonatskalender *MonthCalendar1;

    // "Zielerreichung": the planning computation writes these texts; the buttons
    // follow the options switch of the goal-achievement smileys.
    KlappPanel *AdvPanel4;
    QLabel *Label2;
    QLabel *labelZEUmsatz;
    QLabel *LabelZEProvision;
    QLabel *LabelZEBewertung;
    QToolButton *AdvGlowButton40;
    QToolButton *AdvGlowButton45;
    QToolButton *AdvGlowButton46;

    // Five minutes from the end of one refresh to the start of the next; off until
    // the first refresh and while one runs. The online update stops it too.
    QTimer *VrTimer1;

signals:
    void kalenderGewaehlt(const QDate &tag); // today's appointments counter or a calendar day
    void aufgabenGewaehlt();
    void wiedervorlagenGewaehlt();
    void emailsAufServerGewaehlt();
    void emailEingangGewaehlt();
    void depotauswertungGewaehlt(int seite);
    void planungGewaehlt();
    // A refresh has ended, mail count included.
    void aktualisiert();

protected:
    bool eventFilter(QObject *objekt, QEvent *ereignis) override;

private:
    void baueHinweise();
    void baueKalender();
    void baueZielerreichung();
    QLabel *zaehler(const QString &name, const std::function<void()> &klick);
    void klickbar(QWidget *element, const std::function<void()> &klick);
    void zaehlerSchreiben();
    void googleSyncAnzeigen();
    // The Google synchronisation of the refresh, when it is switched on; its progress and
    // failure in the status bar.
    void googleSynchronisieren();
    void kalkemails();
    void emailsGezaehlt(int anzahl);

    Hinweisdaten m_hinweise;
    EinmalProtokoll m_protokoll;
    Pop3Zaehler m_pop3;
    QHash<QObject *, std::function<void()>> m_klicks;
    QToolButton *m_aktualisierenKnopf = nullptr;
    QToolButton *m_todayKnopf = nullptr;
    QElapsedTimer m_dauer;
    QString m_terminarten; // the calendar's condition on the kinds of entries
    int m_anzahlEmails = 0;
    std::array<int, 3> m_smileys {};
    bool m_bewertungGeplant = false;
    bool m_laeuft = false;
};
