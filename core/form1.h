#pragma once

#include "core/datenbankverbindung.h"

#include <QMainWindow>

#include <array>

class KlappPanel;
class QCalendarWidget;
class QCheckBox;
class QLabel;
class QProgressBar;
class QTextBrowser;
class QTimer;
class Tsplash;

// The main window: its life cycle runs the program's start-up, the connect of
// the main database and the shut-down with the backup offer.
class TForm1 : public QMainWindow, public VerbindungsAnzeige
{
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // Components the start-up drives.
    QTimer *Timer1;            // 500 ms one-shot: the start-up sequence
    QTimer *timerTerminAlarm;  // 60 s: appointment reminders
    QTimer *VrTimer1;          // 5 min: dashboard refresh
    QProgressBar *ProgressBar1;
    QCalendarWidget *MonthCalendar1;
    QCheckBox *CheckEmails;
    QLabel *AdvPanel1;         // caption of the top panel
    QLabel *Label5;            // legal notice
    KlappPanel *AdvPanel10;
    KlappPanel *AdvPanel2;
    KlappPanel *AdvPanel4;
    QWidget *panelchangelog;
    QTextBrowser *changelogText;

    // Text of a status bar panel (0 to 6); panel 4 holds rich text.
    QString statusPanel(int index) const;
    void setStatusPanel(int index, const QString &text);

    void FormCreate();
    void FormShow();
    void Timer1Timer();
    // Runs the close steps; false when an error kept the window open.
    bool FormCloseQuery();

    void Datenbankverbinden();
    void Datenbanktrennen();

    // True once the start-up sequence has connected the main database.
    bool verbunden() const { return m_verbunden; }

    // VerbindungsAnzeige
    void status(const QString &text) override;
    void fortschritt(int position) override;
    void fortschrittVerbergen() override;
    void sanduhr(bool an) override;
    void nachrichtenVerarbeiten() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void baueOberflaeche();
    void startsequenz();
    bool internetStatusZeigen();
    void splashText(const QString &text, const QString &prozent = QString());
    void benutzerschreibzeichenSetzen();
    bool anmelden();
    void sysdatTermineSetzen();
    void wartungPruefen();
    void changelogPruefen();
    void forumPruefen();
    void anrufmonitorPruefen();
    void einstellungenSpeichern();
    void panelLagenSpeichern();
    void sicherungAnbieten();

    std::array<QLabel *, 7> m_statusPanels{};
    Tsplash *m_splash = nullptr;
    bool m_gezeigt = false;
    bool m_sequenzLaeuft = false;
    bool m_verbunden = false;
    bool m_sicherungMoeglich = false;
};

extern TForm1 *Form1;

// Shows an escaped error the way the start-up and close report it.
QString fehlertext(const std::exception &fehler);
