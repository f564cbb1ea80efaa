/*
 * Checks that report queries can read a database but not change it, at three levels: the text
 * check of a statement, ReadOnlyDatabase running single queries, and ReportEngine running queries
 * written in a template. Most database tests run once on SQLite and once on PostgreSQL, chosen by
 * the postgres column of their data rows. They start from open(), which builds the same three
 * small tables on both engines. cleanup() then drops the connections, so the next row starts from
 * new tables.
 */
#include "platform/report/readonlyquery.h"
#include "platform/report/reportengine.h"
#include "platform/report/reporterror.h"
#include "platform/report/templateparser.h"
#include "testenv.h"

#include <QSqlError>
#include <QSqlQuery>
#include "reportfixture.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace kalvero::report;
using namespace kalvero::report::test;

namespace {

// Ends the whole run through qFatal() on an SQL error, since checks against a half-built fixture
// would mean nothing.
void exec(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql))
        qFatal("%s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
}

// The table name is put into the text because SQL placeholders can stand for values but not for
// identifiers.
int countRows(QSqlDatabase &db, const QString &table)
{
    QSqlQuery query(db);
    query.exec(u"SELECT COUNT(*) FROM %1"_s.arg(table));
    query.next();
    return query.value(0).toInt();
}

} // namespace

class TestReadOnlyQuery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    void cleanup()
    {
        // Qt Test calls this after each data row, when the test's own QSqlDatabase and query
        // objects are already gone; removeDatabase() needs that. connectionNames() returns a list
        // of its own, so removing entries while looping does no harm.
        for (const QString &name : QSqlDatabase::connectionNames())
            QSqlDatabase::removeDatabase(name);
    }

    void theStatementCheck_data()
    {
        // An empty problem means the statement must be accepted; otherwise it is a fragment that
        // the message must contain.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("problem");
        QTest::newRow("select") << u"SELECT * FROM stamm"_s << QString();
        QTest::newRow("select with trailing semicolon") << u"select 1;  "_s << QString();
        QTest::newRow("with select") << u"WITH a AS (SELECT 1 AS x) SELECT x FROM a"_s << QString();
        // DELETE and INTO stand in a string, Update is a quoted name and DROP is in a comment, so
        // a plain search for words would wrongly refuse this.
        QTest::newRow("words inside text and names")
            << u"SELECT 'DELETE; INTO' AS \"Update\" -- DROP\n"_s << QString();
        // PostgreSQL reads everything between the two $x$ marks as text, including the semicolon.
        QTest::newRow("dollar quoted text") << u"SELECT $x$ ; DELETE $x$"_s << QString();
        QTest::newRow("delete") << u"DELETE FROM stamm"_s << u"nicht „DELETE“"_s;
        QTest::newRow("comment before update")
            << u"/* ok */ UPDATE stamm SET Nachname = ''"_s << u"nicht „UPDATE“"_s;
        QTest::newRow("second statement") << u"SELECT 1; DROP TABLE stamm"_s << u"nur eine einzige"_s;
        // Starts with WITH and ends in a SELECT, yet PostgreSQL would carry out the DELETE inside
        // it, so the first word alone cannot decide.
        QTest::newRow("writing common table expression")
            << u"WITH d AS (DELETE FROM stamm RETURNING *) SELECT * FROM d"_s << u"kein DELETE"_s;
        // In PostgreSQL this creates the table kopie.
        QTest::newRow("select into") << u"SELECT * INTO kopie FROM stamm"_s << u"kein INTO"_s;
        QTest::newRow("empty") << u" -- nichts\n"_s << u"leer"_s;
    }

    void theStatementCheck()
    {
        QFETCH(QString, sql);
        QFETCH(QString, problem);
        const QString found = readOnlyStatementProblem(sql);
        if (problem.isEmpty())
            QVERIFY2(found.isEmpty(), qPrintable(found));
        else
            QVERIFY2(found.contains(problem), qPrintable(found));
    }

    void runsAQueryWithParameters_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void runsAQueryWithParameters()
    {
        QFETCH(bool, postgres);
        // Has to come before open(), which would otherwise try to reach the server.
        if (postgres)
            KALVERO_REQUIRE_POSTGRES();
        QSqlDatabase db = open(postgres);
        ReadOnlyDatabase readOnly(db);
        // Of the two rows in stamm, :ref = 2 leaves just Müller, so the source must be at its end
        // after one next().
        auto rows = readOnly.run(u"kunden"_s,
            uR"(SELECT "Nachname", "Geburt" FROM stamm WHERE "Referenz" = :ref)"_s, { { u"ref"_s, 2 } });
        rows->first();
        QVERIFY(!rows->eof());
        // The column is called Nachname; the lower-case spelling shows that lookup ignores case.
        QCOMPARE(rows->value(u"nachname"_s), QVariant(u"Müller"_s));
        // Geburt is TEXT in SQLite and a timestamp in PostgreSQL; toDateTime() must give midnight
        // for both.
        QCOMPARE(rows->value(u"Geburt"_s).toDateTime(), QDateTime(QDate(1970, 5, 17), QTime(0, 0)));
        rows->next();
        QVERIFY(rows->eof());
    }

    void aFailingQueryNamesItself_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void aFailingQueryNamesItself()
    {
        QFETCH(bool, postgres);
        if (postgres)
            KALVERO_REQUIRE_POSTGRES();
        QSqlDatabase db = open(postgres);
        ReadOnlyDatabase readOnly(db);
        try {
            // The error must carry the name given to the query, which tells the user which of
            // several queries failed.
            readOnly.run(u"offene"_s, u"SELECT * FROM gibtsnicht"_s, {});
            QFAIL("no error");
        } catch (const ReportError &error) {
            QVERIFY2(error.message().contains(u"„offene“"_s), qPrintable(error.message()));
        }
    }

    // A SELECT can still change data through a function with side effects; the
    // connection itself refuses. (SQLite has no such functions, so only PostgreSQL.)
    void theConnectionCannotWrite()
    {
        KALVERO_REQUIRE_POSTGRES();
        QSqlDatabase db = open(true);
        // Creating the sequence is itself a write, so it happens before the ReadOnlyDatabase
        // exists.
        exec(db, u"CREATE SEQUENCE zaehler"_s);
        ReadOnlyDatabase readOnly(db);
        QVERIFY_THROWS_EXCEPTION(ReportError, readOnly.run(u"q"_s, u"SELECT nextval('zaehler')"_s, {}));
        QSqlQuery check(db);
        QVERIFY(check.exec(u"SELECT last_value, is_called FROM zaehler"_s) && check.next());
        // is_called is what tells: last_value reads 1 both before and after the first nextval() on
        // a new sequence, while is_called changes from false to true.
        QCOMPARE(check.value(1).toBool(), false);
    }

    void aTemplateQueryFollowsItsMasterRow_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void aTemplateQueryFollowsItsMasterRow()
    {
        QFETCH(bool, postgres);
        if (postgres)
            KALVERO_REQUIRE_POSTGRES();
        QSqlDatabase db = open(postgres);
        // The parameter nr takes its value from the current row of rechnungen, so positionen has
        // to run again for each invoice. ORDER BY fixes the row order that the expected texts rely
        // on.
        const ReportTemplate invoices = TemplateParser::parse(uR"(
query name=rechnungen sql=<<SQL
  SELECT "Nummer", "Referenz" FROM rechnung ORDER BY "Nummer"
SQL
query name=positionen param.nr="[rechnungen.Nummer]" sql=<<SQL
  SELECT "Text", "Betrag" FROM position WHERE "Nummer" = :nr ORDER BY "Text"
SQL
band masterdata name=r dataset=rechnungen height=5
  text x=0 y=0 width=50 height=5 value="Rechnung [rechnungen.Nummer]"
end
band detaildata name=p master=r dataset=positionen height=5
  text x=5 y=0 width=50 height=5 format="0.00" value="[positionen.Text] [positionen.Betrag]"
end
band footer for=p height=5
  text x=5 y=0 width=50 height=5 format="0.00" value="Summe [SUM(positionen.Betrag)]"
end
)"_s,
            u"rechnungen.kbr"_s);
        ReportData data;
        data.database = db;
        const PreparedReport report = ReportEngine::prepare(invoices, data);
        // Invoice 1 has 10 + 5.5 = 15,50 and invoice 2 has 7,25, so the footer sum must start
        // again with each master row.
        QCOMPARE(texts(report),
            QStringList({ u"Rechnung 1"_s, u"A 10,00"_s, u"B 5,50"_s, u"Summe 15,50"_s, u"Rechnung 2"_s,
                u"C 7,25"_s, u"Summe 7,25"_s }));
        QCOMPARE(countRows(db, u"position"_s), 3);
    }

private:
    // Callers skip the PostgreSQL row first when there is no test server.
    QSqlDatabase open(bool postgres)
    {
        QSqlDatabase db;
        if (postgres) {
            db = kalvero::test::openPostgres(u"pg"_s, u"kalvero_report_query"_s);
            // The mixed-case column names are quoted here and in the queries because PostgreSQL
            // folds unquoted names to lower case.
            exec(db,
                uR"(CREATE TABLE stamm ("Referenz" integer, "Nachname" varchar(50), "Geburt" timestamp(0)))"_s);
        } else {
            db = kalvero::test::openSqlite(u"lite"_s);
            exec(db, uR"(CREATE TABLE stamm ("Referenz" INTEGER, "Nachname" TEXT, "Geburt" TEXT))"_s);
        }
        exec(db, uR"(INSERT INTO stamm VALUES (1, 'Meier', '1960-01-02 00:00:00'),
                                             (2, 'Müller', '1970-05-17 00:00:00'))"_s);
        exec(db, uR"(CREATE TABLE rechnung ("Nummer" integer, "Referenz" integer))"_s);
        exec(db, uR"(INSERT INTO rechnung VALUES (1, 1), (2, 2))"_s);
        exec(db,
            uR"(CREATE TABLE position ("Nummer" integer, "Text" varchar(20), "Betrag" double precision))"_s);
        // The amounts are exact in binary floating point, so the sums carry no rounding error.
        exec(db, uR"(INSERT INTO position VALUES (1, 'A', 10), (1, 'B', 5.5), (2, 'C', 7.25))"_s);
        return db;
    }
};

// The moc output is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
QTEST_MAIN(TestReadOnlyQuery)
#include "tst_readonlyquery.moc"
