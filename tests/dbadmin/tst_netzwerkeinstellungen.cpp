/*
 * Drives the network settings dialog through its real controls and checks what ends up in the
 * settings row, the global program values, the recorded messages and the databases. init() builds
 * a folder, a settings file and a data module for each run of a test function, and cleanup() takes
 * them down again. A test finds controls by object name, types and clicks, then reads the outcome
 * back through lokal(), pw() or a separate connection. The move tests also leave traces on a
 * PostgreSQL server that outlive the process, so they remove or look up databases and roles by
 * fixed names.
 */
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/datamodule/dm2.h"
#include "core/start/datenbankverbindung.h"
#include "core/start/netzwerkdatei.h"
#include "core/start/seams.h"
#include "dbadmin/dbstatuscheck.h"
#include "dbadmin/maindatabase.h"
#include "dbadmin/netzwerkeinstellungen.h"
#include "dbadmin/schemacatalogue.h"
#include "dbadmin/serverdatenbank.h"
#include "platform/crypto/protector.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "testenv.h"
#include "uebernahmefixture.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace kalvero;

namespace {

// Gives host and port in one text, the form that both the dialog's server fields and verbinden()
// are fed with here: host h and port 5432 give "h:5432".
QString testserver()
{
    return u"%1:%2"_s.arg(test::postgresHost()).arg(test::postgresPort());
}

// Searches the window's whole child tree by object name and type. A missing control ends the run
// with qFatal, because callers dereference the result at once and a renamed control would
// otherwise show up as a crash. The window keeps ownership of the returned pointer.
template <class T> T *el(QWidget &fenster, const char *name)
{
    T *element = fenster.findChild<T *>(QString::fromLatin1(name));
    if (!element)
        qFatal("control %s is missing", name);
    return element;
}

// Sends key events instead of calling setText(), so the field reacts as it does to a user's edit.
// Selecting everything first makes the first key replace the old content. An empty text sends no
// key, so it leaves the field as it was and cannot be used to clear it.
void tippen(QLineEdit *feld, const QString &text)
{
    feld->setFocus();
    feld->selectAll();
    QTest::keyClicks(feld, text);
}

// Datenbankverbinden() and Datenbanktrennen() need a display to report to; these empty overrides
// let them run without a start window.
class StilleAnzeige : public VerbindungsAnzeige
{
public:
    void status(const QString &) override
    { }
    void fortschritt(int) override
    { }
    void fortschrittVerbergen() override
    { }
    void sanduhr(bool) override
    { }
    void nachrichtenVerarbeiten() override
    { }
};

} // namespace

// The dialog on a program folder of its own, with the settings row open as the start-up leaves it.
class TestNetzwerkeinstellungen : public QObject
{
    Q_OBJECT

    RecordingMessageSink m_meldungen;
    // Routes messages into m_meldungen while it exists. It is declared after the recorder, so it
    // is destroyed before it.
    std::unique_ptr<ScopedMessageSink> m_aktiv;
    // Owns the data module; the global DM2 is a plain pointer to the same object.
    std::unique_ptr<TDM2> m_dm;
    // Ends with a slash, so relative names such as "daten/persdat.db" can be appended directly.
    QString m_ordner;

    // The dataset of the workstation's settings row. It is valid between init() and cleanup(),
    // while m_dm holds a module.
    db::Dataset &lokal()
    {
        return *m_dm->tablelocalsysdat;
    }

private slots:
    void initTestCase()
    {
        test::prepareEnvironment();
    }

    // Qt Test calls this before each test function, and once per data row for connectionTest().
    // The folder and settings file must exist before the file is opened further down, and the data
    // module must have its local connection before the dataset is opened.
    void init()
    {
        m_ordner = test::freshDir(QString::fromLatin1(QTest::currentTestFunction())) + u'/';
        QDir().mkpath(m_ordner + u"temp"_s);
        QDir().mkpath(m_ordner + u"daten"_s);
        netzwerkdatei::erstellenWennFehlt(m_ordner);
        // pw() and seams() are shared by the whole process. Without the reset, the sqldb = true
        // set in serverInUseRefusesCheckAndMove() would reach the tests after it, and the dialog
        // would refuse their move. The paths are set after the reset because it would wipe them.
        pw() = Programmwerte {};
        setzeProgrammpfade(pw(), m_ordner);
        seams() = StartSeams {};
        db::setSchemaProvider(&schema::mainCatalogue());
        m_meldungen.clear();
        m_aktiv = std::make_unique<ScopedMessageSink>(m_meldungen);
        m_dm = std::make_unique<TDM2>();
        DM2 = m_dm.get();
        m_dm->setzeLokaleVerbindung(netzwerkdatei::exklusivOeffnen(m_ordner));
        lokal().open();
    }

    // Also runs after a failed test. DM2 is cleared before the module it points to is destroyed,
    // so it does not dangle. The message redirection goes last, so that a message raised while the
    // module is taken down still reaches the recorder.
    void cleanup()
    {
        DM2 = nullptr;
        m_dm.reset();
        m_aktiv.reset();
    }

    // With "Nutzung aktivieren" off the test saves the typed values and says nothing.
    void connectionTestWithoutServerSavesSilently()
    {
        TNetzwerkeinstellungen dialog;
        dialog.show();
        tippen(el<QLineEdit>(dialog, "wwDBEdit5"), u"server.buero"_s);
        // Typing alone has to enable the save button. It is disabled again once the row is stored,
        // so its state shows whether there are unsaved edits.
        QVERIFY(el<QPushButton>(dialog, "btnSpeichern")->isEnabled());
        QTest::mouseClick(el<QPushButton>(dialog, "btnVerbindungtesten"), Qt::LeftButton);
        // Browse state shows that the edit was posted; a row still being edited would report
        // another state even if the field already held the new text.
        QCOMPARE(lokal().state(), db::DatasetState::Browse);
        QCOMPARE(lokal().field(u"IPAdresse"_s).asString(), u"server.buero"_s);
        QVERIFY(!el<QPushButton>(dialog, "btnSpeichern")->isEnabled());
        QVERIFY(m_meldungen.entries().isEmpty());
        // The global value follows the saved row at once, without a new start of the program.
        QCOMPARE(pw().sqlserver, u"server.buero"_s);
    }

    // Both rows use the same server and login and differ in the database name alone, so the second
    // row can fail for no other reason.
    void connectionTest_data()
    {
        QTest::addColumn<QString>("datenbank");
        QTest::addColumn<QString>("meldung");
        QTest::newRow("reachable") << u"postgres"_s << u"Verbindungsaufbau erfolgreich"_s;
        QTest::newRow("no such database")
            << u"gibt_es_nicht"_s << u"Verbindungsaufbau fehlgeschlagen, bitte die Daten überprüfen"_s;
    }
    void connectionTest()
    {
        KALVERO_REQUIRE_POSTGRES();
        QFETCH(QString, datenbank);
        QFETCH(QString, meldung);
        TNetzwerkeinstellungen dialog;
        dialog.show();
        // By default mouseClick() aims at the middle of the widget, which in a wide check box can
        // lie beyond the label where a click has no effect. The point (5, 5) hits the box itself.
        QTest::mouseClick(el<QCheckBox>(dialog, "checkSQLDB"), Qt::LeftButton, {}, QPoint(5, 5));
        tippen(el<QLineEdit>(dialog, "wwDBEdit5"), testserver());
        tippen(el<QLineEdit>(dialog, "wwDBEdit10"), datenbank);
        tippen(el<QLineEdit>(dialog, "wwDBEdit3"), test::postgresUser());
        QTest::mouseClick(el<QPushButton>(dialog, "btnVerbindungtesten"), Qt::LeftButton);
        // Comparing the complete list also proves that there was just one message.
        QCOMPARE(m_meldungen.texts(), QStringList { meldung });
        // This holds for both data rows: a failed connection test still keeps the typed settings.
        QVERIFY(pw().sqldb);
    }

    // The typed password never stands in the file in clear; closing saves what is not saved yet.
    void passwordIsStoredProtectedAndClosingSaves()
    {
        {
            // The inner block destroys the dialog before the row is examined. No save button is
            // clicked, so the stored values must come from close().
            TNetzwerkeinstellungen dialog;
            dialog.show();
            tippen(el<QLineEdit>(dialog, "wwDBEdit9"), u"Geheim123"_s);
            tippen(el<QLineEdit>(dialog, "wwDBEdit3"), u"buero"_s);
            dialog.close();
        }
        QCOMPARE(lokal().state(), db::DatasetState::Browse);
        // The column holds the database password in spite of its name: what is typed into
        // wwDBEdit9 arrives here protected and in pw().sqlpasswort in clear.
        const QString gespeichert = lokal().field(u"FTPPasswort"_s).asString();
        QVERIFY(Protector::isProtected(gespeichert));
        QCOMPARE(Protector::instance().unprotect(gespeichert), u"Geheim123"_s);
        QCOMPARE(lokal().field(u"Benutzername"_s).asString(), u"buero"_s);
        QCOMPARE(pw().sqlpasswort, u"Geheim123"_s);
        lokal().close();
        // Reads the file as raw bytes instead of through the database, so the password would be
        // found wherever in the file it stood. It is plain ASCII, so its UTF-8 bytes match the
        // search text.
        QFile datei(netzwerkdatei::dateiname(m_ordner));
        QVERIFY(datei.open(QIODevice::ReadOnly));
        QVERIFY(!datei.readAll().contains("Geheim123"));
    }

    // The flag is set directly, so no server is needed. The two expected texts follow the order of
    // the clicks: Button1 starts the move, Button8 the check.
    void serverInUseRefusesCheckAndMove()
    {
        pw().sqldb = true;
        TNetzwerkeinstellungen dialog;
        dialog.show();
        QTest::mouseClick(el<QPushButton>(dialog, "Button1"), Qt::LeftButton);
        QTest::mouseClick(el<QPushButton>(dialog, "Button8"), Qt::LeftButton);
        QCOMPARE(m_meldungen.texts(),
            (QStringList {
                u"Gemäß Einstellungen benutzen Sie bereits eine SQL-Datenbank, Vorgang wird abgebrochen"_s,
                u"Gemäß Einstellungen benutzen Sie bereits eine SQL-Datenbank, Vorgang nicht möglich"_s }));
        // Index 0 is the settings page and index 1 the page of the move, so the refused click must
        // not have changed the page.
        QCOMPARE(el<QTabWidget>(dialog, "AdvPageControl1")->currentIndex(), 0);
    }

    // "Datenbanküberprüfung" analyses the SQLite file and gives its verdict; the dated work
    // database in the temp folder is gone afterwards.
    void checkGivesVerdict()
    {
        {
            // The block gives the connection up before the dialog works on the same file. One
            // table is dropped so that the analysis has a certain finding.
            auto haupt = db::Connection::openSqlite(m_ordner + u"daten/persdat.db"_s, u"pruefung"_s);
            schema::createMainDatabase(*haupt);
            haupt->exec(u"DROP TABLE zeitraum"_s);
        }
        TNetzwerkeinstellungen dialog;
        dialog.show();
        QTest::mouseClick(el<QPushButton>(dialog, "Button8"), Qt::LeftButton);
        // QCOMPARE leaves the function when it fails, so first() below is not reached with an
        // empty list.
        QCOMPARE(m_meldungen.entries().size(), 1);
        QVERIFY(m_meldungen.texts().first().startsWith(u"Es wurden Fehler diagnostiziert."_s));
        QVERIFY(QDir(m_ordner + u"temp"_s).entryList({ u"verarbeitung*"_s }).isEmpty());
    }

    // The whole move: server check, new database, analysis and takeover in the status window,
    // then the workstation's settings point at the new database.
    void moveToNewServerDatabase()
    {
        KALVERO_REQUIRE_POSTGRES();
        // reset() lets go of the returned connection at once, so the filled file is not held open
        // while the dialog moves it.
        uebernahmefixture::fuellen(m_ordner + u"daten/persdat.db"_s, u"umzug"_s).reset();
        {
            auto admin = schema::serverdatenbank::verbinden(
                { testserver(), test::postgresUser(), {} }, u"postgres"_s, u"umzugaufraeumen"_s);
            // The database has to go before the role, because PostgreSQL refuses to drop a role
            // that still owns one. Leftovers from an earlier run would otherwise make the dialog
            // refuse the name as existing.
            admin->exec(u"DROP DATABASE IF EXISTS buero_neu"_s);
            admin->exec(u"DROP ROLE IF EXISTS buero_rolle"_s);
        }
        TNetzwerkeinstellungen dialog;
        dialog.show();
        auto &u = dialog;
        QTest::mouseClick(el<QPushButton>(u, "Button1"), Qt::LeftButton);
        // The first click just opens the page. The panel for the new database stays hidden until
        // buttonweiter1 has checked the server and the login.
        QCOMPARE(el<QTabWidget>(u, "AdvPageControl1")->currentIndex(), 1);
        QVERIFY(!el<QWidget>(u, "AdvPanel4")->isVisible());
        tippen(el<QLineEdit>(u, "edtIP"), testserver());
        tippen(el<QLineEdit>(u, "edtSAUser"), test::postgresUser());
        QTest::mouseClick(el<QPushButton>(u, "buttonweiter1"), Qt::LeftButton);
        QVERIFY(el<QWidget>(u, "AdvPanel4")->isVisible());
        QVERIFY(el<QCheckBox>(u, "checkQPSQL")->isChecked());
        tippen(el<QLineEdit>(u, "edtNewDBName"), u"buero_neu"_s);
        tippen(el<QLineEdit>(u, "edtNewDBUser"), u"buero_rolle"_s);
        tippen(el<QLineEdit>(u, "edtNewDBUserPassword"), u"Kennwort1"_s);
        // The click returns after the whole move has ended, including the status window, so the
        // checks below need no waiting.
        QTest::mouseClick(el<QPushButton>(u, "Button2"), Qt::LeftButton);
        // Looks for the success text among the messages instead of comparing the full list. If it
        // is missing, all messages and the dialog's log are printed to show which step failed.
        QVERIFY2(m_meldungen.texts().contains(u"Datenbank wurde erfolgreich erstellt und die "
                                              u"Netzwerkeinstellungen konfiguriert. Bitte prüfen "
                                              "Sie noch die Einstellung für den Pfad zur Dateiablage."_s),
            qPrintable(m_meldungen.texts().join(u'\n') + el<QPlainTextEdit>(u, "Memo1")->toPlainText()));
        QCOMPARE(el<QTabWidget>(u, "AdvPageControl1")->currentIndex(), 0);
        dialog.close();
        QVERIFY(lokal().field(u"Netzwerk"_s).asBool());
        QVERIFY(lokal().field(u"Internetverbindung"_s).asBool());
        QCOMPARE(lokal().field(u"SQLDatenbankname"_s).asString(), u"buero_neu"_s);
        QCOMPARE(lokal().field(u"Benutzername"_s).asString(), u"buero_rolle"_s);
        QCOMPARE(Protector::instance().unprotect(lokal().field(u"FTPPasswort"_s).asString()), u"Kennwort1"_s);
        // Logs in as the new role with the typed password instead of the administrator, which
        // proves that this login works and can read the moved table.
        auto ziel = schema::serverdatenbank::verbinden(
            { testserver(), u"buero_rolle"_s, u"Kennwort1"_s }, u"buero_neu"_s, u"umzugziel"_s);
        auto quelle = db::Connection::openSqlite(m_ordner + u"daten/persdat.db"_s, u"umzugquelle"_s);
        // The checksums compare the content of the table in source and target, where equal row
        // counts alone would miss changed values.
        QCOMPARE(uebernahmefixture::tabellenbild(*ziel, u"stamm"_s).pruefsumme,
            uebernahmefixture::tabellenbild(*quelle, u"stamm"_s).pruefsumme);

        // The next connect runs on the new database and finds the same contacts.
        StilleAnzeige anzeige;
        // pw() is handed over as the dialog left it, without reloading, so the move must have
        // updated the global values as well as the settings row.
        Datenbankverbinden(*m_dm, pw(), anzeige);
        QVERIFY(m_dm->ADOConnection1->sqldb());
        QCOMPARE(m_dm->ADOConnection1->scalar(u"SELECT count(*) FROM stamm"_s).toInt(),
            quelle->scalar(u"SELECT count(*) FROM stamm"_s).toInt());
        Datenbanktrennen(*m_dm, anzeige);
    }

    // An analysis finding stops the automatic takeover: the status window stays open with its
    // report, the new database and login are removed again and the workstation keeps SQLite.
    void findingStopsTheMoveAndUndoesIt()
    {
        KALVERO_REQUIRE_POSTGRES();
        {
            // The same damage as in checkGivesVerdict(), but here the finding has to block the
            // takeover.
            auto haupt = db::Connection::openSqlite(m_ordner + u"daten/persdat.db"_s, u"befund"_s);
            schema::createMainDatabase(*haupt);
            haupt->exec(u"DROP TABLE zeitraum"_s);
        }
        // This connection stays open for the catalogue queries at the end. It is on the database
        // postgres and not on buero_befund, because PostgreSQL does not drop a database that
        // another session is using.
        auto admin = schema::serverdatenbank::verbinden(
            { testserver(), test::postgresUser(), {} }, u"postgres"_s, u"befundpruefung"_s);
        admin->exec(u"DROP DATABASE IF EXISTS buero_befund"_s);
        admin->exec(u"DROP ROLE IF EXISTS befund_rolle"_s);
        TNetzwerkeinstellungen dialog;
        dialog.show();
        QTest::mouseClick(el<QPushButton>(dialog, "Button1"), Qt::LeftButton);
        tippen(el<QLineEdit>(dialog, "edtIP"), testserver());
        tippen(el<QLineEdit>(dialog, "edtSAUser"), test::postgresUser());
        QTest::mouseClick(el<QPushButton>(dialog, "buttonweiter1"), Qt::LeftButton);
        tippen(el<QLineEdit>(dialog, "edtNewDBName"), u"buero_befund"_s);
        tippen(el<QLineEdit>(dialog, "edtNewDBUser"), u"befund_rolle"_s);
        tippen(el<QLineEdit>(dialog, "edtNewDBUserPassword"), u"x"_s);
        // The user reads the report and closes the status window.
        QTimer schliessen;
        // Filled by the timer before the window is closed. It stays empty if the expected report
        // did not appear, and then the check after the click fails.
        QString bericht;
        // The click on Button2 does not return while the status window is open, so a timer running
        // in that window's event loop has to play the user. It looks every 20 ms and closes the
        // window once the abort line is in the report, so a running analysis is not cut short. It
        // must be started before the click.
        connect(&schliessen, &QTimer::timeout, this, [&] {
            auto *fenster = dialog.findChild<TDBStatusCheck *>();
            auto *memo = fenster ? fenster->findChild<QPlainTextEdit *>(u"Memo1"_s) : nullptr;
            if (memo && memo->toPlainText().contains(u"automatische Datenübernahme abgebrochen"_s)) {
                bericht = memo->toPlainText();
                fenster->close();
            }
        });
        schliessen.start(20);
        QTest::mouseClick(el<QPushButton>(dialog, "Button2"), Qt::LeftButton);
        schliessen.stop();
        QVERIFY(bericht.contains(u"Tabelle fehlt Zeitraum"_s));
        QCOMPARE(m_meldungen.texts(),
            (QStringList {
                u"Aufgrund der fehlerhaften Datenstände wird die automatische Datenübernahme abgebrochen"_s,
                u"Es sind Fehler aufgetreten, die Datenbankübernahme muss erneut durchgeführt werden"_s }));
        // The server's own catalogues are asked, so the result does not depend on what the dialog
        // reports about its clean-up.
        QCOMPARE(
            admin->scalar(u"SELECT count(*) FROM pg_database WHERE datname = 'buero_befund'"_s).toInt(), 0);
        QCOMPARE(admin->scalar(u"SELECT count(*) FROM pg_roles WHERE rolname = 'befund_rolle'"_s).toInt(), 0);
        // moveToNewServerDatabase() expects this field to be true after a successful move, so
        // false means that the workstation was not switched over.
        QVERIFY(!lokal().field(u"Internetverbindung"_s).asBool());
    }

    // A name that exists already is refused before anything is made; the workstation keeps SQLite.
    void existingNameIsRefusedInTheWindow()
    {
        KALVERO_REQUIRE_POSTGRES();
        test::createPostgresDatabase(u"gibt_es_schon"_s);
        TNetzwerkeinstellungen dialog;
        dialog.show();
        auto &u = dialog;
        QTest::mouseClick(el<QPushButton>(u, "Button1"), Qt::LeftButton);
        tippen(el<QLineEdit>(u, "edtIP"), testserver());
        tippen(el<QLineEdit>(u, "edtSAUser"), test::postgresUser());
        QTest::mouseClick(el<QPushButton>(u, "buttonweiter1"), Qt::LeftButton);
        tippen(el<QLineEdit>(u, "edtNewDBName"), u"gibt_es_schon"_s);
        // The role name is a new one, which leaves the database name as the reason for the
        // refusal.
        tippen(el<QLineEdit>(u, "edtNewDBUser"), u"niemand_neu"_s);
        tippen(el<QLineEdit>(u, "edtNewDBUserPassword"), u"x"_s);
        QTest::mouseClick(el<QPushButton>(u, "Button2"), Qt::LeftButton);
        // This refusal appears in a label of the window, where the user can correct the name, and
        // not as a message.
        QCOMPARE(el<QLabel>(u, "Label12")->text(),
            u"Datenbank ist bereits vorhanden, bitte einen anderen Datenbanknamen vergeben"_s);
        QVERIFY(!lokal().field(u"Internetverbindung"_s).asBool());
    }
};

// Creates the QApplication that the widgets need. The .moc include below is required because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestNetzwerkeinstellungen)
#include "tst_netzwerkeinstellungen.moc"
