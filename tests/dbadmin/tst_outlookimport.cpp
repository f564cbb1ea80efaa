/*
 * Checks the contact import from the text of a card or CSV file to the stored rows and the
 * coloured grid. The cards in karten feed all three tests: quellenLesen() looks at parsing alone,
 * importieren() at the database and seite() at the window. importieren() is one long sequence on
 * one database, where each import relies on the contacts and the key file left by the one before,
 * so its steps cannot be reordered. An import also changes its input, because it writes the
 * assigned keys back into the entries.
 */
#include "../core/hauptdatenbank.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "dbadmin/datenimport.h"
#include "dbadmin/kontaktquelle.h"
#include "platform/db/connection.h"
#include "testenv.h"

#include <QCheckBox>
#include <QFile>
#include <QSqlQuery>
#include <QTabWidget>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace kalvero;

namespace outlooktest {

// Three cards in vCard 3.0 and 4.0 forms, one folded line: with home and business address, with
// a business address only, and one without name.
const QByteArray karten
    = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Brötzmann;Hans;;Herr;\r\nFN:Hans Brötzmann\r\n"
      "ADR;TYPE=HOME:;;Hauptstr. 1;Köln;;50667;Deutschland\r\n"
      "ADR;TYPE=WORK:;;Büroweg 2;Bonn;;53111;Deutschland\r\n"
      "TEL;TYPE=HOME,VOICE:0221 1\r\nTEL;TYPE=CELL:0171 2\r\nTEL;TYPE=WORK,FAX:0228 3\r\n"
      "EMAIL;TYPE=INTERNET:hans@exam\r\n ple.org\r\nBDAY:1970-05-03\r\nX-ACCOUNT:K-1\r\n"
      "UID:eintrag-1\r\nEND:VCARD\r\n"
      "BEGIN:VCARD\r\nVERSION:4.0\r\nN:Özdemir;Ayşe;;;\r\n"
      "ADR;TYPE=work:;;Ring 9;Ulm;;89073;\r\nTEL;TYPE=\"work,voice\";VALUE=uri:tel:0731-9\r\n"
      "X-CUSTOMERID:700\r\nUID:eintrag-2\r\nEND:VCARD\r\n"
      "BEGIN:VCARD\r\nVERSION:3.0\r\nN:;;;;\r\nEMAIL:nobody@example.org\r\nEND:VCARD\r\n";

// Writes the bytes unchanged, without the Text flag, so the encoding and the CRLF line ends are
// those the caller chose. The file is closed when the function returns, so the content is complete
// before the path is used.
QString schreibeDatei(const QString &name, const QByteArray &inhalt)
{
    const QString pfad = test::freshDir(u"outlook"_s) + u'/' + name;
    QFile datei(pfad);
    datei.open(QIODevice::WriteOnly);
    datei.write(inhalt);
    return pfad;
}

// Returns the first matching contact as its eleven columns joined with '|', or "fehlt" if there is
// none. The condition goes into the SQL as it stands, so it must be a fixed or generated text of
// the test, such as "Referenz = 700".
QString outlookKontakt(db::Connection &db, const QString &bedingung)
{
    QSqlQuery abfrage
        = db.exec(u"SELECT Referenz, Nachname, Vorname, Anrede, StrasseHausNr, PLZ, Ort, Telefax,"
                  " TelefonGeschaeftlich, Email, Kundennummer FROM stamm WHERE "_s
            + bedingung);
    if (!abfrage.next())
        return u"fehlt"_s;
    QStringList werte;
    // The bound must match the number of columns in the SELECT above.
    for (int i = 0; i < 11; ++i)
        werte << abfrage.value(i).toString(); // empty and null alike
    // The key is read as a floating-point number and formatted again, so that it has the same text
    // whichever engine delivered it.
    werte[0] = db::formatKey(werte[0].toDouble());
    return werte.join(u'|');
}

} // namespace outlooktest

using namespace outlooktest;

class TestOutlookimport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        test::prepareEnvironment();
        // The sink gets a pointer to the member, which lives as long as the test object. The list
        // is not cleared between tests, so checks have to look at its last entry.
        setzeMeldungen(&m_meldungen);
    }

    // Both files give the same entries with the grid's 21 properties.
    void quellenLesen()
    {
        const QList<Outlookeintrag> karte = vcardEintraege(QString::fromUtf8(karten));
        QCOMPARE(karte.size(), 3);
        QCOMPARE(karte[0][Lastname], u"Brötzmann"_s);
        QCOMPARE(karte[0][Title], u"Herr"_s);
        // The card folds this line: the line break and the one blank after it are removed, so
        // "hans@exam" and "ple.org" join without a gap.
        QCOMPARE(karte[0][Email1address], u"hans@example.org"_s);
        // The ISO form 1970-05-03 becomes day.month.year. The CSV date 3.5.1970 further down must
        // give the same text with its zeros filled in.
        QCOMPARE(karte[0][Birthday], u"03.05.1970"_s);
        QCOMPARE(karte[0][BusinessFax], u"0228 3"_s);
        QCOMPARE(karte[0][HomeCity], u"Köln"_s);
        QCOMPARE(karte[0][BusinessCity], u"Bonn"_s);
        // The source has a quoted type list, "work,voice", and a URI value, tel:0731-9. The quotes
        // must not hide the types, and the prefix must not end up in the number.
        QCOMPARE(karte[1][BusinessTelephone], u"0731-9"_s);
        QCOMPARE(karte[1][CustomerID], u"700"_s);
        // The third card has no UID, so the entry gets a generated identifier of 20 characters.
        QCOMPARE(karte[2][EntryID].size(), 20);
        QCOMPARE(outlookUeberschriften().size(), int(OUTLOOKFELD_LAST));

        const QString csv
            = u"Anrede;Vorname;Nachname;Straße privat;Ort privat;Postleitzahl privat;"
              "Fax geschäftlich;E-Mail-Adresse;Geburtstag;Konto\r\n"
              "Herr;Hans;Brötzmann;Hauptstr. 1;Köln;50667;0228 3;hans@example.org;3.5.1970;K-1\r\n"
              "Frau;Eva;Ährens;;;;;;0.0.00;\r\n"_s;
        // The file is written in Latin-1, so the umlauts in headings and names come out right only
        // if the reader handles that encoding.
        const QList<Outlookeintrag> zeilen
            = outlookdateiLesen(schreibeDatei(u"export.csv"_s, csv.toLatin1()));
        QCOMPARE(zeilen.size(), 2);
        QCOMPARE(zeilen[0][Lastname], u"Brötzmann"_s);
        QCOMPARE(zeilen[0][Birthday], u"03.05.1970"_s);
        QCOMPARE(zeilen[1][Lastname], u"Ährens"_s);
        // A date of zeros stands for no birthday and must give an empty text, not an invalid date.
        QCOMPARE(zeilen[1][Birthday], QString());
        // The CSV has no identifier column, so the identifiers are generated. If two rows shared
        // one, the key map could not tell their contacts apart.
        QVERIFY(zeilen[0][EntryID] != zeilen[1][EntryID]);
        // A header with just these two titles is refused with an exception instead of giving an
        // empty list.
        QVERIFY_THROWS_EXCEPTION(SheetError, outlookCsvEintraege({ { u"Name"_s, u"Ort"_s } }));
    }

    void importieren_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // The marker colours, the address and fax choice, the contact created under the card's key,
    // the key map that lets a second import find the contacts, and the update box.
    void importieren()
    {
        KALVERO_ENGINE_ROW();
        auto db = neueHauptdatenbank(postgres);
        // A fixed time and user keep the stored rows independent of the day and machine of the
        // run.
        const Kontaktumgebung umgebung { QDateTime(QDate(2026, 12, 18), QTime(9, 0)), u"test"_s, QString(),
            nullptr };
        Outlookschluessel schluessel(test::freshDir(u"schluessel"_s) + u"/Outlookschluessel.txt"_s);
        QList<Outlookeintrag> eintraege = vcardEintraege(QString::fromUtf8(karten));
        Outlookergebnis ergebnis = outlookImportieren(db, eintraege, false, schluessel, umgebung);
        QVERIFY2(ergebnis.fehler.isEmpty(), qPrintable(ergebnis.fehler));
        // Green marks a contact that was created, red an entry that cannot be stored because it
        // has no last name.
        QCOMPARE(ergebnis.marken.value(0).marke, QColor(0, 128, 0));
        QCOMPARE(ergebnis.marken.value(1).marke, QColor(0, 128, 0));
        QCOMPARE(ergebnis.marken.value(2).marke, QColor(255, 0, 0));
        QVERIFY(ergebnis.marken.value(2).nachnameGelb);
        // The card brought no customer ID; the import wrote the new contact's key into the entry.
        const QString neu = eintraege[0][CustomerID];
        QVERIFY(!neu.isEmpty());
        // section() cuts off the key in front, which is generated and not known beforehand. The
        // home address wins over the business one, "Herr" is stored as "Herrn", and the business
        // fax fills Telefax because the card has no private fax. The empty field is the business
        // telephone.
        QCOMPARE(outlookKontakt(*db, u"Referenz = "_s + neu).section(u'|', 1),
            u"Brötzmann|Hans|Herrn|Hauptstr. 1|50667|Köln|0228 3||hans@example.org|K-1"_s);
        QCOMPARE(db->scalar(u"SELECT Geburtsdatum FROM stamm WHERE Referenz = "_s + neu).toDateTime().date(),
            QDate(1970, 5, 3));
        // A business address only fills the address from it; no birthday leaves the date empty.
        QCOMPARE(outlookKontakt(*db, u"Referenz = 700"_s), u"700|Özdemir|Ayşe||Ring 9|89073|Ulm||0731-9||"_s);
        QVERIFY(db->scalar(u"SELECT Geburtsdatum FROM stamm WHERE Referenz = 700"_s).isNull());

        // Again without the box: nothing changes, nothing is added.
        const int kontakte = db->scalar(u"SELECT COUNT(*) FROM stamm"_s).toInt();
        // Changes the town by hand, so that a contact left alone ("Anders") can be told from one
        // written again ("Ulm").
        db->exec(u"UPDATE stamm SET Ort = 'Anders' WHERE Referenz = 700"_s);
        // A second object on the same file while the first still exists, so the keys must already
        // have been written to disk by the import.
        Outlookschluessel gelesen(test::homeDir() + u"schluessel/Outlookschluessel.txt"_s);
        QList<Outlookeintrag> nochmal = vcardEintraege(QString::fromUtf8(karten));
        ergebnis = outlookImportieren(db, nochmal, false, gelesen, umgebung);
        QCOMPARE(db->scalar(u"SELECT COUNT(*) FROM stamm"_s).toInt(), kontakte);
        // An invalid colour means that the entry was recognised and left as it is.
        QVERIFY(!ergebnis.marken.value(0).marke.isValid());
        QCOMPARE(db->scalar(u"SELECT Ort FROM stamm WHERE Referenz = 700"_s).toString(), u"Anders"_s);

        // With the box: every entry with a last name updates its contact.
        ergebnis = outlookImportieren(db, nochmal, true, gelesen, umgebung);
        QCOMPARE(db->scalar(u"SELECT COUNT(*) FROM stamm"_s).toInt(), kontakte);
        // Light blue sets an updated contact apart from a created one, which is green.
        QCOMPARE(ergebnis.marken.value(1).marke, QColor(166, 202, 240));
        QCOMPARE(db->scalar(u"SELECT Ort FROM stamm WHERE Referenz = 700"_s).toString(), u"Ulm"_s);

        // A customer ID that is no number stores nothing and names the entry.
        QList<Outlookeintrag> falsch = vcardEintraege(QString::fromUtf8(karten));
        // Without customer ID and with an unknown identifier, the first entry would become a new
        // contact. It comes before the faulty second entry, so the unchanged count shows that the
        // whole import is undone and not just the faulty row.
        falsch[0][CustomerID] = QString();
        falsch[0][EntryID] = u"ganz-neu"_s;
        falsch[1][CustomerID] = u"7x"_s;
        ergebnis = outlookImportieren(db, falsch, true, gelesen, umgebung);
        // The row number counts from zero, so 1 is the second entry.
        QCOMPARE(ergebnis.fehlerzeile, 1);
        QCOMPARE(db->scalar(u"SELECT COUNT(*) FROM stamm"_s).toInt(), kontakte);
        // A key kept for the undone contact would make a later import look for a row that does not
        // exist.
        QVERIFY(gelesen.schluessel(u"ganz-neu"_s).isEmpty());
    }

    // The page reads the file the user picks, shows the entries and colours them.
    void seite()
    {
        auto db = neueHauptdatenbank(false, u"outlookseite"_s);
        pw().programmpfad = test::freshDir(u"programmordner"_s) + u'/';
        TDatenimport fenster(db);
        fenster.show();
        const QString datei = schreibeDatei(u"kontakte.vcf"_s, karten);
        // Stands in for the file dialog, which would wait for a user. It must be set before the
        // click method is called.
        fenster.dateiOeffnen = [&](const QString &, const QString &) { return datei; };
        fenster.btnKontakteausOutlookladenClick();
        QCOMPARE(fenster.outlookgitter().rowCount(), 3);
        QCOMPARE(fenster.outlookgitter().columnCount(), 23);
        // Column 0 carries the row label, column 1 the CustomerID and column 3 the last name; the
        // checks below rely on these positions.
        QCOMPARE(fenster.outlookgitter().headerData(3, Qt::Horizontal).toString(), u"Lastname"_s);
        QCOMPARE(fenster.outlookgitter().index(0, 0).data().toString(), u"Zeile 1"_s);
        // The key given to the entry without one is shown in its CustomerID cell.
        QCOMPARE(fenster.outlookgitter().index(0, 1).data().toString(),
            db::formatKey(
                db->scalar(u"SELECT Referenz FROM stamm WHERE Nachname = 'Brötzmann'"_s).toDouble()));
        // The third card has no last name. This yellow cell is how the grid shows the nachnameGelb
        // flag of the import result.
        QCOMPARE(fenster.outlookgitter().index(2, 3).data(Qt::BackgroundRole).value<QColor>(),
            QColor(255, 255, 0));
        QCOMPARE(
            fenster.outlookgitter().index(1, 1).data(Qt::BackgroundRole).value<QColor>(), QColor(0, 128, 0));
        QCOMPARE(
            m_meldungen.entries().constLast().text, u"Ihre Kontaktdaten wurden abgeglichen / übernommen."_s);
        auto *seiten = fenster.findChild<QTabWidget *>();
        seiten->setCurrentIndex(1);
        // The picture is for looking at; no check depends on it.
        fenster.grab().save(test::homeDir() + u"outlookimport.png"_s);
    }

private:
    RecordingMessageSink m_meldungen;
};

QTEST_MAIN(TestOutlookimport)
#include "tst_outlookimport.moc"
