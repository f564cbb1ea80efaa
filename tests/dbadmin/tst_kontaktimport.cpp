/*
 * Tests the way of a contact list from a file into the database. The first half writes xlsx and
 * CSV files, reads them back and compares rows, encoding and separator, including files larger
 * than the reader's piece and workbooks it must refuse. The second half passes rows and a column
 * mapping through importLaufen into a new main database and checks the counts, the marker of each
 * row and what the tables hold afterwards. The import helpers number rows from 2, so index 0 of
 * the rows is row 2 in markers and errors.
 */
#include "../core/hauptdatenbank.h"
#include "core/common/messagesink.h"
#include "dbadmin/geburtstagskalenderstand.h"
#include "dbadmin/importziele.h"
#include "dbadmin/kontaktimport.h"
#include "platform/db/connection.h"
#include "platform/db/values.h"
#include "platform/sheet/sheetfile.h"
#include "platform/sheet/sheetrowstore.h"
#include "platform/xlsx/xlsxwriter.h"
#include "platform/zip/ziparchive.h"
#include "testenv.h"

#include <QFile>
#include <QSqlQuery>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace kalvero;

namespace kontaktimporttest {

// Takes bytes, not text, so that each test decides on encoding, byte order mark and line ends
// itself; without the Text flag, CR LF is written as given. The file is closed when datei goes out
// of scope, before a reader opens it.
void importSchreiben(const QString &pfad, const QByteArray &inhalt)
{
    QFile datei(pfad);
    QVERIFY(datei.open(QIODevice::WriteOnly));
    datei.write(inhalt);
}

// A fixed moment in place of the clock, so that a run does not depend on the day it happens.
Kontaktumgebung importUmgebung()
{
    return { QDateTime(QDate(2026, 12, 18), QTime(10, 0)), u"test"_s, QString(), nullptr };
}

// One contact row as "column=value|..." for the named columns; null as "∅".
QString importKontakt(db::Connection &db, double referenz, const QStringList &spalten)
{
    // The columns come back in the order asked for, so the expected text must list them alike. A
    // missing contact gives "fehlt" and not an empty text.
    QSqlQuery abfrage = db.exec(
        u"SELECT %1 FROM stamm WHERE Referenz = :r"_s.arg(spalten.join(u", "_s)), { { u"r"_s, referenz } });
    if (!abfrage.next())
        return u"fehlt"_s;
    QStringList werte;
    // Keeps null apart from an empty string: "Neu|" means an emptied Ort, "Neu|∅" one that was
    // never set.
    for (int i = 0; i < spalten.size(); ++i)
        werte << (abfrage.isNull(i) ? u"∅"_s : abfrage.value(i).toString());
    return werte.join(u'|');
}

// tabelle is put into the statement as it stands, so a caller may add a condition, as in "stamm
// WHERE Nachname = 'Leer'".
int importAnzahl(db::Connection &db, const QString &tabelle)
{
    return db.scalar(u"SELECT COUNT(*) FROM %1"_s.arg(tabelle)).toInt();
}

// Every contact and lookup row in one text, to compare a database before and after.
QString importBestand(db::Connection &db)
{
    // Includes the values of Schluesselzaehler, so a counter moved by a failed import would show
    // as a difference too. Null and empty read the same here, unlike in importKontakt.
    QStringList zeilen;
    for (const QString &sql :
        { u"SELECT Referenz, Nachname, Vorname, Ort, KDGROUP FROM stamm ORDER BY Referenz"_s,
            u"SELECT Kundengruppe FROM KDGROUP ORDER BY Kundengruppe"_s,
            u"SELECT Name FROM betreuer ORDER BY Name"_s, u"SELECT Wert FROM Schluesselzaehler"_s }) {
        QSqlQuery abfrage = db.exec(sql);
        while (abfrage.next()) {
            QStringList werte;
            for (int i = 0; i < abfrage.record().count(); ++i)
                werte << abfrage.value(i).toString();
            zeilen << werte.join(u'|');
        }
    }
    return zeilen.join(u'\n');
}

// Rows of a statement as text, leaving out the named columns (numbers the engine gives).
QStringList importZeilen(db::Connection &db, const QString &sql, const QStringList &ohne = {})
{
    QStringList zeilen;
    QSqlQuery abfrage = db.exec(sql);
    while (abfrage.next()) {
        QStringList werte;
        // The names are compared without regard to case because PostgreSQL folds unquoted column
        // names to lower case, so "ID" arrives there as "id".
        for (int i = 0; i < abfrage.record().count(); ++i)
            if (!ohne.contains(abfrage.record().fieldName(i), Qt::CaseInsensitive))
                werte << (abfrage.isNull(i) ? u"∅"_s : abfrage.value(i).toString());
        zeilen << werte.join(u'|');
    }
    return zeilen;
}

// What triggers derive from the contacts: the search table and its trigram tables (SQLite), the
// mail address index and the contact list's count.
QStringList importAbleitungen(db::Connection &db)
{
    // The ID is left out because rows written a second time get new numbers though their content
    // is the same.
    QStringList zeilen = importZeilen(db,
        u"SELECT * FROM EmailAdressen ORDER BY Referenz, Email, Nachname, Vorname"_s, { u"ID"_s });
    zeilen << importZeilen(db, u"SELECT SUM(Anzahl) FROM KontaktlistenZaehler"_s);
    // PostgreSQL ends here: the rest reads StammSuche and sqlite_master, SQLite's own catalogue.
    if (db.sqldb())
        return zeilen;
    zeilen << importZeilen(db, u"SELECT * FROM StammSuche ORDER BY Referenz"_s, { u"Nr"_s });
    // Finds the virtual tables by the statement that created them, so their names need not be
    // known here. The helper tables SQLite keeps behind them were made by a plain CREATE TABLE and
    // do not match.
    QSqlQuery teiltabellen = db.exec(u"SELECT name FROM sqlite_master WHERE type = 'table'"
                                     " AND sql LIKE 'CREATE VIRTUAL TABLE%' ORDER BY name"_s);
    // The name goes in ahead of the rows, so a table without rows still shows. Joining over Nr =
    // rowid ties each entry to its contact's Referenz, which stays the same when the row numbers
    // change.
    while (teiltabellen.next())
        zeilen << teiltabellen.value(0).toString()
            << importZeilen(db,
                   u"SELECT s.Referenz, t.* FROM %1 AS t JOIN StammSuche AS s ON s.Nr = t.rowid ORDER BY s.Referenz"_s
                       .arg(db.quoteIdentifier(teiltabellen.value(0).toString())));
    return zeilen;
}

// Row numbers run one ahead of a count from 1: zeilen[0] is row 2 and the last row is size + 1, so
// four rows end at row 5. Passing von = 3 skips the first of them, for lists that carry their
// header along.
Importergebnis importLaufen(const std::shared_ptr<db::Connection> &db, const SheetRows &zeilen,
    const QStringList &zuweisung, Abgleich abgleich, int von = 2)
{
    Importauftrag auftrag;
    // The order holds a pointer, not a copy. A list written directly in the caller's argument
    // lives until this function returns, which is long enough because the import is finished by
    // then.
    auftrag.zeilen = &zeilen;
    auftrag.zuweisung = zuweisung;
    auftrag.abgleich = abgleich;
    auftrag.vonZeile = von;
    auftrag.bisZeile = int(zeilen.size()) + 1;
    return kontakteImportieren(db, auftrag, importUmgebung());
}

} // namespace kontaktimporttest

using namespace kontaktimporttest;

// The file tests need no database; the import tests create a new one for each data row, so none
// depends on what another has stored.
class TestKontaktimport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        test::prepareEnvironment();
        // From here on messages go to the member sink for all test functions.
        setzeMeldungen(&m_meldungen);
    }

    // A workbook written by libxlsxwriter reads back with its texts, numbers and dates as the
    // user sees them; the same rows as CSV in both encodings and with either separator.
    void tabellendateienLesen()
    {
        const QString xlsx = test::freshDir(u"lesen"_s) + u"/kontakte.xlsx"_s;
        {
            // The inner scope ends the writer before the file is read. Column 1 of the first row
            // and column 0 of the third are left unwritten on purpose.
            XlsxWriter mappe(xlsx, u"Kontakte"_s);
            mappe.writeText(0, 0, u"Nachname"_s);
            mappe.writeText(0, 2, u"Geburtstag"_s);
            mappe.writeText(1, 0, u"Müller; \"Ä\""_s);
            mappe.writeNumber(1, 1, 1234.5);
            mappe.writeDate(1, 2, QDate(1980, 2, 29));
            mappe.writeNumber(2, 1, 42);
            mappe.save();
        }
        // A gap inside a row reads as an empty text, but cells after the last written one are not
        // filled up: the third row has two cells, not three. Numbers appear with a decimal comma,
        // dates as day, month, year.
        const SheetRows erwartet { { u"Nachname"_s, QString(), u"Geburtstag"_s },
            { u"Müller; \"Ä\""_s, u"1234,5"_s, u"29.02.1980"_s }, { QString(), u"42"_s } };
        QCOMPARE(readSheetFile(xlsx), erwartet);

        // The same rows as text: the first cell of the second line is quoted because it contains
        // the separator, and its inner quotes are doubled.
        const QString text = u"Nachname;;Geburtstag\r\n\"Müller; \"\"Ä\"\"\";1234,5;29.02.1980\r\n;42\r\n"_s;
        const QString utf8 = test::freshDir(u"lesen"_s) + u"/utf8.csv"_s;
        // The three bytes in front are the UTF-8 byte order mark. It must not end up in the first
        // cell, which is still expected to be "Nachname".
        importSchreiben(utf8, "\xEF\xBB\xBF" + text.toUtf8());
        CsvFormat format;
        QCOMPARE(readCsv(utf8, &format), erwartet);
        QCOMPARE(format.encoding, u"UTF-8"_s);
        QCOMPARE(format.separator, u';');

        const QString ansi = test::freshDir(u"lesen"_s) + u"/ansi.csv"_s;
        // Swapping all semicolons for commas would also change the text inside the quoted name, so
        // that one is put back.
        QByteArray latin = QString(text).replace(u';', u',').replace(u"Müller, "_s, u"Müller; "_s).toLatin1();
        // With the comma as separator, the unquoted number would fall into two cells, "1234" and
        // "5".
        latin.replace("1234,5", "\"1234,5\"");
        // Byte 0x80 is the euro sign in Windows-1252 and invalid on its own in UTF-8. It is
        // appended as a raw byte because Latin-1, used for the rest, has no euro sign.
        importSchreiben(ansi, latin + "\x80\r\n");
        SheetRows mitEuro = erwartet;
        mitEuro.append({ u"€"_s });
        // readSheetFile is given just the path, so it has to find out for itself that this is
        // text, its encoding and its separator.
        QCOMPARE(readSheetFile(ansi), mitEuro);
    }

    // The committed Excel 97 workbook (daten/kontakte_xls.py wrote it) reads through libfreexl.
    void xlsLesen()
    {
        // The expected rows repeat the content of the stored workbook, so the two must be changed
        // together.
        const SheetRows zeilen = readSheetFile(test::sourceDir() + u"/tests/dbadmin/daten/kontakte.xls"_s);
        QCOMPARE(zeilen,
            SheetRows(
                { { u"Nachname"_s, u"Ort"_s }, { u"Müller"_s, u"Köln"_s }, { u"Ähren"_s, u"4711,5"_s } }));
    }

    // A workbook far larger than one unpacked piece reads the same row by row as whole; kept in
    // a row store, any row reads back in any order, across its blocks and cached ones.
    void grosseArbeitsmappeStueckweise()
    {
        const QString xlsx = test::freshDir(u"gross"_s) + u"/gross.xlsx"_s;
        SheetRows erwartet;
        {
            XlsxWriter mappe(xlsx, u"Kontakte"_s);
            for (int i = 0; i < 3000; ++i) {
                // Column 1 is never written in these rows, so each of them has a gap to fill
                // between its two texts.
                erwartet.append({ u"Müller %1"_s.arg(i), QString(), u"Köln \"%1\""_s.arg(i * 7) });
                mappe.writeText(i, 0, erwartet.last().at(0));
                mappe.writeText(i, 2, erwartet.last().at(2));
            }
            // Row 3000 is skipped. The empty list added below stands for it, so that an index in
            // erwartet remains the row's number in the sheet, 3001 for the last one.
            mappe.writeText(3001, 1, u"nach einer Lücke"_s);
            erwartet.append(QStringList());
            erwartet.append({ QString(), u"nach einer Lücke"_s });
            mappe.save();
        }
        QCOMPARE(readSheetFile(xlsx), erwartet);

        SheetRowStore ablage;
        // The same file again, this time handed over row by row to the store's sink and not
        // collected in one list.
        readSheetFileRows(xlsx, ablage.sink());
        QCOMPARE(ablage.size(), erwartet.size());
        // The widest row decides; the last one has just two cells.
        QCOMPARE(ablage.columnCount(), 3);
        // Neighbouring rows, jumps forwards and backwards, and row 0 at both ends: the second time
        // it is asked for after twelve other rows.
        for (const qsizetype zeile : { 0, 255, 256, 2999, 3001, 1024, 1300, 1600, 1900, 2200, 2500, 2800, 700, 0 })
            QCOMPARE(ablage.row(zeile), erwartet.at(zeile));
        // Rows 0 to 3001 exist, so 3002 is the first beyond the end. It and a negative number give
        // an empty row, not an error.
        QCOMPARE(ablage.row(3002), QStringList());
        QCOMPARE(ablage.row(-1), QStringList());
    }

    // A text file read in pieces gives the same rows wherever a piece ends: between two quotes,
    // inside a UTF-8 character, between CR and LF, at a separator.
    void csvStueckgrenzen_data()
    {
        // feld holds the raw bytes as they stand in the file, quotes included; wert is the cell
        // they must become, and kodierung the encoding the reader must report for the whole file.
        QTest::addColumn<QByteArray>("feld");
        QTest::addColumn<QString>("wert");
        QTest::addColumn<QString>("kodierung");
        QTest::newRow("doppeltes Anführungszeichen") << QByteArray("\"a\"\"b\"") << u"a\"b"_s << u"UTF-8"_s;
        QTest::newRow("Trennzeichen in Anführung") << QByteArray("\"a;b\"") << u"a;b"_s << u"UTF-8"_s;
        QTest::newRow("UTF-8") << QByteArray("Gr\xC3\xBC\xC3\x9F") << u"Grüß"_s << u"UTF-8"_s;
        // Neither 0x80 nor 0xFC forms valid UTF-8 here, which is what leads to the other encoding.
        QTest::newRow("Windows-1252") << QByteArray("\x80 \xFC") << u"€ ü"_s << u"Windows-1252"_s;
        QTest::newRow("Zeilenumbruch in Anführung") << QByteArray("\"x\r\ny\"") << u"x\r\ny"_s << u"UTF-8"_s;
    }

    // Moves the end of the first piece byte by byte through the field under test and what
    // surrounds it, writing and reading one file for each position.
    void csvStueckgrenzen()
    {
        QFETCH(QByteArray, feld);
        QFETCH(QString, wert);
        QFETCH(QString, kodierung);
        // Has to equal the reader's own size; otherwise the border would no longer fall on the
        // field under test and the loop would prove nothing.
        constexpr int stueck = 256 * 1024; // the reader's piece
        QByteArray kopf;
        // Twenty-five short rows, 140 bytes in all, so the long row below has index 25 and the
        // file 27 rows.
        for (int i = 0; i < 25; ++i)
            kopf += "L;" + QByteArray::number(i) + "\r\n";
        const QString datei = test::freshDir(u"stuecke"_s) + u"/grenzen.csv"_s;
        // versatz is the number of bytes of feld that lie before the border. At -3 the border is
        // still inside the long field; with the UTF-8 field, 3 separates the two bytes of "ü". At
        // feld.size() + 3 it falls between CR and LF, and the last value, one more, puts it right
        // after the line.
        for (int versatz = -3; versatz < feld.size() + 5; ++versatz) {
            // The filler makes feld start at byte stueck - versatz, the 1 being the separator in
            // between. For versatz 0 that is 262144 - 140 - 1 = 262003 bytes, and feld opens the
            // second piece.
            const QByteArray langesFeld(stueck - kopf.size() - 1 - versatz, 'x');
            importSchreiben(datei, kopf + langesFeld + ";" + feld + ";Z\r\nB;C\r\n");
            CsvFormat format;
            const SheetRows zeilen = readCsv(datei, &format);
            QCOMPARE(zeilen.size(), 27);
            QCOMPARE(zeilen.at(25), QStringList({ QString::fromLatin1(langesFeld), wert, u"Z"_s }));
            QCOMPARE(zeilen.at(26), QStringList({ u"B"_s, u"C"_s }));
            QCOMPARE(format.encoding, kodierung);
            QCOMPARE(format.separator, u';');
        }
    }

    // The separator is found the same way however the start of the file falls into pieces: long
    // first lines span several pieces, and a quote left open under another separator does not
    // keep the reader looking until the end of the file.
    void csvTrennzeichenUeberStuecke_data()
    {
        // Both files are longer than one piece and must be recognised as separated by semicolons.
        QTest::addColumn<QByteArray>("inhalt");
        QTest::addColumn<int>("zeilenzahl");
        QTest::addColumn<QStringList>("ersteZeile");
        QByteArray lang;
        // Each line has a little over 20 KiB, so the first piece of 256 KiB ends in the thirteenth
        // of the thirty lines.
        for (int i = 0; i < 30; ++i)
            lang += "N" + QByteArray::number(i) + ";" + QByteArray(20 * 1024, 'a' + i % 26) + ";Ort\r\n";
        QTest::newRow("erste Zeilen über 256 KiB")
            << lang << 30 << QStringList({ u"N0"_s, QString(20 * 1024, u'a'), u"Ort"_s });
        // Split at commas, "Zusatz would open a quoted field that is never closed. Split at
        // semicolons, the quote stands in the middle of a cell and is ordinary text, as the
        // expected first row shows.
        QByteArray offen = "Name;Ort,\"Zusatz;x\r\n";
        // Repeated until the file has at least 3 MiB, twelve pieces. No later line contains a
        // quote that could close the first one.
        while (offen.size() < 3 << 20)
            offen += "Meier;Bonn;Haus\r\n";
        QTest::newRow("offene Anführung unter Komma")
            << offen << int(offen.count('\n')) << QStringList({ u"Name"_s, u"Ort,\"Zusatz"_s, u"x"_s });
    }

    void csvTrennzeichenUeberStuecke()
    {
        QFETCH(QByteArray, inhalt);
        QFETCH(int, zeilenzahl);
        QFETCH(QStringList, ersteZeile);
        const QString datei = test::freshDir(u"trennzeichen"_s) + u"/lang.csv"_s;
        importSchreiben(datei, inhalt);
        CsvFormat format;
        const SheetRows zeilen = readCsv(datei, &format);
        QCOMPARE(format.separator, u';');
        QCOMPARE(zeilen.size(), zeilenzahl);
        QCOMPARE(zeilen.first(), ersteZeile);
        QCOMPARE(zeilen.last().size(), 3);
        // parseCsv gets all the bytes at once, so this compares reading in pieces with reading as
        // a whole.
        QCOMPARE(zeilen, parseCsv(inhalt));
    }

    // Workbooks made to exhaust the reader are refused before they are unpacked.
    void feindlicheArbeitsmappenAbgelehnt()
    {
        const QString ordner = test::freshDir(u"feindlich"_s);
        // Builds the smallest workbook the reader accepts around the given sheet: the workbook
        // names a sheet with the id rId1, the relationships lead from that id to the sheet's path,
        // and the third part is the caller's own XML. Returns the path of the packed file.
        const auto mappe = [&](const QString &name, const QByteArray &blatt) {
            const QString teile = test::freshDir(u"teile_"_s + name);
            importSchreiben(teile + u"/workbook.xml"_s,
                "<workbook><sheets><sheet name=\"a\" xmlns:r=\"r\" r:id=\"rId1\"/></sheets></workbook>");
            importSchreiben(teile + u"/rels"_s,
                "<Relationships><Relationship Id=\"rId1\" "
                "Target=\"worksheets/sheet1.xml\"/></Relationships>");
            importSchreiben(teile + u"/sheet1.xml"_s, blatt);
            const QString pfad = ordner + u'/' + name + u".xlsx"_s;
            zipFiles({ { teile + u"/workbook.xml"_s, u"xl/workbook.xml"_s },
                         { teile + u"/rels"_s, u"xl/_rels/workbook.xml.rels"_s },
                         { teile + u"/sheet1.xml"_s, u"xl/worksheets/sheet1.xml"_s } },
                pfad);
            return pfad;
        };
        // 8 << 20 is 8 MiB of blanks, a part that packs to a tiny fraction of its size.
        const QString bombe = mappe(u"bombe"_s, "<worksheet>" + QByteArray(8 << 20, ' ') + "</worksheet>");
        QVERIFY_THROWS_EXCEPTION(SheetError, readSheetFile(bombe));
        // The entities would grow to just forty letters, four times ten. The refusal must
        // therefore come from the document type itself and not from the size of the result.
        const QString entitaeten = mappe(u"entitaeten"_s,
            "<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
            "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&b;</t></is></c></row>"
            "</sheetData></worksheet>");
        // Caught by hand because the message matters too: a SheetError for another reason must not
        // pass. QFAIL is reached if nothing is thrown.
        try {
            readSheetFile(entitaeten);
            QFAIL("a document type was accepted");
        } catch (const SheetError &fehler) {
            QVERIFY2(fehler.message().contains(u"Dokumenttyp"_s), qPrintable(fehler.message()));
        }
        // The counterpart: a harmless sheet from the same builder is read, so the refusals above
        // are not caused by the way the files are put together. Row 1 is absent and becomes an
        // empty row, A2 and C2 become empty cells, and the formula in D2 gives its stored value 2.
        const QString gut = mappe(u"gut"_s,
            "<worksheet><sheetData><row r=\"2\"><c r=\"B2\" t=\"inlineStr\"><is><t>x</t></is></c><c "
            "r=\"C2\"/>"
            "<c r=\"D2\"><f>1+1</f><v>2</v></c></row></sheetData></worksheet>");
        QCOMPARE(readSheetFile(gut), SheetRows({ {}, { QString(), u"x"_s, QString(), u"2"_s } }));
    }

    // A mapping file saved for five columns, loaded for three and for seven.
    void feldzuweisungWenigerUndMehrSpalten()
    {
        // The list starts with a fixed entry, "Feldzuweisung", followed by one target per column;
        // "[-]" stands for a column without a target.
        const QString datei = test::freshDir(u"fz5"_s) + u"/liste.fz5"_s;
        feldzuweisungSpeichern(
            datei, { u"Feldzuweisung"_s, u"Nachname"_s, u"[-]"_s, u"Straße"_s, u"Länderkürzel"_s, u"Ort"_s });
        QFile roh(datei);
        QVERIFY(roh.open(QIODevice::ReadOnly));
        // Checks the bytes on disk: one entry per line with CR LF, and umlauts as single bytes,
        // not as UTF-8. The literal is split after \xDF because the following e is a hex digit and
        // would be taken into the escape.
        QVERIFY(roh.readAll().startsWith("Feldzuweisung\r\nNachname\r\n[-]\r\nStra\xDF"
                                         "e\r\nL\xE4nderk\xFCrzel\r\n"));
        const QStringList zeilen = feldzuweisungLesen(datei);
        // Three columns give four entries, the fixed first one included; the targets saved for
        // columns four and five are dropped.
        QCOMPARE(feldzuweisungAnwenden(zeilen, 3),
            QStringList({ u"Feldzuweisung"_s, u"Nachname"_s, u"[-]"_s, u"Straße"_s }));
        // Seven columns keep the five saved targets, and the two further ones are filled up with
        // "[-]".
        QCOMPARE(feldzuweisungAnwenden(zeilen, 7),
            QStringList({ u"Feldzuweisung"_s, u"Nachname"_s, u"[-]"_s, u"Straße"_s, u"Länderkürzel"_s,
                u"Ort"_s, u"[-]"_s, u"[-]"_s }));
        // Pins the number of targets on offer, so adding or removing one means changing this line
        // as well.
        QCOMPARE(importzielTexte().size(), 67);
    }

    void namenUndAdressen_data()
    {
        // The column is named postgres like the variable the test uses after KALVERO_ENGINE_ROW;
        // it is declared by hand because each case is combined with both engines.
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QStringList>("zuweisung");
        QTest::addColumn<QStringList>("zeile");
        QTest::addColumn<QString>("erwartet"); // Nachname|Vorname|StrasseHausNr|PLZ
        struct Fall
        {
            const char *name;
            QStringList zuweisung;
            QStringList zeile;
            QString erwartet;
        };
        const QString nv = u"Nachname, Vorname"_s;
        // The combined field splits at the first comma and trims both parts, so "Meier, Hans, Dr."
        // gives the first name "Hans, Dr.". It wins over separate name columns on either side of
        // it. Street and house number join in that order even if the number's column comes first.
        // Lengths count characters, not bytes: sixty "ä" become forty.
        const Fall faelle[] = {
            { "komma mit blanks", { nv }, { u" Meier , Hans "_s }, u"Meier|Hans|∅|∅"_s },
            { "ohne komma", { nv }, { u"Meier"_s }, u"Meier|∅|∅|∅"_s },
            { "zwei kommas", { nv }, { u"Meier, Hans, Dr."_s }, u"Meier|Hans, Dr.|∅|∅"_s },
            { "kombiniert schlaegt einzeln", { u"Vorname"_s, nv, u"Nachname"_s },
                { u"Eva"_s, u"Graf, Jo"_s, u"X"_s }, u"Graf|Jo|∅|∅"_s },
            { "strasse und hausnummer", { u"Nachname"_s, u"Hausnummer"_s, u"Straße"_s },
                { u"Ott"_s, u" 12 "_s, u"Hauptstr. "_s }, u"Ott|∅|Hauptstr. 12|∅"_s },
            { "nur hausnummer", { u"Nachname"_s, u"Hausnummer"_s }, { u"Ott"_s, u"7a"_s }, u"Ott|∅|7a|∅"_s },
            { "auf spaltenbreite gekuerzt", { u"Nachname"_s, u"Postleitzahl"_s },
                { QString(60, u'ä'), u"1234567"_s }, QString(40, u'ä') + u"|∅|∅|12345"_s },
            { "rechte spalte gewinnt", { u"Nachname"_s, u"Nachname"_s }, { u"Links"_s, u"Rechts"_s },
                u"Rechts|∅|∅|∅"_s },
        };
        // Two engines times eight cases, sixteen data rows.
        for (bool postgres : { false, true })
            for (const Fall &fall : faelle)
                QTest::addRow("%s %s", postgres ? "postgres" : "sqlite", fall.name)
                    << postgres << fall.zuweisung << fall.zeile << fall.erwartet;
    }

    void namenUndAdressen()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QStringList, zuweisung);
        QFETCH(QStringList, zeile);
        QFETCH(QString, erwartet);
        auto db = neueHauptdatenbank(postgres);
        const Importergebnis ergebnis = importLaufen(db, { zeile }, zuweisung, Abgleich::Keiner);
        QVERIFY2(ergebnis.fehler.isEmpty(), qPrintable(ergebnis.fehler));
        QCOMPARE(ergebnis.neu, 1);
        // With Abgleich::Keiner the import chooses the key itself, so the new contact is looked up
        // by the highest one.
        const double referenz = db->scalar(u"SELECT MAX(Referenz) FROM stamm"_s).toDouble();
        QCOMPARE(importKontakt(*db, referenz, { u"Nachname"_s, u"Vorname"_s, u"StrasseHausNr"_s, u"PLZ"_s }),
            erwartet);
    }

    // The three matching rules, with the colour each row's marker gets.
    void abgleichsregeln_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // Runs the three rules one after another on the same database; each part relies on the
    // contacts the earlier ones left, so their order matters.
    void abgleichsregeln()
    {
        KALVERO_ENGINE_ROW();
        auto db = neueHauptdatenbank(postgres);
        db->exec(
            u"INSERT INTO stamm (Referenz, Nachname, Kundennummer, Ort) VALUES (500, 'Alt', 'K-7', 'Bonn')"_s);
        const QStringList zuweisung { u"Referenz"_s, u"Kundennummer"_s, u"Nachname"_s, u"Ort"_s,
            u"Kontaktgruppe"_s };

        // First rule: the key; the same new key twice creates, then updates.
        const SheetRows nachSchluessel { { u"Referenz"_s, u"Kdnr"_s, u"Name"_s, u"Ort"_s, u"Gruppe"_s },
            { u"500"_s, u"K-7"_s, u"Neu"_s, u""_s, u""_s },
            { u"900"_s, u""_s, u"Erst"_s, u"Köln"_s, u"VIP"_s },
            { u"900"_s, u""_s, u"Dann"_s, u"Ulm"_s, u"vip"_s } };
        // Row 2 is the header, hence the start at 3. Contact 500 exists and is updated; 900 is
        // created by row 4 and then found by row 5.
        Importergebnis ergebnis = importLaufen(db, nachSchluessel, zuweisung, Abgleich::Referenz, 3);
        QVERIFY2(ergebnis.fehler.isEmpty(), qPrintable(ergebnis.fehler));
        // The index of the matching rule's column in zuweisung: 0 for Referenz here, 1 for
        // Kundennummer below.
        QCOMPARE(ergebnis.markenspalte, 0);
        QCOMPARE(ergebnis.marken.value(3), Importmarke::Aktualisiert);
        QCOMPARE(ergebnis.marken.value(4), Importmarke::Importiert);
        QCOMPARE(ergebnis.marken.value(5), Importmarke::Aktualisiert);
        QVERIFY(!ergebnis.marken.contains(2));
        // An empty cell overwrites: Ort was "Bonn" and is now an empty string.
        QCOMPARE(importKontakt(*db, 500, { u"Nachname"_s, u"Ort"_s }), u"Neu|"_s);
        QCOMPARE(importKontakt(*db, 900, { u"Nachname"_s, u"Ort"_s, u"KDGROUP"_s }), u"Dann|Ulm|vip"_s);
        // The lookup table takes "VIP" and "vip" for the same group and gets one entry, while the
        // contact keeps the spelling of its last row.
        QCOMPARE(
            db->scalar(u"SELECT COUNT(*) FROM KDGROUP WHERE Kundengruppe IN ('VIP', 'vip')"_s).toInt(), 1);

        // Second rule: the customer number, any case, a repeated one names its first contact in
        // key order; an empty number is skipped.
        db->exec(u"INSERT INTO stamm (Referenz, Nachname, Kundennummer) VALUES (950, 'Zweit', 'K-7')"_s);
        const SheetRows nachNummer { { u"77"_s, u"k-7"_s, u"Kdnr"_s, u"Hamm"_s, u""_s },
            { u"78"_s, u""_s, u"Leer"_s, u"Hof"_s, u""_s },
            { u"79"_s, u"K-8"_s, u"Frisch"_s, u"Gera"_s, u""_s } };
        ergebnis = importLaufen(db, nachNummer, zuweisung, Abgleich::Kundennummer);
        QCOMPARE(ergebnis.markenspalte, 1);
        QCOMPARE(ergebnis.marken.value(2), Importmarke::Aktualisiert);
        QCOMPARE(ergebnis.marken.value(3), Importmarke::KeinImport);
        QCOMPARE(ergebnis.marken.value(4), Importmarke::Importiert);
        // Both 500 and 950 carry K-7; the lower key is the one changed, and it takes over the
        // spelling from the row.
        QCOMPARE(importKontakt(*db, 500, { u"Nachname"_s, u"Kundennummer"_s }), u"Kdnr|k-7"_s);
        QCOMPARE(importKontakt(*db, 950, { u"Nachname"_s, u"Kundennummer"_s }), u"Zweit|K-7"_s);
        // The numbers in the Referenz column are not used as keys under this rule, not even for
        // the new contact, whose key lies above 900.
        QCOMPARE(importAnzahl(*db, u"stamm WHERE Referenz IN (77, 78, 79)"_s), 0);
        QCOMPARE(importAnzahl(*db, u"stamm WHERE Nachname = 'Leer'"_s), 0);
        QVERIFY(db->scalar(u"SELECT Referenz FROM stamm WHERE Nachname = 'Frisch'"_s).toDouble() > 900);

        // Third rule: every row is new; the key column is ignored.
        const int vorher = importAnzahl(*db, u"stamm"_s);
        // The row has three cells for five assigned columns; the missing ones at the end are
        // allowed. Its key and customer number both belong to contact 500, which must stay as it
        // is.
        ergebnis = importLaufen(db, { { u"500"_s, u"K-7"_s, u"Doppelt"_s } }, zuweisung, Abgleich::Keiner);
        QCOMPARE(ergebnis.marken.value(2), Importmarke::Importiert);
        QCOMPARE(importAnzahl(*db, u"stamm"_s), vorher + 1);
        QCOMPARE(importKontakt(*db, 500, { u"Nachname"_s }), u"Kdnr"_s);
    }

    // The forms of a date a spreadsheet or text file gives, read to the second; anything else is
    // refused with the row.
    void datumsformen_data()
    {
        // Each text goes through a complete import, so the cases cover reading and storing
        // together.
        QTest::addColumn<QString>("zelle");
        QTest::addColumn<QDateTime>("gespeichert"); // invalid: refused
        const QDate tag(1970, 2, 1);
        QTest::newRow("TT.MM.JJJJ") << u"01.02.1970"_s << QDateTime(tag, QTime(0, 0));
        QTest::newRow("T.M.JJJJ") << u" 1.2.1970 "_s << QDateTime(tag, QTime(0, 0));
        QTest::newRow("with time") << u"01.02.1970 07:30:15"_s << QDateTime(tag, QTime(7, 30, 15));
        QTest::newRow("short time") << u"1.2.1970 7:30"_s << QDateTime(tag, QTime(7, 30));
        QTest::newRow("ISO") << u"1970-02-01"_s << QDateTime(tag, QTime(0, 0));
        QTest::newRow("ISO with T") << u"1970-02-01T07:30:15"_s << QDateTime(tag, QTime(7, 30, 15));
        QTest::newRow("no such day") << u"30.02.1970"_s << QDateTime();
        // The T is accepted after an ISO date alone; the German form needs a blank before the
        // time.
        QTest::newRow("T after a German date") << u"01.02.1970T07:30"_s << QDateTime();
        QTest::newRow("bad time") << u"01.02.1970 25:00"_s << QDateTime();
        QTest::newRow("word") << u"gestern"_s << QDateTime();
    }

    void datumsformen()
    {
        QFETCH(QString, zelle);
        QFETCH(QDateTime, gespeichert);
        auto db = neueHauptdatenbank(false, u"datumsformen"_s);
        const Importergebnis ergebnis = importLaufen(
            db, { { u"7"_s, u"Datum"_s, zelle } }, { u"Referenz"_s, u"Nachname"_s, u"Geburtsdatum"_s }, Abgleich::Referenz);
        // An invalid expected value marks a text that must be refused. The single row has number
        // 2, and the message has to give the reason.
        if (!gespeichert.isValid()) {
            QCOMPARE(ergebnis.fehlerzeile, 2);
            QVERIFY2(ergebnis.fehler.contains(u"kein gültiges Datum"_s), qPrintable(ergebnis.fehler));
            return;
        }
        QCOMPARE(ergebnis.fehler, QString());
        // fromDb turns the engine's stored form into a date and time before the comparison.
        QCOMPARE(db::fromDb(db->scalar(u"SELECT Geburtsdatum FROM stamm WHERE Referenz = 7"_s),
                     db::ColumnType::DateTime)
                     .toDateTime(),
            gespeichert);
    }

    // A row that cannot be stored leaves the database as it was, and is named with its reason.
    void fehlerhafteZeileAendertNichts_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("zelle");
        // Serves twice: as the text the error must contain, and in the test to choose which column
        // gets the bad cell.
        QTest::addColumn<QString>("grund");
        for (bool postgres : { false, true }) {
            const char *engine = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s datum", engine) << postgres << u"31.02.2020"_s << u"kein gültiges Datum"_s;
            QTest::addRow("%s schluessel", engine) << postgres << u"12,5"_s << u"keine ganze Zahl"_s;
            // Cut to its ten places the key would name another contact.
            QTest::addRow("%s schluessel zu lang", engine) << postgres << u"10000000001"_s << u"zu lang"_s;
            QTest::addRow("%s nachname", engine) << postgres << u""_s << u"Nachnamen"_s;
        }
    }

    // Spoils one cell far down in a long list and compares the contacts, lookup tables and
    // counters before and after.
    void fehlerhafteZeileAendertNichts()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, zelle);
        QFETCH(QString, grund);
        auto db = neueHauptdatenbank(postgres);
        db->exec(u"INSERT INTO stamm (Referenz, Nachname, Ort) VALUES (1, 'Da', 'Bonn')"_s);
        const QString vorher = importBestand(*db);
        SheetRows zeilen;
        // Keys 10 to 1209, all new, with a group and an adviser that do not exist yet, so the
        // lookup tables would change as well.
        for (int i = 0; i < 1200; ++i)
            zeilen.append(
                { QString::number(i + 10), u"Name %1"_s.arg(i), u"01.01.1970"_s, u"Neu"_s, u"Berater"_s });
        // The first row changes the contact already present, so an update has to be undone along
        // with the inserts.
        zeilen[0] = { u"1"_s, u"Geändert"_s, u""_s, u"Gruppe"_s, u""_s };
        // In the third block, so that two blocks were written before it.
        if (grund.contains(u"Datum"_s))
            zeilen[1100][2] = zelle;
        else if (grund.contains(u"Zahl"_s) || grund.contains(u"zu lang"_s))
            zeilen[1100][0] = zelle;
        else
            zeilen[1100][1] = zelle;
        const Importergebnis ergebnis = importLaufen(db, zeilen,
            { u"Referenz"_s, u"Nachname"_s, u"Geburtsdatum"_s, u"Kontaktgruppe"_s, u"Betreuer"_s },
            Abgleich::Referenz);
        // Index 1100 plus 2.
        QCOMPARE(ergebnis.fehlerzeile, 1102);
        QVERIFY2(ergebnis.fehler.contains(grund), qPrintable(ergebnis.fehler));
        // Rows that were written before the error lose their markers, because their contacts are
        // gone again; just the faulty row is marked.
        QCOMPARE(ergebnis.marken.size(), 1);
        QCOMPARE(ergebnis.marken.value(1102), Importmarke::KeinImport);
        QCOMPARE(importBestand(*db), vorher);
        QCOMPARE(importAnzahl(*db, u"Geburtsdaten"_s), 0);
    }

    // An import writes new contacts' search rows, mail addresses and counts in blocks, not by
    // the triggers row by row: afterwards they are what the triggers give the same contacts, and
    // the register's count has counted every birthday row deleted and added.
    void ableitungenWieAusloeser_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // Imports twice to check the counts, then rebuilds the contacts with plain statements and
    // compares what was derived from them in both ways.
    void ableitungenWieAusloeser()
    {
        KALVERO_ENGINE_ROW();
        auto db = neueHauptdatenbank(postgres);
        db->exec(u"INSERT INTO stamm (Referenz, Nachname, EMail, NichtInListeAnzeigen) VALUES (1, 'Alt', 'alt@example.org', FALSE)"_s);
        SheetRows zeilen;
        // Keys 2 to 1201, with variety for the derived tables: repeated surnames, missing first
        // names, and two search terms in each fifth row.
        for (int i = 0; i < 1200; ++i)
            zeilen.append({ QString::number(i + 2), i % 8 == 0 ? u"Müller"_s : u"Ährens %1"_s.arg(i),
                i % 3 == 0 ? QString() : u"Jörg"_s, u"0221 %1"_s.arg(i), u"k%1@example.org"_s.arg(i),
                u"01.02.1970"_s, i % 5 == 0 ? u"Golf; Segeln"_s : QString(), u"K-%1"_s.arg(i) });
        // Contact 1 is there already and loses its mail address, so an address row has to
        // disappear as well.
        zeilen[0] = { u"1"_s, u"Geändert"_s, u"Eva"_s, u"0170 1"_s, u""_s, u"03.04.1980"_s, u""_s, u"K-A"_s };
        // The copy brings key 302 a second time, and key 702 no longer occurs.
        zeilen[700] = zeilen[300]; // created in the first block, then changed in the second
        zeilen[700][1] = u"Zweimal"_s;
        const QStringList zuweisung { u"Referenz"_s, u"Nachname"_s, u"Vorname"_s, u"TelefonPrivat"_s,
            u"EMail"_s, u"Geburtsdatum"_s, u"Suchmerkmal"_s, u"Kundennummer"_s };
        const qint64 vorher = schema::geburtstagskalenderstand::stand(*db).toLongLong();

        Importergebnis ergebnis = importLaufen(db, zeilen, zuweisung, Abgleich::Referenz);
        QVERIFY2(ergebnis.fehler.isEmpty(), qPrintable(ergebnis.fehler));
        // 1200 rows less the existing contact 1 and the repeated key 302.
        QCOMPARE(ergebnis.neu, 1198);
        const qint64 neu = schema::geburtstagskalenderstand::stand(*db).toLongLong();
        // Each contact's one birthday added; the contact changed twice replaced its row once more.
        QCOMPARE(neu - vorher, 1199 + 2);
        ergebnis = importLaufen(db, zeilen, zuweisung, Abgleich::Referenz);
        QCOMPARE(ergebnis.aktualisiert, 1200);
        // Now each contact has a birthday row, so each of the 1200 rows deletes one and adds one,
        // even where the date stays the same.
        QCOMPARE(schema::geburtstagskalenderstand::stand(*db).toLongLong() - neu, 2 * 1200);

        const QStringList nachImport = importAbleitungen(*db);
        // Guards the comparison below against two lists that agree merely because both are nearly
        // empty.
        QVERIFY(nachImport.size() > 1198); // a mail address row of every new contact, and the count
        // The same contacts written again by plain statements, every trigger running.
        db->exec(u"CREATE TEMP TABLE kopie AS SELECT * FROM stamm"_s);
        // The deletion also has to clear what was derived, or leftovers would show in the final
        // comparison.
        db->exec(u"DELETE FROM stamm"_s);
        db->exec(u"INSERT INTO stamm SELECT * FROM kopie"_s);
        QCOMPARE(importAbleitungen(*db), nachImport);
    }

    // No surname, or the matching rule's column missing: refused before anything is read.
    void zuweisungUnvollstaendig()
    {
        auto db = neueHauptdatenbank(false, u"unvollstaendig"_s);
        const SheetRows zeilen { { u"1"_s, u"A"_s } };
        // Returns the message of the refusal, or an empty text if the import went through, which
        // then fails the checks below.
        const auto meldung = [&](const QStringList &zuweisung, Abgleich abgleich) {
            try {
                importLaufen(db, zeilen, zuweisung, abgleich);
            } catch (const db::ValidationError &fehler) {
                return fehler.message();
            }
            return QString();
        };
        // The surname is required even under the rule that matches nothing.
        QCOMPARE(meldung({ u"Referenz"_s, u"Vorname"_s }, Abgleich::Keiner),
            u"Es ist keine Feldauswahl Nachname vorhanden, bitte weisen Sie ein Feld zu !"_s);
        QVERIFY(
            meldung({ u"Kundennummer"_s, u"Nachname"_s }, Abgleich::Referenz).contains(u"\"Referenz\""_s));
        QVERIFY(meldung({ u"Referenz"_s, u"Nachname"_s }, Abgleich::Kundennummer)
                    .contains(u"\"Kundennummer\""_s));
        // Target names are compared exactly: "referenz" in lower case does not count as the key
        // column.
        QVERIFY(meldung({ u"referenz"_s, u"Nachname"_s }, Abgleich::Referenz).contains(u"\"Referenz\""_s));
    }

private:
    // Handed over by address in initTestCase, so it has to be a member that outlives that function
    // and not a local variable in it.
    RecordingMessageSink m_meldungen;
};

// Nothing here needs fonts or windows, so an application object without a GUI is enough.
QTEST_GUILESS_MAIN(TestKontaktimport)
#include "tst_kontaktimport.moc"
