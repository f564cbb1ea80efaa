/*
 * Checks how rows get from SQLite to PostgreSQL through COPY, and how a list of orders is carried
 * out over several connections. The first test writes the same rows in two ways, straight from
 * SQLite's stored values and through the Qt driver's values, and expects equal tables. The others
 * hand orders to a Parallelarbeit and call naechste() until it gives nothing more, collecting a
 * message for the start and the end of each order. Every test has databases of its own name, so
 * none depends on what another left behind.
 */
#include "dbadmin/tabellenkopie.h"
#include "dbadmin/uebernahmewerte.h"
#include "platform/db/connection.h"
#include "platform/db/errors.h"
#include "platform/db/pgcopy.h"
#include "testenv.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace kalvero;
using namespace kalvero::schema;
using uebernahmewerte::Art;

namespace {

// The order is that of the columns in the table werte, because the driver's way pairs the i-th
// value of a row with the i-th entry. A column added here must be added at the same place in both
// CREATE TABLE statements and in the INSERT.
const QList<uebernahmewerte::Spalte> &spalten()
{
    static const QList<uebernahmewerte::Spalte> liste { { u"fall"_s, Art::Ganzzahl },
        { u"text"_s, Art::Text }, { u"ganz"_s, Art::Ganzzahl }, { u"gleit"_s, Art::Gleitkomma },
        { u"waehrung"_s, Art::Waehrung }, { u"flag"_s, Art::Flag }, { u"datum"_s, Art::Datum },
        { u"bytes"_s, Art::Bytes } };
    return liste;
}

db::PostgresParams server(const QString &datenbank)
{
    return { test::postgresHost(), test::postgresPort(), datenbank, test::postgresUser(), {} };
}

// Every row of a server table as text, in key order.
QStringList zeilen(db::Connection &ziel, const QString &tabelle)
{
    QStringList ergebnis;
    // Sorting by the first column makes the result independent of the order in which rows were
    // stored. In the value test that column is the case number, so the list index equals the case.
    QSqlQuery abfrage = ziel.exec(u"SELECT * FROM %1 ORDER BY 1"_s.arg(ziel.quoteIdentifier(tabelle)));
    while (abfrage.next()) {
        QStringList werte;
        // NULL is spelt out, since toString() would give an empty text for it and the two could
        // not be told apart.
        for (int i = 0; i < abfrage.record().count(); ++i)
            werte.append(abfrage.isNull(i) ? u"NULL"_s : abfrage.value(i).toString());
        ergebnis.append(werte.join(u" | "_s));
    }
    return ergebnis;
}

} // namespace

class TestTabellenkopie : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        test::prepareEnvironment();
    }

    // The values read as SQLite stores them come out exactly as the driver's values do, in
    // every kind of column: the common ones written directly, the rest the driver's way.
    void storedValuesGiveWhatTheDriversValuesGive()
    {
        KALVERO_REQUIRE_POSTGRES();
        const QString ordner = test::freshDir(u"tabellenkopie_werte"_s);
        auto quelle = db::Connection::openSqlite(ordner + u"/quelle.db"_s, u"werte_quelle"_s);
        // Columns without a declared type keep each value in the storage class it was given.
        quelle->exec(u"CREATE TABLE werte (fall, text, ganz, gleit, waehrung, flag, datum, bytes)"_s);
        // Each entry is an SQL expression that is put into the INSERT as it stands, so text
        // carries its own quotes. The position is the case number: 3.0 is case 5, 1e300 case 8.
        // SQLite does not check text for valid UTF-8, so the CAST entries can store bytes as text
        // that no normal input would produce. New cases belong at the end, because the checks
        // below use fixed positions.
        const QStringList faelle { u"NULL"_s, u"0"_s, u"1"_s, u"-7"_s, u"9223372036854775807"_s, u"3.0"_s,
            u"2.5"_s, u"-0.125"_s, u"1e300"_s, u"12.34565"_s, u"''"_s, u"'   '"_s, u"' 2020-01-01'"_s,
            u"'2020-01-01 10:00:00'"_s, u"'Müller-Lüdenscheidt'"_s, u"'Tab\there, Zeile\nund \\ Strich\r'"_s,
            u"'true'"_s, u"' -1 '"_s, u"'FALSE'"_s, u"'nein'"_s, u"'42'"_s, u"'4.5'"_s, u"'€ 𝄞 ǅ'"_s,
            u"char(160) || '2020-01-01'"_s, u"CAST(X'4DC3BC6C6CC3' AS TEXT)"_s, u"CAST(X'C0AF' AS TEXT)"_s,
            u"CAST(X'EDA080' AS TEXT)"_s, u"X'41FF10'"_s, u"X''"_s };
        // The same value goes into all seven columns after the case number, so every value meets
        // every kind of column, fitting or not.
        for (qsizetype i = 0; i < faelle.size(); ++i)
            quelle->exec(
                u"INSERT INTO werte VALUES (%1, %2, %2, %2, %2, %2, %2, %2)"_s.arg(i).arg(faelle[i]));

        test::createPostgresDatabase(u"tabellenkopie_werte"_s);
        auto ziel = db::Connection::openPostgres(server(u"tabellenkopie_werte"_s), u"werte_ziel"_s);
        // Apart from the key, the columns are all text. The server then stores what the writer
        // sent without converting or refusing it, and even small differences between the two ways
        // remain visible.
        for (const QString &tabelle : { u"direkt"_s, u"treiber"_s })
            ziel->exec(u"CREATE TABLE %1 (fall integer PRIMARY KEY, text text, ganz text, gleit text, "
                       "waehrung text, flag text, datum text, bytes text)"_s.arg(tabelle));
        QStringList namen;
        for (const auto &spalte : spalten())
            namen.append(spalte.name);
        ziel->transaction([&] {
            db::PgCopyWriter copy(*ziel, u"direkt"_s, namen);
            // The return value is the number of rows written, which must equal the number of
            // cases.
            QCOMPARE(uebernahmewerte::zeilenSchreiben(*quelle, u"werte"_s, spalten(), copy), faelle.size());
            copy.finish();
        });
        ziel->transaction([&] {
            db::PgCopyWriter copy(*ziel, u"treiber"_s, namen);
            QSqlQuery abfrage = quelle->exec(u"SELECT * FROM werte"_s);
            while (abfrage.next()) {
                // A row is complete when each of the eight values has been written; endRow() then
                // closes it.
                for (int i = 0; i < spalten().size(); ++i)
                    uebernahmewerte::schreiben(copy, abfrage.value(i), spalten()[i].art);
                copy.endRow();
            }
            copy.finish();
        });
        const QStringList direkt = zeilen(*ziel, u"direkt"_s);
        // Both lists are compared whole, so the tables must agree in every row and column.
        QCOMPARE(direkt, zeilen(*ziel, u"treiber"_s));
        // A few of them spelt out: a whole double loses its ".0" and is a set flag, "true" is a
        // flag, a blank text no date, and a double beyond the whole numbers goes as it is, for the
        // server to refuse in a whole-number column.
        QCOMPARE(direkt[5].section(u" | "_s, 2, 2), u"3"_s);
        // section() counts from 0, so 2 is ganz, 5 is flag, 6 is datum and 7 is bytes.
        QCOMPARE(direkt[5].section(u" | "_s, 5, 5), u"t"_s);
        // The text 'true' gives "t" in the flag column, while the date column passes it on
        // unchanged, since it is neither blank nor a date.
        QCOMPARE(direkt[16].section(u" | "_s, 5, 6), u"t | true"_s);
        QCOMPARE(direkt[11].section(u" | "_s, 6, 6), u"NULL"_s);
        QCOMPARE(direkt[8].section(u" | "_s, 2, 2), u"1e+300"_s);
    }

    // A table starts only after the earlier tables its relations refer to have ended; a table the
    // server refuses fails alone, with the server's reason, and the others are stored.
    void tablesWaitForTheTablesTheyReferToAndFailAlone()
    {
        KALVERO_REQUIRE_POSTGRES();
        const QString ordner = test::freshDir(u"tabellenkopie_folge"_s);
        {
            // The block closes the source before the copy starts; Parallelarbeit is given the path
            // and opens the file itself.
            auto quelle = db::Connection::openSqlite(ordner + u"/quelle.db"_s, u"folge_quelle"_s);
            quelle->exec(u"CREATE TABLE eltern (nr INTEGER PRIMARY KEY, name TEXT)"_s);
            quelle->exec(u"CREATE TABLE kinder (nr INTEGER PRIMARY KEY, eltern INTEGER)"_s);
            quelle->exec(u"CREATE TABLE fremd (nr INTEGER PRIMARY KEY)"_s);
            // The recursive query counts from 1 to 20000. That many rows keep the parent table
            // busy for a while, so a child table that did not wait would be likely to start too
            // early.
            quelle->exec(u"WITH RECURSIVE z(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM z WHERE i < 20000) "
                         "INSERT INTO eltern SELECT i, 'Name ' || i FROM z"_s);
            // Row n refers to parent n, up to the very last one. The server's foreign key would
            // refuse the children if the parents were not stored completely.
            quelle->exec(u"INSERT INTO kinder SELECT nr, nr FROM eltern"_s);
            quelle->exec(u"INSERT INTO fremd VALUES (1)"_s);
        }
        test::createPostgresDatabase(u"tabellenkopie_folge"_s);
        auto ziel = db::Connection::openPostgres(server(u"tabellenkopie_folge"_s), u"folge_ziel"_s);
        // The table fremd is deliberately not created on the server, which makes it the one that
        // is refused.
        ziel->exec(u"CREATE TABLE eltern (nr integer PRIMARY KEY, name text)"_s);
        ziel->exec(u"CREATE TABLE kinder (nr integer PRIMARY KEY, eltern integer REFERENCES eltern (nr))"_s);

        const QList<uebernahmewerte::Spalte> zwei { { u"nr"_s, Art::Ganzzahl },
            { u"eltern"_s, Art::Ganzzahl } };
        // The third argument names the tables to wait for. It is written "ELTERN" here although
        // the order is called "eltern", so the match must not depend on case. Waiting applies to
        // earlier entries, hence the parent stands before the child.
        const QList<tabellenkopie::Auftrag> auftraege {
            tabellenkopie::tabelleKopieren(
                u"eltern"_s, { { u"nr"_s, Art::Ganzzahl }, { u"name"_s, Art::Text } }),
            tabellenkopie::tabelleKopieren(u"fremd"_s, { { u"nr"_s, Art::Ganzzahl } }),
            tabellenkopie::tabelleKopieren(u"kinder"_s, zwei, { u"ELTERN"_s }),
        };
        QStringList folge;
        QHash<QString, tabellenkopie::Meldung> ende;
        {
            tabellenkopie::Parallelarbeit kopie(
                ordner + u"/quelle.db"_s, server(u"tabellenkopie_folge"_s), auftraege);
            while (const auto meldung = kopie.naechste()) {
                // Start and end go into one list in the order in which they were reported, which
                // is what the comparison of positions below relies on.
                folge.append((meldung->fertig ? u"Ende "_s : u"Beginn "_s) + meldung->name);
                if (meldung->fertig)
                    ende.insert(meldung->name, *meldung);
            }
        }
        QVERIFY2(folge.indexOf(u"Ende eltern"_s) < folge.indexOf(u"Beginn kinder"_s),
            qPrintable(folge.join(u", "_s)));
        // Three orders with a start and an end each make six messages, and the refused table is no
        // exception.
        QCOMPARE(folge.size(), 6);
        QCOMPARE(ende[u"eltern"_s].zeilen, 20000);
        QCOMPARE(ende[u"kinder"_s].zeilen, 20000);
        QVERIFY(!ende[u"kinder"_s].fehler);
        QVERIFY(ende[u"fremd"_s].fehler);
        QVERIFY2(ende[u"fremd"_s].fehler->engineText().contains(u"fremd"_s), ende[u"fremd"_s].fehler->what());
        // The join counts children whose parent arrived as well, so it confirms the stored rows
        // independently of the reported numbers.
        QCOMPARE(
            ziel->scalar(u"SELECT count(*) FROM kinder JOIN eltern ON eltern.nr = kinder.eltern"_s).toInt(),
            20000);
    }

    // Statements run on connections with the session's settings (one the server refuses is left
    // out); a refused statement ends with the server's reason and the others still run.
    void statementsRunWithTheSessionSettings()
    {
        KALVERO_REQUIRE_POSTGRES();
        test::createPostgresDatabase(u"tabellenkopie_anweisungen"_s);
        // The third order writes to this variable through a reference, so it has to outlive the
        // Parallelarbeit. It is read after the block has ended.
        QString speicher;
        // A statement's own SQL text serves as its name and as the key in the result below. The
        // third order is built by hand from a name, an empty list of tables to wait for and a
        // function that returns a row count.
        const QList<tabellenkopie::Auftrag> auftraege {
            tabellenkopie::anweisung(u"CREATE TABLE a (nr integer)"_s),
            tabellenkopie::anweisung(u"CREATE INDEX ix_fehlt ON fehlt (nr)"_s),
            { u"Einstellung"_s, {},
                [&](db::Connection *quelle, db::Connection &ziel) {
                    // The run below has no source file, so the pointer must be null. Throwing
                    // turns a violation into a failed order, which the check on "Einstellung"
                    // reports.
                    if (quelle)
                        throw db::DbError(u"unerwartete Quelle"_s);
                    speicher = ziel.scalar(u"SHOW maintenance_work_mem"_s).toString();
                    return qint64(0);
                } },
        };
        QHash<QString, tabellenkopie::Meldung> ende;
        {
            // The first setting is unknown to the server and the second is valid, in this order on
            // purpose: the refused one must not stop the one after it from being applied.
            tabellenkopie::Parallelarbeit arbeit({}, server(u"tabellenkopie_anweisungen"_s), auftraege, 2,
                { u"SET unbekannte_einstellung = 1"_s, u"SET maintenance_work_mem = '100MB'"_s });
            while (const auto meldung = arbeit.naechste()) {
                if (meldung->fertig)
                    ende.insert(meldung->name, *meldung);
            }
        }
        // The size is checked first because operator[] on a QHash adds a default entry for a
        // missing name, which could pass for an order without an error.
        QCOMPARE(ende.size(), 3);
        QVERIFY(!ende[u"CREATE TABLE a (nr integer)"_s].fehler);
        const auto &fehler = ende[u"CREATE INDEX ix_fehlt ON fehlt (nr)"_s].fehler;
        QVERIFY(fehler);
        QVERIFY2(fehler->engineText().contains(u"fehlt"_s), fehler->what());
        QVERIFY(!ende[u"Einstellung"_s].fehler);
        // SET lasts for the session, so SHOW gives this value only if the order ran on a
        // connection that had received the setting.
        QCOMPARE(speicher, u"100MB"_s);
        auto ziel
            = db::Connection::openPostgres(server(u"tabellenkopie_anweisungen"_s), u"anweisungen_ziel"_s);
        // A fresh connection sees the table, so the statement was committed and not merely carried
        // out.
        QVERIFY(ziel->tableExists(u"a"_s));
    }

    // When not one connection to the server can be opened, the run learns why.
    void noConnectionEndsTheRunWithTheReason()
    {
        KALVERO_REQUIRE_POSTGRES();
        const QString ordner = test::freshDir(u"tabellenkopie_zugang"_s);
        db::Connection::openSqlite(ordner + u"/quelle.db"_s, u"zugang_quelle"_s)
            ->exec(u"CREATE TABLE t (nr INTEGER)"_s);
        // No database of this name is created, so every attempt to connect fails. The constructor
        // call stands outside the check: the error has to come out of naechste(), where a caller
        // is waiting for messages.
        tabellenkopie::Parallelarbeit kopie(ordner + u"/quelle.db"_s,
            server(u"tabellenkopie_gibt_es_nicht"_s),
            { tabellenkopie::tabelleKopieren(u"t"_s, { { u"nr"_s, Art::Ganzzahl } }) });
        QVERIFY_THROWS_EXCEPTION(db::DbError, kopie.naechste());
    }
};

QTEST_GUILESS_MAIN(TestTabellenkopie)
#include "tst_tabellenkopie.moc"
