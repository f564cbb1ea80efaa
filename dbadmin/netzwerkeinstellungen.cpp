/*
 * Runs the dialog for a workstation's database settings and, on a second page, the move from
 * SQLite to a new PostgreSQL database. Its state sits in one local settings row,
 * DM2->tablelocalsysdat: bound widgets and click handlers change that row, post() stores it, and
 * werteUebernehmen() copies it into the running program values. On the second page
 * buttonweiter1Click() has to reach the server before Button2Click() creates the database, copies
 * the data and either undoes everything or fills the settings row.
 */
#include "dbadmin/netzwerkeinstellungen.h"

#include "core/common/gf.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/datamodule/dm2.h"
#include "core/datamodule/feldbindung.h"
#include "core/start/datenbankverbindung.h"
#include "dbadmin/dbstatuscheck.h"
#include "dbadmin/serverdatenbank.h"
#include "platform/app/error.h"
#include "platform/crypto/protector.h"
#include "platform/db/dataset.h"
#include "ui_netzwerkeinstellungen.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QUrl>

using namespace Qt::StringLiterals;
namespace sd = kalvero::schema::serverdatenbank;

namespace {

// DM2 and its table are used without a check, so the data module must exist before the dialog is
// built and outlive it.
kalvero::db::Dataset &lokal()
{
    return *DM2->tablelocalsysdat;
}

QString feld(const QString &name)
{
    return lokal().field(name).asString();
}

// The path is both link target and visible text. Escaping keeps an ampersand, quote or angle
// bracket in a folder name from breaking the markup, and the label hands the unescaped path back
// in linkActivated.
QString pfadlink(const QString &pfad)
{
    return u"<a href=\"%1\">%2</a>"_s.arg(pfad.toHtmlEscaped(), pfad.toHtmlEscaped());
}

// fromLocalFile() turns the plain path into a file URL, so spaces or a hash sign in it are not
// misread as URL syntax.
void ordnerOeffnen(const QString &pfad)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(pfad));
}

} // namespace

TNetzwerkeinstellungen::TNetzwerkeinstellungen(QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TNetzwerkeinstellungen>())
    , m_bindung(new Feldbindung(DM2->tablelocalsysdat, this))
{
    m_ui->setupUi(this);
    auto &u = *m_ui;
    u.btnBeenden->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    // Added before the field is bound and first shown, so a stored driver name finds its entry in
    // the list.
    u.wwDBComboBox1->addItem(u"QPSQL"_s);
    m_bindung->binde(u.wwCheckBox1, u"Netzwerk"_s);
    m_bindung->binde(u.checkSQLDB, u"Internetverbindung"_s);
    m_bindung->binde(u.wwDBEdit5, u"IPAdresse"_s);
    m_bindung->binde(u.wwDBEdit10, u"SQLDatenbankname"_s);
    m_bindung->binde(u.wwDBEdit3, u"Benutzername"_s);
    // Field names do not always match their content: FTPBenutzer holds the Qt driver name and
    // FTPPasswort the protected database password, as werteUebernehmen() reads them.
    m_bindung->binde(u.wwDBComboBox1, u"FTPBenutzer"_s);
    // The password is never shown; what the user types is stored protected at once.
    u.wwDBEdit9->setPlaceholderText(u"(gespeichert)"_s);
    // textEdited fires for typing only, not for setText(), so filling the box from code cannot
    // overwrite the stored password. The row must be in edit state before the field is set, hence
    // bearbeiten() first.
    connect(u.wwDBEdit9, &QLineEdit::textEdited, this, [this](const QString &text) {
        bearbeiten();
        lokal().field(u"FTPPasswort"_s).setValue(kalvero::Protector::instance().protect(text));
    });
    // Characters that make trouble in names of databases and logins cannot be typed.
    auto *namen = new QRegularExpressionValidator(QRegularExpression(uR"([^-+/'<> äöüÄÖÜß*?=":]*)"_s), this);
    // A typed hyphen, space or umlaut is simply not accepted, so "neu-db" comes out as "neudb".
    // The pattern also matches an empty text, which is why Button2Click() checks for that itself.
    u.edtNewDBName->setValidator(namen);
    u.edtNewDBUser->setValidator(namen);
    u.edtSAUser->setText(u"postgres"_s);
    u.LabelDefaultpfad->setText(u"Defaultpfad: "_s + pw().programmpfad + u"daten/"_s);

    connect(u.btnSpeichern, &QPushButton::clicked, this, &TNetzwerkeinstellungen::speichern);
    connect(u.AdvToolBarButton1, &QPushButton::clicked, this, [] {
        if (GF)
            GF->hilfeaufruf(u"datensicherung.htm"_s);
    });
    connect(u.ButtonHilfe, &QPushButton::clicked, this, [] {
        if (GF)
            GF->hilfeaufruf(u"Netzwerkeinstellungen.htm"_s);
    });
    connect(u.Label14, &QLabel::linkActivated, this, [] {
        if (GF)
            GF->hilfeaufruf(u"umstiegsql.htm"_s);
    });
    connect(u.Label2, &QLabel::linkActivated, this,
        [] { QDesktopServices::openUrl(QUrl(u"https://www.postgresql.org/download/"_s)); });
    // The database path names a file, so it goes through ordnerVon() first; the path in DBText3 is
    // already a folder.
    connect(
        u.DBText2, &QLabel::linkActivated, this, [](const QString &pfad) { ordnerOeffnen(ordnerVon(pfad)); });
    connect(u.DBText3, &QLabel::linkActivated, this, [](const QString &pfad) { ordnerOeffnen(pfad); });
    connect(u.btnBeenden, &QToolButton::clicked, this, &QDialog::close);
    connect(u.btneinstellen, &QPushButton::clicked, this, &TNetzwerkeinstellungen::btneinstellenClick);
    connect(u.bt3einstellen, &QPushButton::clicked, this, &TNetzwerkeinstellungen::bt3einstellenClick);
    connect(u.btnVerbindungtesten, &QPushButton::clicked, this,
        &TNetzwerkeinstellungen::btnVerbindungtestenClick);
    connect(u.Button1, &QPushButton::clicked, this, &TNetzwerkeinstellungen::Button1Click);
    connect(u.Button8, &QPushButton::clicked, this, &TNetzwerkeinstellungen::Button8Click);
    connect(u.buttonweiter1, &QPushButton::clicked, this, &TNetzwerkeinstellungen::buttonweiter1Click);
    connect(u.Button2, &QPushButton::clicked, this, &TNetzwerkeinstellungen::Button2Click);
    connect(u.Button3, &QPushButton::clicked, this, &TNetzwerkeinstellungen::Button3Click);
    // Keeps the save button in step with the row, whichever handler starts or posts an edit.
    connect(DM2->tablelocalsysdat, &kalvero::db::Dataset::stateChanged, this,
        &TNetzwerkeinstellungen::speichernZustand);
    m_bindung->anzeigen();
    pfadeAnzeigen();
    // Called once by hand because no signal comes for the state the row is already in.
    speichernZustand();
}

// Defined here because unique_ptr needs the complete Ui class to delete it, and this is where its
// header is included.
TNetzwerkeinstellungen::~TNetzwerkeinstellungen() = default;

// Puts the dialog back on the settings page, since Button1Click() may have left that tab hidden
// when the dialog was last used.
void TNetzwerkeinstellungen::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_ui->AdvPageControl1->setTabVisible(0, true);
    m_ui->AdvPageControl1->setCurrentIndex(0);
    m_ui->AdvPageControl1->setTabVisible(1, false);
    unsetCursor();
    if (GF)
        GF->translation(this);
}

void TNetzwerkeinstellungen::closeEvent(QCloseEvent *event)
{
    // Closing always saves; there is no way out without saving.
    try {
        m_bindung->uebernehmen();
        // The row has to be in edit state for the AccessString below, even if the user changed
        // nothing.
        bearbeiten();
        // Rebuilt from the path on each close so that the two agree: "/daten/persdat.db" gives
        // "Driver=QSQLITE;Data Source=/daten/persdat.db".
        lokal()
            .field(u"AccessString"_s)
            .setValue(u"Driver=QSQLITE;Data Source="_s + feld(u"Datenbankpfad"_s));
        lokal().post();
        // Comes after post(), so the running program keeps its old values if storing the row
        // throws.
        werteUebernehmen();
    } catch (const std::exception &fehler) {
        meldungen().error(fehlertext(fehler));
    }
    // Also reached after an error: the message is shown and closing carries on.
    QDialog::closeEvent(event);
}

void TNetzwerkeinstellungen::speichernZustand()
{
    const auto zustand = DM2->tablelocalsysdat->state();
    m_ui->btnSpeichern->setEnabled(
        zustand == kalvero::db::DatasetState::Edit || zustand == kalvero::db::DatasetState::Insert);
}

// These labels are not bound to the row, so this must be called after each change to one of the
// two paths.
void TNetzwerkeinstellungen::pfadeAnzeigen()
{
    m_ui->DBText2->setText(pfadlink(feld(u"Datenbankpfad"_s)));
    m_ui->DBText3->setText(pfadlink(feld(u"DateiAblagePfad"_s)));
}

// Leaves a row alone that is already being edited or inserted, so callers can use it before any
// setValue() without disturbing pending changes.
void TNetzwerkeinstellungen::bearbeiten()
{
    const auto zustand = lokal().state();
    if (zustand != kalvero::db::DatasetState::Edit && zustand != kalvero::db::DatasetState::Insert)
        lokal().edit();
}

// Stores the row but does not touch the running program values; those follow on closing or on a
// connection test. An exception from post() is passed on to the caller.
void TNetzwerkeinstellungen::speichern()
{
    m_bindung->uebernehmen();
    const auto zustand = lokal().state();
    if (zustand == kalvero::db::DatasetState::Edit || zustand == kalvero::db::DatasetState::Insert)
        lokal().post();
}

void TNetzwerkeinstellungen::werteUebernehmen()
{
    Programmwerte &werte = pw();
    werte.sqldb = lokal().field(u"Internetverbindung"_s).asBool();
    // Splits the single address field into server and port, both filled through reference
    // parameters.
    teileServerAdresse(feld(u"IPAdresse"_s), werte.sqlserver, werte.sqlport);
    werte.sqldatenbank = feld(u"SQLDatenbankname"_s);
    werte.sqlbenutzer = feld(u"Benutzername"_s);
    // An empty driver field counts as QPSQL.
    werte.sqlprovider = feld(u"FTPBenutzer"_s).isEmpty() ? u"QPSQL"_s : feld(u"FTPBenutzer"_s);
    werte.sqlpasswort = kalvero::Protector::instance().unprotect(feld(u"FTPPasswort"_s));
}

// Tests what is on screen by storing it and making it the program's current values first, so these
// stay changed even if the test fails. With the SQL option off it ends without a message.
void TNetzwerkeinstellungen::btnVerbindungtestenClick()
{
    speichern();
    werteUebernehmen();
    const Programmwerte &werte = pw();
    if (!werte.sqldb)
        return;
    // Joins the split address again, so server "db1" and port 5433 are tested as "db1:5433".
    const sd::Zugang zugang { u"%1:%2"_s.arg(werte.sqlserver).arg(werte.sqlport), werte.sqlbenutzer,
        werte.sqlpasswort };
    if (sd::verbindungTesten(zugang, werte.sqldatenbank))
        meldungen().information(u"Verbindungsaufbau erfolgreich"_s);
    else
        meldungen().information(u"Verbindungsaufbau fehlgeschlagen, bitte die Daten überprüfen"_s);
}

void TNetzwerkeinstellungen::btneinstellenClick()
{
    // Starts at the stored path. DontResolveSymlinks keeps the path as the user chose it, and
    // cancelling returns an empty string, which leaves the row untouched.
    const QString datei = QFileDialog::getOpenFileName(this, {}, feld(u"Datenbankpfad"_s),
        u"Kalvero Datenbank (persdat.db)"_s, nullptr, QFileDialog::DontResolveSymlinks);
    if (datei.isEmpty())
        return;
    bearbeiten();
    lokal().field(u"Datenbankpfad"_s).setValue(datei);
    lokal().field(u"AccessString"_s).setValue(u"Driver=QSQLITE;Data Source="_s + datei);
    // Posts at once, and with it any other change still pending in the row.
    lokal().post();
    pfadeAnzeigen();
}

void TNetzwerkeinstellungen::bt3einstellenClick()
{
    const QString ordner = QFileDialog::getExistingDirectory(this, {}, feld(u"DateiAblagePfad"_s));
    if (ordner.isEmpty())
        return;
    bearbeiten();
    // The stored folder always ends in a slash: "/srv/ablage" becomes "/srv/ablage/", while "/"
    // stays as it is.
    lokal().field(u"DateiAblagePfad"_s).setValue(ordner.endsWith(u'/') ? ordner : ordner + u'/');
    lokal().post();
    pfadeAnzeigen();
}

void TNetzwerkeinstellungen::Button1Click()
{
    // Looks at the running program values, not at the checkbox, so a tick that has not been taken
    // over yet does not block the move.
    if (pw().sqldb) {
        meldungen().information(
            u"Gemäß Einstellungen benutzen Sie bereits eine SQL-Datenbank, Vorgang wird abgebrochen"_s);
        return;
    }
    auto &u = *m_ui;
    // The new page is shown and selected before the old one is hidden; hiding the current tab
    // first would let Qt pick another one.
    u.AdvPageControl1->setTabVisible(1, true);
    u.AdvPageControl1->setCurrentIndex(1);
    u.AdvPageControl1->setTabVisible(0, false);
    u.AdvPanel4->hide();
    u.AdvPanel5->hide();
}

void TNetzwerkeinstellungen::Button8Click()
{
    if (pw().sqldb) {
        meldungen().information(
            u"Gemäß Einstellungen benutzen Sie bereits eine SQL-Datenbank, Vorgang nicht möglich"_s);
        return;
    }
    TDBStatusCheck pruefung(this);
    // Button2Click() sets 1 here and also passes the new login and database name; this manual
    // start passes neither.
    pruefung.automatischedatenuebernahme = 0;
    pruefung.exec();
}

// Looks the frame up by its object name and does nothing if there is none, so a frame renamed in
// the form loses its colour without any error.
void TNetzwerkeinstellungen::streifen(const char *name, const QColor &farbe)
{
    if (auto *leiste = findChild<QFrame *>(QString::fromLatin1(name))) {
        QPalette palette = leiste->palette();
        palette.setColor(QPalette::Window, farbe);
        leiste->setPalette(palette);
    }
}

void TNetzwerkeinstellungen::buttonweiter1Click()
{
    auto &u = *m_ui;
    streifen("strip3", Qt::yellow);
    // Paints the yellow strip right away, because the connection test below blocks the event loop.
    repaint();
    setCursor(Qt::WaitCursor);
    // Connects to the maintenance database, since PostgreSQL needs an existing database to connect
    // to and the new one is not there yet.
    const bool erreicht = sd::verbindungTesten(
        { u.edtIP->text(), u.edtSAUser->text(), u.edtSAPW->text() }, sd::wartungsdatenbank);
    unsetCursor();
    u.checkQPSQL->setChecked(erreicht);
    streifen("strip3", erreicht ? QColor(0, 255, 0) : QColor(Qt::red));
    // The next step opens only when the server was reached; the log panel of an earlier run is
    // hidden either way.
    u.AdvPanel4->setVisible(erreicht);
    u.AdvPanel5->hide();
    u.labelverbindungsaufbau->setText(erreicht
            ? u"Verbindungsaufbau zum PostgreSQL-Server erfolgreich"_s
            : u"Verbindungsaufbau zum PostgreSQL-Server gescheitert, bitte Einstellungen überprüfen"_s);
}

// Creates the database and its user, copies the data, and then either undoes the work or enters
// the new connection in the settings row.
void TNetzwerkeinstellungen::Button2Click()
{
    auto &u = *m_ui;
    u.Label12->clear();
    streifen("strip4", Qt::yellow);
    const QString datenbank = u.edtNewDBName->text();
    const QString benutzer = u.edtNewDBUser->text();
    const QString passwort = u.edtNewDBUserPassword->text();
    if (datenbank.isEmpty()) {
        u.Label12->setText(u"Eingabe für Datenbankname fehlt"_s);
        streifen("strip4", Qt::red);
        return;
    }
    if (benutzer.isEmpty() || passwort.isEmpty()) {
        streifen("strip4", Qt::red);
        return;
    }
    sd::Neuanlage anlage({ u.edtIP->text(), u.edtSAUser->text(), u.edtSAPW->text() }, datenbank, benutzer,
        passwort, [&u](const QString &zeile) {
            u.Memo1->appendPlainText(zeile);
            // Lets the log repaint during the long run while holding back clicks and keys, so the
            // button cannot start a second run inside this one.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    // Counts as failed until the data transfer reports otherwise, so an exception anywhere in the
    // block leads to the undo below.
    int abgebrochen = 1;
    try {
        // Returns directly when the name is taken, past the undo step, so an existing database is
        // not touched by it.
        if (anlage.datenbankVorhanden()) {
            streifen("strip4", Qt::red);
            u.Label12->setText(
                u"Datenbank ist bereits vorhanden, bitte einen anderen Datenbanknamen vergeben"_s);
            return;
        }
        streifen("strip4", QColor(0, 255, 0));
        u.AdvPanel5->show();
        u.Memo1->clear();
        anlage.anlegen();
        TDBStatusCheck uebernahme(this);
        uebernahme.automatischedatenuebernahme = 1;
        // The transfer logs in as the new user, not with the administrator login used to create
        // the database.
        uebernahme.neuzugang = { u.edtIP->text(), benutzer, passwort };
        uebernahme.neusqldatenbank = datenbank;
        uebernahme.exec();
        abgebrochen = uebernahme.datenuebernahmeabgebrochen();
    } catch (const kalvero::Error &fehler) {
        streifen("strip4", Qt::red);
        u.Label12->setText(fehler.message());
    } catch (const std::exception &fehler) {
        streifen("strip4", Qt::red);
        meldungen().error(fehlertext(fehler));
    }
    if (abgebrochen > 0) {
        // Nothing of the failed run stays behind, and this workstation stays on SQLite.
        anlage.rueckgaengig();
        meldungen().warning(
            u"Es sind Fehler aufgetreten, die Datenbankübernahme muss erneut durchgeführt werden"_s);
        return;
    }
    // Fills the row without posting it; saving, testing or closing stores it later. Until a test
    // or close, pw() still says SQLite.
    bearbeiten();
    lokal().field(u"Netzwerk"_s).setValue(true);
    lokal().field(u"Internetverbindung"_s).setValue(true);
    lokal().field(u"IPAdresse"_s).setValue(u.edtIP->text());
    lokal().field(u"SQLDatenbankname"_s).setValue(datenbank);
    lokal().field(u"Benutzername"_s).setValue(benutzer);
    lokal().field(u"FTPPasswort"_s).setValue(kalvero::Protector::instance().protect(passwort));
    lokal().field(u"FTPBenutzer"_s).setValue(u"QPSQL"_s);
    // Brings the new values into the bound widgets before a later uebernehmen() works with them.
    m_bindung->anzeigen();
    meldungen().information(
        u"Datenbank wurde erfolgreich erstellt und die Netzwerkeinstellungen konfiguriert. Bitte "
        "prüfen Sie noch die Einstellung für den Pfad zur Dateiablage."_s);
    Button3Click();
}

// Returns to the settings page, for the button and after a successful move alike, again showing
// the target tab before hiding the other.
void TNetzwerkeinstellungen::Button3Click()
{
    m_ui->AdvPageControl1->setTabVisible(0, true);
    m_ui->AdvPageControl1->setCurrentIndex(0);
    m_ui->AdvPageControl1->setTabVisible(1, false);
}
