#pragma once

#include "core/mainwindow/schnellsuchbox.h"
#include "core/online/herstellerdienste.h"
#include "core/start/datenbankverbindung.h"

#include <QMainWindow>
#include <array>
#include <functional>

class Hauptaktionen;
class KlappPanel;
class QAction;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QTimer;
class QToolBar;
class TDashboard;
class TMonatskalender;
class Tsplash;

namespace kalvero::db {
class Dataset;
}

// The main window: its life cycle runs the program's start-up, the connect of
// the main database and the shut-down with the backup offer; its commands, menus,
// tool bars and quick-search boxes lead to every other window; its client area
// is the dashboard.
class TForm1 : public QMainWindow, public VerbindungsAnzeige
{
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // Components the start-up drives.
    QTimer *Timer1; // 500 ms one-shot: the start-up sequence
    QTimer *timerTerminAlarm; // 60 s: appointment reminders
    QProgressBar *ProgressBar1;
    QLabel *Label5; // legal notice
    QLabel *titelzeile; // caption of the client area: version and adviser
    QWidget *panelchangelog;
    QPlainTextEdit *Memochangelog;
    QWidget *AdvPanel3; // foot of the dashboard: progress bar and the help tool bar
    QToolBar *hilfeUndSupport;

    // The client area and the parts of it that the start-up and the close drive.
    TDashboard *AdvPanel1;
    QTimer *VrTimer1; // 5 min: dashboard refresh
    TMonatskalender *MonthCalendar1;
    QCheckBox *CheckEmails;
    KlappPanel *AdvPanel10;
    KlappPanel *AdvPanel2;
    KlappPanel *AdvPanel4;

    Schnellsuchbox *edtsuche;
    Schnellsuchbox *edtSucheTelefon;

    // The command list (ActionManager1): every command by its name, for the
    // rights policy and for windows that run a main-window command.
    Hauptaktionen &ActionManager1() const
    {
        return *m_aktionen;
    }
    QAction *aktion(const QString &name) const;

    // Runs the quick search of a box; the default calls GF->SchnellsucheMulti.
    // Tests put a stand-in here. The result is read from ErgebnisSchnellsuche.
    std::function<void(const Suchprofil &profil, const QString &text)> schnellsuche;

    // Commands that other windows run directly.
    void ActKontaktverwaltungExecute();
    void actKontaktNEUExecute();
    void actAktualisierenExecute();
    void ActKalenderExecute();
    void ActEmailClientExecute();
    void ActDepotauswertungExecute();
    void ActPlanungExecute();
    void ActRechnungenExecute();
    void ActSerienbriefvorlagenExecute();
    void ActProgrammoptionenExecute();
    void ActNetzwerkeinstellungenExecute();
    void ActOnlineUpdateExecute();
    void ActChangelogExecute();
    void ActEmailAnKalveroTeamExecute();
    void actMNeuExecute();
    // Appends a copy of the dataset's current record (see datensatzkopie.h).
    void DuplicateCurrentRecord(kalvero::db::Dataset &daten);

    // Starts the quick search of a box with its text (Enter or its button).
    void schnellsucheStarten(const Suchprofil &profil, const QString &text);

    // Text of a status bar panel (0 to 6); panel 4 holds rich text.
    QString statusPanel(int index) const;
    void setStatusPanel(int index, const QString &text);
    // The internet check: true when online; the state goes to panel 4, an outage to the log.
    bool internetStatusZeigen();

    void FormCreate();
    void FormShow();
    void Timer1Timer();
    // Runs the close steps; false when an error kept the window open.
    bool FormCloseQuery();

    void Datenbankverbinden();
    void Datenbanktrennen();

    // True once the start-up sequence has connected the main database.
    bool verbunden() const
    {
        return m_verbunden;
    }

    // VerbindungsAnzeige
    void status(const QString &text) override;
    void fortschritt(int position) override;
    void fortschrittVerbergen() override;
    void sanduhr(bool an) override;
    void nachrichtenVerarbeiten() override;

    // A new mail editor when mail goes through the built-in mail window; nullptr otherwise.
    QWidget *neuerMailEditor();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void baueOberflaeche();
    QWidget *baueKopf();
    QWidget *baueChangelogPanel();
    QWidget *baueFuss();
    void baueSuchleiste();
    void dashboardVerbinden();
    void handlerSetzen();
    // Opens the window of a command with the command's lifetime.
    void fensterOeffnen(const QString &aktionsname);
    void depotauswertungZeigen(int seite);
    void herstellerseiteOeffnen(Herstellerhost rolle, const QString &pfad);
    // The change-log panel takes the dashboard's place while it is shown.
    void changelogZeigen(bool zeigen);
    void startsequenz();
    void splashText(const QString &text, const QString &prozent = QString());
    void benutzerschreibzeichenSetzen();
    bool anmelden();
    void sysdatTermineSetzen();
    bool wartungPruefen(); // false when the automatic repair stopped
    void changelogPruefen();
    void forumPruefen();
    void anrufmonitorPruefen();
    void einstellungenSpeichern();
    void panelLagenSpeichern();
    void sicherungAnbieten();

    Hauptaktionen *m_aktionen = nullptr;
    QLabel *m_herstellerLabel = nullptr; // the maker's name (an installation setting)
    std::array<QLabel *, 7> m_statusPanels {};
    Tsplash *m_splash = nullptr;
    bool m_gezeigt = false;
    bool m_sequenzLaeuft = false;
    bool m_verbunden = false;
    bool m_sicherungMoeglich = false;
};

extern TForm1 *Form1;
