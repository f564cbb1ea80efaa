/*
 * Runs the main window from construction through start-up to closing. The constructor builds the
 * widgets, attaches the command handlers and prepares the folders; the first show then does its
 * checks behind the splash and starts Timer1, whose handler connects the databases, logs the user
 * in and fills the window. Commands reach other windows through the register and optional
 * functions through seams(). Closing saves the settings, offers a backup and then cuts the main
 * connection before the local one. pw() and DM2 carry the shared state, and m_verbunden records
 * whether the main connection stands.
 */
#include "core/mainwindow/form1.h"

#include "contacts/ergebnisschnellsuche.h"
#include "core/common/desktopprogramme.h"
#include "core/common/fensterlage.h"
#include "core/common/gf.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/datamodule/datensatzkopie.h"
#include "core/datamodule/dm2.h"
#include "core/mainwindow/dashboard.h"
#include "core/mainwindow/fensterregister.h"
#include "core/mainwindow/hauptaktionen.h"
#include "core/mainwindow/klapppanel.h"
#include "core/mainwindow/monatskalender.h"
#include "core/mainwindow/optionen.h"
#include "core/online/herstellerdienste.h"
#include "core/security/benutzerverwaltung.h"
#include "core/start/datensicherung.h"
#include "core/start/letztekopien.h"
#include "core/start/netzwerkdatei.h"
#include "core/start/seams.h"
#include "core/start/splash.h"
#include "platform/app/clock.h"
#include "platform/app/error.h"
#include "platform/app/installationsettings.h"
#include "platform/app/paths.h"
#include "platform/db/dataset.h"
#include "platform/db/errors.h"
#include "platform/db/values.h"
#include "platform/ini/inifile.h"
#include "platform/version.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

TForm1 *Form1 = nullptr;

using kalvero::Clock;

namespace {

const QString fenstername = QStringLiteral("Form1");
// forumPruefen stores this number in the settings ini and opens the topic when the stored one
// differs, so a new number here makes the page open once more for each ini.
const QString forumThema = QStringLiteral("351");
// Installation settings of the maker's support contact and name.
const QString supportSchluessel = QStringLiteral("SupportEmail");
const QString herstellerSchluessel = QStringLiteral("Herstellername");

// The settings are opened anew at each call, so a value restored or changed during the run is
// seen. A value of blanks only is trimmed to an empty string and counts as not entered.
QString installationswert(const QString &schluessel)
{
    return kalvero::InstallationSettings(pw().programmpfad).value(schluessel).trimmed();
}

// Mail goes through the built-in mail window when the settings record says so.
bool mailPerOstrel()
{
    // A missing data module, a closed table or an empty one all answer no, and the mail commands
    // then fall back to a mailto address.
    return DM2 && DM2->tablesysdat->active() && !DM2->tablesysdat->isEmpty()
        && DM2->tablesysdat->value(QStringLiteral("MailPerOstrel")).toBool();
}

void browserOeffnen(const QString &adresse)
{
    // Without the seam the call does nothing and reports nothing; callers that need a message have
    // to raise it themselves.
    if (seams().browserOeffnen)
        seams().browserOeffnen(adresse);
}

// A label that runs a command when clicked.
class Klicklabel : public QLabel
{
public:
    Klicklabel(const QString &name, const QString &text, std::function<void()> klick)
        : QLabel(text)
        , m_klick(std::move(klick))
    {
        setObjectName(name);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The base class handles the event first, then the command runs. The mouse button is not
        // examined, so a release of any button counts as a click, and m_klick must hold a
        // function.
        QLabel::mouseReleaseEvent(event);
        m_klick();
    }

private:
    std::function<void()> m_klick;
};

} // namespace

// The order matters: the menus and bars are built from m_aktionen, the dashboard must exist before
// it is connected, and the availability check comes after the handlers are set. FormCreate is last
// because it already uses the panels and labels.
TForm1::TForm1(QWidget *parent)
    : QMainWindow(parent)
    , Timer1(new QTimer(this))
    , timerTerminAlarm(new QTimer(this))
{
    setObjectName(fenstername);
    Timer1->setInterval(500);
    // One shot, half a second after FormShow starts it: the start sequence runs once and is not
    // repeated by the timer.
    Timer1->setSingleShot(true);
    timerTerminAlarm->setInterval(60000);
    m_aktionen = new Hauptaktionen(this);
    schnellsuche = [](const Suchprofil &profil, const QString &text) {
        if (!GF)
            throw kalvero::Error(QStringLiteral("Die Schnellsuche ist noch nicht bereit."));
        // value() gives an empty string for an index beyond the list, so a profile with two search
        // fields passes its two names and three empty strings.
        const QStringList &f = profil.suchfelder;
        GF->SchnellsucheMulti(QStringLiteral("1"), profil.profil, f.value(0), f.value(1), f.value(2),
            f.value(3), f.value(4), text, true);
    };
    baueOberflaeche();
    handlerSetzen();
    dashboardVerbinden();
    m_aktionen->verfuegbarkeitPruefen();
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    connect(timerTerminAlarm, &QTimer::timeout, this, [] { wennVorhanden(seams().terminAlarm); });
    FormCreate();
}

TForm1::~TForm1()
{
    // The global pointer is cleared only when it points to this window, so destroying another
    // instance leaves it intact. Code such as the export right tests it for null.
    if (Form1 == this)
        Form1 = nullptr;
}

QAction *TForm1::aktion(const QString &name) const
{
    return m_aktionen->aktion(name);
}

void TForm1::baueOberflaeche()
{
    setWindowTitle(QStringLiteral("Kalvero ") + kalvero::productVersion());
    resize(1200, 800);
    m_aktionen->menueAufbauen(*menuBar());
    baueSuchleiste();
    // The toolbars are added after the search bar, and both need m_aktionen or the window itself,
    // not the central widget that follows.
    m_aktionen->werkzeugleistenAufbauen(*this);

    auto *zentrum = new QWidget;
    auto *spalten = new QVBoxLayout(zentrum);
    spalten->setContentsMargins(0, 0, 0, 0);
    spalten->addWidget(baueKopf());
    // The dashboard and the changelog panel have the same stretch and changelogZeigen shows one of
    // them at a time, so the visible one takes all the space between header and footer.
    AdvPanel1 = new TDashboard;
    spalten->addWidget(AdvPanel1, 1);
    spalten->addWidget(baueChangelogPanel(), 1);
    spalten->addWidget(baueFuss());
    setCentralWidget(zentrum);

    // These members are shortcuts to widgets the dashboard created in its constructor. They are
    // not owned here and are valid only as long as AdvPanel1 lives.
    VrTimer1 = AdvPanel1->VrTimer1;
    MonthCalendar1 = AdvPanel1->MonthCalendar1;
    CheckEmails = AdvPanel1->CheckEmails;
    AdvPanel10 = AdvPanel1->AdvPanel10;
    AdvPanel2 = AdvPanel1->AdvPanel2;
    AdvPanel4 = AdvPanel1->AdvPanel4;

    for (std::size_t i = 0; i < m_statusPanels.size(); ++i) {
        auto *panel = new QLabel;
        panel->setObjectName(QStringLiteral("statuspanel%1").arg(i));
        // Panel 4 takes rich text because internetStatusZeigen writes coloured HTML into it. The
        // others stay plain, so a path or message with angle brackets is shown literally. Panels
        // from 5 on stretch, as they carry the long texts.
        panel->setTextFormat(i == 4 ? Qt::RichText : Qt::PlainText);
        statusBar()->addWidget(panel, i >= 5 ? 1 : 0);
        m_statusPanels[i] = panel;
    }
}

void TForm1::baueSuchleiste()
{
    auto *leiste = new QToolBar(QStringLiteral("Suche"), this);
    leiste->setObjectName(QStringLiteral("leisteSuche"));
    leiste->setToolTip(QStringLiteral("rechte Maustaste für Funktionen wie ein- und ausblenden"));
    edtsuche = new Schnellsuchbox(QStringLiteral("edtsuche"), Suchprofil::kontakte());
    edtSucheTelefon = new Schnellsuchbox(QStringLiteral("edtSucheTelefon"), Suchprofil::telefon());
    for (auto [box, beschriftung] :
        { std::pair { edtsuche, "Pers." }, std::pair { edtSucheTelefon, "Tel" } }) {
        leiste->addWidget(new QLabel(QString::fromLatin1(beschriftung)));
        leiste->addWidget(box);
        // The box is captured by value, since the loop variable is gone when the signal arrives.
        // The search may throw, and an exception must not leave a slot into Qt's event loop, hence
        // mitFehlermeldung.
        connect(box, &Schnellsuchbox::suchen, this, [this, box](const QString &text) {
            mitFehlermeldung([&] { schnellsucheStarten(box->profil(), text); });
        });
    }
    addToolBar(Qt::LeftToolBarArea, leiste);
}

QWidget *TForm1::baueKopf()
{
    auto *kopf = new QWidget;
    kopf->setObjectName(QStringLiteral("kopf"));
    auto *zeilen = new QVBoxLayout(kopf);
    titelzeile = new QLabel;
    titelzeile->setObjectName(QStringLiteral("AdvPanel1Caption"));
    titelzeile->setAlignment(Qt::AlignCenter);
    titelzeile->setStyleSheet(QStringLiteral("font-weight: bold;"));
    zeilen->addWidget(titelzeile);
    auto *labels = new QHBoxLayout;
    const auto homepage = [this] { m_aktionen->ausfuehren(QStringLiteral("ActKalveroHomepage")); };
    auto *produkt = new Klicklabel(QStringLiteral("Label1"), QStringLiteral("Kalvero"), homepage);
    produkt->setStyleSheet(QStringLiteral("font-size: 16pt; font-weight: bold;"));
    labels->addWidget(produkt);
    labels->addWidget(
        new Klicklabel(QStringLiteral("Label3"), QStringLiteral("für selbständige Finanzberater"), homepage));
    labels->addStretch(1);
    // The text stays empty until FormCreate, which first restores the installation settings the
    // name is read from.
    m_herstellerLabel = new Klicklabel(QStringLiteral("Label4"), QString(), homepage);
    labels->addWidget(m_herstellerLabel);
    zeilen->addLayout(labels);
    return kopf;
}

QWidget *TForm1::baueChangelogPanel()
{
    panelchangelog = new QWidget;
    panelchangelog->setObjectName(QStringLiteral("panelchangelog"));
    auto *spalten = new QVBoxLayout(panelchangelog);
    auto *titel = new QHBoxLayout;
    titel->addWidget(new QLabel(QStringLiteral("Änderungsprotokoll (Neues & Historie)")), 1, Qt::AlignCenter);
    auto *schliessen = new QPushButton(QStringLiteral("×"));
    schliessen->setObjectName(QStringLiteral("panelchangelogSchliessen"));
    schliessen->setToolTip(QStringLiteral("Schließen"));
    schliessen->setFlat(true);
    connect(schliessen, &QPushButton::clicked, this, [this] { changelogZeigen(false); });
    titel->addWidget(schliessen);
    spalten->addLayout(titel);
    Memochangelog = new QPlainTextEdit;
    Memochangelog->setObjectName(QStringLiteral("Memochangelog"));
    Memochangelog->setReadOnly(true);
    Memochangelog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    spalten->addWidget(Memochangelog);
    // Starts hidden, since the dashboard holds the same area; changelogZeigen swaps the two.
    panelchangelog->setVisible(false);
    return panelchangelog;
}

QWidget *TForm1::baueFuss()
{
    AdvPanel3 = new QWidget;
    AdvPanel3->setObjectName(QStringLiteral("AdvPanel3"));
    auto *zeile = new QHBoxLayout(AdvPanel3);
    Label5 = new QLabel;
    Label5->setObjectName(QStringLiteral("Label5"));
    ProgressBar1 = new QProgressBar;
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setVisible(false);
    // The title and the commands both come from hilfeleiste(), so the footer follows that
    // definition without a list of its own.
    hilfeUndSupport = new QToolBar(hilfeleiste().titel);
    hilfeUndSupport->setObjectName(QStringLiteral("leisteHilfe"));
    hilfeUndSupport->setToolButtonStyle(Qt::ToolButtonTextOnly);
    hilfeUndSupport->addWidget(new QLabel(hilfeleiste().titel + QStringLiteral(": ")));
    m_aktionen->gruppeEinfuegen(*hilfeUndSupport, hilfeleiste());
    zeile->addWidget(Label5);
    zeile->addWidget(ProgressBar1, 1);
    zeile->addStretch(0);
    zeile->addWidget(hilfeUndSupport);
    return AdvPanel3;
}

QString TForm1::statusPanel(int index) const
{
    return m_statusPanels.at(static_cast<std::size_t>(index))->text();
}

void TForm1::setStatusPanel(int index, const QString &text)
{
    m_statusPanels.at(static_cast<std::size_t>(index))->setText(text);
}

// Sets the program paths first, because the folders, the ini names and the restore below are all
// taken from pw(). It runs inside the constructor, before any database is connected.
void TForm1::FormCreate()
{
    Programmwerte &werte = pw();
    setzeProgrammpfade(werte, kalvero::programFolder());
    QDir::setCurrent(werte.programmpfad);
    QDir().mkpath(werte.logpfad);
    fensterlageLaden(*this, werte.fensterIni, fenstername);
    for (const QString &ordner : { werte.eigeneberichtepfad, werte.temppfad, werte.formularepfad })
        QDir().mkpath(ordner);
    werte.sqldb = false;
    // Both panels stay collapsed until the start sequence has reached the data they show; it opens
    // them again near its end.
    AdvPanel10->setCollapsed(true);
    AdvPanel2->setCollapsed(true);
    // Before anything reads a key of the installation settings.
    if (const QString meldung = installationseinstellungenWiederherstellen(werte.programmpfad);
        !meldung.isEmpty())
        meldungen().warning(meldung);
    // Read after the restore above, so a recovered settings file already supplies the name.
    m_herstellerLabel->setText(installationswert(herstellerSchluessel));
}

void TForm1::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Qt sends a show event each time the window reappears, for example after it was hidden. The
    // flag lets the start-up run only for the first one.
    if (m_gezeigt)
        return;
    m_gezeigt = true;
    // The show handler runs once the window is on screen, as the event loop starts.
    QTimer::singleShot(0, this, [this] {
        try {
            FormShow();
        } catch (const std::exception &fehler) {
            // FormShow may fail while the splash is up. It is removed before the message so that
            // it neither covers the message nor stays behind.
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

// Checks the connection anew at each call and returns whether the program is online; without GF it
// counts as offline. The start-up calls it several times, so panel 4 follows a connection that
// comes or goes meanwhile.
bool TForm1::internetStatusZeigen()
{
    if (GF && GF->checkinternetconnection()) {
        // The panel interprets HTML, so the address is escaped before it is put between the tags.
        setStatusPanel(
            4, QStringLiteral("<font color=\"#0B610B\">%1</font>").arg(pw().oeffentlicheip.toHtmlEscaped()));
        return true;
    }
    setStatusPanel(4, QStringLiteral("<font color=\"#FF0000\">KEIN INTERNET VERFÜGBAR</font>"));
    if (GF)
        GF->writelogentry(QStringLiteral("KEIN INTERNET VERFÜGBAR"));
    return false;
}

// The part of the start-up that needs no database: options, online checks and the repair of the
// network file. Each online step is skipped when the connection check failed. It ends by starting
// Timer1, which continues with startsequenz.
void TForm1::FormShow()
{
    Programmwerte &werte = pw();
    if (const QScreen *bildschirm = screen())
        werte.bildschirmaufloesung = qRound(bildschirm->logicalDotsPerInch());
    changelogZeigen(false);
    // Functions registered since the window was made become available.
    m_aktionen->verfuegbarkeitPruefen();

    m_splash = new Tsplash;
    m_splash->Label7->setText(kalvero::legalNotice());
    Label5->setText(kalvero::legalNotice());
    m_splash->show();
    splashText(QStringLiteral("loading personal settings ok"), QStringLiteral("10 %"));

    // The show restores the saved size and position once more, as the create did.
    fensterlageLaden(*this, werte.fensterIni, fenstername);
    QDir::setCurrent(werte.programmpfad);
    if (GF && Optionen) {
        try {
            // These four values are the ones einstellungenSpeichern writes back when the program
            // closes, so a field added on one side is needed on the other too.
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

    const bool online = internetStatusZeigen();
    // Set to true when an update is found, and then sicherungAnbieten asks nothing at closing. It
    // is reset here so that only this run's result counts.
    werte.keinesicherung = false;
    splashText(QStringLiteral("collecting update information"));
    // The conditions are tested from left to right: offline or without the seam the update check
    // is not called at all.
    if (online && seams().programmUpdatePruefen && seams().programmUpdatePruefen()) {
        werte.keinesicherung = true;
        splashText(QStringLiteral("Update found"));
    }
    splashText(QStringLiteral("checking Special-Documents"), QStringLiteral("40 %"));
    if (online)
        wennVorhanden(seams().berichtsvorlagencheck);
    // Remembers for startsequenz whether the catalogue was loaded in this run; only then does it
    // call the product key check.
    werte.produktschluesselgeladen = false;
    if (online && seams().produktkatalogLaden) {
        splashText(QStringLiteral("checking Produktschlüssel"), QStringLiteral("45 %"));
        if (seams().produktkatalogLaden())
            werte.produktschluesselgeladen = true;
    }

    splashText(QString(), QStringLiteral("60 %"));
    // Has to come before Timer1 fires, because startsequenz opens this file exclusively and reads
    // the database path from it.
    if (const QString meldung = netzwerkdatei::wiederherstellenOderAnlegen(werte.programmpfad);
        !meldung.isEmpty())
        meldungen().warning(meldung);
    splashText(QString(), QStringLiteral("65 %"));
    // The timer can only fire once control is back in the event loop, so the splash below is gone
    // before the start sequence begins.
    Timer1->start();

    delete m_splash;
    m_splash = nullptr;
}

// Runs the start sequence and turns its failures into messages. It is the timer's slot, but
// ActNetzwerkeinstellungenExecute also calls it directly to connect again.
void TForm1::Timer1Timer()
{
    // The sequence opens dialogs and processes events, so a second call can arrive while the first
    // is still running. It is dropped, since it would disconnect the databases under the first.
    if (m_sequenzLaeuft)
        return;
    m_sequenzLaeuft = true;
    try {
        startsequenz();
    } catch (const kalvero::db::Abort &) {
        // A silent abort (the cancelled login) ends the sequence without a message.
    } catch (const std::exception &fehler) {
        // A failure can come from any step, so the wait cursor and the progress bar are reset
        // here, before the message is shown.
        sanduhr(false);
        fortschrittVerbergen();
        meldungen().error(fehlertext(fehler));
    }
    m_sequenzLaeuft = false;
}

// Connects, logs in, brings the settings record up to date, runs the maintenance and then fills
// the window. It must work from any state, as it also runs again after the network settings. An
// exception ends it early, and so does a refused login or a failed repair; the later steps then do
// not run.
void TForm1::startsequenz()
{
    Programmwerte &werte = pw();
    TDM2 &dm = *DM2;
    // Both timers rest while the connections are torn down and rebuilt, so no reminder looks into
    // closed tables. The reminder timer starts again only at the very end.
    timerTerminAlarm->stop();
    Timer1->stop();
    m_verbunden = false;
    ProgressBar1->setVisible(true);
    fortschritt(1);

    if (GF) {
        try {
            CheckEmails->setChecked(GF->einstellungsini().lesen(einstellung::checkEmails()));
        } catch (const std::exception &) { }
    }

    setStatusPanel(5, QStringLiteral("Starte Datenbankverbindung"));
    // Does its work also on a repeated run: connections left from the previous pass are closed
    // before the network file is opened exclusively.
    dm.trenneHauptverbindung();
    dm.trenneLokaleVerbindung();
    dm.setzeLokaleVerbindung(netzwerkdatei::exklusivOeffnen(werte.programmpfad));
    auto &lokal = *dm.tablelocalsysdat;
    lokal.open();
    // A fresh network file has no row yet, and the lines below read fields of the current one, so
    // the default row is written first.
    if (lokal.isEmpty()) {
        lokal.append();
        const QVariantMap zeile = netzwerkdatei::standardzeile(werte.programmpfad);
        for (auto it = zeile.cbegin(); it != zeile.cend(); ++it)
            lokal.field(it.key()).setValue(it.value());
        lokal.post();
    }
    lokal.first();
    // Without network operation the database always belongs to the program folder, so a copied or
    // moved folder corrects its own paths. With programmpfad C:/Kalvero/ the values become
    // C:/Kalvero/daten/persdat.db and C:/Kalvero/daten/. The path must end in a slash, as the
    // parts are simply joined.
    if (!lokal.field(QStringLiteral("Netzwerk")).asBool()) {
        const QString datenbankpfad = werte.programmpfad + QStringLiteral("daten/persdat.db");
        const QString ablage = werte.programmpfad + QStringLiteral("daten/");
        // The row is edited only when a path differs, so a normal start does not write to the
        // file.
        if (lokal.field(QStringLiteral("Datenbankpfad")).asString() != datenbankpfad
            || lokal.field(QStringLiteral("DateiAblagePfad")).asString() != ablage) {
            lokal.edit();
            lokal.field(QStringLiteral("Datenbankpfad")).setValue(datenbankpfad);
            lokal.field(QStringLiteral("DateiAblagePfad")).setValue(ablage);
            lokal.post();
        }
    }

    Datenbankverbinden();
    // Reached only when connecting did not throw. m_verbunden lets a stopped close restart the
    // timers, and m_sicherungMoeglich permits the backup question. The good copies are written
    // only now for the same reason: a database that failed to open must not replace them.
    m_verbunden = true;
    m_sicherungMoeglich = true;
    letzteGuteKopienSchreiben(werte.programmpfad, *dm.localconnect);

    setStatusPanel(5, QStringLiteral("Datenbankverbindung ist aufgebaut"));
    fortschritt(80);
    sanduhr(true);
    const QDate heute = Clock::today();
    MonthCalendar1->setzeHeute(heute);
    MonthCalendar1->setzeMonat(heute.year(), heute.month());

    try {
        wennVorhanden(seams().checkmitarbeiter);
    } catch (const std::exception &) {
        // Missing staff rows are created again at the next start.
    }
    werte.computername = kalvero::computerName();
    internetStatusZeigen();
    // Lets the window repaint the status texts before the login, since the sequence has not
    // returned to the event loop.
    nachrichtenVerarbeiten();

    benutzerschreibzeichenSetzen();
    if (!anmelden())
        return;

    const auto &sysdat = *dm.tablesysdat;
    // All five values go into one arg() call, which replaces the places in a single pass. A name
    // that itself contains %2 is therefore shown as it is.
    titelzeile->setText(QStringLiteral("Kalvero %1 %2 %3 (%4 %5)")
                            .arg(kalvero::productVersion(), kalvero::legalNotice(),
                                kalvero::buildDate().toString(QStringLiteral("dd.MM.yyyy")),
                                sysdat.value(QStringLiteral("FBVorname")).toString(),
                                sysdat.value(QStringLiteral("FBNachname")).toString()));
    setStatusPanel(5, QStringLiteral("Benutzer angemeldet"));
    sysdatTermineSetzen();
    internetStatusZeigen();

    sanduhr(false);
    // This placeholder surname means the personal settings have not been filled in yet.
    // ActOnlineUpdateExecute tests the same value and refuses to start.
    if (dm.tablesysdat->value(QStringLiteral("FBNachname")).toString() == QLatin1String("Mustermann")) {
        meldungen().information(
            QStringLiteral("Nehmen Sie jetzt bitte zunächst Ihre Persönlichen Grundeinstellungen vor."));
        wennVorhanden(seams().programmoptionen);
    }
    // With the user management switched off, anmelden sets no user, so the Windows name read in
    // FormShow stands in.
    if (werte.angemeldeterbenutzer.isEmpty())
        werte.angemeldeterbenutzer = werte.windowsbenutzer;
    fortschrittVerbergen();

    if (!wartungPruefen())
        return;
    if (werte.produktschluesselgeladen)
        wennVorhanden(seams().produktschluesselcheck);

    setStatusPanel(5,
        QStringLiteral("Prg: %1 -- Netz:%2")
            .arg(werte.programmpfad,
                werte.netzwerkbetrieb ? QStringLiteral("True") : QStringLiteral("False")));
    setStatusPanel(6,
        werte.sqldb ? QStringLiteral("DB: SQLDB -- Dateiablage:") + werte.ablagepfad
                    : QStringLiteral("DB: %1 -- Dateiablage:%2").arg(werte.datenpfad, werte.ablagepfad));

    AdvPanel10->setCollapsed(false);
    AdvPanel2->setCollapsed(false);
    {
        // The stored positions are loaded after the panels were opened, so a panel the user had
        // left collapsed can be collapsed again. The calendar panel has no stored position here
        // and stays open.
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
    // Started after the last step that can open windows or ask questions, except the call monitor,
    // so no reminder appears in the middle of the start-up. An early return leaves it stopped.
    timerTerminAlarm->start();
    anrufmonitorPruefen();
}

// Finds the initials for the employee set for mail dispatch. If the number is missing, is not a
// number or its query fails, the employee with the highest number is taken: of 3 and 7 it is 7. A
// failure of that second query leaves the method and ends the start sequence.
void TForm1::benutzerschreibzeichenSetzen()
{
    Programmwerte &werte = pw();
    kalvero::db::Connection &db = *DM2->ADOConnection1;
    bool gueltig = false;
    const int nummer
        = DM2->tablesysdat->value(QStringLiteral("PersonalnummerMailversand")).toString().toInt(&gueltig);
    try {
        // Thrown only to reach the handler below, so an unusable number and a failed query share
        // one fallback. An empty field also ends here, because toInt reports it as invalid.
        if (!gueltig)
            throw kalvero::db::DbError(
                QStringLiteral("Keine Personalnummer für den Mailversand eingestellt."));
        werte.benutzerschreibzeichen
            = db.scalar(QStringLiteral("SELECT Schreibzeichen FROM Personal WHERE Personalnummer = :nr"),
                    { { QStringLiteral("nr"), nummer } })
                  .toString();
    } catch (const kalvero::db::DbError &) {
        werte.benutzerschreibzeichen
            = db.scalar(QStringLiteral(
                            "SELECT Schreibzeichen FROM Personal ORDER BY Personalnummer DESC LIMIT 1"))
                  .toString();
    }
}

// Returns whether the start sequence may go on. With the user management off that is always so,
// after a reminder to set it up. Otherwise only a successful login counts.
bool TForm1::anmelden()
{
    Programmwerte &werte = pw();
    setStatusPanel(5, QStringLiteral("Benutzeranmeldung"));
    if (!DM2->tablesysdat->field(QStringLiteral("Benutzerverwaltung")).asBool()) {
        meldungen().information(QStringLiteral("Die Datenschutzgrundverordnung (DSGVO) erwartet von Ihnen, "
                                               "dass Sie die erfassten Daten schützen. "
                                               "Richten Sie bitte die Benutzerverwaltung ein."));
        return true;
    }
    bool angemeldet = false;
    if (seams().anmeldung) {
        angemeldet = seams().anmeldung();
    } else {
        // Without the login dialog nobody may pass a switched-on user management.
        meldungen().error(
            QStringLiteral("Die Benutzerverwaltung ist eingeschaltet, die Anmeldung ist in dieser "
                           "Programmversion aber nicht verfügbar. Das Programm wird beendet."));
    }
    if (!angemeldet) {
        // Must be set before close(), because closing runs FormCloseQuery at once and would
        // otherwise offer a backup to someone who has not logged in.
        werte.keinesicherung = true;
        close();
        return false;
    }
    if (GF)
        GF->einstellungsini().schreiben(einstellung::letzterBenutzer(), werte.angemeldeterbenutzer);
    return true;
}

// Presets the dates in the settings record to today. On 10 March the booking check gets 10 March
// and the appointment list runs from 9 to 16 March, each at midnight.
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

// Checks whether the repair and the online update are due. It returns false only when a repair ran
// and reported failure; a declined update does not stop the start-up.
bool TForm1::wartungPruefen()
{
    auto &sysdat = *DM2->tablesysdat;
    const QDateTime jetzt = Clock::now();
    // A record without a date counts as repaired today, so the first repair comes after 42 days
    // and not at the first start.
    if (sysdat.field(QStringLiteral("DBREP")).isNull()) {
        sysdat.edit();
        sysdat.field(QStringLiteral("DBREP")).setValue(jetzt);
        sysdat.post();
    }
    // A missing update date is set 20 days back. With the limit of 30 days below, the first
    // question therefore comes after 10 more days and not at once.
    if (sysdat.field(QStringLiteral("DatumUpdate")).isNull()) {
        sysdat.edit();
        sysdat.field(QStringLiteral("DatumUpdate")).setValue(jetzt.addDays(-20));
        sysdat.post();
    }
    // A repair that stopped has shown why; the rest of the start-up would work on a
    // database the adviser has just been told is not in order.
    if (!pw().sqldb && seams().datenbankreparatur
        && sysdat.field(QStringLiteral("DBREP")).asDateTime().addDays(42) < jetzt
        && !seams().datenbankreparatur())
        return false;
    // The question stands last in the condition, so the user is asked only when an update routine
    // exists and the date is more than 30 days old.
    if (seams().onlineUpdate && sysdat.field(QStringLiteral("DatumUpdate")).asDateTime().addDays(30) < jetzt
        && meldungen().ask(
            QStringLiteral("Ihr letztes Online-Update (relevant für Produktschlüssel und Wertpapiere) "
                           "ist mehr als 4 Wochen her - Darf Kalvero jetzt ein Online-Update "
                           "durchführen?")))
        seams().onlineUpdate();
    return true;
}

// Shows the changelog once for each new file date. Any difference counts, so a file with an older
// date is shown too.
void TForm1::changelogPruefen()
{
    changelogZeigen(false);
    const QFileInfo datei(pw().programmpfad + QStringLiteral("changelog.txt"));
    if (!datei.exists() || !GF || !seams().changelog)
        return;
    // The ini keeps whole seconds: compare at that precision.
    QDateTime dateidatum = datei.lastModified();
    // The milliseconds are dropped: 10:15:30.456 becomes 10:15:30. Otherwise the date read back
    // from the ini would differ at each start and the changelog would appear every time.
    dateidatum.setTime(
        QTime(dateidatum.time().hour(), dateidatum.time().minute(), dateidatum.time().second()));
    Einstellungsini &ini = GF->einstellungsini();
    if (ini.lesen(einstellung::changelogdate()) == dateidatum)
        return;
    // Stored before the changelog is shown, so a failure while showing it does not bring it back
    // at the next start.
    ini.schreiben(einstellung::changelogdate(), dateidatum);
    seams().changelog();
}

void TForm1::forumPruefen()
{
    if (!GF || !seams().browserOeffnen)
        return;
    const QString adresse = herstellerAdresse(pw().programmpfad, Herstellerhost::Service,
        QStringLiteral("/KalveroInfoPool/?TOPIC_ID=") + forumThema);
    // Without a configured address the topic is not marked as seen, so it is still opened once an
    // address has been entered.
    if (adresse.isEmpty())
        return;
    Einstellungsini &ini = GF->einstellungsini();
    if (ini.lesen(einstellung::lasttopic()) == forumThema)
        return;
    // Stored before the browser opens, so the page and the update that follows come once per topic
    // number, even if opening fails.
    ini.schreiben(einstellung::lasttopic(), forumThema);
    seams().browserOeffnen(adresse);
    wennVorhanden(seams().onlineUpdate);
}

void TForm1::anrufmonitorPruefen()
{
    // Whether the monitor may be started and is already running is the seam's to decide.
    if (pw().starteostrelcallmonitor)
        wennVorhanden(seams().anrufmonitorStarten);
}

void TForm1::Datenbankverbinden()
{
    ::Datenbankverbinden(*DM2, pw(), *this);
}

// The reminder stops first because it works on the tables being closed. m_verbunden falls only
// after the disconnect succeeded; if that throws it stays true, and FormCloseQuery then restarts
// the timers.
void TForm1::Datenbanktrennen()
{
    timerTerminAlarm->stop();
    ::Datenbanktrennen(*DM2, *this);
    m_verbunden = false;
}

void TForm1::status(const QString &text)
{
    setStatusPanel(5, text);
}

// Position is a percentage, as the bar runs from 0 to 100. Each call also shows the bar again, so
// a step after fortschrittVerbergen needs no extra call.
void TForm1::fortschritt(int position)
{
    ProgressBar1->setVisible(true);
    ProgressBar1->setValue(position);
}

void TForm1::fortschrittVerbergen()
{
    ProgressBar1->setVisible(false);
}

void TForm1::sanduhr(bool an)
{
    if (an)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
}

void TForm1::nachrichtenVerarbeiten()
{
    // Mouse and keyboard events wait until the event loop runs normally again, so no command can
    // start in the middle of the start or close sequence. Timers and repaints are still handled.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Writes back what FormShow loaded into the options dialog. It does nothing without GF or the
// dialog, and a failure does not stop the close.
void TForm1::einstellungenSpeichern()
{
    if (!GF || !Optionen)
        return;
    try {
        Einstellungsini &ini = GF->einstellungsini();
        ini.schreiben(einstellung::proxyServer(), Optionen->edtproxyserver->text());
        ini.schreiben(einstellung::proxyUser(), Optionen->edtproxyuser->text());
        ini.setzeProxypasswort(Optionen->edtproxypassword->text());
        ini.schreiben(einstellung::smiley(), Optionen->checksmiley->isChecked());
    } catch (const std::exception &) {
        // Settings that cannot be written keep their previous values.
    }
}

// Stores the two panels whose positions startsequenz restores, under the same window name. Both
// lists have to stay alike, or a position is saved and never read.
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

// Offers the backup only for a local database that was connected in this run, and not after a
// found update or a failed login. Exceptions are not caught here: FormCloseQuery stops the close
// on them and resets the cursor and the progress bar.
void TForm1::sicherungAnbieten()
{
    const Programmwerte &werte = pw();
    auto &lokal = *DM2->tablelocalsysdat;
    // A database that was never opened in this run may be damaged: zipping it
    // would replace a good backup of the same day of an earlier month.
    if (werte.keinesicherung || !m_sicherungMoeglich || !lokal.active() || lokal.isEmpty()
        || lokal.field(QStringLiteral("Netzwerk")).asBool())
        return;
    if (!meldungen().ask(
            QStringLiteral("Soll von Ihrer Datenbank (persdat.db) jetzt eine Sicherungskopie erstellt "
                           "werden?  (BEACHTEN SIE, DASS DIES KEINE NOTWENDIGE EXTERNE DATENSICHERUNG "
                           "ERSETZT!)")))
        return;
    fortschritt(50);
    sanduhr(true);
    const QString datei = datenbankSichern(werte.datenpfad, werte.programmpfad, Clock::today());
    sanduhr(false);
    fortschrittVerbergen();
    meldungen().information(
        QStringLiteral("Ihre Datenbank (persdat.db) wurde wie folgt gesichert: ") + datei);
}

// Does the work of closing and returns whether the window may close. Failures to save positions or
// settings are passed over, while a failed post, backup or disconnect keeps the program open with
// its message.
bool TForm1::FormCloseQuery()
{
    const Programmwerte &werte = pw();
    // When the close stops, the program goes on as it was: connected, its timers running.
    const bool erinnerungLief = timerTerminAlarm->isActive();
    const bool dashboardLief = VrTimer1->isActive();
    const auto weiterlaufen = [&](const std::exception &fehler) {
        sanduhr(false);
        fortschrittVerbergen();
        meldungen().error(fehlertext(fehler));
        // The timers need the main connection, so they start again only if it still stands.
        if (m_verbunden && erinnerungLief)
            timerTerminAlarm->start();
        if (m_verbunden && dashboardLief)
            VrTimer1->start();
        return false;
    };
    timerTerminAlarm->stop();
    VrTimer1->stop();
    // File dialogs can change the working directory, so it is set back to the program folder
    // before anything is saved.
    QDir::setCurrent(werte.programmpfad);
    try {
        fensterlageSpeichern(*this, werte.fensterIni, fenstername);
    } catch (const std::exception &) { }
    einstellungenSpeichern();
    panelLagenSpeichern();
    try {
        auto &sysdat = *DM2->tablesysdat;
        // A record left in edit mode is posted before the backup, so the change is in the copied
        // database and does not get lost with the disconnect.
        if (sysdat.active() && sysdat.state() == kalvero::db::DatasetState::Edit)
            sysdat.post();
        // The backup is taken through a connection of its own while the program is still
        // connected, so a failed backup leaves it open and working.
        sicherungAnbieten();
        Datenbanktrennen();
        nachrichtenVerarbeiten();
    } catch (const std::exception &fehler) {
        return weiterlaufen(fehler);
    }
    installationseinstellungenKopieren(werte.programmpfad);
    try {
        // The network file is held by this connection, so it is closed before the file is copied.
        // If closing fails, the window still closes but no copy is made.
        DM2->trenneLokaleVerbindung();
    } catch (const std::exception &) {
        return true;
    }
    netzwerkdatei::kopieAnlegen(werte.programmpfad);
    return true;
}

void TForm1::closeEvent(QCloseEvent *event)
{
    if (FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

// Attaches the work to the command names. Where a second function is given it answers whether the
// command can work at present, for instance whether a repair routine or a calculator exists.
// Commands that open a plain window from their definition need no entry here.
void TForm1::handlerSetzen()
{
    Hauptaktionen &a = *m_aktionen;
    const auto immer = [] { return true; };
    a.setzeHandler(QStringLiteral("ActBeenden"), [this] { close(); });
    a.setzeHandler(QStringLiteral("ActAbmelden"), [] { benutzerverwaltung().ActAbmeldenExecute(); });
    a.setzeHandler(QStringLiteral("ActBenutzerpasswortaendern"),
        [] { benutzerverwaltung().ActBenutzerpasswortaendernExecute(); });
    a.setzeHandler(QStringLiteral("ActProgrammoptionen"), [this] { ActProgrammoptionenExecute(); });
    a.setzeHandler(QStringLiteral("ActNetzwerkeinstellungen"), [this] { ActNetzwerkeinstellungenExecute(); });
    a.setzeHandler(
        QStringLiteral("ActDatenbankreparatur"), [] { seams().datenbankreparatur(); },
        [] { return static_cast<bool>(seams().datenbankreparatur); });
    a.setzeHandler(QStringLiteral("ActKontaktverwaltung"), [this] { ActKontaktverwaltungExecute(); });
    a.setzeHandler(QStringLiteral("actKontaktNEU"), [this] { actKontaktNEUExecute(); });
    a.setzeHandler(QStringLiteral("ActDepotauswertung"), [this] { ActDepotauswertungExecute(); });
    a.setzeHandler(QStringLiteral("ActPlanung"), [this] { ActPlanungExecute(); });
    a.setzeHandler(QStringLiteral("ActRechnungen"), [this] { ActRechnungenExecute(); });
    a.setzeHandler(QStringLiteral("ActOnlineUpdate"), [this] { ActOnlineUpdateExecute(); });
    a.setzeHandler(QStringLiteral("ActChangelog"), [this] { ActChangelogExecute(); });
    a.setzeHandler(QStringLiteral("ActEmailAnKalveroTeam"), [this] { ActEmailAnKalveroTeamExecute(); });
    a.setzeHandler(QStringLiteral("actMNeu"), [this] { actMNeuExecute(); });
    a.setzeHandler(
        QStringLiteral("actAktualisieren"), [this] { actAktualisierenExecute(); }, immer);
    a.setzeHandler(
        QStringLiteral("ActTaschenrechner"),
        [] {
            // The start reports failure only by its return value, so it is turned into an
            // exception that carries a message for the user.
            if (!taschenrechnerStarten())
                throw kalvero::Error(QStringLiteral("Der Taschenrechner konnte nicht gestartet werden."));
        },
        [] { return !taschenrechnerProgramm().isEmpty(); });
    a.setzeHandler(QStringLiteral("actKalveroHilfe"), [] {
        if (GF)
            GF->hilfeaufruf(QStringLiteral("index.htm"));
    });
    a.setzeHandler(QStringLiteral("ActHilfeFastreport"), [] {
        const QString datei = pw().programmpfad + QStringLiteral("FastReportGerman.pdf");
        // The desktop's opener reports nothing for a missing file: say it here.
        if (!QFileInfo::exists(datei))
            throw kalvero::Error(QStringLiteral("Die Datei %1 wurde nicht gefunden.").arg(datei));
        browserOeffnen(QUrl::fromLocalFile(datei).toString());
    });
    // Each row gives a command, the kind of host and the path on it. The host itself comes from
    // the installation settings when the command runs, so a new page needs just one more row.
    const struct
    {
        const char16_t *aktion;
        Herstellerhost rolle;
        const char16_t *pfad;
    } seiten[] = {
        { u"ActKalveroHomepage", Herstellerhost::Produkt, u"/" },
        { u"ActHelpdesk", Herstellerhost::Marke, u"/helpdesk.exe" },
        { u"ActFAQ", Herstellerhost::Service, u"/KalveroInfoPool" },
        { u"actkundendatenaendern", Herstellerhost::Kundenbereich,
            u"/KalveroKundenbereich/Default.aspx?awpo=0" },
        { u"ActWertpapiereOnline", Herstellerhost::Kundenbereich,
            u"/KalveroKundenbereich/Default.aspx?awpo=1&EinzelISIN=" },
    };
    for (const auto &seite : seiten) {
        // Role and path are copied into the handler, because the table is a local variable and is
        // gone when the command is used.
        a.setzeHandler(QString::fromUtf16(seite.aktion),
            [this, rolle = seite.rolle, pfad = QString::fromUtf16(seite.pfad)] {
                herstellerseiteOeffnen(rolle, pfad);
            });
    }
}

void TForm1::dashboardVerbinden()
{
    AdvPanel1->setzeAktionen(aktion(QStringLiteral("actAktualisieren")), aktion(QStringLiteral("ActToday")));
    connect(AdvPanel1, &TDashboard::kalenderGewaehlt, this, [this](const QDate &tag) {
        // The day is stored before the calendar opens, since the window is opened without any
        // argument.
        pw().kalenderdatum = tag;
        mitFehlermeldung([this] { ActKalenderExecute(); });
    });
    // Through the command, so a command the rights policy disabled does nothing.
    connect(
        AdvPanel1, &TDashboard::aufgabenGewaehlt, aktion(QStringLiteral("ActAufgaben")), &QAction::trigger);
    connect(AdvPanel1, &TDashboard::wiedervorlagenGewaehlt, aktion(QStringLiteral("ActWiedervorlagen")),
        &QAction::trigger);
    connect(AdvPanel1, &TDashboard::emailsAufServerGewaehlt, this, [this] {
        mitFehlermeldung([this] {
            ActEmailClientExecute();
            // The mail client fetches at once when it offers its fetch button.
            if (QWidget *client = fensterregister().fenster(QStringLiteral("TEmailClient")))
                QMetaObject::invokeMethod(client, "btnEmailabholenClick");
        });
    });
    connect(AdvPanel1, &TDashboard::emailEingangGewaehlt, this, [this] {
        // The method is called directly and not through the action, so the right is tested here
        // first; a disabled command then does nothing.
        if (aktion(QStringLiteral("ActEmailClient"))->isEnabled())
            mitFehlermeldung([this] { ActEmailClientExecute(); });
    });
    connect(AdvPanel1, &TDashboard::depotauswertungGewaehlt, this,
        [this](int seite) { mitFehlermeldung([this, seite] { depotauswertungZeigen(seite); }); });
    connect(AdvPanel1, &TDashboard::planungGewaehlt, this,
        [this] { mitFehlermeldung([this] { ActPlanungExecute(); }); });
}

// Takes window class and lifetime from the command's definition, so each caller names only the
// command. It throws when the class is not registered.
void TForm1::fensterOeffnen(const QString &aktionsname)
{
    const Aktionsdefinition &d = m_aktionen->definition(aktionsname);
    fensterregister().oeffnen(d.fenster, d.lebensdauer, this);
}

void TForm1::depotauswertungZeigen(int seite)
{
    fensterOeffnen(QStringLiteral("ActDepotauswertung"));
    QWidget *fenster = fensterregister().fenster(QStringLiteral("TDepotauswertung"));
    // The tab widget is found by its object name. If the window or the tabs are missing, the page
    // is simply not changed, and Qt ignores an index outside the tabs.
    if (auto *seiten
        = fenster ? fenster->findChild<QTabWidget *>(QStringLiteral("AdvPageControl1")) : nullptr)
        seiten->setCurrentIndex(seite);
}

void TForm1::schnellsucheStarten(const Suchprofil &profil, const QString &text)
{
    // The boxes open contacts, so the contact right of the rights policy covers them too.
    if (!aktion(QStringLiteral("ActKontaktverwaltung"))->isEnabled())
        return;
    // The result of an earlier search is closed first. Otherwise a cancelled search would leave it
    // open, and the old contact would be taken for the new result.
    if (ErgebnisSchnellsuche && ErgebnisSchnellsuche->ostrelsearch)
        ErgebnisSchnellsuche->ostrelsearch->close();
    schnellsuche(profil, text);
    // Read again after the search, because the pointer may have been null before it.
    kalvero::db::QueryDataset *ergebnis = ErgebnisSchnellsuche ? ErgebnisSchnellsuche->ostrelsearch : nullptr;
    // A closed result means the user cancelled: no contact is opened.
    if (!ergebnis || !ergebnis->active() || ergebnis->isEmpty())
        return;
    // The key is stored before the contact window is opened, so the window can load the contact
    // found.
    pw().aktuelleReferenz = kalvero::db::formatKey(ergebnis->field(QStringLiteral("Referenz")).asDouble());
    ActKontaktverwaltungExecute();
}

void TForm1::ActKontaktverwaltungExecute()
{
    fensterOeffnen(QStringLiteral("ActKontaktverwaltung"));
    QWidget *fenster = fensterregister().fenster(QStringLiteral("TKontakte"));
    // The method is called by name, so this code needs no header of the contact window.
    // invokeMethod returns false when the window is missing or has no invokable belegholen without
    // arguments.
    if (!QMetaObject::invokeMethod(fenster, "belegholen"))
        throw kalvero::Error(QStringLiteral("Das Kontaktfenster kann keinen Kontakt laden."));
}

void TForm1::actKontaktNEUExecute()
{
    // The window has to be open before its button handler can be called by name, so this also
    // loads the current contact first.
    ActKontaktverwaltungExecute();
    QMetaObject::invokeMethod(fensterregister().fenster(QStringLiteral("TKontakte")), "btnNeuClick");
}

void TForm1::actAktualisierenExecute()
{
    AdvPanel1->actAktualisierenExecute();
}

void TForm1::ActKalenderExecute()
{
    fensterOeffnen(QStringLiteral("ActKalender"));
}

void TForm1::ActEmailClientExecute()
{
    fensterOeffnen(QStringLiteral("ActEmailClient"));
}

void TForm1::ActDepotauswertungExecute()
{
    depotauswertungZeigen(0);
}

void TForm1::ActPlanungExecute()
{
    // The planning is marked as out of date and calculated before the window opens. The
    // calculation is a registered routine; without one the window opens all the same.
    pw().planungaktuell = false;
    if (const auto kalkplanung = fensterregister().ablauf(QStringLiteral("kalkplanung")))
        kalkplanung();
    fensterOeffnen(QStringLiteral("ActPlanung"));
}

void TForm1::ActRechnungenExecute()
{
    TDM2 &dm = *DM2;
    dm.tablestatus->open();
    // The sort order is set before opening, so last() lands on the invoice with the highest number
    // of the latest year. The positions are opened after the invoices.
    dm.tableRechnung->setSort(QStringLiteral("Jahr, Nummerkomplett"));
    dm.tableRechnung->open();
    dm.tableRechnung->last();
    dm.tablepositionenRechnung->open();
    fensterOeffnen(QStringLiteral("ActRechnungen"));
}

void TForm1::ActSerienbriefvorlagenExecute()
{
    fensterOeffnen(QStringLiteral("ActSerienbriefvorlagen"));
}

void TForm1::ActProgrammoptionenExecute()
{
    // The one options dialog lives for the run; it is only shown here.
    if (!Optionen)
        throw kalvero::Error(nichtVerfuegbarText());
    Optionen->exec();
}

void TForm1::ActNetzwerkeinstellungenExecute()
{
    // Without the dialog the databases stay connected.
    if (!fensterregister().vorhanden(
            m_aktionen->definition(QStringLiteral("ActNetzwerkeinstellungen")).fenster))
        throw kalvero::Error(nichtVerfuegbarText());
    // A failed disconnect throws and the dialog does not open. The direct call of Timer1Timer
    // afterwards runs the whole start sequence, login included, and counts on the dialog being
    // finished by then, as with the Modal lifetime.
    Datenbanktrennen();
    fensterOeffnen(QStringLiteral("ActNetzwerkeinstellungen"));
    Timer1Timer();
}

void TForm1::ActOnlineUpdateExecute()
{
    if (DM2 && DM2->tablesysdat->active()
        && DM2->tablesysdat->value(QStringLiteral("FBNachname")).toString() == QLatin1String("Mustermann")) {
        meldungen().information(QStringLiteral(
            "Sie haben in den Programm/Einstellungen noch nicht Ihren Nachnamen eingetragen."));
        wennVorhanden(seams().programmoptionen);
        return;
    }
    // Each timer runs again afterwards as it ran before, also when the update fails.
    struct Zeitgeber
    {
        QTimer *timer;
        bool lief;
        // Runs at the end of the method, after a normal return and after an exception. start()
        // begins a full interval, so the time that had passed before the stop is not counted.
        ~Zeitgeber()
        {
            if (lief)
                timer->start();
        }
    };
    // Both states must be taken before the stops below, or the timers would be remembered as not
    // running.
    const Zeitgeber dashboard { VrTimer1, VrTimer1->isActive() };
    const Zeitgeber erinnerung { timerTerminAlarm, timerTerminAlarm->isActive() };
    VrTimer1->stop();
    timerTerminAlarm->stop();
    fensterOeffnen(QStringLiteral("ActOnlineUpdate"));
}

void TForm1::changelogZeigen(bool zeigen)
{
    panelchangelog->setVisible(zeigen);
    AdvPanel1->setVisible(!zeigen);
}

void TForm1::ActChangelogExecute()
{
    // The panel is shown and emptied before the file is read, so a read error leaves an empty
    // changelog and no text from an earlier call.
    changelogZeigen(true);
    Memochangelog->clear();
    QFile datei(pw().programmpfad + QStringLiteral("changelog.txt"));
    if (!datei.open(QIODevice::ReadOnly | QIODevice::Text))
        throw kalvero::Error(QStringLiteral("Die Datei %1 kann nicht gelesen werden: %2")
                                 .arg(datei.fileName(), datei.errorString()));
    Memochangelog->setPlainText(QString::fromUtf8(datei.readAll()));
}

// Returns the new editor window, or nullptr when the settings record does not ask for the built-in
// mail or no editor is registered. The callers then use a mailto address.
QWidget *TForm1::neuerMailEditor()
{
    const QString editor = QStringLiteral("Tmailfrmmessageeditor");
    if (!mailPerOstrel() || !fensterregister().vorhanden(editor))
        return nullptr;
    return fensterregister().oeffnen(editor, Lebensdauer::Neu, this);
}

void TForm1::ActEmailAnKalveroTeamExecute()
{
    const QString adresse = installationswert(supportSchluessel);
    if (adresse.isEmpty())
        throw kalvero::Error(QStringLiteral(
            "Für den Support ist in den Installationseinstellungen keine E-Mail-Adresse eingetragen."));
    QWidget *editor = neuerMailEditor();
    if (!editor) {
        browserOeffnen(QStringLiteral("mailto:") + adresse);
        return;
    }
    // The recipient field is found by name; an editor without it opens with no address filled in.
    if (auto *an = editor->findChild<QLineEdit *>(QStringLiteral("edtTO")))
        an->setText(adresse);
}

void TForm1::actMNeuExecute()
{
    if (!neuerMailEditor())
        browserOeffnen(QStringLiteral("mailto:bitte eintragen"));
}

void TForm1::herstellerseiteOeffnen(Herstellerhost rolle, const QString &pfad)
{
    const QString adresse = herstellerAdresse(pw().programmpfad, rolle, pfad);
    // An empty address means the host is not configured. It is reported here, because the user has
    // just asked for this page; forumPruefen skips the same case silently.
    if (adresse.isEmpty())
        throw kalvero::Error(QStringLiteral(
            "Für diese Seite ist in den Installationseinstellungen keine Adresse eingetragen."));
    browserOeffnen(adresse);
}

void TForm1::DuplicateCurrentRecord(kalvero::db::Dataset &daten)
{
    ::DuplicateCurrentRecord(daten);
}
