/*
 * Takes the main window from construction to close. The first show posts FormShow, which runs the
 * splash screen and the online checks and then starts Timer1; its timeout runs startsequenz, which
 * opens the local settings table, connects the main database, handles the login and then does the
 * checks that need a logged-in user. Closing goes through FormCloseQuery, which saves settings,
 * disconnects and may offer a backup. Paths and flags pass between these phases in the object
 * returned by pw(), and optional features are called through the hooks in seams(), which may be
 * unset.
 */
#include "core/form1.h"

#include "core/datensicherung.h"
#include "core/dm2.h"
#include "core/fensterlage.h"
#include "core/gf.h"
#include "core/herstellerdienste.h"
#include "core/klapppanel.h"
#include "core/messagesink.h"
#include "core/netzwerkdatei.h"
#include "core/optionen.h"
#include "core/programmwerte.h"
#include "core/seams.h"
#include "core/splash.h"
#include "platform/app/clock.h"
#include "platform/app/error.h"
#include "platform/app/paths.h"
#include "platform/db/errors.h"
#include "platform/ini/inifile.h"
#include "platform/version.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

TForm1 *Form1 = nullptr;

using kalvero::Clock;

namespace {

// Serves both as the object name and as the key under which window and panel positions are loaded
// and saved, so changing it orphans the stored positions.
const QString fenstername = QStringLiteral("Form1");
// Compared with the topic stored in the ini: a new value here makes forumPruefen open the browser
// once more for each installation.
const QString forumThema = QStringLiteral("351");

} // namespace

// Platform exceptions carry their text as a QString in message(), which is taken as it is.
// Anything else falls back to what(), read as UTF-8 so that umlauts survive.
QString fehlertext(const std::exception &fehler)
{
    if (const auto *db = dynamic_cast<const kalvero::db::DbError *>(&fehler))
        return db->message();
    if (const auto *validierung = dynamic_cast<const kalvero::db::ValidationError *>(&fehler))
        return validierung->message();
    if (const auto *plattform = dynamic_cast<const kalvero::Error *>(&fehler))
        return plattform->message();
    return QString::fromUtf8(fehler.what());
}

TForm1::TForm1(QWidget *parent)
    : QMainWindow(parent)
    , Timer1(new QTimer(this))
    , timerTerminAlarm(new QTimer(this))
    , VrTimer1(new QTimer(this))
{
    setObjectName(fenstername);
    Timer1->setInterval(500);
    // One timeout per start() call; startsequenz stops the timer as well, so a run never schedules
    // the next one.
    Timer1->setSingleShot(true);
    timerTerminAlarm->setInterval(60000);
    VrTimer1->setInterval(300000);
    baueOberflaeche();
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    connect(timerTerminAlarm, &QTimer::timeout, this, [] { wennVorhanden(seams().terminAlarm); });
    connect(VrTimer1, &QTimer::timeout, this, [] { wennVorhanden(seams().aktualisieren); });
    // Must come after baueOberflaeche, because FormCreate collapses panels and restores the
    // geometry of widgets that have to exist by then.
    FormCreate();
}

TForm1::~TForm1()
{
    // The global is cleared only if it still points to this window, so destroying a second
    // instance leaves the registered one reachable.
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::baueOberflaeche()
{
    setWindowTitle(QStringLiteral("Kalvero ") + kalvero::productVersion());
    resize(1200, 800);

    auto *zentrum = new QWidget;
    auto *spalten = new QVBoxLayout(zentrum);

    AdvPanel1 = new QLabel;
    AdvPanel1->setObjectName(QStringLiteral("AdvPanel1"));
    AdvPanel1->setAlignment(Qt::AlignCenter);
    AdvPanel1->setStyleSheet(QStringLiteral("font-weight: bold; padding: 6px;"));
    spalten->addWidget(AdvPanel1);

    auto *mitte = new QHBoxLayout;
    auto *links = new QVBoxLayout;
    AdvPanel10 = new KlappPanel(QStringLiteral("AdvPanel10"), QStringLiteral("Kalender"));
    MonthCalendar1 = new QCalendarWidget;
    MonthCalendar1->setObjectName(QStringLiteral("MonthCalendar1"));
    MonthCalendar1->setFirstDayOfWeek(Qt::Monday);
    AdvPanel10->inhalt()->addWidget(MonthCalendar1);
    CheckEmails = new QCheckBox(QStringLiteral("Auf neue E-Mails prüfen"));
    CheckEmails->setObjectName(QStringLiteral("CheckEmails"));
    AdvPanel10->inhalt()->addWidget(CheckEmails);
    links->addWidget(AdvPanel10);
    AdvPanel2 = new KlappPanel(QStringLiteral("AdvPanel2"), QStringLiteral("Übersicht"));
    links->addWidget(AdvPanel2, 1);
    mitte->addLayout(links, 0);

    auto *rechts = new QVBoxLayout;
    AdvPanel4 = new KlappPanel(QStringLiteral("AdvPanel4"), QStringLiteral("Zielerreichung"));
    rechts->addWidget(AdvPanel4);
    panelchangelog = new QWidget;
    panelchangelog->setObjectName(QStringLiteral("panelchangelog"));
    auto *changelogLayout = new QVBoxLayout(panelchangelog);
    changelogText = new QTextBrowser;
    changelogLayout->addWidget(changelogText);
    rechts->addWidget(panelchangelog, 1);
    rechts->addStretch(0);
    mitte->addLayout(rechts, 1);
    spalten->addLayout(mitte, 1);

    auto *unten = new QHBoxLayout;
    Label5 = new QLabel;
    Label5->setObjectName(QStringLiteral("Label5"));
    ProgressBar1 = new QProgressBar;
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    // Stays hidden until fortschritt or the start sequence shows it.
    ProgressBar1->setVisible(false);
    unten->addWidget(Label5);
    unten->addWidget(ProgressBar1, 1);
    spalten->addLayout(unten);
    // The window takes ownership of the central widget, and with it of all the widgets placed in
    // its layouts.
    setCentralWidget(zentrum);

    for (std::size_t i = 0; i < m_statusPanels.size(); ++i) {
        auto *panel = new QLabel;
        panel->setObjectName(QStringLiteral("statuspanel%1").arg(i));
        // Panel 4 shows the coloured internet status and needs markup. The others are plain text,
        // so a path or message containing angle brackets appears literally.
        panel->setTextFormat(i == 4 ? Qt::RichText : Qt::PlainText);
        // Panels 5 and 6 carry long status lines and share the spare width; panels 0 to 4 take
        // only what their text needs.
        statusBar()->addWidget(panel, i >= 5 ? 1 : 0);
        m_statusPanels[i] = panel;
    }
}

QString TForm1::statusPanel(int index) const
{
    // Only 0 to 6 are valid. A negative index becomes a huge unsigned number, so at() throws
    // std::out_of_range for it just as it does for 7.
    return m_statusPanels.at(static_cast<std::size_t>(index))->text();
}

void TForm1::setStatusPanel(int index, const QString &text)
{
    m_statusPanels.at(static_cast<std::size_t>(index))->setText(text);
}

void TForm1::FormCreate()
{
    Programmwerte &werte = pw();
    // Has to run first: the working directory, the folders and the ini locations used below are
    // all read from the paths set here.
    setzeProgrammpfade(werte, kalvero::programFolder());
    QDir::setCurrent(werte.programmpfad);
    QDir().mkpath(werte.logpfad);
    fensterlageLaden(*this, werte.fensterIni, fenstername);
    for (const QString &ordner : {werte.eigeneberichtepfad, werte.temppfad, werte.formularepfad})
        QDir().mkpath(ordner);
    werte.sqldb = false;
    AdvPanel10->setCollapsed(true);
    AdvPanel2->setCollapsed(true);
}

void TForm1::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Qt sends a show event each time the window is shown again, but the start-up must run only
    // once per window.
    if (m_gezeigt)
        return;
    m_gezeigt = true;
    // The show handler runs once the window is on screen, as the event loop starts.
    QTimer::singleShot(0, this, [this] {
        try {
            FormShow();
        } catch (const std::exception &fehler) {
            // An error may leave FormShow while the splash is still up. Resetting the pointer
            // turns later splashText calls into no-ops and prevents a second delete. If the error
            // came before Timer1 was started, the start sequence does not run.
            delete m_splash;
            m_splash = nullptr;
            meldungen().error(fehlertext(fehler));
        }
    });
}

void TForm1::splashText(const QString &text, const QString &prozent)
{
    if (m_splash)
        m_splash->zeige(text, prozent);
}

// Updates panel 4 and reports the result. A missing GF counts as offline, and going offline is
// logged only when GF exists.
bool TForm1::internetStatusZeigen()
{
    if (GF && GF->checkinternetconnection()) {
        // The address is escaped because this panel interprets its text as HTML.
        setStatusPanel(4,
                       QStringLiteral("<font color=\"#0B610B\">%1</font>").arg(pw().oeffentlicheip.toHtmlEscaped()));
        return true;
    }
    setStatusPanel(4, QStringLiteral("<font color=\"#FF0000\">KEIN INTERNET VERFÜGBAR</font>"));
    if (GF)
        GF->writelogentry(QStringLiteral("KEIN INTERNET VERFÜGBAR"));
    return false;
}

void TForm1::FormShow()
{
    Programmwerte &werte = pw();
    // What is stored is the logical DPI rounded to a whole number, for example 96 or 120, not the
    // size of the screen in pixels.
    if (const QScreen *bildschirm = screen())
        werte.bildschirmaufloesung = qRound(bildschirm->logicalDotsPerInch());
    panelchangelog->setVisible(false);

    m_splash = new Tsplash;
    m_splash->Label7->setText(kalvero::legalNotice());
    Label5->setText(kalvero::legalNotice());
    m_splash->show();
    splashText(QStringLiteral("loading personal settings ok"), QStringLiteral("10 %"));

    QDir::setCurrent(werte.programmpfad);
    if (GF && Optionen) {
        // The values are read one after another, so if the third read throws, the first two fields
        // already show the stored values.
        try {
            const Einstellungsini &ini = GF->einstellungsini();
            Optionen->edtproxyserver->setText(ini.lesen(einstellung::proxyServer()));
            Optionen->edtproxyuser->setText(ini.lesen(einstellung::proxyUser()));
            Optionen->edtproxypassword->setText(ini.proxypasswort());
            Optionen->checksmiley->setChecked(ini.lesen(einstellung::smiley()));
        } catch (const std::exception &) {
            // Unreadable proxy settings leave the fields as they are.
        }
    }
    werte.windowsbenutzer = kalvero::windowsUserName().toLower();

    // Asked once and reused, so the update check, the template check and the catalogue load below
    // all go by the same answer.
    const bool online = internetStatusZeigen();
    werte.keinesicherung = false;
    splashText(QStringLiteral("collecting update information"));
    if (online && seams().programmUpdatePruefen && seams().programmUpdatePruefen()) {
        // Suppresses the backup offer at close, because sicherungAnbieten returns early when this
        // flag is set.
        werte.keinesicherung = true;
        splashText(QStringLiteral("Update found"));
    }
    splashText(QStringLiteral("checking Special-Documents"), QStringLiteral("40 %"));
    if (online)
        wennVorhanden(seams().berichtsvorlagencheck);
    // Reset first, so that the flag is true only if the catalogue load of this run succeeded;
    // startsequenz uses it to decide on the product key check.
    werte.produktschluesselgeladen = false;
    if (online && seams().produktkatalogLaden) {
        splashText(QStringLiteral("checking Produktschlüssel"), QStringLiteral("45 %"));
        if (seams().produktkatalogLaden())
            werte.produktschluesselgeladen = true;
    }

    splashText(QString(), QStringLiteral("60 %"));
    // Must precede Timer1, since startsequenz opens the network file in this folder.
    netzwerkdatei::erstellenWennFehlt(werte.programmpfad);
    splashText(QString(), QStringLiteral("65 %"));
    // The timeout is delivered by the event loop, so FormShow finishes and removes the splash
    // before the sequence begins.
    Timer1->start();

    delete m_splash;
    m_splash = nullptr;
}

void TForm1::Timer1Timer()
{
    // The sequence pumps events and opens dialogs with their own event loops, so a Timer1 timeout
    // can arrive while it is still running. Such a nested call is dropped instead of reconnecting
    // the database underneath the first one.
    if (m_sequenzLaeuft)
        return;
    m_sequenzLaeuft = true;
    try {
        startsequenz();
    } catch (const kalvero::db::Abort &) {
        // A silent abort (the cancelled login) ends the sequence without a message.
    } catch (const std::exception &fehler) {
        // The error may have struck while the wait cursor and progress bar were on. Both are
        // cleared before the message box opens.
        sanduhr(false);
        fortschrittVerbergen();
        meldungen().error(fehlertext(fehler));
    }
    m_sequenzLaeuft = false;
}

// Can be run again: it stops the timers, clears m_verbunden and drops both connections before
// building them up anew. An exception ends it at the failing step and is reported by Timer1Timer.
void TForm1::startsequenz()
{
    Programmwerte &werte = pw();
    // DM2 is dereferenced without a check and must exist before Timer1 fires, whereas GF is
    // optional throughout.
    TDM2 &dm = *DM2;
    timerTerminAlarm->stop();
    Timer1->stop();
    m_verbunden = false;
    ProgressBar1->setVisible(true);
    fortschritt(1);

    if (GF) {
        try {
            CheckEmails->setChecked(GF->einstellungsini().lesen(einstellung::checkEmails()));
        } catch (const std::exception &) {
        }
    }

    setStatusPanel(5, QStringLiteral("Starte Datenbankverbindung"));
    dm.trenneHauptverbindung();
    dm.trenneLokaleVerbindung();
    dm.setzeLokaleVerbindung(netzwerkdatei::exklusivOeffnen(werte.programmpfad));
    auto &lokal = *dm.tablelocalsysdat;
    lokal.open();
    // A fresh table gets one row with default values, so the code below can rely on a current
    // record after first().
    if (lokal.isEmpty()) {
        lokal.append();
        const QVariantMap zeile = netzwerkdatei::standardzeile(werte.programmpfad);
        for (auto it = zeile.cbegin(); it != zeile.cend(); ++it)
            lokal.field(it.key()).setValue(it.value());
        lokal.post();
    }
    lokal.first();
    // Without network operation the paths follow the program folder, so a moved installation finds
    // its data again: with the folder "D:/K/", the row gets "D:/K/daten/persdat.db" and
    // "D:/K/daten/". The folder must end in a slash. The row is posted only if a path differs, and
    // a network row keeps its stored paths.
    if (!lokal.field(QStringLiteral("Netzwerk")).asBool()) {
        const QString datenbankpfad = werte.programmpfad + QStringLiteral("daten/persdat.db");
        const QString ablage = werte.programmpfad + QStringLiteral("daten/");
        if (lokal.field(QStringLiteral("Datenbankpfad")).asString() != datenbankpfad
            || lokal.field(QStringLiteral("DateiAblagePfad")).asString() != ablage) {
            lokal.edit();
            lokal.field(QStringLiteral("Datenbankpfad")).setValue(datenbankpfad);
            lokal.field(QStringLiteral("DateiAblagePfad")).setValue(ablage);
            lokal.post();
        }
    }

    Datenbankverbinden();
    // Reached only when connecting did not throw. m_verbunden is cleared again on disconnect, but
    // m_sicherungMoeglich stays set, because the backup is offered after the database has been
    // disconnected.
    m_verbunden = true;
    m_sicherungMoeglich = true;

    setStatusPanel(5, QStringLiteral("Datenbankverbindung ist aufgebaut"));
    fortschritt(80);
    sanduhr(true);
    MonthCalendar1->setSelectedDate(Clock::today());

    try {
        wennVorhanden(seams().checkmitarbeiter);
    } catch (const std::exception &) {
        // Missing staff rows are created again at the next start.
    }
    werte.computername = kalvero::computerName();
    internetStatusZeigen();
    nachrichtenVerarbeiten();

    // Runs before the login, so the value comes from the mail-sending staff number in the settings
    // and not from the user who logs in.
    benutzerschreibzeichenSetzen();
    // On false, anmelden has already closed the window and the database with it, so nothing below
    // may run.
    if (!anmelden())
        return;

    const auto &sysdat = *dm.tablesysdat;
    // The five-argument form of arg() replaces all markers in one pass, so a name that itself
    // contains "%1" is not expanded.
    AdvPanel1->setText(QStringLiteral("Kalvero %1 %2 %3 (%4 %5)")
                           .arg(kalvero::productVersion(), kalvero::legalNotice(),
                                kalvero::buildDate().toString(QStringLiteral("dd.MM.yyyy")),
                                sysdat.value(QStringLiteral("FBVorname")).toString(),
                                sysdat.value(QStringLiteral("FBNachname")).toString()));
    setStatusPanel(5, QStringLiteral("Benutzer angemeldet"));
    sysdatTermineSetzen();
    internetStatusZeigen();

    // The wait cursor has to go before the dialogs that follow.
    sanduhr(false);
    // While the settings still hold this surname, each start that gets here shows the hint and
    // opens the options.
    if (dm.tablesysdat->value(QStringLiteral("FBNachname")).toString() == QLatin1String("Mustermann")) {
        meldungen().information(
            QStringLiteral("Nehmen Sie jetzt bitte zunächst Ihre Persönlichen Grundeinstellungen vor."));
        wennVorhanden(seams().programmoptionen);
    }
    // Covers the case in which no login set a user, for instance with user management switched
    // off. The Windows name was stored in lower case by FormShow.
    if (werte.angemeldeterbenutzer.isEmpty())
        werte.angemeldeterbenutzer = werte.windowsbenutzer;
    fortschrittVerbergen();

    wartungPruefen();
    if (werte.produktschluesselgeladen)
        wennVorhanden(seams().produktschluesselcheck);

    setStatusPanel(5, QStringLiteral("Prg: %1 -- Netz:%2")
                          .arg(werte.programmpfad, werte.netzwerkbetrieb ? QStringLiteral("True")
                                                                         : QStringLiteral("False")));
    setStatusPanel(6, werte.sqldb ? QStringLiteral("DB: SQLDB -- Dateiablage:") + werte.ablagepfad
                                  : QStringLiteral("DB: %1 -- Dateiablage:%2").arg(werte.datenpfad, werte.ablagepfad));

    // FormCreate collapsed these panels. They are expanded first, and then the stored layout is
    // applied to AdvPanel10 and AdvPanel4, the same two that panelLagenSpeichern writes.
    AdvPanel10->setCollapsed(false);
    AdvPanel2->setCollapsed(false);
    {
        const kalvero::IniFile panels(werte.panelsIni);
        AdvPanel10->lageLaden(panels, fenstername);
        AdvPanel4->lageLaden(panels, fenstername);
    }

    setStatusPanel(5, QStringLiteral("Termine und Wiedervorlagen werden berechnet"));
    wennVorhanden(seams().aktualisieren);

    changelogPruefen();
    forumPruefen();
    try {
        wennVorhanden(seams().wknpooluebermitteln);
    } catch (const std::exception &) {
        // Numbers not sent are sent at the next start.
    }
    // Reminders begin only after a complete start; a cancelled login or an error further up leaves
    // the timer stopped.
    timerTerminAlarm->start();
    anrufmonitorPruefen();
}

void TForm1::benutzerschreibzeichenSetzen()
{
    Programmwerte &werte = pw();
    kalvero::db::Connection &db = *DM2->ADOConnection1;
    bool gueltig = false;
    const int nummer = DM2->tablesysdat->value(QStringLiteral("PersonalnummerMailversand")).toString().toInt(&gueltig);
    // A setting that is empty or not a number throws here on purpose, so that it takes the same
    // fallback as a failing query: the entry of the highest staff number. With staff 1, 2 and 7
    // and an empty setting, number 7 supplies the value.
    try {
        if (!gueltig)
            throw kalvero::db::DbError(QStringLiteral("Keine Personalnummer für den Mailversand eingestellt."));
        werte.benutzerschreibzeichen
            = db.scalar(QStringLiteral("SELECT Schreibzeichen FROM Personal WHERE Personalnummer = :nr"),
                        {{QStringLiteral("nr"), nummer}})
                  .toString();
    } catch (const kalvero::db::DbError &) {
        werte.benutzerschreibzeichen
            = db.scalar(QStringLiteral("SELECT Schreibzeichen FROM Personal ORDER BY Personalnummer DESC LIMIT 1"))
                  .toString();
    }
}

// Returns true if the start may go on. With user management off it only shows a hint; with it on,
// the login hook has to confirm the user, and a missing hook counts as a refusal.
bool TForm1::anmelden()
{
    Programmwerte &werte = pw();
    setStatusPanel(5, QStringLiteral("Benutzeranmeldung"));
    if (!DM2->tablesysdat->field(QStringLiteral("Benutzerverwaltung")).asBool()) {
        meldungen().information(QStringLiteral(
            "Die Datenschutzgrundverordnung (DSGVO) erwartet von Ihnen, dass Sie die erfassten Daten schützen. "
            "Richten Sie bitte die Benutzerverwaltung ein."));
        return true;
    }
    bool angemeldet = false;
    if (seams().anmeldung) {
        angemeldet = seams().anmeldung();
    } else {
        // Without the login dialog nobody may pass a switched-on user management.
        meldungen().error(QStringLiteral("Die Benutzerverwaltung ist eingeschaltet, die Anmeldung ist in dieser "
                                         "Programmversion aber nicht verfügbar. Das Programm wird beendet."));
    }
    if (!angemeldet) {
        // Must be set before close(), which runs FormCloseQuery at once, so that a refused login
        // does not lead to the backup question.
        werte.keinesicherung = true;
        close();
        return false;
    }
    // Written only after a successful login, so a refused attempt does not replace the remembered
    // user.
    if (GF)
        GF->einstellungsini().schreiben(einstellung::letzterBenutzer(), werte.angemeldeterbenutzer);
    return true;
}

// Moves the appointment list to a window from yesterday to six days ahead, with all times at
// midnight: on 10 March it runs from 9 to 16 March. The control date becomes today.
void TForm1::sysdatTermineSetzen()
{
    auto &sysdat = *DM2->tablesysdat;
    const QDate heute = Clock::today();
    sysdat.edit();
    sysdat.field(QStringLiteral("DatumVerbuchungskontrolle")).setValue(QDateTime(heute, QTime(0, 0)));
    sysdat.field(QStringLiteral("TerminListevon")).setValue(QDateTime(heute.addDays(-1), QTime(0, 0)));
    sysdat.field(QStringLiteral("TerminListebis")).setValue(QDateTime(heute.addDays(6), QTime(0, 0)));
    sysdat.post();
}

void TForm1::wartungPruefen()
{
    auto &sysdat = *DM2->tablesysdat;
    const QDateTime jetzt = Clock::now();
    // An empty repair date is set to now, so a new database is first due after 42 days.
    if (sysdat.field(QStringLiteral("DBREP")).isNull()) {
        sysdat.edit();
        sysdat.field(QStringLiteral("DBREP")).setValue(jetzt);
        sysdat.post();
    }
    if (sysdat.field(QStringLiteral("DatumUpdate")).isNull()) {
        sysdat.edit();
        // Backdating by 20 days shortens the first wait: the limit is 30 days, so the question
        // first appears once 10 more days have passed.
        sysdat.field(QStringLiteral("DatumUpdate")).setValue(jetzt.addDays(-20));
        sysdat.post();
    }
    // The repair starts without asking, and not for an SQL database. The comparison is strict, so
    // exactly 42 days is not yet due.
    if (!pw().sqldb && seams().datenbankreparatur
        && sysdat.field(QStringLiteral("DBREP")).asDateTime().addDays(42) < jetzt)
        seams().datenbankreparatur();
    // The question stands last in the condition, so the user sees it only if the hook exists and
    // the date is due. Declining changes no date here, and the question returns at the next start.
    if (seams().onlineUpdate && sysdat.field(QStringLiteral("DatumUpdate")).asDateTime().addDays(30) < jetzt
        && meldungen().ask(QStringLiteral("Ihr letztes Online-Update (relevant für Produktschlüssel und Wertpapiere) "
                                          "ist mehr als 4 Wochen her - Darf Kalvero jetzt ein Online-Update "
                                          "durchführen?")))
        seams().onlineUpdate();
}

// Shows the change log once per version of the file, recognised by its modification time. A
// missing file, GF or hook leaves the panel hidden and the stored date untouched.
void TForm1::changelogPruefen()
{
    panelchangelog->setVisible(false);
    const QFileInfo datei(pw().programmpfad + QStringLiteral("changelog.txt"));
    if (!datei.exists() || !GF || !seams().changelog)
        return;
    // The ini keeps whole seconds: compare at that precision.
    QDateTime dateidatum = datei.lastModified();
    // Drops the milliseconds: 10:15:30.480 becomes 10:15:30. Otherwise the stored and the actual
    // time would almost never match, and the log would appear at every start.
    dateidatum.setTime(QTime(dateidatum.time().hour(), dateidatum.time().minute(), dateidatum.time().second()));
    Einstellungsini &ini = GF->einstellungsini();
    if (ini.lesen(einstellung::changelogdate()) == dateidatum)
        return;
    // Stored before the hook is called, so an error while displaying the log does not bring it
    // back at the next start.
    ini.schreiben(einstellung::changelogdate(), dateidatum);
    seams().changelog();
}

void TForm1::forumPruefen()
{
    if (!GF || !seams().browserOeffnen)
        return;
    const QString adresse = herstellerAdresse(pw().programmpfad, Herstellerhost::Service,
                                              QStringLiteral("/KalveroInfoPool/?TOPIC_ID=") + forumThema);
    // Returns before the topic is stored, so a start without an address leaves the topic pending
    // for a later one.
    if (adresse.isEmpty())
        return;
    Einstellungsini &ini = GF->einstellungsini();
    if (ini.lesen(einstellung::lasttopic()) == forumThema)
        return;
    ini.schreiben(einstellung::lasttopic(), forumThema);
    seams().browserOeffnen(adresse);
    // Here the update runs without a question, unlike in wartungPruefen.
    wennVorhanden(seams().onlineUpdate);
}

void TForm1::anrufmonitorPruefen()
{
    // Needs the setting, the monitor's program file and an existing copy of the network file; the
    // copy's path is requested only after the first two checks pass.
    const Programmwerte &werte = pw();
    if (werte.starteostrelcallmonitor && QFileInfo::exists(werte.programmpfad + QStringLiteral("OstrelCallMonitor"))
        && QFileInfo::exists(netzwerkdatei::kopieFuerAnrufmonitor(werte.programmpfad)))
        wennVorhanden(seams().anrufmonitorStarten);
}

// The leading :: selects the free function of the same name; without it the method would hide that
// function. The window passes itself as the display, so progress comes back through status,
// fortschritt and sanduhr.
void TForm1::Datenbankverbinden()
{
    ::Datenbankverbinden(*DM2, pw(), *this);
}

void TForm1::Datenbanktrennen()
{
    // Stopped before the connection goes, so that no reminder fires against a closed database.
    timerTerminAlarm->stop();
    ::Datenbanktrennen(*DM2, *this);
    m_verbunden = false;
}

void TForm1::status(const QString &text)
{
    setStatusPanel(5, text);
}

void TForm1::fortschritt(int position)
{
    // Any progress report makes the bar visible. Positions are percentages from 0 to 100;
    // QProgressBar ignores values outside its range.
    ProgressBar1->setVisible(true);
    ProgressBar1->setValue(position);
}

void TForm1::fortschrittVerbergen()
{
    ProgressBar1->setVisible(false);
}

void TForm1::sanduhr(bool an)
{
    // Qt keeps override cursors on a stack. Each call with true pushes one, while a single call
    // with false removes them all, so unbalanced calls after an error cannot leave the wait cursor
    // behind.
    if (an)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
}

void TForm1::nachrichtenVerarbeiten()
{
    // Repaints and timers are handled, while clicks and keys wait for the next normal pass, so the
    // user cannot operate a half-started window. Timers can still re-enter, which is why
    // Timer1Timer has its guard.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TForm1::einstellungenSpeichern()
{
    // The e-mail check box is skipped too when only Optionen is missing, since the settings are
    // written as one group. Within the group, the first write that throws skips the rest.
    if (!GF || !Optionen)
        return;
    try {
        Einstellungsini &ini = GF->einstellungsini();
        ini.schreiben(einstellung::checkEmails(), CheckEmails->isChecked());
        ini.schreiben(einstellung::proxyServer(), Optionen->edtproxyserver->text());
        ini.schreiben(einstellung::proxyUser(), Optionen->edtproxyuser->text());
        ini.setzeProxypasswort(Optionen->edtproxypassword->text());
        ini.schreiben(einstellung::smiley(), Optionen->checksmiley->isChecked());
    } catch (const std::exception &) {
        // Settings that cannot be written keep their previous values.
    }
}

void TForm1::panelLagenSpeichern()
{
    try {
        kalvero::IniFile panels(pw().panelsIni);
        AdvPanel10->lageSpeichern(panels, fenstername);
        AdvPanel4->lageSpeichern(panels, fenstername);
    } catch (const std::exception &) {
        // The panels keep their previous positions.
    }
}

// Expects the main database to be disconnected already, so that its file is at rest, and the local
// table still to be open, because that table tells whether this is a network installation. Network
// installations get no offer.
void TForm1::sicherungAnbieten()
{
    const Programmwerte &werte = pw();
    auto &lokal = *DM2->tablelocalsysdat;
    // A database that was never opened in this run may be damaged: zipping it
    // would replace a good backup of the same day of an earlier month.
    if (werte.keinesicherung || !m_sicherungMoeglich || !lokal.active() || lokal.isEmpty() || lokal.field(QStringLiteral("Netzwerk")).asBool())
        return;
    if (!meldungen().ask(QStringLiteral("Soll von Ihrer Datenbank (persdat.db) jetzt eine Sicherungskopie erstellt "
                                        "werden?  (BEACHTEN SIE, DASS DIES KEINE NOTWENDIGE EXTERNE DATENSICHERUNG "
                                        "ERSETZT!)")))
        return;
    fortschritt(50);
    sanduhr(true);
    const QString datei = datenbankSichern(werte.datenpfad, werte.programmpfad, Clock::today());
    sanduhr(false);
    fortschrittVerbergen();
    meldungen().information(QStringLiteral("Ihre Datenbank (persdat.db) wurde wie folgt gesichert: ") + datei);
}

// The order matters: settings are saved first, then a pending edit is posted while the connection
// still exists, then the database is closed and copied, and the local connection goes last.
bool TForm1::FormCloseQuery()
{
    const Programmwerte &werte = pw();
    timerTerminAlarm->stop();
    VrTimer1->stop();
    // The working directory belongs to the whole process and may have changed since the start.
    QDir::setCurrent(werte.programmpfad);
    try {
        fensterlageSpeichern(*this, werte.fensterIni, fenstername);
    } catch (const std::exception &) {
    }
    einstellungenSpeichern();
    panelLagenSpeichern();
    try {
        auto &sysdat = *DM2->tablesysdat;
        // Disconnecting follows directly, so a system row still in edit is posted now to keep its
        // changes.
        if (sysdat.active() && sysdat.state() == kalvero::db::DatasetState::Edit)
            sysdat.post();
        Datenbanktrennen();
        nachrichtenVerarbeiten();
        sicherungAnbieten();
    } catch (const std::exception &fehler) {
        sanduhr(false);
        fortschrittVerbergen();
        meldungen().error(fehlertext(fehler));
        // A failed post, disconnect or backup keeps the window open after the message, so the user
        // can react before data is lost.
        return false;
    }
    try {
        DM2->trenneLokaleVerbindung();
    } catch (const std::exception &) {
        // The window still closes, but the network file is not copied, because its connection may
        // not have been released.
        return true;
    }
    netzwerkdatei::kopieAnlegen(werte.programmpfad);
    return true;
}

// Ignoring the event keeps the window open. A close() from anmelden takes this same path.
void TForm1::closeEvent(QCloseEvent *event)
{
    if (FormCloseQuery())
        event->accept();
    else
        event->ignore();
}
