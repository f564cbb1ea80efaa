/*
 * Exercises ServerSettingsStore on real SQLite files and then looks at the outcome from two sides:
 * through the store's own read(), and through separate connections that show what the file really
 * holds. The path is set anew before each test, and the test itself creates the file there. Tests
 * that use the full row first call createIfMissing() and then localsysdaterweitern(), because a
 * new table has two columns and the second call adds the rest. The last two tests need no file;
 * they turn a settings row into port text and a workstation connection into PostgreSQL parameters.
 */
#include "platform/crypto/protector.h"
#include "server/serversettings.h"
#include "server/workstation.h"
#include "testenv.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

using namespace kalvero;
using namespace kalvero::server;

namespace {

// Joins name and SQL of each schema entry into one text. The ORDER BY makes two calls on an
// unchanged file give equal strings, so a plain comparison shows whether an upgrade altered
// anything.
QString schemaOf(const QString &file)
{
    auto connection = db::Connection::openSqlite(file, QStringLiteral("schema"));
    QSqlQuery query = connection->exec(QStringLiteral("SELECT name, sql FROM sqlite_master ORDER BY name"));
    QString schema;
    while (query.next())
        schema
            += query.value(0).toString() + QLatin1Char(':') + query.value(1).toString() + QLatin1Char('\n');
    return schema;
}

// Reads a column past the store, so a test sees the stored form of a password and not the clear
// text that read() returns. A column name cannot be bound as a value, so arg() puts it into the
// SQL; callers pass literal names. Without a WHERE clause this relies on the table having one row.
QVariant rawValue(const QString &file, const QString &column)
{
    auto connection = db::Connection::openSqlite(file, QStringLiteral("raw"));
    return connection->scalar(QStringLiteral("SELECT %1 FROM localsysdat").arg(column));
}

} // namespace

class TestServerSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void newFileHasTheInstalledLayoutAndOneRow();
    void upgradeAddsWhatIsMissingOnce();
    void upgradeKeepsTheRowOfAnOlderFile();
    void rowRoundTripProtectsPasswords();
    void clearPasswordsOfOlderFilesAreRead();
    void workstationCopyIsKeptApart();
    void portText_data();
    void portText();
    void postgresParams_data();
    void postgresParams();

private:
    QString m_file;
};

void TestServerSettings::initTestCase()
{
    kalvero::test::prepareEnvironment();
}

void TestServerSettings::init()
{
    // Only the path is set here. upgradeKeepsTheRowOfAnOlderFile() depends on that, since its
    // CREATE TABLE needs a file without the table.
    m_file = kalvero::test::freshDir(QStringLiteral("settings")) + QStringLiteral("/grunddatserver.db");
}

void TestServerSettings::newFileHasTheInstalledLayoutAndOneRow()
{
    ServerSettingsStore store(m_file);
    store.createIfMissing();
    auto connection = db::Connection::openSqlite(m_file, QStringLiteral("check"));
    QSqlQuery query = connection->exec(QStringLiteral("SELECT * FROM localsysdat"));
    // Two columns are the layout before the upgrade; user, password and port columns come with
    // localsysdaterweitern().
    QCOMPARE(query.record().count(), 2);
    QVERIFY(query.next());
    QCOMPARE(query.value(QStringLiteral("Verbindungsname")).toString(), QStringLiteral("Kalvero"));
    QCOMPARE(query.value(QStringLiteral("Datenbankpfad")).toString(), QString());
    // A second next() that fails proves there is exactly one row.
    QVERIFY(!query.next());
}

void TestServerSettings::upgradeAddsWhatIsMissingOnce()
{
    ServerSettingsStore store(m_file);
    store.createIfMissing();
    store.localsysdaterweitern();
    const QString upgraded = schemaOf(m_file);
    for (const char *column : { "RemoteDBBenutzer", "RemoteDBPasswort", "OstrelKundennummer",
             "WebKontaktsuche", "RemoteDB", "WebBenutzerName", "WebBenutzerPasswort", "HTTPS", "PORT",
             "RemoteDBRolle", "RemoteDBRollenPasswort" })
        QVERIFY2(upgraded.contains(QLatin1String(column)), column);
    // schemaOf() writes the name, a colon and then the SQL, so this matches the table's own entry.
    QVERIFY(upgraded.contains(QStringLiteral("OstrelServerSessions:CREATE TABLE OstrelServerSessions")));

    // A file that has everything passes without a change.
    store.localsysdaterweitern();
    store.createIfMissing();
    QCOMPARE(schemaOf(m_file), upgraded);
    // Apart from the port, the row must equal a default-constructed LocalSysDat, although it was
    // inserted before the added columns existed.
    LocalSysDat expected;
    expected.port = 0; // the new column is empty
    QCOMPARE(store.read(), expected);
}

void TestServerSettings::upgradeKeepsTheRowOfAnOlderFile()
{
    {
        // The handle goes out of scope with the block, before the store works on the same file.
        // The table has four columns, two of which the upgrade would otherwise add; SQLite refuses
        // to add a column twice, so existing ones have to be recognised.
        auto connection = db::Connection::openSqlite(m_file, QStringLiteral("older"));
        connection->exec(
            QStringLiteral("CREATE TABLE localsysdat (Verbindungsname nvarchar(50), "
                           "Datenbankpfad nvarchar(250), RemoteDBBenutzer nvarchar(50), HTTPS BIT)"));
        // An INSERT without a column list needs one value for each of the four columns, in their
        // declared order.
        connection->exec(
            QStringLiteral("INSERT INTO localsysdat VALUES ('Büro', '/srv/daten/', 'mobil', 1)"));
    }
    ServerSettingsStore store(m_file);
    store.createIfMissing();
    store.localsysdaterweitern();
    const LocalSysDat row = store.read();
    QCOMPARE(row.verbindungsname, QStringLiteral("Büro"));
    QCOMPARE(row.datenbankpfad, QStringLiteral("/srv/daten/"));
    QCOMPARE(row.remoteDBBenutzer, QStringLiteral("mobil"));
    QVERIFY(row.https);
    // The older table had no PORT column, so the row reads as 0, which portText() turns into 2001.
    QCOMPARE(row.port, 0);
    // With nothing stored for the workstation, read() gives an empty optional and not a copy with
    // empty fields.
    QVERIFY(!row.workstationCopy);
}

void TestServerSettings::rowRoundTripProtectsPasswords()
{
    ServerSettingsStore store(m_file);
    store.createIfMissing();
    store.localsysdaterweitern();
    LocalSysDat row;
    row.datenbankpfad = QStringLiteral("/home/büro/daten");
    row.remoteDBBenutzer = QStringLiteral("mobil");
    row.remoteDBPasswort = QStringLiteral("Rémote-Geheimnis");
    row.remoteDBRolle = QStringLiteral("kalvero_mobil");
    row.remoteDBRollenPasswort = QStringLiteral("Rölle-Geheimnis");
    row.webKontaktsuche = true;
    row.remoteDB = true;
    row.webBenutzerName = QStringLiteral("anna");
    row.webBenutzerPasswort = QStringLiteral("wéb-Geheimnis");
    row.https = true;
    row.port = 8443;
    row.httpsZertifikat = QStringLiteral("/etc/kalvero/server.crt");
    row.httpsSchluessel = QStringLiteral("/etc/kalvero/server.key");
    store.write(row);
    QCOMPARE(store.read(), row);

    // The comparison above cannot show protection, because read() returns clear text again. All
    // three passwords contain the same word, so one search finds a clear remainder in any of the
    // columns.
    for (const char *column : { "RemoteDBPasswort", "WebBenutzerPasswort", "RemoteDBRollenPasswort" }) {
        const QString stored = rawValue(m_file, QLatin1String(column)).toString();
        QVERIFY2(Protector::isProtected(stored), column);
        QVERIFY(!stored.contains(QStringLiteral("Geheimnis")));
    }
    // An empty password stays empty, so that it still admits nobody.
    row.webBenutzerPasswort.clear();
    store.write(row);
    // The raw column is checked because the stored text itself has to be empty, not just the value
    // that read() makes of it.
    QCOMPARE(rawValue(m_file, QStringLiteral("WebBenutzerPasswort")).toString(), QString());
}

void TestServerSettings::clearPasswordsOfOlderFilesAreRead()
{
    ServerSettingsStore store(m_file);
    store.createIfMissing();
    store.localsysdaterweitern();
    {
        auto connection = db::Connection::openSqlite(m_file, QStringLiteral("older"));
        // The UPDATE goes round the store on purpose: write() would protect the password and the
        // clear form could not be tested. read() must accept that form as it stands, and the next
        // write() turns it into the protected one.
        connection->exec(QStringLiteral(
            "UPDATE localsysdat SET WebBenutzerName = 'anna', WebBenutzerPasswort = 'klartext'"));
    }
    LocalSysDat row = store.read();
    QCOMPARE(row.webBenutzerPasswort, QStringLiteral("klartext"));
    store.write(row);
    QVERIFY(Protector::isProtected(rawValue(m_file, QStringLiteral("WebBenutzerPasswort")).toString()));
    QCOMPARE(store.read().webBenutzerPasswort, QStringLiteral("klartext"));
}

void TestServerSettings::workstationCopyIsKeptApart()
{
    ServerSettingsStore store(m_file);
    store.createIfMissing();
    store.localsysdaterweitern();
    // The server text carries host and port together, in the form that postgresParams() splits.
    const WorkstationConnection copy { true, QStringLiteral("db.local:5433"), QStringLiteral("kalvero"),
        QStringLiteral("berater"), QStringLiteral("pg-Geheimnis") };
    store.writeWorkstationCopy(copy);
    LocalSysDat row = store.read();
    // The expected value is wrapped in an optional so that both operands of QCOMPARE have the same
    // type.
    QCOMPARE(row.workstationCopy, std::optional<WorkstationConnection>(copy));
    QVERIFY(Protector::isProtected(rawValue(m_file, QStringLiteral("SQLPasswort")).toString()));

    // Saving the row from the dialog leaves the copy alone.
    row.workstationCopy.reset();
    // An empty workstationCopy tells write() to leave the stored copy untouched, not to delete it.
    row.datenbankpfad = QStringLiteral("/neu");
    store.write(row);
    QCOMPARE(store.read().workstationCopy, std::optional<WorkstationConnection>(copy));
}

void TestServerSettings::portText_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("text");
    // Port 0 is what read() gives for an empty PORT column.
    QTest::newRow("empty column") << 0 << "2001";
    QTest::newRow("own port") << 8080 << "8080";
}

void TestServerSettings::portText()
{
    QFETCH(int, port);
    QFETCH(QString, text);
    LocalSysDat row;
    row.port = port;
    // The qualified name is needed: inside the class, portText alone would find the test method of
    // that name. The same holds for postgresParams() below.
    QCOMPARE(kalvero::server::portText(row), text);
}

void TestServerSettings::postgresParams_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::newRow("host only") << "LOCALHOST"
                               << "LOCALHOST" << 5432;
    QTest::newRow("host and port") << "db.local:6543"
                                   << "db.local" << 6543;
    // libpq takes a host that begins with a slash as a socket folder. The port still matters
    // there, as it is part of the socket's file name.
    QTest::newRow("socket folder and port") << "/run/pg/sock:5433"
                                            << "/run/pg/sock" << 5433;
    // Cutting at the last colon would give host ":" and port 1, so a bare address has to be taken
    // whole and gets the default 5432.
    QTest::newRow("bare IPv6 address") << "::1"
                                       << "::1" << 5432;
    // The brackets show where the address ends and are dropped from the host.
    QTest::newRow("bracketed IPv6 and port") << "[::1]:6000"
                                             << "::1" << 6000;
    // A tail that is no number stays in the host, so "db:abc" is not shortened to "db".
    QTest::newRow("port that is no number") << "db:abc"
                                            << "db:abc" << 5432;
}

void TestServerSettings::postgresParams()
{
    QFETCH(QString, server);
    QFETCH(QString, host);
    QFETCH(int, port);
    const db::PostgresParams params = kalvero::server::postgresParams(WorkstationConnection {
        true, server, QStringLiteral("kalvero"), QStringLiteral("u"), QStringLiteral("p") });
    QCOMPARE(params.host, host);
    QCOMPARE(params.port, port);
    QCOMPARE(params.database, QStringLiteral("kalvero"));
}

// The guiless main creates a QCoreApplication, so the tests need no display. The .moc include
// below is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestServerSettings)
#include "tst_serversettings.moc"
