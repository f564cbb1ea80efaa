/*
 * Runs PgCopyWriter against a real PostgreSQL table and checks what a COPY leaves behind, both
 * when it succeeds and when it is refused, aborted or given a short row. init() opens a connection
 * and creates the table zeilen for each test. A writer takes its values in the order of its column
 * list, closes each row with endRow() and ends with finish() or abort().
 */
#include "platform/db/connection.h"
#include "platform/db/errors.h"
#include "platform/db/pgcopy.h"
#include "testenv.h"

#include <QtTest>

using namespace kalvero;

class TestPgCopy : public QObject
{
    Q_OBJECT

    std::shared_ptr<db::Connection> m_db;

    // The database comes first, then the connection to it, then the table. CREATE TABLE has no IF
    // NOT EXISTS, so a zeilen left from an earlier test would make this fail.
    std::shared_ptr<db::Connection> open()
    {
        test::createPostgresDatabase(QStringLiteral("pgcopy"));
        auto connection
            = db::Connection::openPostgres({ test::postgresHost(), test::postgresPort(),
                                               QStringLiteral("pgcopy"), test::postgresUser(), {} },
                QStringLiteral("pgcopy"));
        connection->exec(QStringLiteral("CREATE TABLE \"zeilen\" (\"nr\" integer PRIMARY KEY, \"text\" text, "
                                        "\"bild\" bytea, \"kürzel\" varchar(3))"));
        return connection;
    }

private slots:
    void initTestCase()
    {
        test::prepareEnvironment();
    }
    void init()
    {
        KALVERO_REQUIRE_POSTGRES();
        // The assignment below runs open() before it lets go of the old pointer. Without this
        // reset an earlier connection could still be held while the database is set up again.
        m_db.reset();
        m_db = open();
    }
    void cleanup()
    {
        m_db.reset();
    }

    // Every character that the text format treats specially arrives as it was sent.
    void valuesArriveUnchanged()
    {
        // The tab and line feed separate columns and rows in COPY text, and \N is its null marker.
        // Here they are data and must come back as plain characters.
        const QString text = QStringLiteral("Müller\tund\\Söhne\nZeile 2\r\n\\N");
        // The length is given because the first byte is zero: without it the array would end there
        // and be empty.
        const QByteArray bild = QByteArray("\x00\x01\\\t\xff", 5);
        m_db->transaction([&] {
            // The table has the quoted name kürzel, but the list says Kürzel. PostgreSQL compares
            // quoted names by case, so the writer cannot pass the name on unchanged.
            db::PgCopyWriter writer(*m_db, QStringLiteral("zeilen"),
                { QStringLiteral("nr"), QStringLiteral("text"), QStringLiteral("bild"),
                    QStringLiteral("Kürzel") });
            writer.addPlain("1");
            writer.addText(text);
            writer.addBytes(bild);
            writer.addText(u"Äß");
            writer.endRow();
            writer.addPlain("2");
            writer.addNull();
            writer.addNull();
            writer.addText(u"");
            writer.endRow();
            QCOMPARE(writer.finish(), qint64(2));
        });
        QSqlQuery rows
            = m_db->exec(QStringLiteral("SELECT nr, text, bild, \"kürzel\" FROM zeilen ORDER BY nr"));
        QVERIFY(rows.next());
        QCOMPARE(rows.value(1).toString(), text);
        QCOMPARE(rows.value(2).toByteArray(), bild);
        QCOMPARE(rows.value(3).toString(), QStringLiteral("Äß"));
        QVERIFY(rows.next());
        QVERIFY(rows.value(1).isNull());
        QVERIFY(rows.value(2).isNull());
        QCOMPARE(rows.value(3).toString(), QString());
    }

    // A refused row stores nothing of the COPY, and the session goes on working.
    void refusedRowStoresNothing()
    {
        QVERIFY_THROWS_EXCEPTION(db::DbError, m_db->transaction([&] {
            db::PgCopyWriter writer(
                *m_db, QStringLiteral("zeilen"), { QStringLiteral("nr"), QStringLiteral("Kürzel") });
            writer.addPlain("1");
            writer.addText(u"gut");
            writer.endRow();
            writer.addPlain("2");
            // Seven characters do not fit varchar(3), while "gut" in the row before just does. The
            // count of 0 below shows that the good row is gone too.
            writer.addText(u"zu lang");
            writer.endRow();
            writer.finish();
        }));
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM zeilen")).toInt(), 0);
    }

    // The lambda returns normally after abort(), so transaction() has to end without an exception
    // although the COPY was given up.
    void abortStoresNothing()
    {
        m_db->transaction([&] {
            db::PgCopyWriter writer(*m_db, QStringLiteral("zeilen"), { QStringLiteral("nr") });
            writer.addPlain("7");
            writer.endRow();
            writer.abort();
        });
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM zeilen")).toInt(), 0);
    }

    void wrongNumberOfValuesIsRefused()
    {
        db::PgCopyWriter writer(
            *m_db, QStringLiteral("zeilen"), { QStringLiteral("nr"), QStringLiteral("text") });
        writer.addPlain("1");
        QVERIFY_THROWS_EXCEPTION(db::DbError, writer.endRow());
        // The writer is still in scope here, so the failed endRow() itself must have ended the
        // COPY for this query to work.
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT 1")).toInt(), 1);
    }
};

QTEST_GUILESS_MAIN(TestPgCopy)
#include "tst_pgcopy.moc"
