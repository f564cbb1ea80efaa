/*
 * Runs ServerController against real settings files, SQLite databases and local sockets. Before
 * each test function or data row, init() sets m_home to a new program folder, and writeRow() puts
 * the settings there that a controller then loads with readSettings(). The tests go on to inspect
 * the resulting values, or start the server through verbinden() or StartServer() and check lamps,
 * log text and HTTP answers. Settings have to be written before readSettings(), and the bind
 * address set before the server starts.
 */
#include "platform/crypto/protector.h"
#include "server/servercontroller.h"
#include "server/workstation.h"
#include "serverfixture.h"
#include "testenv.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QtTest>
#include <httplib.h>

using namespace kalvero;
using namespace kalvero::server;
using namespace kalvero::server::test;

namespace {

// Holds netzwerk.db the way the running main program does.
class WorkstationLock
{
public:
    explicit WorkstationLock(const QString &programFolder)
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        database.setDatabaseName(workstationFile(programFolder));
        database.open();
        QSqlQuery query(database);
        // The mode must be set before the transaction: in exclusive locking mode SQLite keeps the
        // file lock after COMMIT, while in normal mode COMMIT would release it and netzwerk.db
        // would be free again.
        query.exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE"));
        query.exec(QStringLiteral("BEGIN EXCLUSIVE"));
        query.exec(QStringLiteral("COMMIT"));
    }
    ~WorkstationLock()
    {
        // Closing the connection is what gives up the lock. The temporary handle is gone at the
        // end of this statement, so removeDatabase() finds no handle in use.
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }

private:
    // Qt keeps connections by name, so two locks at the same time would share this one and disturb
    // each other.
    const QString name = QStringLiteral("netzwerk-lock");
};

// Joins the text of the files in the log folder without looking at their dates. A missing folder
// gives an empty text as well, so an empty result means that nothing was logged. The path is built
// by plain concatenation and needs programFolder to end with a slash.
QString todaysLog(const QString &programFolder)
{
    QDir folder(programFolder + QStringLiteral("log"));
    QString text;
    for (const QString &file : folder.entryList(QDir::Files)) {
        QFile log(folder.filePath(file));
        log.open(QIODevice::ReadOnly);
        text += QString::fromUtf8(log.readAll());
    }
    return text;
}

} // namespace

class TestServerController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void readSettings_data();
    void readSettings();
    void unreadableSettingsFile();
    void mainDatabaseTarget_data();
    void mainDatabaseTarget();
    void verbinden_data();
    void verbinden();
    void contactSearchKeepsTheConnectedDatabase();
    void portInUseDropsTheServerSilently();

private:
    void writeRow(const std::function<void(LocalSysDat &)> &change);
    // Program folder of the current test, with a trailing slash.
    QString m_home;
};

void TestServerController::initTestCase()
{
    kalvero::test::prepareEnvironment();
}

void TestServerController::init()
{
    m_home = kalvero::test::freshDir(QStringLiteral("programm")) + QLatin1Char('/');
}

// Stores a settings row in m_home: creates the file if needed, reads the row, lets the callback
// alter it and writes it back. Fields the callback leaves alone keep the values that read()
// returned.
void TestServerController::writeRow(const std::function<void(LocalSysDat &)> &change)
{
    ServerSettingsStore store(ServerSettingsStore::fileIn(m_home));
    store.createIfMissing();
    store.localsysdaterweitern();
    LocalSysDat row = store.read();
    change(row);
    store.write(row);
}

void TestServerController::readSettings_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("https");
    QTest::addColumn<QString>("services");
    // Port 0 stands for an unset port and must turn into 2001 in the address.
    QTest::newRow("empty port and HTTP") << 0 << false << "http://localhost:2001/kalveroserver/services";
    QTest::newRow("own port and HTTPS") << 8443 << true << "https://localhost:8443/kalveroserver/services";
}

void TestServerController::readSettings()
{
    QFETCH(int, port);
    QFETCH(bool, https);
    QFETCH(QString, services);
    writeRow([&](LocalSysDat &row) {
        row.port = port;
        row.https = https;
        // Contact search is switched on and remoteDB left at its default, so the checks below can
        // tell the two switches apart.
        row.webKontaktsuche = true;
        row.webBenutzerName = QStringLiteral("anna");
        row.webBenutzerPasswort = QStringLiteral("geheim");
        row.remoteDBBenutzer = QStringLiteral("mobil");
        row.remoteDBPasswort = QStringLiteral("fern");
    });
    ServerController controller(m_home);
    QVERIFY(controller.readSettings());
    controller.buildAddresses();
    const RunValues &values = controller.values();
    QCOMPARE(values.servicesAddress, services);
    // The copy is needed because replace() changes the string in place. The word "services" occurs
    // once, at the end, so only the last path part is exchanged.
    QCOMPARE(values.kontaktsucheAddress,
        QString(services).replace(QStringLiteral("services"), QStringLiteral("kontaktsuche")));
    QCOMPARE(values.remotedbAddress,
        QString(services).replace(QStringLiteral("services"), QStringLiteral("remotedb")));
    QVERIFY(values.webKontaktsuche);
    QVERIFY(!values.remoteDB);
    QCOMPARE(values.webLogin.password, QStringLiteral("geheim"));
    // The remote login is loaded although remoteDB itself is off.
    QCOMPARE(values.remoteLogin.password, QStringLiteral("fern"));
}

void TestServerController::unreadableSettingsFile()
{
    QFile broken(ServerSettingsStore::fileIn(m_home));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write(QByteArray(4096, 'x'));
    // Closing flushes the bytes to disk before the controller opens the same file.
    broken.close();
    ServerController controller(m_home);
    // A damaged file has to come back as false plus a log entry, not as an exception, which would
    // fail the test here.
    QVERIFY(!controller.readSettings());
    QVERIFY(!todaysLog(m_home).isEmpty());
}

void TestServerController::mainDatabaseTarget_data()
{
    QTest::addColumn<QString>("workstation"); // none, sqlite, postgres
    QTest::addColumn<bool>("readBefore"); // netzwerk.db was read once while free
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QString>("datenbankpfad");
    // Targets without a database have a key of "none:" followed by the problem text.
    QTest::addColumn<QString>("expected"); // key of the target, or the start of the problem
    QTest::newRow("no netzwerk.db: file in the folder") << "none" << false << false << "/srv/daten/"
                                                        << "sqlite:/srv/daten/persdat.db";
    QTest::newRow("folder without trailing slash") << "none" << false << false << "/srv/daten"
                                                   << "sqlite:/srv/daten/persdat.db";
    QTest::newRow("single workstation: file in the folder") << "sqlite" << false << false << "/srv/daten"
                                                            << "sqlite:/srv/daten/persdat.db";
    QTest::newRow("network with PostgreSQL") << "postgres" << false << false << "/srv/daten"
                                             << "postgres:db.local:6543/kalvero/berater";
    // Differs from the next row only in readBefore: with an earlier read the PostgreSQL target is
    // still known despite the lock, without one only the problem text remains.
    QTest::newRow("held by the main program: values read before")
        << "postgres" << true << true << "/srv/daten"
        << "postgres:db.local:6543/kalvero/berater";
    QTest::newRow("held and never read") << "postgres" << false << true << "/srv/daten"
                                         << "none:Die Arbeitsplatzeinstellungen";
    QTest::newRow("no folder set") << "none" << false << false << ""
                                   << "none:Im Server ist kein Datenbankpfad eingestellt.";
}

void TestServerController::mainDatabaseTarget()
{
    QFETCH(QString, workstation);
    QFETCH(bool, readBefore);
    QFETCH(bool, locked);
    QFETCH(QString, datenbankpfad);
    QFETCH(QString, expected);
    // The steps from here on depend on their order: the files are written first, the optional
    // early read needs netzwerk.db unlocked, and the lock must be in place before the tested
    // controller reads.
    writeRow([&](LocalSysDat &row) { row.datenbankpfad = datenbankpfad; });
    // The "sqlite" row passes the server address too, yet its expected target is the file in the
    // folder.
    if (workstation != u"none")
        writeWorkstationFile(m_home, true, workstation == u"postgres", QStringLiteral("db.local:6543"));
    // This controller is a temporary and gone before the lock is taken, so what it read must
    // outlive the object for the later controller to use it.
    if (readBefore)
        QVERIFY(ServerController(m_home).readSettings());
    // Declared outside the if so that the lock lasts until the end of the test.
    std::optional<WorkstationLock> lock;
    if (locked)
        lock.emplace(m_home);

    ServerController controller(m_home);
    // True is expected in every row, even without a usable database: the problem shows in the
    // target, not in the return value.
    QVERIFY(controller.readSettings());
    const DatabaseTarget &target = controller.values().verbindungsstring;
    // Comparing only the start lets the problem rows name the first words of the message.
    QVERIFY2(target.key().startsWith(expected), qPrintable(target.key()));
    if (target.kind == DatabaseTarget::Kind::Postgres)
        QCOMPARE(target.postgres.password, QStringLiteral("pg-Geheimnis"));
}

void TestServerController::verbinden_data()
{
    QTest::addColumn<bool>("mainDatabase");
    QTest::addColumn<bool>("artikel");
    QTest::addColumn<ServerController::Lamp>("lamp");
    QTest::addColumn<bool>("server");
    QTest::newRow("database with artikel") << true << true << ServerController::Lamp::Lime << true;
    // The lamp column is the database lamp. A missing table turns it red without stopping the
    // server, while a missing database does both.
    QTest::newRow("artikel missing: red, server still starts")
        << true << false << ServerController::Lamp::Red << true;
    QTest::newRow("database missing: red, no server")
        << false << false << ServerController::Lamp::Red << false;
}

void TestServerController::verbinden()
{
    QFETCH(bool, mainDatabase);
    QFETCH(bool, artikel);
    QFETCH(ServerController::Lamp, lamp);
    QFETCH(bool, server);
    const QString folder = kalvero::test::freshDir(QStringLiteral("daten"));
    std::optional<MainDatabase> database;
    if (mainDatabase) {
        database.emplace(false, QStringLiteral("daten/persdat"));
        // Removes a single table, so the database still opens but is incomplete.
        if (!artikel)
            QSqlQuery(database->database()).exec(QStringLiteral("DROP TABLE \"artikel\""));
    }
    const int port = freePort();
    writeRow([&](LocalSysDat &row) {
        row.datenbankpfad = folder;
        row.port = port;
    });
    ServerController controller(m_home);
    // Keeps the server on the loopback interface; it must come before verbinden(), which also
    // starts the server.
    controller.setBindAddress(QStringLiteral("127.0.0.1"));
    QVERIFY(controller.readSettings());
    controller.guarded([&] { controller.verbinden(); });

    QCOMPARE(controller.databaseLamp(), lamp);
    QCOMPARE(controller.serverRunning(), server);
    QCOMPARE(controller.serverLamp(), server ? ServerController::Lamp::Lime : ServerController::Lamp::Red);
    // https keeps its default here, so a running server speaks plain HTTP, and the log must
    // mention that exactly when a server runs.
    QCOMPARE(controller.plainHttp(), server);
    const QString log = todaysLog(m_home);
    QCOMPARE(log.contains(QStringLiteral("ohne Verschlüsselung")), server);
    QCOMPARE(log.contains(QStringLiteral("nicht vorhanden")), !mainDatabase);
    // SQLite creates a missing file on opening, so this makes sure that the failed attempt left no
    // empty persdat.db behind.
    QVERIFY(!QFile::exists(folder + QStringLiteral("/persdat.db")) || mainDatabase);
    if (server) {
        httplib::Client client("127.0.0.1", port);
        QCOMPARE(client.Get("/kalveroserver/services")->status, 200);
        controller.StopServer();
        QCOMPARE(controller.serverLamp(), ServerController::Lamp::Red);
    }
}

void TestServerController::contactSearchKeepsTheConnectedDatabase()
{
    const QString oldFolder = kalvero::test::freshDir(QStringLiteral("alt"));
    const QString newFolder = kalvero::test::freshDir(QStringLiteral("neu"));
    MainDatabase oldDatabase(false, QStringLiteral("alt/persdat"));
    // Both databases hold a contact under the same number with different names, so the name in an
    // answer reveals which database was asked.
    oldDatabase.addContact(1, QStringLiteral("1"), QStringLiteral("Altmann"));
    MainDatabase newDatabase(false, QStringLiteral("neu/persdat"));
    newDatabase.addContact(1, QStringLiteral("1"), QStringLiteral("Neumann"));
    const int port = freePort();
    writeRow([&](LocalSysDat &row) {
        row.datenbankpfad = oldFolder;
        row.port = port;
        row.webKontaktsuche = true;
        row.webBenutzerName = QStringLiteral("anna");
        row.webBenutzerPasswort = QStringLiteral("geheim");
        row.remoteDB = true;
        row.remoteDBBenutzer = QStringLiteral("mobil");
        row.remoteDBPasswort = QStringLiteral("fern");
    });
    ServerController controller(m_home);
    controller.setBindAddress(QStringLiteral("127.0.0.1"));
    QVERIFY(controller.readSettings());
    controller.guarded([&] { controller.verbinden(); });
    QVERIFY(controller.serverRunning());

    // The settings dialog names the new folder; the server restarts as after the dialog.
    LocalSysDat row = controller.settingsStore().read();
    row.datenbankpfad = newFolder;
    controller.takeDialogValues(row);
    // StartServer() runs here without verbinden(), and that makes the difference: the contact
    // search stays with the old folder, while remote database access already follows the new one.
    controller.guarded([&] { controller.StartServer(); });

    httplib::Client client("127.0.0.1", port);
    const auto login = client.Post(
        "/kalveroserver/services", "Benutzername=anna&Passwort=geheim", "application/x-www-form-urlencoded");
    // Takes the session from the login page, a value in braces. The braces are part of the capture
    // and must be percent-encoded before they go into a URL.
    const QString session = QRegularExpression(QStringLiteral("value=\"(\\{[^\"]+\\})\""))
                                .match(QString::fromStdString(login->body))
                                .captured(1);
    const auto search = client.Get("/kalveroserver/kontaktsuche?session="
        + QUrl::toPercentEncoding(session).toStdString() + "&Referenz=1");
    QVERIFY(QByteArray::fromStdString(search->body).contains("Altmann"));

    // The client keeps these credentials, so the last contact search below sends them as well.
    client.set_basic_auth("mobil", "fern");
    const auto remote = client.Post("/kalveroserver/remotedb/execute",
        R"({"sql":"SELECT \"Nachname\" FROM \"stamm\""})", "application/json");
    QVERIFY(QByteArray::fromStdString(remote->body).contains("Neumann"));

    // "verbinden" brings the contact search to the new folder too.
    controller.guarded([&] { controller.verbinden(); });
    // Reuses the session from before, so the login has to survive verbinden() too.
    QVERIFY(
        QByteArray::fromStdString(client
                                      .Get("/kalveroserver/kontaktsuche?session="
                                          + QUrl::toPercentEncoding(session).toStdString() + "&Referenz=1")
                                      ->body)
            .contains("Neumann"));
}

void TestServerController::portInUseDropsTheServerSilently()
{
    QTcpServer occupant;
    // Port 0 lets the system pick a free port, which stays taken until the test ends. It must be
    // listening before serverPort() is read, as that returns 0 otherwise and the settings would
    // then mean port 2001.
    QVERIFY(occupant.listen(QHostAddress::LocalHost, 0));
    const QString folder = kalvero::test::freshDir(QStringLiteral("daten"));
    MainDatabase database(false, QStringLiteral("daten/persdat"));
    writeRow([&](LocalSysDat &row) {
        row.datenbankpfad = folder;
        row.port = occupant.serverPort();
    });
    ServerController controller(m_home);
    // Same address as the occupant, so that the two really collide.
    controller.setBindAddress(QStringLiteral("127.0.0.1"));
    QVERIFY(controller.readSettings());
    controller.guarded([&] { controller.StartServer(); });
    // After the failed start no server object may remain, and the red lamp is the only sign, as
    // the log stays empty.
    QVERIFY(!controller.hasServer());
    QCOMPARE(controller.serverLamp(), ServerController::Lamp::Red);
    QVERIFY(todaysLog(m_home).isEmpty());
}

// Supplies main() with a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestServerController)
#include "tst_servercontroller.moc"
