#include "platform/db/connection.h"
#include "platform/db/errors.h"
#include "platform/db/sqlitefold.h"
#include "server/workercontext.h"
#include "serverfixture.h"
#include "testenv.h"

#include <QSqlQuery>
#include <QtTest>
#include <sqlite3.h>

using namespace kalvero;
using namespace kalvero::server;
using namespace kalvero::server::test;

namespace {

// What a worker's statement cost in planning over its runs.
struct Planning
{
    int reprepared = 0; // SQLite: runs that prepared the statement anew
    int genericPlans = 0; // PostgreSQL: runs with one plan for every value
    int customPlans = 0; // PostgreSQL: runs planned for their values
};

// How often SQLite prepared the connection's statement of this text anew.
int sqliteRepreparations(db::Connection &connection, const QString &sql)
{
    sqlite3 *handle = db::sqliteHandle(connection.database());
    for (sqlite3_stmt *statement = sqlite3_next_stmt(handle, nullptr); statement;
         statement = sqlite3_next_stmt(handle, statement)) {
        if (QString::fromUtf8(sqlite3_sql(statement)) == sql)
            return sqlite3_stmt_status(statement, SQLITE_STMTSTATUS_REPREPARE, 0);
    }
    qFatal("the statement is not prepared on the connection");
}

} // namespace

class TestWorkerContext : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    void patternsArePlannedForTheirValues_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // A search runs the same statement with a new pattern each time. On SQLite a new value
    // bound to a LIKE must not prepare the statement again; on PostgreSQL each run is planned
    // for its pattern (a frequent text reads the table, a rare one the trigram index), also
    // after the five runs after which PostgreSQL would otherwise keep one plan for all.
    void patternsArePlannedForTheirValues()
    {
        QFETCH(bool, postgres);
        if (postgres)
            KALVERO_REQUIRE_POSTGRES();
        MainDatabase database(postgres, QStringLiteral("planung"));
        database.addContact(1, QStringLiteral("1001"), QStringLiteral("Müller"));
        database.addContact(2, QStringLiteral("1002"), QStringLiteral("Bauer"));
        WorkerContext context;
        const WorkerContext::Scope scope(context);
        const QString sql
            = QStringLiteral("SELECT Referenz FROM stamm WHERE Nachname LIKE :muster ORDER BY Referenz");
        const QStringList muster = { QStringLiteral("%ll%"), QStringLiteral("%au%"), QStringLiteral("%e%"),
            QStringLiteral("%x%"), QStringLiteral("B%"), QStringLiteral("%r"), QStringLiteral("%ü%"),
            QStringLiteral("%"), QStringLiteral("%ll%") };
        const QList<QList<int>> treffer
            = { { 1 }, { 2 }, { 1, 2 }, {}, { 2 }, { 1, 2 }, { 1 }, { 1, 2 }, { 1 } };
        Planning planning;
        for (qsizetype i = 0; i < muster.size(); ++i) {
            context.withConnection(database.target(), 2000, [&](WorkerConnection &worker) {
                const QList<int> gefunden = worker.select(
                    sql, { { QStringLiteral("muster"), muster.at(i) } }, [&](WorkerRows &rows) {
                        QList<int> keys;
                        while (rows.next())
                            keys.append(int(rows.number(0)));
                        return keys;
                    });
                if (!postgres)
                    planning.reprepared = sqliteRepreparations(worker.connection(), sql);
                QCOMPARE(gefunden, treffer.at(i));
            });
        }
        if (postgres) {
            context.withConnection(database.target(), 2000, [&](WorkerConnection &worker) {
                QSqlQuery plans = worker.connection().exec(QStringLiteral(
                    "SELECT generic_plans, custom_plans FROM pg_prepared_statements WHERE statement LIKE "
                    "'%LIKE%'"));
                QVERIFY(plans.next());
                planning.genericPlans = plans.value(0).toInt();
                planning.customPlans = plans.value(1).toInt();
            });
            QCOMPARE(planning.genericPlans, 0);
            QCOMPARE(planning.customPlans, int(muster.size()));
        } else {
            QCOMPARE(planning.reprepared, 0);
        }
    }

    void rowsGiveTheValuesAsStored_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // Both engines hand the pages the same values: keys as numbers, texts with umlauts and
    // markup unchanged, an empty column as an empty text; a bound number finds its row.
    void rowsGiveTheValuesAsStored()
    {
        QFETCH(bool, postgres);
        if (postgres)
            KALVERO_REQUIRE_POSTGRES();
        MainDatabase database(postgres, QStringLiteral("werte"));
        database.addContact(70001, QStringLiteral("K-1"), QStringLiteral("Schröder <&> \"Groß\""));
        WorkerContext context;
        const WorkerContext::Scope scope(context);
        context.withConnection(database.target(), 2000, [&](WorkerConnection &worker) {
            worker.select(QStringLiteral("SELECT Referenz, Nachname, Vorname, Kundennummer FROM stamm "
                                         "WHERE Referenz = :referenz"),
                { { QStringLiteral("referenz"), 70001.0 } }, [](WorkerRows &rows) {
                    QVERIFY(rows.next());
                    QVERIFY(rows.isNumber(0));
                    QCOMPARE(rows.number(0), 70001.0);
                    QCOMPARE(rows.text(1), QStringLiteral("Schröder <&> \"Groß\""));
                    QVERIFY(!rows.isNumber(2));
                    QCOMPARE(rows.text(2), QString());
                    QVERIFY(!rows.isNumber(3));
                    QCOMPARE(rows.text(3), QStringLiteral("K-1"));
                    QVERIFY(!rows.next());
                });
        });
    }

    void brokenStatementsFailAndLeaveTheConnectionUsable_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // A statement that does not compile is reported, not kept: the same text fails again, and
    // the connection answers the next statement.
    void brokenStatementsFailAndLeaveTheConnectionUsable()
    {
        QFETCH(bool, postgres);
        if (postgres)
            KALVERO_REQUIRE_POSTGRES();
        MainDatabase database(postgres, QStringLiteral("kaputt"));
        database.addContact(1, QStringLiteral("1001"), QStringLiteral("Bauer"));
        WorkerContext context;
        const WorkerContext::Scope scope(context);
        context.withConnection(database.target(), 2000, [&](WorkerConnection &worker) {
            const auto keyCount = [](WorkerRows &rows) { return rows.next() ? int(rows.number(0)) : -1; };
            for (int attempt = 0; attempt < 2; ++attempt) {
                try {
                    worker.select(QStringLiteral("SELECT COUNT(*) FROM gibtsnicht"), {}, keyCount);
                    QFAIL("a statement on a missing table ran");
                } catch (const db::DbError &error) {
                    QCOMPARE(error.message(), QStringLiteral("Die Datenbankanweisung ist ungültig."));
                }
            }
            QCOMPARE(worker.select(QStringLiteral("SELECT COUNT(*) FROM stamm"), {}, keyCount), 1);
        });
    }

    // A page's statement cannot hold a worker for good: PostgreSQL connections carry the time
    // limit, and on SQLite a statement running past it is interrupted and reported as failed,
    // after which the connection serves the next statement.
    void statementsHaveADeadline()
    {
        if (kalvero::test::postgresAvailable()) {
            MainDatabase pg(true, QStringLiteral("frist"));
            WorkerContext context;
            const WorkerContext::Scope scope(context);
            context.withConnection(pg.target(), 2000, [&](WorkerConnection &worker) {
                QCOMPARE(worker.connection().scalar(QStringLiteral("SHOW statement_timeout")).toString(),
                    QStringLiteral("10s"));
            });
        }
        MainDatabase database(false, QStringLiteral("frist"));
        database.addContact(1, QStringLiteral("1001"), QStringLiteral("Bauer"));
        const auto connection
            = db::Connection::openSqlite(database.target().sqliteFile, QStringLiteral("frist"));
        const QString endlos = QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT COUNT(*) FROM n");
        {
            const SqliteDeadline deadline(*connection, 50);
            QVERIFY_THROWS_EXCEPTION(db::DbError, connection->scalar(endlos));
        }
        QCOMPARE(connection->scalar(QStringLiteral("SELECT COUNT(*) FROM stamm")).toInt(), 1);
        // The same through SQLite's own interface, as the pages run their statements.
        SqliteRows runaway(db::sqliteHandle(connection->database()), endlos);
        {
            const SqliteDeadline deadline(*connection, 50);
            QVERIFY_THROWS_EXCEPTION(db::DbError, runaway.next());
            runaway.finish();
        }
        SqliteRows count(
            db::sqliteHandle(connection->database()), QStringLiteral("SELECT COUNT(*) FROM stamm"));
        QVERIFY(count.next());
        QCOMPARE(count.number(0), 1.0);
    }
};

QTEST_GUILESS_MAIN(TestWorkerContext)
#include "tst_workercontext.moc"
