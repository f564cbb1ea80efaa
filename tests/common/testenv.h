#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QtTest>
#include <functional>

// Shared fixtures of the test programs: the private program folder of a test,
// throw-away SQLite files and PostgreSQL databases on the test server that
// scripts/test starts.
namespace kalvero::test {

// Makes the folders named by KALVERO_HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR
// exist and empty (the runtime folder with mode 0700). Call from initTestCase().
void prepareEnvironment();

// The program folder of the running test (KALVERO_HOME), with a trailing slash.
QString homeDir();

// A fresh folder below the test's program folder.
QString freshDir(const QString &name);

// The source tree, for golden files and fixtures.
QString sourceDir();

// Opens a new, empty SQLite file below the test's folder under the given
// connection name.
QSqlDatabase openSqlite(const QString &connectionName, const QString &fileName = QString());

// True when the test PostgreSQL server is configured (scripts/test exports
// KALVERO_TEST_PGHOST and KALVERO_TEST_PGPORT).
bool postgresAvailable();

// True when running under CI, where a missing server is a failure, not a skip.
bool runningInCi();

// Creates an empty database on the test server (dropped first when left over)
// and opens it under the connection name. Requires postgresAvailable().
QSqlDatabase openPostgres(const QString &connectionName, const QString &databaseName);

// Opens a second connection to a database on the test server that exists already.
QSqlDatabase openExistingPostgres(const QString &connectionName, const QString &databaseName);

// Creates a database on the test server (dropped first when left over) as a copy of the
// template database, empty without one.
void createPostgresDatabase(
    const QString &databaseName, const QString &templateName = QStringLiteral("template0"));

// Makes sure the template database exists on the test server; when it does not, fill
// is called with the name of a new empty database to fill and must leave no
// connection open to it.
void ensurePostgresTemplate(const QString &templateName, const std::function<void(const QString &)> &fill);

// Host, port and user of the test server for code that opens its own connections.
QString postgresHost();
int postgresPort();
QString postgresUser();

} // namespace kalvero::test

// Skips the current test when no PostgreSQL test server is configured; fails under CI.
#define KALVERO_REQUIRE_POSTGRES()                                                                           \
    do {                                                                                                     \
        if (!kalvero::test::postgresAvailable()) {                                                           \
            if (kalvero::test::runningInCi())                                                                \
                QFAIL("PostgreSQL test server missing (KALVERO_TEST_PGHOST not set) under CI");              \
            QSKIP("PostgreSQL test server not configured; run the tests through scripts/test");              \
        }                                                                                                    \
    } while (false)

// In a test of KALVERO_ENGINE_ROWS: the row's engine as `postgres`; a PostgreSQL row skips
// without a test server (and fails under CI).
#define KALVERO_ENGINE_ROW()                                                                                 \
    QFETCH(bool, postgres);                                                                                  \
    if (postgres)                                                                                            \
    KALVERO_REQUIRE_POSTGRES()

// Data-driven helper: adds the column "postgres" and two rows, one per engine.
#define KALVERO_ENGINE_ROWS()                                                                                \
    do {                                                                                                     \
        QTest::addColumn<bool>("postgres");                                                                  \
        QTest::newRow("sqlite") << false;                                                                    \
        QTest::newRow("postgres") << true;                                                                   \
    } while (false)
