/*
 * Checks how SessionStore forms session ids, stores a session as a row of OstrelServerSessions and
 * decides whether an id is still valid. Before each test a settings file is created and upgraded,
 * a worker context is entered and the clock is stopped at loginTime; cleanup() takes this down
 * again. Expiry therefore depends only on where a test sets the clock, and results at the exact
 * second are repeatable.
 */
#include "platform/app/clock.h"
#include "server/serversettings.h"
#include "server/sessionstore.h"
#include "server/workercontext.h"
#include "testenv.h"

#include <QSqlQuery>
#include <QtTest>

using namespace kalvero;
using namespace kalvero::server;

class TestSessionStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void createSessionWritesOneRow();
    void checksession_data();
    void checksession();
    void sessionIdsAreFreshGuids();
    void isSessionId_data();
    void isSessionId();

private:
    QString m_settingsFile;
    // Declared before m_scope, so it is destroyed after it; the scope is built on this context and
    // must not outlive it.
    std::unique_ptr<WorkerContext> m_context;
    std::unique_ptr<WorkerContext::Scope> m_scope;
};

namespace {

const QDateTime loginTime(QDate(2024, 3, 5), QTime(10, 0, 0));

} // namespace

void TestSessionStore::initTestCase()
{
    kalvero::test::prepareEnvironment();
}

void TestSessionStore::init()
{
    m_settingsFile
        = kalvero::test::freshDir(QStringLiteral("settings")) + QStringLiteral("/grunddatserver.db");
    ServerSettingsStore store(m_settingsFile);
    store.createIfMissing();
    // The sessions table has to exist before createSession() writes to it, and this upgrade
    // provides it.
    store.localsysdaterweitern();
    m_context = std::make_unique<WorkerContext>();
    m_scope = std::make_unique<WorkerContext::Scope>(*m_context);
    Clock::setFixed(loginTime);
}

void TestSessionStore::cleanup()
{
    // Reverse order of init(): the scope goes before its context. The clock is set through a
    // static call, so the fixed time would otherwise outlast the test.
    m_scope.reset();
    m_context.reset();
    Clock::reset();
}

void TestSessionStore::createSessionWritesOneRow()
{
    SessionStore sessions(m_settingsFile, 2000);
    const QString id = sessions.createSession(QStringLiteral("Anna Müller"));
    QVERIFY(SessionStore::isSessionId(id));

    auto connection = db::Connection::openSqlite(m_settingsFile, QStringLiteral("check"));
    QSqlQuery query = connection->exec(QStringLiteral(
        "SELECT SessionID, Datum, Personalnummer, Nachname, Vorname, Ablauf FROM OstrelServerSessions"));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), id);
    QCOMPARE(query.value(1).toString(), QStringLiteral("2024-03-05 10:00:00"));
    QCOMPARE(query.value(2).toInt(), 0);
    // createSession() receives a single name and stores it whole in both name columns, with 0 as
    // the personnel number.
    QCOMPARE(query.value(3).toString(), QStringLiteral("Anna Müller"));
    QCOMPARE(query.value(4).toString(), QStringLiteral("Anna Müller"));
    QCOMPARE(query.value(5).toString(), QStringLiteral("2024-03-06 10:00:00"));
    QVERIFY(!query.next());
}

void TestSessionStore::checksession_data()
{
    QTest::addColumn<QString>("id"); // "new" stands for the id of the session made at loginTime
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<bool>("valid");
    QTest::newRow("just made") << "new" << loginTime << true;
    QTest::newRow("one second before expiry") << "new" << loginTime.addDays(1).addSecs(-1) << true;
    // The expiry moment no longer counts as valid: a session lasts while now is earlier than
    // loginTime plus one day.
    QTest::newRow("at expiry") << "new" << loginTime.addDays(1) << false;
    QTest::newRow("expired one second ago") << "new" << loginTime.addDays(1).addSecs(1) << false;
    // This id has the right form, so it is refused only because no row belongs to it; the rows
    // after it have the wrong form.
    QTest::newRow("no row") << "{0A1B2C3D-0000-4000-8000-00000000ABCD}" << loginTime << false;
    QTest::newRow("empty") << "" << loginTime << false;
    QTest::newRow("not a GUID") << "' OR '1'='1" << loginTime << false;
    QTest::newRow("lower-case GUID") << "{0a1b2c3d-0000-4000-8000-00000000abcd}" << loginTime << false;
}

void TestSessionStore::checksession()
{
    QFETCH(QString, id);
    QFETCH(QDateTime, now);
    QFETCH(bool, valid);
    SessionStore sessions(m_settingsFile, 2000);
    const QString made = sessions.createSession(QStringLiteral("anna"));
    // The clock moves only after the session was made, so the expiry still counts from the
    // loginTime set by init().
    Clock::setFixed(now);
    // The data rows are built before any session exists, so the placeholder is exchanged for the
    // real id here.
    const QString asked = id == u"new" ? made : id;
    // The store that made the session remembers it; another one reads the row.
    QCOMPARE(sessions.checksession(asked), valid);
    SessionStore reader(m_settingsFile, 2000);
    QCOMPARE(reader.checksession(asked), valid);
    // The repeated call checks that the answer stays the same once this store has already looked
    // the id up.
    QCOMPARE(reader.checksession(asked), valid);
}

void TestSessionStore::sessionIdsAreFreshGuids()
{
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString id = SessionStore::newSessionId();
        QVERIFY2(SessionStore::isSessionId(id), qPrintable(id));
        // Index 0 is the brace, 1 to 8 are digits, 9 a hyphen, 10 to 13 digits and 14 a hyphen, so
        // index 15 is the version digit.
        QCOMPARE(id.at(15), QLatin1Char('4')); // random GUID
        seen.insert(id);
    }
    // The set drops duplicates, so a size of 200 means that no id came twice.
    QCOMPARE(seen.size(), 200);
}

void TestSessionStore::isSessionId_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    // The accepted form has 38 characters: two braces, four hyphens and 32 upper-case hexadecimal
    // digits in groups of 8, 4, 4, 4 and 12.
    QTest::newRow("GUID in braces") << "{0A1B2C3D-0000-4000-8000-00000000ABCD}" << true;
    QTest::newRow("lower-case digit") << "{0A1B2C3D-0000-4000-8000-00000000ABCd}" << false;
    QTest::newRow("letter beyond F") << "{0A1B2C3D-0000-4000-8000-00000000ABCG}" << false;
    // This row and the next two keep the length of 38, so only a check of the single positions can
    // refuse them.
    QTest::newRow("hyphen one place early") << "{0A1B2C3-D0000-4000-8000-00000000ABCD}" << false;
    QTest::newRow("digit in place of a hyphen") << "{0A1B2C3D-0000-4000-8000000000000ABCD}" << false;
    QTest::newRow("without braces") << "00A1B2C3D-0000-4000-8000-00000000ABCD0" << false;
    QTest::newRow("one digit short") << "{0A1B2C3D-0000-4000-8000-00000000ABC}" << false;
    QTest::newRow("one digit more") << "{0A1B2C3D-0000-4000-8000-00000000ABCDE}" << false;
    QTest::newRow("empty") << "" << false;
}

void TestSessionStore::isSessionId()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(SessionStore::isSessionId(text), valid);
}

QTEST_GUILESS_MAIN(TestSessionStore)
#include "tst_sessionstore.moc"
