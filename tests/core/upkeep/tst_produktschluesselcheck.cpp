/*
 * Runs the product key check against a new main database and a catalogue file that the case writes
 * itself, once on SQLite and once on PostgreSQL. A case builds the database, takes the folder of
 * its data row, puts products and a catalogue in place, calls the check and then compares the
 * returned counts, the PRODUKT rows and the collected messages. The catalogue must be complete and
 * its connection closed before the check is called. The sample catalogue is shared and constant;
 * cases that need one more row append it to a copy.
 */
#include "../hauptdatenbank.h"
#include "core/upkeep/produktschluesselcheck.h"
#include "pflegefixturen.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace Qt::StringLiterals;
using kalvero::db::ColumnType;
using kalvero::db::Connection;

namespace {

// One catalogue row, reduced to the columns the cases vary; katalogSchreiben fills the others with
// fixed values.
struct Katalogprodukt
{
    // A null string is stored as SQL NULL and an empty one as empty text, so both forms of "no
    // institute" can be tested.
    QString institut;
    QString schluessel;
    QString beschreibung;
    double anteil;
};

// Inserts the rows in list order. That order counts when two rows share a key, as in
// zweiLaeufeGleicheZeilen, where the later one has to win.
void katalogSchreiben(const QString &programmordner, const QList<Katalogprodukt> &produkte)
{
    // The inner block ends the connection's life before removeDatabase runs. Qt complains about
    // removing a connection still in use, and the same name is taken again by the next case.
    const QString name = u"katalog_schreiben"_s;
    {
        auto datei = Connection::openSqlite(produktkatalogDatei(programmordner), name);
        produktkatalogAnlegen(*datei);
        // The fixed values (group 4, formula 12, fixed commission 49.99) are what
        // institutWaehltZeilen looks for to prove that columns outside Katalogprodukt are carried
        // over.
        for (const Katalogprodukt &p : produkte)
            datei->exec(
                u"INSERT INTO produktneu (ID, Institut, Produktschluessel, Beschreibung, Provisionsanteil,"
                " Produktgruppe, PGText, Rate, Abrechnung, Berechnungsformel, ProvisionFixEUR)"
                " VALUES (:id, :i, :s, :b, :a, 4, 'Bausparen', 1, 1, 12, 49.99)"_s,
                { { u"id"_s, kalvero::db::newGuid() },
                    { u"i"_s, p.institut.isNull() ? QVariant() : p.institut }, { u"s"_s, p.schluessel },
                    { u"b"_s, p.beschreibung }, { u"a"_s, p.anteil } });
    }
    QSqlDatabase::removeDatabase(name);
}

// Stores a product that exists before the check. Its share of 0.5 occurs nowhere in the sample
// catalogue, so a product still showing 0.5 was not touched by the merge.
void produktAnlegen(
    Connection &db, const QString &institut, const QString &schluessel, const QString &beschreibung)
{
    db.exec(
        u"INSERT INTO PRODUKT (Institut, Produktschluessel, Beschreibung, Produktgruppe, Provisionsanteil)"
        " VALUES (:i, :s, :b, 1, 0.5)"_s,
        { { u"i"_s, institut }, { u"s"_s, schluessel }, { u"b"_s, beschreibung } });
}

// Every product as "institute|key|description|share".
QStringList produkte(Connection &db)
{
    QStringList zeilen;
    // The expected keys sort alike whether or not case counts: BS-100 comes before bs-200 either
    // way. One expected list therefore serves both engines.
    QSqlQuery abfrage
        = db.exec(u"SELECT Institut, Produktschluessel, Beschreibung, Provisionsanteil FROM PRODUKT"
                  " ORDER BY Produktschluessel"_s);
    // The four-argument arg() replaces all places in one pass, so a percent sign inside a
    // description cannot be taken for a placeholder. A NULL institute reads as empty text, and
    // such a line begins with "|".
    while (abfrage.next())
        zeilen.append(u"%1|%2|%3|%4"_s.arg(abfrage.value(0).toString(), abfrage.value(1).toString(),
            abfrage.value(2).toString(), QString::number(abfrage.value(3).toDouble())));
    return zeilen;
}

// Two rows match BSK only if case is ignored, one belongs to another institute, and two have none,
// once as NULL and once as empty text. Either choice of institute in institutWaehltZeilen thus
// yields two products.
const QList<Katalogprodukt> beispielkatalog {
    { u"BSK"_s, u"BS-100"_s, u"Bausparen Klassik"_s, 1.5 },
    { u"bsk"_s, u"bs-200"_s, u"Bausparen Plus"_s, 2 },
    { u"ANDERE"_s, u"AN-1"_s, u"Fremdprodukt"_s, 3 },
    { QString(), u"OHNE-1"_s, u"Ohne Institut"_s, 4 },
    { u""_s, u"LEER-1"_s, u"Leeres Institut"_s, 5 },
};

} // namespace

// Qt Test runs each test slot once per row of the slot with the same name plus _data.
class TestProduktschluesselcheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    void institutWaehltZeilen_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("institut");
        QTest::addColumn<QStringList>("erwartet");
        for (const bool postgres : { false, true }) {
            const char *engine = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s: institute ignoring case", engine)
                << postgres << u"Bsk"_s
                << QStringList { u"BSK|BS-100|Bausparen Klassik|1.5"_s, u"bsk|bs-200|Bausparen Plus|2"_s };
            QTest::addRow("%s: empty institute: rows without one", engine)
                << postgres << QString()
                << QStringList { u"|LEER-1|Leeres Institut|5"_s, u"|OHNE-1|Ohne Institut|4"_s };
        }
    }

    void institutWaehltZeilen()
    {
        // Brings in the row's postgres value that the next lines use, so it has to come first.
        KALVERO_ENGINE_ROW();
        QFETCH(QString, institut);
        QFETCH(QStringList, erwartet);
        auto db = neueHauptdatenbank(postgres);
        const QString ordner = programmordnerDerZeile();
        katalogSchreiben(ordner, beispielkatalog);
        Anzeigeprotokoll protokoll;
        const Katalogergebnis ergebnis = produktschluesselcheck(*db, ordner, institut, protokoll.anzeige());
        QCOMPARE(ergebnis.stand, Katalogabgleich::Abgeglichen);
        QCOMPARE(ergebnis.neu, 2);
        QCOMPARE(produkte(*db), erwartet);
        QVERIFY(protokoll.protokoll.isEmpty());
        // New products are numbered one after the other behind the existing ones.
        QCOMPARE(db->scalar(u"SELECT COUNT(DISTINCT ID) FROM PRODUKT WHERE ID IS NOT NULL"_s).toInt(), 2);
        // The catalogue's other columns arrive too.
        QCOMPARE(
            db->scalar(
                  u"SELECT COUNT(*) FROM PRODUKT WHERE Berechnungsformel = 12 AND ProvisionFixEUR = 49.99"
                  " AND PGText = 'Bausparen' AND Produktgruppe = 4"_s)
                .toInt(),
            2);
    }

    void schluesselOhneGrossKlein_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // A product whose key differs only in case, under another institute, takes the catalogue
    // row with its institute; it keeps its own key and number, and no second row comes.
    void schluesselOhneGrossKlein()
    {
        KALVERO_ENGINE_ROW();
        auto db = neueHauptdatenbank(postgres);
        const QString ordner = programmordnerDerZeile();
        // Differs from the catalogue's BS-100 in case and in institute, so only a key comparison
        // that ignores both can find it.
        produktAnlegen(*db, u"ALT"_s, u"Bs-100"_s, u"Eigener Text"_s);
        // This row refers to the product by key text. The join at the end checks that it still
        // finds its product after the merge.
        db->exec(u"INSERT INTO abschl (Referenz, Produktschluessel) VALUES (1, 'Bs-100')"_s);
        const QVariant nummer = db->scalar(u"SELECT ID FROM PRODUKT WHERE Produktschluessel = 'Bs-100'"_s);
        katalogSchreiben(ordner, beispielkatalog);
        Anzeigeprotokoll protokoll;
        const Katalogergebnis ergebnis = produktschluesselcheck(*db, ordner, u"BSK"_s, protokoll.anzeige());
        // Bs-100 is the one changed product, bs-200 the one new one.
        QCOMPARE(ergebnis.geaendert, 1);
        QCOMPARE(ergebnis.neu, 1);
        QCOMPARE(produkte(*db),
            (QStringList { u"BSK|Bs-100|Bausparen Klassik|1.5"_s, u"bsk|bs-200|Bausparen Plus|2"_s }));
        // The same ID shows that the product was updated in place, not deleted and inserted under
        // a new number.
        QCOMPARE(db->scalar(u"SELECT ID FROM PRODUKT WHERE Produktschluessel = 'Bs-100'"_s), nummer);
        QCOMPARE(
            db->scalar(
                  u"SELECT COUNT(*) FROM abschl a JOIN PRODUKT p ON p.Produktschluessel = a.Produktschluessel"_s)
                .toInt(),
            1);
    }

    void zweiLaeufeGleicheZeilen_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void zweiLaeufeGleicheZeilen()
    {
        KALVERO_ENGINE_ROW();
        auto db = neueHauptdatenbank(postgres);
        const QString ordner = programmordnerDerZeile();
        produktAnlegen(*db, u"BSK"_s, u"BS-100"_s, u"Alt"_s);
        // Two catalogue rows of one key: the later one wins, as if posted one after the other.
        katalogSchreiben(ordner,
            beispielkatalog
                + QList<Katalogprodukt> { { u"BSK"_s, u"BS-200"_s, u"Bausparen Plus neu"_s, 2.5 } });
        Anzeigeprotokoll protokoll;
        produktschluesselcheck(*db, ordner, u"BSK"_s, protokoll.anzeige());
        const QStringList erste = produkte(*db);
        // The IDs are compared separately because produkte() leaves them out and would not show a
        // renumbering.
        const QStringList ersteZeilen
            = spalteAlsText(*db, u"SELECT ID FROM PRODUKT ORDER BY Produktschluessel"_s);
        const Katalogergebnis zweites = produktschluesselcheck(*db, ordner, u"BSK"_s, protokoll.anzeige());
        // The stored bs-200 differs from the first of its two catalogue rows (share 2 against
        // 2.5). Comparing row by row would count a change here; only the last row of a key may
        // decide.
        QCOMPARE(zweites.neu, 0);
        QCOMPARE(zweites.geaendert, 0);
        QCOMPARE(produkte(*db), erste);
        QCOMPARE(spalteAlsText(*db, u"SELECT ID FROM PRODUKT ORDER BY Produktschluessel"_s), ersteZeilen);
        // The second key keeps the spelling bs-200 of the row that created it, while institute,
        // text and share come from the later BS-200.
        QCOMPARE(erste,
            (QStringList { u"BSK|BS-100|Bausparen Klassik|1.5"_s, u"BSK|bs-200|Bausparen Plus neu|2.5"_s }));
    }

    void schlechterKatalogAendertNichts_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("fehler");
        QTest::addColumn<int>("stand");
        for (const bool postgres : { false, true }) {
            const char *engine = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s: missing file", engine)
                << postgres << u"fehlt"_s << int(Katalogabgleich::KeineDatei);
            QTest::addRow("%s: not a database", engine)
                << postgres << u"kaputt"_s << int(Katalogabgleich::Fehlerhaft);
            QTest::addRow("%s: table missing", engine)
                << postgres << u"tabelle"_s << int(Katalogabgleich::Fehlerhaft);
            QTest::addRow("%s: product group unknown", engine)
                << postgres << u"gruppe"_s << int(Katalogabgleich::Fehlerhaft);
            QTest::addRow("%s: key too long", engine)
                << postgres << u"zulang"_s << int(Katalogabgleich::Fehlerhaft);
        }
    }

    // Nothing is merged when one row cannot be: the products stay as they were.
    void schlechterKatalogAendertNichts()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, fehler);
        QFETCH(int, stand);
        auto db = neueHauptdatenbank(postgres);
        const QString ordner = programmordnerDerZeile();
        // Valid catalogue rows would turn this product into "Bausparen Klassik" with 1.5. Finding
        // "Alt" and 0.5 afterwards proves that good rows standing before the bad one were not
        // merged either.
        produktAnlegen(*db, u"BSK"_s, u"BS-100"_s, u"Alt"_s);
        const QString datei = produktkatalogDatei(ordner);
        if (fehler == u"kaputt"_s) {
            // The file object closes at the end of this block, so all 4096 bytes are written
            // before the check opens the file.
            QFile kaputt(datei);
            QVERIFY(kaputt.open(QIODevice::WriteOnly));
            kaputt.write(QByteArray(4096, 'x'));
        } else if (fehler != u"fehlt"_s) {
            katalogSchreiben(ordner,
                beispielkatalog
                    + QList<Katalogprodukt> { { u"BSK"_s,
                        fehler == u"zulang"_s ? u"SCHLUESSEL-ZU-LANG"_s : u"BS-300"_s, u"Neu"_s, 1 } });
            auto aendern = Connection::openSqlite(datei, u"katalog_aendern"_s);
            if (fehler == u"tabelle"_s)
                aendern->exec(u"ALTER TABLE produktneu RENAME TO produkte"_s);
            if (fehler == u"gruppe"_s)
                aendern->exec(
                    u"UPDATE produktneu SET Produktgruppe = 99 WHERE Produktschluessel = 'BS-300'"_s);
            // The connection has to go before its name is removed and before the check opens the
            // same file.
            aendern.reset();
            QSqlDatabase::removeDatabase(u"katalog_aendern"_s);
        }
        Anzeigeprotokoll protokoll;
        const Katalogergebnis ergebnis = produktschluesselcheck(*db, ordner, u"BSK"_s, protokoll.anzeige());
        QCOMPARE(int(ergebnis.stand), stand);
        QCOMPARE(produkte(*db), QStringList { u"BSK|BS-100|Alt|0.5"_s });
        // Exactly one message is expected; it names the catalogue file and also reaches the
        // status.
        QCOMPARE(protokoll.protokoll.size(), 1);
        QVERIFY2(protokoll.protokoll.first().contains(datei), qPrintable(protokoll.protokoll.first()));
        QVERIFY(protokoll.status.contains(protokoll.protokoll.first()));
    }
};

// The class is declared in a .cpp file, so its moc output has to be included below.
QTEST_GUILESS_MAIN(TestProduktschluesselcheck)
#include "tst_produktschluesselcheck.moc"
