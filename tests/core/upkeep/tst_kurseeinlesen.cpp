/*
 * Checks the import of securities and exchange rates from a small SQLite file in the program
 * folder into the main database. A test writes such a file, sets up an older state in the main
 * database, calls Kurseeinlesen and compares its result, the tables and the messages recorded by
 * Anzeigeprotokoll. The exchange-rate date in WKNVersion decides whether the file is taken over.
 * An import replaces the old data as a whole, and a failed one must leave it as it was.
 */
#include "../hauptdatenbank.h"
#include "core/upkeep/kurseeinlesen.h"
#include "pflegefixturen.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace Qt::StringLiterals;
using kalvero::db::ColumnType;
using kalvero::db::Connection;

namespace {

// The dates differ in the day alone, so the number passed in tells which one is newer.
QDateTime stichtag(int tag)
{
    return QDateTime(QDate(2026, 12, tag), QTime(18, 0));
}

// A small securities file in the program folder with one exchange rate and the given securities.
void wertpapierdateiSchreiben(const QString &programmordner, const QDateTime &wknDatum,
    const QDateTime &devisenDatum, const QStringList &isins)
{
    // The folder name is appended without a separator, so the program folder passed in must end
    // with one.
    QDir().mkpath(programmordner + u"common"_s);
    const QString name = u"wknmini_schreiben"_s;
    {
        // The inner block closes the connection before its name is removed further down. Qt warns
        // about removing a connection still in use, and the import should find a file that nobody
        // else holds open.
        auto datei = Connection::openSqlite(wertpapierMiniDatei(programmordner), name);
        wertpapierMiniDateiAnlegen(*datei);
        datei->exec(u"INSERT INTO WKNVersion (ID, WKNDatum, DevisenDatum) VALUES (1, :w, :d)"_s,
            { { u"w"_s, wknDatum }, { u"d"_s, devisenDatum } });
        datei->exec(u"INSERT INTO Devisen (DWKN, Devise, ISIN, Datum, Kurs) VALUES ('USD', 'US-Dollar', "
                    u"'XC0009652816',"
                    " :d, 1.0842)"_s,
            { { u"d"_s, devisenDatum } });
        // The securities differ in their ISIN only. The umlaut, the date and the flag are there to
        // show that text, dates and booleans survive the way from SQLite to either engine.
        for (const QString &isin : isins)
            datei->exec(
                u"INSERT INTO WKN (ISIN, WKN, \"W-Bezeichnung\", Kurs, Waehrung, datenpool, Auflegung)"
                " VALUES (:isin, 'A0B1C2', 'Weltfonds Ä', 101.5, 'EUR', 1, :auflegung)"_s,
                { { u"isin"_s, isin }, { u"auflegung"_s, QDateTime(QDate(2001, 5, 2), QTime(0, 0)) } });
    }
    QSqlDatabase::removeDatabase(name);
}

// The main database holds one security and its version row, as after an earlier import.
void altenStandAnlegen(Connection &db, const QDateTime &wknDatum, const QDateTime &devisenDatum)
{
    // The old security and the old currency do not occur in the files written above, so they show
    // at once whether the tables were replaced or kept.
    db.exec(u"INSERT INTO WKN (ISIN, WKN, Kurs) VALUES ('DE000ALT0001', 'ALT001', 7)"_s);
    db.exec(u"INSERT INTO Devisen (DWKN, Devise, Kurs) VALUES ('CHF', 'Franken', 0.94)"_s);
    db.exec(u"INSERT INTO WKNVersion (ID, WKNDatum, DevisenDatum) VALUES (1, :w, :d)"_s,
        { { u"w"_s, wknDatum }, { u"d"_s, devisenDatum } });
}

// One list covers both tables, securities first and currencies after them, so that a half-finished
// import cannot go unnoticed.
QStringList wertpapiere(Connection &db)
{
    return spalteAlsText(db, u"SELECT ISIN FROM WKN ORDER BY ISIN"_s)
        + spalteAlsText(db, u"SELECT DWKN FROM Devisen ORDER BY DWKN"_s);
}

QDateTime devisenstand(Connection &db)
{
    return wertAls(db, u"SELECT DevisenDatum FROM WKNVersion"_s, ColumnType::DateTime).toDateTime();
}

} // namespace

// Each run uses a new main database and asks for a program folder for its own data row.
class TestKurseeinlesen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    void neuereDateiErsetzt_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<bool>("leereVersion");
        for (const bool postgres : { false, true }) {
            const char *engine = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s: newer exchange-rate date", engine) << postgres << false;
            QTest::addRow("%s: main database without version row", engine) << postgres << true;
        }
    }

    void neuereDateiErsetzt()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(bool, leereVersion);
        auto db = neueHauptdatenbank(postgres);
        const QString ordner = programmordnerDerZeile();
        // Without this call there is no version row to compare with, and the import must treat any
        // dated file as newer.
        if (!leereVersion)
            altenStandAnlegen(*db, stichtag(1), stichtag(1));
        wertpapierdateiSchreiben(ordner, stichtag(15), stichtag(16), { u"DE0001"_s, u"LU0002"_s });
        Anzeigeprotokoll protokoll;
        QCOMPARE(Kurseeinlesen(*db, ordner, protokoll.anzeige()), Kursimport::Uebernommen);
        // The old entries DE000ALT0001 and CHF are gone: the import replaces the tables and does
        // not merge into them.
        QCOMPARE(wertpapiere(*db), (QStringList { u"DE0001"_s, u"LU0002"_s, u"USD"_s }));
        // The version row is replaced too. A second one beside it would leave open which date
        // counts at the next import.
        QCOMPARE(db->scalar(u"SELECT COUNT(*) FROM WKNVersion"_s).toInt(), 1);
        QCOMPARE(devisenstand(*db), stichtag(16));
        QCOMPARE(wertAls(*db, u"SELECT WKNDatum FROM WKNVersion"_s, ColumnType::DateTime).toDateTime(),
            stichtag(15));
        // The column is written in lower case here, unlike in the securities file. PostgreSQL
        // tells quoted names apart by case, so the spelling must be that of the main database.
        QCOMPARE(db->scalar(u"SELECT \"w-bezeichnung\" FROM WKN WHERE ISIN = 'DE0001'"_s).toString(),
            u"Weltfonds Ä"_s);
        QCOMPARE(wertAls(*db, u"SELECT Auflegung FROM WKN WHERE ISIN = 'DE0001'"_s, ColumnType::DateTime)
                     .toDateTime(),
            QDateTime(QDate(2001, 5, 2), QTime(0, 0)));
        QVERIFY(
            wertAls(*db, u"SELECT datenpool FROM WKN WHERE ISIN = 'DE0001'"_s, ColumnType::Bool).toBool());
        QCOMPARE(db->scalar(u"SELECT Kurs FROM Devisen WHERE DWKN = 'USD'"_s).toDouble(), 1.0842);
        // A successful import is reported in the status display but leaves no entry in the log.
        QVERIFY(protokoll.status.contains(u"Devisen wurden übertragen"_s));
        QVERIFY(protokoll.protokoll.isEmpty());
    }

    void gleichesDevisendatumKopiertNichts_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // Only the exchange-rate date counts: a newer securities date alone copies nothing.
    void gleichesDevisendatumKopiertNichts()
    {
        KALVERO_ENGINE_ROW();
        auto db = neueHauptdatenbank(postgres);
        const QString ordner = programmordnerDerZeile();
        // The securities date goes from day 1 to day 20 while the exchange-rate date is day 10 on
        // both sides. The result is Aktuell, and even the stored securities date stays at day 1.
        altenStandAnlegen(*db, stichtag(1), stichtag(10));
        wertpapierdateiSchreiben(ordner, stichtag(20), stichtag(10), { u"DE0001"_s });
        Anzeigeprotokoll protokoll;
        QCOMPARE(Kurseeinlesen(*db, ordner, protokoll.anzeige()), Kursimport::Aktuell);
        QCOMPARE(wertpapiere(*db), (QStringList { u"DE000ALT0001"_s, u"CHF"_s }));
        QCOMPARE(wertAls(*db, u"SELECT WKNDatum FROM WKNVersion"_s, ColumnType::DateTime).toDateTime(),
            stichtag(1));
    }

    // The faults are met at different stages: no file, a file that cannot be read, a missing
    // column, a missing version row and a value rejected while copying. A missing file has a
    // result of its own, the others count as Fehlerhaft.
    void schlechteDateiBehaeltAlteDaten_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("fehler");
        QTest::addColumn<int>("ergebnis");
        for (const bool postgres : { false, true }) {
            const char *engine = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s: missing file", engine)
                << postgres << u"fehlt"_s << int(Kursimport::KeineDatei);
            QTest::addRow("%s: not a database", engine)
                << postgres << u"kaputt"_s << int(Kursimport::Fehlerhaft);
            QTest::addRow("%s: column missing", engine)
                << postgres << u"spalte"_s << int(Kursimport::Fehlerhaft);
            QTest::addRow("%s: no version row", engine)
                << postgres << u"version"_s << int(Kursimport::Fehlerhaft);
            QTest::addRow("%s: value too long for the main database", engine)
                << postgres << u"zulang"_s << int(Kursimport::Fehlerhaft);
        }
    }

    void schlechteDateiBehaeltAlteDaten()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, fehler);
        QFETCH(int, ergebnis);
        auto db = neueHauptdatenbank(postgres);
        const QString ordner = programmordnerDerZeile();
        altenStandAnlegen(*db, stichtag(1), stichtag(1));
        const QString datei = wertpapierMiniDatei(ordner);
        // The file exists but holds 4096 times the letter x instead of a database. It is closed at
        // the end of this block, so its content is written before the import reads it.
        if (fehler == u"kaputt"_s) {
            QDir().mkpath(ordner + u"common"_s);
            QFile kaputt(datei);
            QVERIFY(kaputt.open(QIODevice::WriteOnly));
            kaputt.write(QByteArray(4096, 'x'));
        } else if (fehler != u"fehlt"_s) {
            // The second security's number is longer than the main database's column.
            wertpapierdateiSchreiben(ordner, stichtag(15), stichtag(16),
                { u"DE0001"_s, fehler == u"zulang"_s ? u"DE00000000000000001"_s : u"DE0002"_s });
            // The file is first written complete and then damaged, so that just the one fault
            // under test is present. The connection is closed before its name is removed, as
            // above.
            auto aendern = Connection::openSqlite(datei, u"wknmini_aendern"_s);
            if (fehler == u"spalte"_s)
                aendern->exec(u"ALTER TABLE WKN DROP COLUMN Boerse"_s);
            if (fehler == u"version"_s)
                aendern->exec(u"DELETE FROM WKNVersion"_s);
            aendern.reset();
            QSqlDatabase::removeDatabase(u"wknmini_aendern"_s);
        }
        Anzeigeprotokoll protokoll;
        QCOMPARE(int(Kurseeinlesen(*db, ordner, protokoll.anzeige())), ergebnis);
        // In the case of the overlong value the first security is valid, so this also shows that
        // rows already copied are taken back and the deleted ones restored.
        QCOMPARE(wertpapiere(*db), (QStringList { u"DE000ALT0001"_s, u"CHF"_s }));
        QCOMPARE(devisenstand(*db), stichtag(1));
        // The user sees the problem in the status bar, and the log keeps it.
        QCOMPARE(protokoll.protokoll.size(), 1);
        // The message names the path of the file, which tells the user where to look.
        QVERIFY2(protokoll.protokoll.first().contains(datei), qPrintable(protokoll.protokoll.first()));
        QVERIFY(protokoll.status.contains(protokoll.protokoll.first()));
        // SQLite creates a missing file when it opens one for writing. The import must not leave
        // an empty database behind in that way, nor delete a file it could not use.
        QVERIFY(QFileInfo::exists(datei) == (fehler != u"fehlt"_s));
    }
};

QTEST_GUILESS_MAIN(TestKurseeinlesen)
#include "tst_kurseeinlesen.moc"
