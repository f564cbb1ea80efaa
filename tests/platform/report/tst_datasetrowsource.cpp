#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/report/datasetrowsource.h"
#include "platform/report/reportengine.h"
#include "platform/report/templateparser.h"
#include "testenv.h"

#include "reportfixture.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace kalvero::report;
using namespace kalvero::report::test;
using kalvero::db::Connection;
using kalvero::db::QueryDataset;

namespace {

const QString contractsPerContact
    = u"band masterdata name=k dataset=tablestamm height=5\n"
      "  text x=0 y=0 width=80 height=5 value=\"[tablestamm.Nachname]\"\n"
      "end\n"
      "band detaildata name=v master=k dataset=tableabschl height=5\n"
      "  text x=5 y=0 width=80 height=5 value=\"[tableabschl.Nummer]: [tableabschl.Betrag]\"\n"
      "end\n"
      "band footer for=v height=5\n"
      "  text x=5 y=0 width=80 height=5 value=\"Summe [SUM(tableabschl.Betrag)]\"\n"
      "end\n"_s;

} // namespace

class TestDatasetRowSource : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    void aReportReadsDatasetsAndLeavesThemOnTheirRow_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void aReportReadsDatasetsAndLeavesThemOnTheirRow()
    {
        QFETCH(bool, postgres);
        if (postgres)
            KALVERO_REQUIRE_POSTGRES();
        const auto connection = open(postgres);
        QueryDataset contacts(connection);
        contacts.setObjectName(u"tablestamm"_s);
        contacts.setSql(uR"(SELECT "referenz", "nachname" FROM "kunde" ORDER BY "referenz")"_s);
        contacts.open();
        QueryDataset contracts(connection);
        contracts.setObjectName(u"tableabschl"_s);
        contracts.setSql(uR"(SELECT "nummer", "referenz", "betrag" FROM "vertrag" ORDER BY "nummer")"_s);
        contracts.setMaster(&contacts, { u"Referenz"_s }, { u"Referenz"_s });
        contracts.open();
        contacts.next(); // the window shows Müller

        {
            ReportData data;
            data.addSource(contacts.objectName(), std::make_unique<DatasetRowSource>(contacts));
            data.addSource(contracts.objectName(), std::make_unique<DatasetRowSource>(contracts));
            const PreparedReport report
                = ReportEngine::prepare(TemplateParser::parse(contractsPerContact, u"k.kbr"_s), data);
            QCOMPARE(texts(report),
                QStringList({ u"Meier"_s, u"1: 10,5"_s, u"2: 20"_s, u"Summe 30,5"_s, u"Müller"_s, u"3: 7"_s,
                    u"Summe 7"_s, u"Schulz"_s }));
            QVERIFY(report.warnings.isEmpty());
        }
        QCOMPARE(contacts.value(u"Nachname"_s), QVariant(u"Müller"_s));
        QCOMPARE(contracts.value(u"Nummer"_s).toInt(), 3);
    }

    void aClosedDatasetIsAnEmptySource_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void aClosedDatasetIsAnEmptySource()
    {
        QFETCH(bool, postgres);
        if (postgres)
            KALVERO_REQUIRE_POSTGRES();
        const auto connection = open(postgres);
        QueryDataset contacts(connection);
        contacts.setSql(uR"(SELECT "referenz", "nachname" FROM "kunde")"_s);
        DatasetRowSource source(contacts);
        source.first();
        QVERIFY(source.eof());
        QVERIFY(source.value(u"Nachname"_s).isNull());
    }

private:
    // Column names in lower case: the fields' spelling on PostgreSQL is not what these tests are about.
    std::shared_ptr<Connection> open(bool postgres)
    {
        std::shared_ptr<Connection> connection;
        if (postgres) {
            const QString database = u"kalvero_report_dataset"_s;
            kalvero::test::createPostgresDatabase(database);
            connection
                = Connection::openPostgres({ kalvero::test::postgresHost(), kalvero::test::postgresPort(),
                                               database, kalvero::test::postgresUser(), {} },
                    u"report-pg"_s);
        } else {
            const QString file = kalvero::test::freshDir(u"lite"_s) + u"/daten.db"_s;
            connection = Connection::openSqlite(file, u"report-lite"_s);
        }
        connection->exec(
            uR"(CREATE TABLE "kunde" ("referenz" integer PRIMARY KEY, "nachname" varchar(50)))"_s);
        connection->exec(uR"(INSERT INTO "kunde" VALUES (1, 'Meier'), (2, 'Müller'), (3, 'Schulz'))"_s);
        connection->exec(
            uR"(CREATE TABLE "vertrag" ("nummer" integer PRIMARY KEY, "referenz" integer, "betrag" double precision))"_s);
        connection->exec(uR"(INSERT INTO "vertrag" VALUES (1, 1, 10.5), (2, 1, 20), (3, 2, 7))"_s);
        return connection;
    }
};

QTEST_MAIN(TestDatasetRowSource)
#include "tst_datasetrowsource.moc"
