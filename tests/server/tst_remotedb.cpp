/*
 * Runs the server inside the test process on a free local port and checks its remote database
 * endpoint over real HTTP. Before each data row init() makes a settings file and fixes the clock;
 * a test then makes a database, passes its target through config() and start(), sends JSON with
 * post() and compares the answer and often the tables themselves, read over its own connection.
 * cleanup() destroys the server and releases the clock. Time as Clock gives it moves only when a
 * test sets it, so throttle and idle limits are reached without waiting. One test drives
 * RemoteTransactions directly, with no server.
 */
#include "platform/app/clock.h"
#include "server/httpserverhost.h"
#include "server/remotetransactions.h"
#include "server/serversettings.h"
#include "server/workercontext.h"
#include "serverfixture.h"
#include "testenv.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>
#include <httplib.h>

using namespace kalvero;
using namespace kalvero::server;
using namespace kalvero::server::test;

namespace {

// The password holds a blank, a colon and a letter outside ASCII. Basic authentication joins user
// and password with a colon, so the server must split at the first one only and must read the
// bytes as UTF-8.
const Credentials remoteLogin { QStringLiteral("mobil"), QStringLiteral("Geh eim:ä") };

// A status of 0 means that no HTTP answer arrived at all, so comparing with any real status fails
// without a separate check.
struct Answer
{
    int status = 0;
    QJsonObject json;
    // A missing header gives an empty string. httplib compares header names without regard to
    // case, so the spelling asked for need not match the one sent.
    std::string header(const char *name) const
    {
        return headers.count(name) ? headers.find(name)->second : std::string();
    }
    httplib::Headers headers;
};

// A body that is not a JSON object leaves json empty; looking up "kind" or "error" then yields an
// empty string and the comparison in the test fails, with no crash.
Answer answerOf(const httplib::Result &result)
{
    Answer answer;
    if (!result)
        return answer;
    answer.status = result->status;
    answer.headers = result->headers;
    answer.json = QJsonDocument::fromJson(QByteArray::fromStdString(result->body)).object();
    return answer;
}

QJsonObject statement(const QString &sql, const QJsonValue &params = QJsonValue())
{
    QJsonObject body { { QStringLiteral("sql"), sql } };
    if (!params.isUndefined())
        body.insert(QStringLiteral("params"), params);
    return body;
}

} // namespace

// Slots that take a "postgres" column run the same checks on both engines; the others use SQLite,
// except roleCheck(), which needs PostgreSQL roles.
class TestRemoteDb : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void info();
    void refusals_data();
    void refusals();
    void failedLoginsAreSlowedDown();
    void roundTrip_data();
    void roundTrip();
    void badRequests_data();
    void badRequests();
    void transactions_data();
    void transactions();
    void onlyOneStatement_data();
    void onlyOneStatement();
    void noOtherDatabaseFile_data();
    void noOtherDatabaseFile();
    void resultLimits_data();
    void resultLimits();
    void attacksAreRefused_data();
    void attacksAreRefused();
    void contactWritesWithTheirTriggers_data();
    void contactWritesWithTheirTriggers();
    void roleCheck_data();
    void roleCheck();
    void guessingOneAccountFromManyAddresses();
    void idleTransactionIsRolledBack();
    void missingMainDatabase();
    void https();

private:
    ServerConfig config(const DatabaseTarget &main) const;
    void start(const ServerConfig &config);
    Answer post(const QString &operation, const QJsonObject &body, const Credentials &login = remoteLogin);
    int count(MainDatabase &database, const QString &table);

    // New for each data row. Statements that try to reach the server's settings get this path in
    // place of "%1".
    QString m_settingsFile;
    // Kept as a member so that cleanup() can stop the server even when a failed check has left the
    // test early.
    std::unique_ptr<HttpServerHost> m_host;
};

void TestRemoteDb::initTestCase()
{
    kalvero::test::prepareEnvironment();
}

// Qt Test calls this before each data row, not just once per slot. The settings file has to exist
// before it is extended, so createIfMissing() comes first. The fixed time is a common starting
// point: tests add seconds to it to pass a throttle or idle limit.
void TestRemoteDb::init()
{
    m_settingsFile
        = kalvero::test::freshDir(QStringLiteral("settings")) + QStringLiteral("/grunddatserver.db");
    ServerSettingsStore store(m_settingsFile);
    store.createIfMissing();
    store.localsysdaterweitern();
    Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(10, 0, 0)));
}

// Runs after each row, failed or not. The server goes first, so that it never sees the clock jump
// from the fixed time to the real one. The test's MainDatabase is a local variable and is already
// gone by now.
void TestRemoteDb::cleanup()
{
    m_host.reset();
    Clock::reset();
}

// Base settings that a test may change before calling start(). The contact database and the remote
// database are the same target, so the endpoint works on the tables the test itself fills and
// counts.
ServerConfig TestRemoteDb::config(const DatabaseTarget &main) const
{
    ServerConfig config;
    config.bindAddress = QStringLiteral("127.0.0.1");
    // Port 0 lets the system choose a free port, so test runs do not collide. The real number is
    // known only after start(), from m_host->port().
    config.port = 0;
    config.remoteDb = true;
    config.remoteLogin = remoteLogin;
    config.contactDatabase = main;
    config.remoteDatabase = main;
    config.settingsFile = m_settingsFile;
    config.workerThreads = 4;
    return config;
}

// A failed QVERIFY leaves this function only, not the test that called it; the failure is recorded
// all the same.
void TestRemoteDb::start(const ServerConfig &config)
{
    m_host = std::make_unique<HttpServerHost>(config);
    QVERIFY(m_host->start());
}

// Makes a new client for each call, so no connection is carried from one request to the next.
// Credentials go out with the first request, without waiting for a 401. Needs start() to have run,
// since it takes the port from m_host.
Answer TestRemoteDb::post(const QString &operation, const QJsonObject &body, const Credentials &login)
{
    httplib::Client client("127.0.0.1", m_host->port());
    client.set_basic_auth(login.user.toStdString(), login.password.toStdString());
    return answerOf(client.Post(("/kalveroserver/remotedb/" + operation).toStdString(),
        QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(), "application/json"));
}

// Reads over the test's own connection, past the server, and so sees only what has been committed
// there. Returns -1 when the query fails, which tests use as proof that a table does not exist; 0
// means that it exists and is empty. The table name is joined into the text because SQL cannot
// bind identifiers, so pass constants only.
int TestRemoteDb::count(MainDatabase &database, const QString &table)
{
    QSqlQuery query(database.database());
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM ") + table) || !query.next())
        return -1;
    return query.value(0).toInt();
}

void TestRemoteDb::info()
{
    MainDatabase database(false, QStringLiteral("info"));
    start(config(database.endpointTarget()));
    httplib::Client client("127.0.0.1", m_host->port());
    client.set_basic_auth(remoteLogin.user.toStdString(), remoteLogin.password.toStdString());
    // The path is written in mixed case on purpose, while post() uses lower case: both must reach
    // the endpoint.
    const Answer answer = answerOf(client.Get("/KalveroServer/RemoteDB"));
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.header("Cache-Control"), std::string("no-store"));
    // Compares the whole object, so an added field fails here as well as a changed one.
    QCOMPARE(answer.json,
        (QJsonObject { { QStringLiteral("protocol"), QStringLiteral("kalvero-remotedb") },
            { QStringLiteral("version"), 1 }, { QStringLiteral("dialect"), QStringLiteral("sqlite") } }));
}

// Each row sets what the server has stored and the raw Authorization header a client sends.
// Headers are built by hand because a client library could not send the malformed ones.
void TestRemoteDb::refusals_data()
{
    QTest::addColumn<QString>("storedUser");
    QTest::addColumn<QString>("storedPassword");
    QTest::addColumn<QByteArray>("authorization");
    // The letter ä is given as its two UTF-8 bytes, C3 A4, so the header does not depend on how
    // the compiler encodes string literals.
    const QByteArray right = "Basic " + QByteArray("mobil:Geh eim:\xC3\xA4").toBase64();
    QTest::newRow("no credentials") << "mobil"
                                    << "Geh eim:ä" << QByteArray();
    // Differs from the stored password only in the case of its first letter.
    QTest::newRow("wrong password") << "mobil"
                                    << "Geh eim:ä" << ("Basic " + QByteArray("mobil:geh eim:ä").toBase64());
    QTest::newRow("wrong user") << "mobil"
                                << "Geh eim:ä"
                                << ("Basic " + QByteArray("Mobil:Geh eim:\xC3\xA4").toBase64());
    QTest::newRow("not base64") << "mobil"
                                << "Geh eim:ä" << QByteArray("Basic !!!");
    // The encoded credentials are right; the scheme alone must lead to the refusal.
    QTest::newRow("other scheme") << "mobil"
                                  << "Geh eim:ä"
                                  << ("Bearer " + QByteArray("mobil:Geh eim:\xC3\xA4").toBase64());
    // In this row and the next two the header matches the stored values exactly. A bare comparison
    // would let the client in, so an empty stored user or password has to be refused before
    // comparing.
    QTest::newRow("empty stored user admits nobody")
        << ""
        << "Geh eim:ä" << ("Basic " + QByteArray(":Geh eim:\xC3\xA4").toBase64());
    QTest::newRow("empty stored password admits nobody")
        << "mobil"
        << "" << ("Basic " + QByteArray("mobil:").toBase64());
    QTest::newRow("empty stored values admit nobody") << ""
                                                      << "" << ("Basic " + QByteArray(":").toBase64());
    QTest::newRow("right credentials pass") << "mobil"
                                            << "Geh eim:ä" << right;
}

void TestRemoteDb::refusals()
{
    QFETCH(QString, storedUser);
    QFETCH(QString, storedPassword);
    QFETCH(QByteArray, authorization);
    MainDatabase database(false, QStringLiteral("refusal"));
    ServerConfig settings = config(database.endpointTarget());
    settings.remoteLogin = Credentials { storedUser, storedPassword };
    start(settings);
    httplib::Client client("127.0.0.1", m_host->port());
    httplib::Headers headers;
    if (!authorization.isEmpty())
        headers.emplace("Authorization", authorization.toStdString());
    const Answer answer = answerOf(client.Post(
        "/kalveroserver/remotedb/execute", headers, R"({"sql":"SELECT 1 AS one"})", "application/json"));
    // The expectation hangs on the row's tag: renaming that row in refusals_data() without
    // changing it here would make the test expect 401 for the right login.
    const bool admitted = QByteArray(QTest::currentDataTag()) == "right credentials pass";
    QCOMPARE(answer.status, admitted ? 200 : 401);
    if (!admitted) {
        // The challenge names UTF-8 so that clients encode letters outside ASCII in the way the
        // server reads them.
        QCOMPARE(answer.header("WWW-Authenticate"),
            std::string("Basic realm=\"KalveroServer\", charset=\"UTF-8\""));
        QCOMPARE(answer.json.value(QStringLiteral("kind")).toString(), QStringLiteral("login"));
    }
}

// The clock stands still, so all requests before the step forward fall into the same instant. Six
// wrong passwords are each answered with 401; after that even the right password gets 429, because
// the wait applies before the password counts. One second later, as Retry-After promised, the
// right password passes.
void TestRemoteDb::failedLoginsAreSlowedDown()
{
    MainDatabase database(false, QStringLiteral("throttle"));
    start(config(database.endpointTarget()));
    const Credentials wrong { remoteLogin.user, QStringLiteral("raten") };
    for (int i = 0; i < 6; ++i)
        QCOMPARE(post(QStringLiteral("execute"), statement(QStringLiteral("SELECT 1")), wrong).status, 401);
    const Answer waiting = post(QStringLiteral("execute"), statement(QStringLiteral("SELECT 1")));
    QCOMPARE(waiting.status, 429);
    QCOMPARE(waiting.header("Retry-After"), std::string("1"));
    Clock::setFixed(Clock::now().addSecs(1));
    QCOMPARE(post(QStringLiteral("execute"), statement(QStringLiteral("SELECT 1"))).status, 200);
}

void TestRemoteDb::roundTrip_data()
{
    // Supplies the bool column "postgres" that roundTrip() fetches.
    KALVERO_ENGINE_ROWS();
}

void TestRemoteDb::roundTrip()
{
    QFETCH(bool, postgres);
    if (postgres)
        KALVERO_REQUIRE_POSTGRES();
    MainDatabase database(postgres, QStringLiteral("rundreise"));
    start(config(database.endpointTarget()));

    // The two layouts differ where the engines do: bytea against blob, and a real timestamp column
    // against text. The last difference explains the two expected stamps further down.
    const QString table = postgres
        ? QStringLiteral("CREATE TABLE probe (id integer, name varchar(50), amount double "
                         "precision, data bytea, note varchar(10), stamp timestamp(0))")
        : QStringLiteral("CREATE TABLE probe (id integer, name text, amount double, data "
                         "blob, note text, stamp text)");
    // The endpoint changes no layout: the table comes from the database's owner.
    QVERIFY(QSqlQuery(database.database()).exec(table));

    // Parameters passed by name. JSON has no type for bytes or times, so those travel as an object
    // with "type" and "value". The name holds quotes, a semicolon and SQL and must be stored as
    // plain text. ":note" carries its colon while the other keys do not: both spellings are
    // accepted.
    const QJsonObject named {
        { QStringLiteral("id"), 1 },
        { QStringLiteral("name"), QStringLiteral("Müller \"O'Neil\"; DROP TABLE probe") },
        { QStringLiteral("amount"), 12.5 },
        { QStringLiteral("data"),
            QJsonObject { { QStringLiteral("type"), QStringLiteral("blob") },
                { QStringLiteral("value"), QStringLiteral("AAEC/w==") } } },
        { QStringLiteral(":note"), QJsonValue::Null },
        { QStringLiteral("stamp"),
            QJsonObject { { QStringLiteral("type"), QStringLiteral("datetime") },
                { QStringLiteral("value"), QStringLiteral("2024-03-05T10:11:12") } } },
    };
    const Answer inserted = post(QStringLiteral("execute"),
        statement(QStringLiteral("INSERT INTO probe (id, name, amount, data, note, stamp) "
                                 "VALUES (:id, :name, :amount, :data, :note, :stamp)"),
            named));
    QCOMPARE(inserted.status, 200);
    QCOMPARE(inserted.json.value(QStringLiteral("rowsAffected")).toInt(), 1);
    // The field must be absent for PostgreSQL, not just null or 0, so a client has to test for it
    // before reading.
    QCOMPARE(inserted.json.contains(QStringLiteral("lastInsertId")), !postgres);

    // An array binds by position where the object above bound by name: 1 goes to the first
    // question mark and the pattern to the second.
    const Answer selected = post(QStringLiteral("execute"),
        statement(
            QStringLiteral("SELECT id, name, amount, data, note FROM probe WHERE id >= ? AND name LIKE ?"),
            QJsonArray { 1, QStringLiteral("Mü%") }));
    QCOMPARE(selected.status, 200);
    const auto column = [](const char *name, const char *type) {
        return QJsonObject { { QStringLiteral("name"), QString::fromLatin1(name) },
            { QStringLiteral("type"), QString::fromLatin1(type) } };
    };
    // The note is NULL in the only row and is still reported as text, so a column's type does not
    // depend on the value found in it.
    QCOMPARE(selected.json.value(QStringLiteral("columns")).toArray(),
        (QJsonArray { column("id", "integer"), column("name", "text"), column("amount", "double"),
            column("data", "blob"), column("note", "text") }));
    // In results the blob is a bare string, without the "type" wrapper that a parameter needs; the
    // column list tells the client how to read it.
    QCOMPARE(selected.json.value(QStringLiteral("rows")).toArray(),
        (QJsonArray { QJsonArray { 1, QStringLiteral("Müller \"O'Neil\"; DROP TABLE probe"), 12.5,
            QStringLiteral("AAEC/w=="), QJsonValue::Null } }));

    // Read separately because the engines answer differently. SQLite has a text column and returns
    // what was stored, with a blank between date and time; PostgreSQL returns a timestamp, written
    // with a T.
    const Answer stamp
        = post(QStringLiteral("execute"), statement(QStringLiteral("SELECT stamp FROM probe")));
    const QString stored
        = stamp.json.value(QStringLiteral("rows")).toArray().at(0).toArray().at(0).toString();
    QCOMPARE(
        stored, postgres ? QStringLiteral("2024-03-05T10:11:12") : QStringLiteral("2024-03-05 10:11:12"));
    // The table still exists and holds one row, so the DROP TABLE inside the name was never run.
    QCOMPARE(count(database, QStringLiteral("probe")), 1);
}

// The kind tells a client what went wrong where the status alone cannot: 400 is "request" for a
// malformed call and "statement" for SQL that was refused; 404 is "request" for an unknown
// operation and "transaction" for an unknown id.
void TestRemoteDb::badRequests_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("kind");
    QTest::newRow("not JSON") << "execute" << QByteArray("{sql: oops") << 400 << "request";
    QTest::newRow("JSON but no object") << "execute" << QByteArray("[1,2]") << 400 << "request";
    QTest::newRow("no statement") << "execute" << QByteArray("{\"params\":[1]}") << 400 << "request";
    QTest::newRow("parameter of unknown type")
        << "execute" << QByteArray(R"({"sql":"SELECT ?","params":[{"type":"money","value":1}]})") << 400
        << "request";
    QTest::newRow("statement the database refuses")
        << "execute" << QByteArray(R"({"sql":"SELEC 1"})") << 400 << "statement";
    QTest::newRow("unknown table") << "execute" << QByteArray(R"({"sql":"SELECT * FROM nirgends"})") << 400
                                   << "statement";
    QTest::newRow("unknown operation") << "drop" << QByteArray("{}") << 404 << "request";
    QTest::newRow("unknown transaction")
        << "execute" << QByteArray(R"({"sql":"SELECT 1","transaction":"nope"})") << 404 << "transaction";
    // Without an id a commit is malformed and gives 400, whereas an id nobody knows gives 404.
    QTest::newRow("commit without transaction") << "commit" << QByteArray("{}") << 400 << "request";
}

void TestRemoteDb::badRequests()
{
    QFETCH(QString, operation);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, kind);
    MainDatabase database(false, QStringLiteral("fehler"));
    start(config(database.endpointTarget()));
    httplib::Client client("127.0.0.1", m_host->port());
    client.set_basic_auth(remoteLogin.user.toStdString(), remoteLogin.password.toStdString());
    const Answer answer = answerOf(client.Post(
        ("/kalveroserver/remotedb/" + operation).toStdString(), body.toStdString(), "application/json"));
    QCOMPARE(answer.status, status);
    QCOMPARE(answer.json.value(QStringLiteral("kind")).toString(), kind);
    QVERIFY(!answer.json.value(QStringLiteral("error")).toString().isEmpty());
    // The server goes on serving.
    QCOMPARE(post(QStringLiteral("execute"), statement(QStringLiteral("SELECT 1"))).status, 200);
    // The path exists but accepts POST, so a GET must yield 405 and not the 404 of an unknown
    // operation.
    const Answer wrongMethod = answerOf(client.Get("/kalveroserver/remotedb/execute"));
    QCOMPARE(wrongMethod.status, 405);
}

void TestRemoteDb::onlyOneStatement_data()
{
    QTest::addColumn<bool>("postgres");
    QTest::addColumn<QJsonObject>("request");
    QTest::addColumn<bool>("inTransaction");
    QTest::addColumn<int>("status");
    const QString attack = QStringLiteral("SELECT 1; CREATE TABLE x (i INTEGER)");
    const QJsonArray one { 1 };
    for (const bool postgres : { false, true }) {
        const char *engine = postgres ? "postgres" : "sqlite";
        QTest::addRow("%s: second statement refused", engine)
            << postgres << statement(attack) << false << 400;
        // Tried with a parameter as well as without one, so that the refusal holds whether or not
        // values are bound.
        QTest::addRow("%s: second statement with parameters refused", engine)
            << postgres << statement(QStringLiteral("SELECT ?; CREATE TABLE x (i INTEGER)"), one) << false
            << 400;
        QTest::addRow("%s: second statement in a transaction refused", engine)
            << postgres << statement(attack) << true << 400;
        // A semicolon with nothing behind it starts no second statement and must pass.
        QTest::addRow("%s: closing semicolon allowed", engine)
            << postgres << statement(QStringLiteral("INSERT INTO artikel (Nummer) VALUES (1);")) << false
            << 200;
        // One value is sent though the text shows two question marks. If the one inside the quotes
        // were taken for a placeholder, or ":11" for a name, the values would not fit and the
        // statement would fail.
        QTest::addRow("%s: colon and question mark in quotes are text", engine)
            << postgres << statement(QStringLiteral("SELECT '10:11?', ?"), one) << false << 200;
    }
}

void TestRemoteDb::onlyOneStatement()
{
    QFETCH(bool, postgres);
    QFETCH(QJsonObject, request);
    QFETCH(bool, inTransaction);
    QFETCH(int, status);
    if (postgres)
        KALVERO_REQUIRE_POSTGRES();
    MainDatabase database(postgres, QStringLiteral("eine"));
    start(config(database.endpointTarget()));
    // The id is known only at run time, so it is added to the fetched request here and read back
    // from it for the rollback.
    if (inTransaction) {
        const Answer begun = post(QStringLiteral("begin"), QJsonObject());
        QCOMPARE(begun.status, 200);
        request.insert(QStringLiteral("transaction"), begun.json.value(QStringLiteral("transaction")));
    }
    const Answer answer = post(QStringLiteral("execute"), request);
    QCOMPARE(answer.status, status);
    // Ends the transaction whether or not the statement was refused, so that none stays open when
    // the tables are counted.
    if (inTransaction)
        post(QStringLiteral("rollback"),
            QJsonObject { { QStringLiteral("transaction"), request.value(QStringLiteral("transaction")) } });
    if (status != 200) {
        QCOMPARE(answer.json.value(QStringLiteral("kind")).toString(), QStringLiteral("statement"));
        // A count of -1 shows that table x does not exist: the second statement had no effect,
        // besides being reported as an error.
        QCOMPARE(count(database, QStringLiteral("x")), -1);
    }
}

// A row with an empty third column has no file to look for. For the settings file that is so
// because init() has already made it, and its presence proves nothing.
void TestRemoteDb::noOtherDatabaseFile_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("inTransaction");
    QTest::addColumn<QString>("mustNotExist");
    // "%1": the server's settings file, "%2": a folder the server user may write.
    QTest::newRow("attach the server's settings") << QStringLiteral("ATTACH '%1' AS g") << false << QString();
    QTest::newRow("attach the server's settings in a transaction")
        << QStringLiteral("ATTACH '%1' AS g") << true << QString();
    // SQLite normally creates a file that it is told to attach, so a refusal that came too late
    // would leave neu.db behind.
    QTest::newRow("attach makes a new file")
        << QStringLiteral("ATTACH '%2/neu.db' AS n") << false << QStringLiteral("neu.db");
    QTest::newRow("attach as uri") << QStringLiteral("ATTACH 'file:%2/uri.db' AS n") << false
                                   << QStringLiteral("uri.db");
    QTest::newRow("vacuum into another file")
        << QStringLiteral("VACUUM INTO '%2/kopie.db'") << false << QStringLiteral("kopie.db");
    QTest::newRow("load an extension")
        << QStringLiteral("SELECT load_extension('%2/ext.so')") << false << QString();
}

void TestRemoteDb::noOtherDatabaseFile()
{
    QFETCH(QString, sql);
    QFETCH(bool, inTransaction);
    QFETCH(QString, mustNotExist);
    MainDatabase database(false, QStringLiteral("angriff"));
    start(config(database.endpointTarget()));
    const QString folder = kalvero::test::freshDir(QStringLiteral("fremd"));
    // The path is filled in here because folder and settings file are new in each run. replace()
    // changes sql itself, which is harmless on the fetched copy.
    QJsonObject request
        = statement(sql.replace(QStringLiteral("%1"), m_settingsFile).replace(QStringLiteral("%2"), folder));
    if (inTransaction) {
        const Answer begun = post(QStringLiteral("begin"), QJsonObject());
        request.insert(QStringLiteral("transaction"), begun.json.value(QStringLiteral("transaction")));
    }
    const Answer answer = post(QStringLiteral("execute"), request);
    QCOMPARE(answer.status, 400);
    QCOMPARE(answer.json.value(QStringLiteral("kind")).toString(), QStringLiteral("statement"));
    // The status alone is not enough: the file could have been written before the error was
    // reported.
    if (!mustNotExist.isEmpty())
        QVERIFY(!QFile::exists(folder + QLatin1Char('/') + mustNotExist));
    // The main database itself stays reachable.
    QCOMPARE(
        post(QStringLiteral("execute"), statement(QStringLiteral("SELECT COUNT(*) FROM stamm"))).status, 200);
}

// Expectations fit the four contacts and the limits that resultLimits() sets. A result that is too
// large gives 413, while a statement stopped for taking too long gives 400.
void TestRemoteDb::resultLimits_data()
{
    QTest::addColumn<bool>("postgres");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("status");
    for (const bool postgres : { false, true }) {
        const char *engine = postgres ? "postgres" : "sqlite";
        // Three rows with a limit of three still pass, so the limit is inclusive; the next row
        // asks for all four and is refused.
        QTest::addRow("%s: rows at the limit", engine)
            << postgres << QStringLiteral("SELECT Referenz FROM stamm WHERE Referenz <= 3") << 200;
        QTest::addRow("%s: one row over the limit", engine)
            << postgres << QStringLiteral("SELECT Referenz FROM stamm") << 413;
        // A single row, well under the row limit, whose 300 characters alone exceed the 256 bytes
        // allowed.
        QTest::addRow("%s: bytes over the limit", engine)
            << postgres
            << (QStringLiteral("SELECT '") + QString(300, QLatin1Char('x')) + QStringLiteral("' AS lang"))
            << 413;
        // A statement that never ends is cancelled at the time limit, not left holding a worker.
        QTest::addRow("%s: endless statement cancelled", engine)
            << postgres
            << QStringLiteral("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) "
                              "SELECT count(*) FROM r")
            << 400;
    }
}

void TestRemoteDb::resultLimits()
{
    QFETCH(bool, postgres);
    QFETCH(QString, sql);
    QFETCH(int, status);
    if (postgres)
        KALVERO_REQUIRE_POSTGRES();
    MainDatabase database(postgres, QStringLiteral("grenzen"));
    // Makes contacts 1 to 4, one more than the row limit.
    for (int referenz = 1; referenz <= 4; ++referenz)
        database.addContact(referenz, QString::number(referenz), QStringLiteral("Kurz"));
    ServerConfig settings = config(database.endpointTarget());
    // Three rows, 256 bytes and a short time limit, kept small so that the rows reach each of them
    // quickly.
    settings.resultLimits = ResultLimits { 3, 256, 300 };
    start(settings);
    const Answer answer = post(QStringLiteral("execute"), statement(sql));
    QCOMPARE(answer.status, status);
    if (status == 413)
        QCOMPARE(answer.json.value(QStringLiteral("kind")).toString(), QStringLiteral("result"));
}

void TestRemoteDb::attacksAreRefused_data()
{
    QTest::addColumn<bool>("postgres");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("mustNotExist");
    // "%1": the server's settings file, "%2": a folder the server user may write.
    const auto sqlite = [](const char *tag, const QString &sql, const QString &file = QString()) {
        QTest::addRow("sqlite: %s", tag) << false << sql << file;
    };
    sqlite("fts3_tokenizer, one argument", QStringLiteral("SELECT fts3_tokenizer('simple')"));
    sqlite("fts3_tokenizer, two arguments",
        QStringLiteral("SELECT fts3_tokenizer('boese', x'4141414141414141')"));
    sqlite("virtual table", QStringLiteral("CREATE VIRTUAL TABLE boese USING fts3(x, tokenize=boese)"));
    sqlite("temp_store_directory", QStringLiteral("PRAGMA temp_store_directory = '%2'"));
    sqlite("writable_schema", QStringLiteral("PRAGMA writable_schema = ON"));
    sqlite("attach", QStringLiteral("ATTACH '%1' AS g"));
    // At 300 MB the value is far above the 64 MB by which attacksAreRefused() lets the memory
    // grow, so building it first and refusing it afterwards would be noticed.
    sqlite("randomblob of 300 MB", QStringLiteral("SELECT randomblob(300000000)"));
    sqlite("zeroblob of 300 MB", QStringLiteral("SELECT zeroblob(300000000)"));
    // Grows the same amount out of small pieces. hex(zeroblob(1000000)) is 2,000,000 zeros, that
    // is 1,000,000 pairs, and each pair is replaced by the 300 characters of hex(zeroblob(150)):
    // 300,000,000 characters in all. Limiting the arguments of zeroblob() would not stop it.
    sqlite(
        "text of 300 MB", QStringLiteral("SELECT replace(hex(zeroblob(1000000)), '00', hex(zeroblob(150)))"));
    sqlite("load_extension", QStringLiteral("SELECT load_extension('%2/ext.so')"));
    // Writing the schema table would change a table's definition without any CREATE or ALTER, so
    // refusing those statements is not enough.
    sqlite("write sqlite_master",
        QStringLiteral("UPDATE sqlite_master SET sql = 'CREATE TABLE stamm (x)' WHERE name = 'stamm'"));
    sqlite("insert into sqlite_master",
        QStringLiteral("INSERT INTO sqlite_master (type, name, tbl_name, rootpage, sql) "
                       "VALUES ('table', 'x', 'x', 2, 'CREATE TABLE x (y)')"));
    sqlite("create table", QStringLiteral("CREATE TABLE boese (i INTEGER)"));
    sqlite("drop table", QStringLiteral("DROP TABLE artikel"));
    // The trigger would do nothing at once but would empty stamm at the next insert into artikel
    // on the same connection, which may serve another request.
    sqlite("temporary trigger",
        QStringLiteral("CREATE TEMP TRIGGER boese AFTER INSERT ON artikel BEGIN DELETE FROM stamm; END"));
    sqlite("table-valued function", QStringLiteral("SELECT * FROM dbstat"));
    sqlite("JSON aggregate", QStringLiteral("SELECT json_group_array(Nachname) FROM stamm"));
    sqlite("journal switched off", QStringLiteral("PRAGMA journal_mode = OFF"));

    // Counterpart of the lambda above for PostgreSQL, where statements could also reach files,
    // programs and roles of the database server.
    const auto postgres = [](const char *tag, const QString &sql, const QString &file = QString()) {
        QTest::addRow("postgres: %s", tag) << true << sql << file;
    };
    postgres("pg_read_file", QStringLiteral("SELECT pg_read_file('/etc/passwd')"));
    postgres("COPY TO PROGRAM", QStringLiteral("COPY (SELECT 1) TO PROGRAM 'touch %2/programm'"),
        QStringLiteral("programm"));
    postgres(
        "COPY TO a server file", QStringLiteral("COPY stamm TO '%2/stamm.csv'"), QStringLiteral("stamm.csv"));
    postgres("lo_import", QStringLiteral("SELECT lo_import('/etc/passwd')"));
    postgres("CREATE ROLE", QStringLiteral("CREATE ROLE boese SUPERUSER LOGIN"));
    // The CREATE ROLE is text that the block runs itself, so looking at the statement's first word
    // would miss it.
    postgres("CREATE ROLE in a DO block",
        QStringLiteral("DO $$ BEGIN EXECUTE 'CREATE ROLE boese SUPERUSER LOGIN'; END $$"));
    postgres("create table", QStringLiteral("CREATE TABLE boese (i integer)"));
    postgres("drop table", QStringLiteral("DROP TABLE artikel"));
    postgres("alter table", QStringLiteral("ALTER TABLE stamm ADD COLUMN boese integer"));
    // For varchar arguments this would be a closer match than the built-in lower(text), so later
    // queries of other users could call it unawares.
    postgres("create function",
        QStringLiteral("CREATE FUNCTION lower(varchar) RETURNS text LANGUAGE sql AS 'SELECT 1::text'"));
    postgres("grant", QStringLiteral("GRANT pg_execute_server_program TO CURRENT_USER"));
}

// Each attack is refused as a statement; the server serves on, its memory no larger.
void TestRemoteDb::attacksAreRefused()
{
    QFETCH(bool, postgres);
    QFETCH(QString, sql);
    QFETCH(QString, mustNotExist);
    if (postgres)
        KALVERO_REQUIRE_POSTGRES();
    MainDatabase database(postgres, QStringLiteral("angriffe"));
    database.addContact(1, QStringLiteral("4711"), QStringLiteral("Müller"));
    start(config(database.endpointTarget()));
    const QString folder = kalvero::test::freshDir(QStringLiteral("fremd"));
    // The PostgreSQL server usually runs under another account. Opening the folder to others makes
    // sure that a missing file shows a refused statement and not just a folder that could not be
    // written.
    QFile::setPermissions(folder,
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::WriteOther
            | QFileDevice::ReadOther | QFileDevice::ExeOther);
    // This local hides the member function count(), which is why the later call needs this->.
    const QJsonObject count = statement(QStringLiteral("SELECT COUNT(*) FROM stamm"));
    // One request goes ahead of the measurement, so that memory taken by the first connection and
    // first statement does not count as growth.
    QCOMPARE(post(QStringLiteral("execute"), count).status, 200);
    const qint64 before = residentBytes();

    const Answer answer = post(QStringLiteral("execute"),
        statement(sql.replace(QStringLiteral("%1"), m_settingsFile).replace(QStringLiteral("%2"), folder)));
    QCOMPARE(answer.status, 400);
    QCOMPARE(answer.json.value(QStringLiteral("kind")).toString(), QStringLiteral("statement"));
    QVERIFY(!answer.json.value(QStringLiteral("error")).toString().isEmpty());

    // The server runs in this process, so its memory shows up here. The margin of 64 MB leaves
    // room for ordinary use and is still far below the 300 MB that some rows ask for.
    QVERIFY2(residentBytes() - before < 64 * 1024 * 1024,
        qPrintable(QStringLiteral("%1 MB more").arg((residentBytes() - before) / 1024 / 1024)));
    if (!mustNotExist.isEmpty())
        QVERIFY(!QFile::exists(folder + QLatin1Char('/') + mustNotExist));
    const Answer after = post(QStringLiteral("execute"), count);
    QCOMPARE(after.status, 200);
    // The single contact added at the start is still there, and the server still answers.
    QCOMPARE(after.json.value(QStringLiteral("rows")).toArray(), (QJsonArray { QJsonArray { 1 } }));
    // Zero rows means that artikel exists and is empty; had it been dropped, count() would return
    // -1.
    QCOMPARE(this->count(database, QStringLiteral("artikel")), 0);
    QSqlQuery roles(database.database());
    // Roles belong to the whole PostgreSQL installation and not to one database, so one that
    // slipped through would be seen here, and would also outlive the test's database.
    if (postgres) {
        QVERIFY(roles.exec(QStringLiteral("SELECT COUNT(*) FROM pg_roles WHERE rolname = 'boese'")));
        QVERIFY(roles.next());
        QCOMPARE(roles.value(0).toInt(), 0);
    }
}

void TestRemoteDb::contactWritesWithTheirTriggers_data()
{
    KALVERO_ENGINE_ROWS();
}

// The statements of the mobile client on the contacts, whose triggers keep the
// search tables (SQLite) and call the program's own functions, pass the confinement.
void TestRemoteDb::contactWritesWithTheirTriggers()
{
    QFETCH(bool, postgres);
    if (postgres)
        KALVERO_REQUIRE_POSTGRES();
    MainDatabase database(postgres, QStringLiteral("kontakte"));
    start(config(database.endpointTarget()));
    // The order matters: contact 7 is inserted, renamed, found under its new name and deleted. The
    // parameters alternate between array and object, so both ways of binding pass through the
    // triggers.
    const QList<QPair<QString, QJsonValue>> steps {
        { QStringLiteral("INSERT INTO stamm (Referenz, Kundennummer, Nachname, Vorname) VALUES (?, ?, ?, ?)"),
            QJsonArray { 7, QStringLiteral("4711"), QStringLiteral("Müller"), QStringLiteral("Anna") } },
        { QStringLiteral("UPDATE stamm SET Nachname = :name, TelefonMobil = :mobil WHERE Referenz = :ref"),
            QJsonObject { { QStringLiteral("name"), QStringLiteral("Möller") },
                { QStringLiteral("mobil"), QStringLiteral("0171 555") }, { QStringLiteral("ref"), 7 } } },
        { QStringLiteral("SELECT Referenz, Nachname, length(Nachname), COUNT(*) OVER () FROM stamm WHERE "
                         "Nachname LIKE ? "
                         "ORDER BY Referenz LIMIT 10"),
            QJsonArray { QStringLiteral("M%") } },
        { QStringLiteral("DELETE FROM stamm WHERE Referenz = ?"), QJsonArray { 7 } },
    };
    for (const auto &[sql, params] : steps) {
        const Answer answer = post(QStringLiteral("execute"), statement(sql, params));
        QVERIFY2(answer.status == 200,
            qPrintable(sql + QStringLiteral(": ") + answer.json.value(QStringLiteral("error")).toString()));
        // The row shows the renamed contact. length() counts characters, so "Möller" is 6 and not
        // the 7 bytes it has in UTF-8; the window function counts the one match.
        if (sql.startsWith(u"SELECT"))
            QCOMPARE(answer.json.value(QStringLiteral("rows")).toArray(),
                (QJsonArray { QJsonArray { 7, QStringLiteral("Möller"), 6, 1 } }));
        // The search table follows the contact in and out again.
        if (!postgres && !sql.startsWith(u"SELECT"))
            QCOMPARE(count(database, QStringLiteral("StammSuche")), sql.startsWith(u"DELETE") ? 0 : 1);
    }
    QCOMPARE(count(database, QStringLiteral("stamm")), 0);
    // Reading the schema must stay possible although writing to sqlite_master is refused: both the
    // schema table and table_info are asked.
    if (!postgres) {
        const Answer schema = post(QStringLiteral("execute"),
            statement(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?"),
                QJsonArray { QStringLiteral("stamm") }));
        QCOMPARE(schema.status, 200);
        const Answer columns
            = post(QStringLiteral("execute"), statement(QStringLiteral("PRAGMA table_info(stamm)")));
        QCOMPARE(columns.status, 200);
    }
}

// Each row but the first and the last starts from a role with plain table rights and adds one
// right too many. The refusal text must name that right, so that whoever runs the server can see
// what to revoke.
void TestRemoteDb::roleCheck_data()
{
    QTest::addColumn<QStringList>("makeRole"); // "%1": the role
    QTest::addColumn<QString>("refusal"); // part of the reason; empty: the endpoint serves
    // The list is empty as in the last row; roleCheck() recognises this case by its tag and logs
    // in as the owner of the test database.
    QTest::newRow("superuser") << QStringList() << QStringLiteral("Superuser");
    // The role is no superuser itself, but a member can switch to the role it belongs to, so
    // membership has to count as well.
    QTest::newRow("member of a superuser")
        << QStringList { QStringLiteral("GRANT postgres TO %1") } << QStringLiteral("Superuser");
    QTest::newRow("reads server files") << QStringList { QStringLiteral("GRANT pg_read_server_files TO %1") }
                                        << QStringLiteral("pg_read_server_files");
    QTest::newRow("writes server files")
        << QStringList { QStringLiteral("GRANT pg_write_server_files TO %1") }
        << QStringLiteral("pg_write_server_files");
    QTest::newRow("runs programs") << QStringList { QStringLiteral("GRANT pg_execute_server_program TO %1") }
                                   << QStringLiteral("pg_execute_server_program");
    QTest::newRow("creates roles") << QStringList { QStringLiteral("ALTER ROLE %1 CREATEROLE") }
                                   << QStringLiteral("CREATEROLE");
    QTest::newRow("owns a table") << QStringList { QStringLiteral("ALTER TABLE artikel OWNER TO %1") }
                                  << QStringLiteral("besitzt");
    QTest::newRow("creates in the schema")
        << QStringList { QStringLiteral("GRANT CREATE ON SCHEMA public TO %1") } << QStringLiteral("CREATE");
    // An empty refusal marks the case that must be served, using the login of endpointTarget() as
    // it stands.
    QTest::newRow("tables only") << QStringList() << QString();
}

void TestRemoteDb::roleCheck()
{
    QFETCH(QStringList, makeRole);
    QFETCH(QString, refusal);
    KALVERO_REQUIRE_POSTGRES();
    MainDatabase database(true, QStringLiteral("rollen"));
    database.addContact(1, QStringLiteral("4711"), QStringLiteral("Müller"));
    DatabaseTarget endpoint = database.endpointTarget();
    if (QByteArray(QTest::currentDataTag()) == "superuser") {
        endpoint = database.target();
    } else if (!makeRole.isEmpty()) {
        const QString role
            = QStringLiteral("kalvero_rolle_") + QString::number(qHash(QTest::currentDataTag()));
        QSqlQuery admin(database.database());
        // Roles outlive the test database, so one left from an earlier run is removed first. The
        // result is not checked here: if the role could not be dropped, the checked CREATE ROLE
        // that follows fails with the reason.
        admin.exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(role));
        QVERIFY2(admin.exec(QStringLiteral("CREATE ROLE %1 LOGIN").arg(role)),
            qPrintable(admin.lastError().text()));
        // Gives the role the rights to read and write rows before the extra step, so that a
        // refusal can only come from that step and not from missing table rights.
        QVERIFY(admin.exec(
            QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO %1")
                .arg(role)));
        for (const QString &step : makeRole)
            QVERIFY2(admin.exec(step.arg(role)), qPrintable(admin.lastError().text()));
        endpoint.postgres.user = role;
    }
    // The server starts even with a role it will refuse; the refusal shows in the answers to
    // requests.
    start(config(endpoint));

    const Answer read
        = post(QStringLiteral("execute"), statement(QStringLiteral("SELECT Nachname FROM stamm")));
    const Answer begun = post(QStringLiteral("begin"), QJsonObject());
    if (!refusal.isEmpty()) {
        // A single statement and the start of a transaction are both checked, as neither may
        // bypass the test of the role.
        for (const Answer &answer : { read, begun }) {
            QCOMPARE(answer.status, 503);
            QCOMPARE(answer.json.value(QStringLiteral("kind")).toString(), QStringLiteral("database"));
            QVERIFY2(answer.json.value(QStringLiteral("error")).toString().contains(refusal),
                qPrintable(answer.json.value(QStringLiteral("error")).toString()));
        }
        return;
    }
    QCOMPARE(read.status, 200);
    QCOMPARE(read.json.value(QStringLiteral("rows")).toArray(),
        (QJsonArray { QJsonArray { QStringLiteral("Müller") } }));
    QCOMPARE(begun.status, 200);
    // The refusals must not hinder normal work: an update inside a transaction, an insert that
    // returns its row and a delete all have to pass with table rights alone.
    QJsonObject update = statement(QStringLiteral("UPDATE stamm SET Vorname = ? WHERE Referenz = ?"),
        QJsonArray { QStringLiteral("Anna"), 1 });
    update.insert(QStringLiteral("transaction"), begun.json.value(QStringLiteral("transaction")));
    QCOMPARE(post(QStringLiteral("execute"), update).json.value(QStringLiteral("rowsAffected")).toInt(), 1);
    QCOMPARE(post(QStringLiteral("commit"),
                 QJsonObject {
                     { QStringLiteral("transaction"), begun.json.value(QStringLiteral("transaction")) } })
                 .status,
        200);
    QCOMPARE(post(QStringLiteral("execute"),
                 statement(QStringLiteral("INSERT INTO artikel (Nummer) VALUES (?) RETURNING Nummer"),
                     QJsonArray { 3 }))
                 .status,
        200);
    QCOMPARE(post(QStringLiteral("execute"), statement(QStringLiteral("DELETE FROM artikel"))).status, 200);
}

// 50 addresses guess at the endpoint's password for a minute, each trying again
// every second (the throttle's clock stands in for the minute). Only a few
// dozen passwords are checked; the rightful client, from its own address, gets in.
void TestRemoteDb::guessingOneAccountFromManyAddresses()
{
    MainDatabase database(false, QStringLiteral("raten"));
    start(config(database.endpointTarget()));
    // Writes the request by hand because the connection has to come from a chosen source address.
    // The Content-Length is computed from the body, and "Connection: close" makes the server end
    // the connection after its answer.
    const auto request = [&](const char *source, const QByteArray &password) {
        RawConnection connection(source, m_host->port());
        const QByteArray body = R"({"sql":"SELECT 1"})";
        connection.send("POST /kalveroserver/remotedb/execute HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                        "Content-Type: application/json\r\nAuthorization: Basic "
            + ("mobil:" + password).toBase64() + "\r\nContent-Length: " + QByteArray::number(body.size())
            + "\r\n\r\n" + body);
        return statusOf(connection.answer(5000));
    };
    const QDateTime start = Clock::now();
    int checked = 0;
    // 60 seconds with 50 addresses make 3000 attempts. A 401 means that the password was looked
    // at, a 429 that the attempt was turned away before that, so counting the 401 answers counts
    // the guesses that were really tested.
    for (int second = 0; second < 60; ++second) {
        Clock::setFixed(start.addSecs(second));
        // Hosts 2 to 51 give 50 different loopback addresses, so a limit per address alone would
        // let each of them guess afresh.
        for (int host = 2; host < 52; ++host) {
            const int status
                = request(QStringLiteral("127.0.1.%1").arg(host).toLatin1().constData(), "raten");
            QVERIFY(status == 401 || status == 429);
            checked += status == 401;
        }
    }
    // 55 of 3000 is possible only if failures are also counted per account. With a limit per
    // address alone, one guess from each address in the first second and one more round would
    // already exceed it.
    QVERIFY2(checked <= 55, qPrintable(QString::number(checked)));
    // Comes from an address that has not failed yet, at the last second of the attempt: the brake
    // on the account must not lock out its owner.
    QCOMPARE(request("127.0.2.1", remoteLogin.password.toUtf8()), 200);
}

void TestRemoteDb::transactions_data()
{
    KALVERO_ENGINE_ROWS();
}

void TestRemoteDb::transactions()
{
    QFETCH(bool, postgres);
    if (postgres)
        KALVERO_REQUIRE_POSTGRES();
    MainDatabase database(postgres, QStringLiteral("transaktion"));
    start(config(database.endpointTarget()));
    QVERIFY(QSqlQuery(database.database()).exec(QStringLiteral("CREATE TABLE t (n integer)")));

    // Commit comes first, and the second round builds on it. Before the first ends the table
    // counts 0 rows, afterwards 2; the second round starts with 2 and must still have 2 after its
    // rollback, where a commit would give 4.
    for (const bool commit : { true, false }) {
        const Answer begun = post(QStringLiteral("begin"), QJsonObject());
        QCOMPARE(begun.status, 200);
        const QString id = begun.json.value(QStringLiteral("transaction")).toString();
        QVERIFY(!id.isEmpty());
        QJsonObject insert = statement(QStringLiteral("INSERT INTO t (n) VALUES (?)"), QJsonArray { 7 });
        insert.insert(QStringLiteral("transaction"), id);
        // Sends the same request twice under one id, so the transaction has to stay open between
        // separate HTTP requests.
        for (int row = 0; row < 2; ++row) {
            const Answer inserted = post(QStringLiteral("execute"), insert);
            QVERIFY2(
                inserted.status == 200, qPrintable(inserted.json.value(QStringLiteral("error")).toString()));
        }
        // Not seen outside the transaction before it ends.
        QCOMPARE(count(database, QStringLiteral("t")), commit ? 0 : 2);
        QCOMPARE(post(commit ? QStringLiteral("commit") : QStringLiteral("rollback"),
                     QJsonObject { { QStringLiteral("transaction"), id } })
                     .status,
            200);
        QCOMPARE(count(database, QStringLiteral("t")), 2);
        // An ended transaction is unknown.
        QCOMPARE(post(QStringLiteral("execute"), insert).status, 404);
    }
}

void TestRemoteDb::idleTransactionIsRolledBack()
{
    MainDatabase database(false, QStringLiteral("leerlauf"));
    QSqlQuery(database.database()).exec(QStringLiteral("CREATE TABLE t (n integer)"));
    // Works on the class itself, so no server thread can expire the transaction in between. The 60
    // is the idle limit in seconds. Declared after the database, so it is destroyed before it.
    RemoteTransactions transactions(database.target(), 2000, 60, ResultLimits());
    const QString id = transactions.begin();
    transactions.execute(id, RemoteStatement { QStringLiteral("INSERT INTO t (n) VALUES (1)"), {}, {} });

    // The limit itself still counts as in use: after exactly 60 seconds the transaction stays
    // open, and at 61 it is gone.
    Clock::setFixed(Clock::now().addSecs(60));
    transactions.expireIdle();
    QCOMPARE(transactions.openCount(), 1);
    Clock::setFixed(Clock::now().addSecs(1));
    transactions.expireIdle();
    QCOMPARE(transactions.openCount(), 0);
    // Once expired, the id is unknown, so a late commit fails loudly and does not look like a
    // success.
    QVERIFY_THROWS_EXCEPTION(UnknownTransaction, transactions.commit(id));
    // The row inserted before the pause is gone, which shows a rollback and not merely a forgotten
    // id.
    QCOMPARE(count(database, QStringLiteral("t")), 0);
}

void TestRemoteDb::missingMainDatabase()
{
    const QString file = kalvero::test::freshDir(QStringLiteral("leer")) + QStringLiteral("/persdat.db");
    // SQLite creates a missing file when it opens one for writing. The endpoint must report 503
    // instead, since an empty new database would look like lost data. The server itself starts
    // without the file.
    start(config(DatabaseTarget::sqlite(file)));
    const Answer answer = post(QStringLiteral("execute"), statement(QStringLiteral("SELECT 1")));
    QCOMPARE(answer.status, 503);
    QCOMPARE(answer.json.value(QStringLiteral("kind")).toString(), QStringLiteral("database"));
    QVERIFY(!QFile::exists(file));
    QCOMPARE(post(QStringLiteral("begin"), QJsonObject()).status, 503);
}

void TestRemoteDb::https()
{
    MainDatabase database(false, QStringLiteral("tls"));
    // Returns the paths of certificate and key, which the server loads from disk.
    const auto [certificate, key] = makeTestCertificate(kalvero::test::freshDir(QStringLiteral("tls")));
    ServerConfig settings = config(database.endpointTarget());
    settings.https = true;
    settings.certificateFile = certificate;
    settings.keyFile = key;
    start(settings);

    // Connects by name and not by number, because the client checks the certificate against the
    // host it was given.
    httplib::SSLClient secure("localhost", m_host->port());
    // The test's own certificate serves as the trusted root, so verification can stay switched on
    // without relying on the system's certificates.
    secure.set_ca_cert_path(certificate.toStdString());
    secure.enable_server_certificate_verification(true);
    secure.set_basic_auth(remoteLogin.user.toStdString(), remoteLogin.password.toStdString());
    const auto result
        = secure.Post("/kalveroserver/remotedb/execute", R"({"sql":"SELECT 'ü' AS x"})", "application/json");
    // The error text matters here: a failed handshake gives no HTTP status that could be compared.
    QVERIFY2(result, httplib::to_string(result.error()).c_str());
    QCOMPARE(result->status, 200);
    QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(result->body))
                 .object()
                 .value(QStringLiteral("rows")),
        QJsonValue(QJsonArray { QJsonArray { QStringLiteral("ü") } }));
    // The other pages of the server must be reachable over the same encrypted port, not just the
    // database endpoint.
    const auto page = secure.Get("/kalveroserver/services");
    QVERIFY(page);
    QCOMPARE(page->status, 200);

    // Plain HTTP on the same port gets no answer.
    httplib::Client plain("127.0.0.1", m_host->port());
    // Limits the wait to two seconds, since a server expecting a TLS handshake may leave a plain
    // request unanswered.
    plain.set_read_timeout(2, 0);
    QVERIFY(!plain.Get("/kalveroserver/services"));
}

QTEST_GUILESS_MAIN(TestRemoteDb)
#include "tst_remotedb.moc"
