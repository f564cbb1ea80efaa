/*
 * Runs a Stammbeobachter on a PostgreSQL database and checks that the number from stand() changes
 * after each change to the table stamm. The test alters the table through its own connection and
 * polls until the number differs from the one read before; whether it rises or by how much does
 * not matter. One run covers ordinary changes, a connection ended by the server and a dropped
 * trigger, and each stage builds on the rows the last one left.
 */
#include "server/stammbeobachter.h"
#include "serverfixture.h"
#include "testenv.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

using namespace kalvero;
using namespace kalvero::server;
using namespace kalvero::server::test;

class TestStammbeobachter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    // The watcher makes its trigger, notices changes of the contacts by any connection, and after
    // its own connection was ended listens again under a new number and notices changes again.
    void bemerktAenderungen()
    {
        KALVERO_REQUIRE_POSTGRES();
        MainDatabase database(true, QStringLiteral("beobachter"));
        database.addContact(1, QStringLiteral("1001"), QStringLiteral("Bauer"));
        // QVERIFY2 returns from the lambda only: a failed statement marks the test as failed, but
        // the steps after the call still run.
        const auto ausfuehren = [&](const QString &sql) {
            QSqlQuery abfrage(database.database());
            QVERIFY2(abfrage.exec(sql), qPrintable(abfrage.lastError().text()));
        };
        Stammbeobachter beobachter(database.target());
        // Without a first number there would be nothing to compare the changes with.
        QTRY_VERIFY(beobachter.stand().has_value());

        // The order matters: row 2 must exist before it is deleted. PostgreSQL fires no row-level
        // trigger for TRUNCATE, so that case needs a statement-level one.
        const QList<QString> aenderungen { QStringLiteral("UPDATE stamm SET Vorname = 'Ute' WHERE Referenz = 1"),
            QStringLiteral("INSERT INTO stamm (Referenz, Nachname) VALUES (2, 'Adler')"),
            QStringLiteral("DELETE FROM stamm WHERE Referenz = 2"), QStringLiteral("TRUNCATE stamm") };
        for (const QString &aenderung : aenderungen) {
            const qint64 vorher = *beobachter.stand();
            ausfuehren(aenderung);
            // The optional is tested before it is dereferenced, as it may be empty while the
            // watcher has no connection.
            QTRY_VERIFY2(beobachter.stand() && *beobachter.stand() != vorher, qPrintable(aenderung));
        }

        const qint64 vorDemAbbruch = *beobachter.stand();
        // The filter on database and application name ends the watcher's connection and spares the
        // one that runs this statement.
        ausfuehren(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                  "WHERE datname = current_database() AND application_name = '%1'")
                       .arg(QLatin1String(Stammbeobachter::anwendungsname)));
        QTRY_VERIFY_WITH_TIMEOUT(beobachter.stand() && *beobachter.stand() != vorDemAbbruch, 10000);
        const qint64 wiederDa = *beobachter.stand();
        ausfuehren(QStringLiteral("INSERT INTO stamm (Referenz, Nachname) VALUES (3, 'Zander')"));
        QTRY_VERIFY(beobachter.stand() && *beobachter.stand() != wiederDa);

        // A trigger lost (a table rebuilt by a layout change) is made again, and the number moves.
        const qint64 vorDemVerlust = *beobachter.stand();
        ausfuehren(QStringLiteral("DROP TRIGGER stamm_geaendert ON stamm"));
        // Dropping a trigger fires none on the table, so the wait allows one pruefabstandMs and
        // five seconds more.
        QTRY_VERIFY_WITH_TIMEOUT(beobachter.stand() && *beobachter.stand() != vorDemVerlust,
            Stammbeobachter::pruefabstandMs + 5000);
        const qint64 wiederGemacht = *beobachter.stand();
        // Row 3 was inserted after the TRUNCATE, so this UPDATE really changes a row.
        ausfuehren(QStringLiteral("UPDATE stamm SET Vorname = 'Tom' WHERE Referenz = 3"));
        QTRY_VERIFY(beobachter.stand() && *beobachter.stand() != wiederGemacht);
    }
};

QTEST_GUILESS_MAIN(TestStammbeobachter)
#include "tst_stammbeobachter.moc"
