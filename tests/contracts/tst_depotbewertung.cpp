/*
 * Checks the valuation of securities positions in a new main database on SQLite and on PostgreSQL.
 * The helpers fill depot, WKN and Devisen and read results back in uniform types; a test then runs
 * kalkdepotwerte, kalkdepotwerte2 or gespeicherteBewerten for a fixed day and looks at the stored
 * columns. One table of worked examples pins the arithmetic, while later tests compare a run
 * limited to changes with a full run through snapshots of the whole depot table. Those tests
 * depend on order: value once, change data, run, take the snapshot, then force the full run, which
 * works on the same rows. Some also inspect the state that steers the choice of run: the rows in
 * DepotNeuBewerten, the day from bewertetAm and the triggers on depot.
 */
#include "../core/hauptdatenbank.h"
#include "contracts/depotbewertung.h"
#include "dbadmin/depotbewertungsstand.h"
#include "platform/db/values.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using kalvero::db::Connection;

namespace {

// The valuation day is passed in rather than taken from the clock, so day counts stay fixed: 1
// January to this day is 180 days, 2 January is 179.
const QDate bewertungsheute(2026, 6, 30);

QDateTime depottag(int jahr, int monat, int t)
{
    return QDateTime(QDate(jahr, monat, t), QTime(0, 0));
}

// Builds an INSERT from a map of column to value. The map must hold at least one entry, since an
// empty column list is not valid SQL here. The table name goes in unquoted, the column names
// quoted.
void depotzeileEinfuegen(Connection &db, const QString &tabelle, const QVariantMap &werte)
{
    QStringList spalten;
    QStringList platzhalter;
    QVariantMap parameter;
    int i = 0;
    for (auto it = werte.cbegin(); it != werte.cend(); ++it, ++i) {
        spalten << db.quoteIdentifier(it.key());
        // Parameters are numbered instead of named after the column, because a name such as
        // W-Bezeichnung cannot serve as a placeholder. The counter runs along with the iterator,
        // so placeholder p0 belongs to the first column in both lists.
        platzhalter << u":p%1"_s.arg(i);
        parameter.insert(u"p%1"_s.arg(i), it.value());
    }
    db.exec(u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(tabelle, spalten.join(u", "_s), platzhalter.join(u", "_s)),
        parameter);
}

// Inserts a position on top of defaults and returns its number. The number is read back as the
// highest in the table, which holds as long as rows are numbered upwards and nothing else inserts
// in between.
qlonglong depotposition(Connection &db, const QVariantMap &werte)
{
    QVariantMap alle { { u"Referenz"_s, 4711.0 }, { u"Kaufdatum"_s, depottag(2026, 1, 2) }, { u"Kursfaktor"_s, 1.0 },
        { u"SonstigerErtrag"_s, 0.0 } };
    // On a shared key the caller's value replaces the default; columns named in neither map are
    // left to the database, which is how the tests get empty rates.
    alle.insert(werte);
    depotzeileEinfuegen(db, u"depot"_s, alle);
    return db.scalar(u"SELECT MAX(Nummer) FROM depot"_s).toLongLong();
}

// Adds a price row for DE0001 unless the caller overrides it. No default price is set, so callers
// give Kurs themselves. The default price date is one day before the valuation day, which lets a
// test tell the two dates apart.
void wertpapierzeile(Connection &db, const QVariantMap &werte)
{
    QVariantMap alle { { u"ISIN"_s, u"DE0001"_s }, { u"WKN"_s, u"100001"_s }, { u"W-Bezeichnung"_s, u"Bund 26"_s },
        { u"Datum"_s, depottag(2026, 6, 29) }, { u"Kursfaktor"_s, 1.0 }, { u"Risikoklasse"_s, 2.0 },
        { u"Branche"_s, u"Anleihen"_s }, { u"datenpool"_s, true } };
    alle.insert(werte);
    depotzeileEinfuegen(db, u"WKN"_s, alle);
}

// Reads one column and converts it by its name, since the two engines may hand back dates and
// truth values in different forms. A column not matched here is read as a number, so a further
// text or boolean column needs its own branch before it can be used as an expected value.
QVariant depotwert(Connection &db, qlonglong nummer, const QString &spalte)
{
    const QVariant roh = db.scalar(u"SELECT %1 FROM depot WHERE Nummer = :n"_s.arg(spalte), { { u"n"_s, nummer } });
    if (spalte.contains(u"datum"_s, Qt::CaseInsensitive))
        return kalvero::db::fromDb(roh, kalvero::db::ColumnType::DateTime);
    if (spalte == u"datenpool"_s)
        return kalvero::db::fromDb(roh, kalvero::db::ColumnType::Bool);
    if (spalte == u"Bezeichnung"_s || spalte == u"Branche"_s)
        return roh.toString();
    return roh.isNull() ? QVariant() : QVariant(roh.toDouble());
}

// Every column of every position, by number, as the program reads them.
QList<QVariantList> allePositionen(Connection &db)
{
    QList<QVariantList> zeilen;
    // The fixed order by number makes two snapshots comparable row by row with a plain list
    // comparison.
    QSqlQuery q = db.exec(u"SELECT * FROM depot ORDER BY Nummer"_s);
    while (q.next()) {
        QVariantList zeile;
        for (int i = 0; i < q.record().count(); ++i)
            zeile << (q.value(i).isNull() ? QVariant() : QVariant(q.value(i).toString()));
        zeilen << zeile;
    }
    return zeilen;
}

// Positions priced in euro and in dollars, without a price row (open, sold, priced later),
// bought today; valued once.
std::shared_ptr<Connection> bewerteterBestand(bool postgres)
{
    auto db = neueHauptdatenbank(postgres);
    wertpapierzeile(*db, { { u"Kurs"_s, 12.0 } });
    depotzeileEinfuegen(*db, u"Devisen"_s, { { u"DWKN"_s, u"USD"_s }, { u"Devise"_s, u"US-Dollar"_s }, { u"Kurs"_s, 1.05 } });
    // The quantities 5, 4, 3, 2, 6 and 1 are all different because the change statements further
    // down pick a position by them, for example WHERE Anzahl = 5. Changing one here silently
    // detaches those statements from their position.
    depotposition(*db, { { u"ISIN"_s, u"DE0001"_s }, { u"Anzahl"_s, 5.0 }, { u"Kaufkurs"_s, 10.0 } });
    depotposition(*db, { { u"ISIN"_s, u"DE0001"_s }, { u"Anzahl"_s, 4.0 }, { u"Kaufkurs"_s, 10.0 },
                           { u"DWKN"_s, u"USD"_s }, { u"Devisenkurs_Kauf"_s, 1.1 } });
    depotposition(*db, { { u"ISIN"_s, u"XX0001"_s }, { u"Anzahl"_s, 3.0 }, { u"Kaufkurs"_s, 10.0 } });
    depotposition(*db, { { u"ISIN"_s, u"XX0001"_s }, { u"Anzahl"_s, 2.0 }, { u"Kaufkurs"_s, 10.0 },
                           { u"Verkaufdatum"_s, depottag(2026, 5, 1) }, { u"Verkaufkurs"_s, 11.0 } });
    // DE0002 has no price row yet; the cases that add one give this dollar position its first
    // price.
    depotposition(*db, { { u"ISIN"_s, u"DE0002"_s }, { u"Anzahl"_s, 6.0 }, { u"Kaufkurs"_s, 10.0 },
                           { u"DWKN"_s, u"USD"_s } });
    depotposition(*db, { { u"Kaufdatum"_s, depottag(2026, 6, 30) }, { u"Anzahl"_s, 1.0 }, { u"Kaufkurs"_s, 8.0 },
                           { u"Rendite"_s, 4.0 } });
    // This first run uses up the record of changes and stores the day, so whatever a test does
    // next is the sole difference the following run has to find.
    depotbewertung::kalkdepotwerte(*db, bewertungsheute);
    return db;
}

// Runs change statements written in the PostgreSQL form. For SQLite each upper-case TRUE in the
// text becomes 1, also inside quoted values, so the statements must not carry that word as data.
void ausfuehren(Connection &db, const QStringList &anweisungen)
{
    for (const QString &anweisung : anweisungen)
        db.exec(db.dialect() == kalvero::db::Dialect::Postgres ? anweisung : QString(anweisung).replace(u"TRUE"_s, u"1"_s));
}

// The positions after a run over all of them.
QList<QVariantList> nachVollemLauf(Connection &db, const QDate &tag)
{
    kalvero::schema::depotbewertungsstand::allesNeuBewerten(db);
    depotbewertung::kalkdepotwerte(db, tag);
    return allePositionen(db);
}

} // namespace

// Qt Test calls the slot ending in _data first and then runs the slot of the same name once per
// row. Each row names its engine and each run builds its own database, so no test depends on what
// another left behind.
class TestDepotbewertung : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    // The worked examples of the valuation, each a position with its price and rate rows and the
    // values the valuation must leave.
    void beispiele_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QVariantMap>("positionswerte");
        QTest::addColumn<QVariantMap>("kurs"); // the WKN row; empty: the ISIN is not in the list
        QTest::addColumn<QVariant>("devisenkurs"); // the rate of "USD" in Devisen; null: no row
        QTest::addColumn<QVariantMap>("erwartet");
        const QVariant leer;
        for (const bool postgres : { false, true }) {
            const QByteArray e = postgres ? "postgres: " : "sqlite: ";
            // The factor divides the price: 10000 * 98.5 / 100 = 9850 and 10000 * 99 / 100 = 9900,
            // a gain of 50 or 0.51 percent. Days run to the price date, 2 January to 29 June =
            // 178, not to the valuation day. The yield uses a year of 360 days: 0.5076 * 360 / 178
            // = 1.03, where 365 days would give 1.04.
            QTest::newRow(e + "bond 10000 at 98.5, factor 100")
                << postgres
                << QVariantMap { { u"ISIN"_s, u"DE0001"_s }, { u"Anzahl"_s, 10000.0 }, { u"Kaufkurs"_s, 98.5 },
                       { u"Kursfaktor"_s, 100.0 }, { u"Devisenkurs_Kauf"_s, 1.0 } }
                << QVariantMap { { u"Kurs"_s, 99.0 }, { u"Kursfaktor"_s, 100.0 } } << leer
                << QVariantMap { { u"Kaufbetrag"_s, 9850.0 }, { u"Bewertung"_s, 9900.0 }, { u"Erfolg"_s, 50.0 },
                       { u"Tage"_s, 178.0 }, { u"Entwicklung"_s, 0.51 }, { u"Rendite"_s, 1.03 },
                       { u"Kursdatum"_s, depottag(2026, 6, 29) }, { u"Bezeichnung"_s, u"Bund 26"_s },
                       { u"datenpool"_s, true }, { u"RisikoKlasse"_s, 2.0 } };
            // For a sold position the sale amount and sale date take the place of price and price
            // date: 1100 - 1000 = 100, 10 percent over 180 days, so 10 * 360 / 180 = 20.
            QTest::newRow(e + "sold after 180 days")
                << postgres
                << QVariantMap { { u"Kaufdatum"_s, depottag(2026, 1, 1) }, { u"Anzahl"_s, 100.0 },
                       { u"Kaufkurs"_s, 10.0 }, { u"Verkaufdatum"_s, depottag(2026, 6, 30) },
                       { u"Verkaufkurs"_s, 11.0 } }
                << QVariantMap() << leer
                << QVariantMap { { u"Kaufbetrag"_s, 1000.0 }, { u"Verkaufbetrag"_s, 1100.0 },
                       { u"Erfolg"_s, 100.0 }, { u"Tage"_s, 180.0 }, { u"Entwicklung"_s, 10.0 },
                       { u"Rendite"_s, 20.0 } };
            // Amounts are divided by the rate: 5000 / 1.1 = 4545.45 at purchase and 5500 / 1.05 =
            // 5238.10 now. The gain is the difference of the amounts already rounded, 692.65;
            // unrounded amounts would give 692.64.
            QTest::newRow(e + "foreign currency")
                << postgres
                << QVariantMap { { u"ISIN"_s, u"DE0001"_s }, { u"Anzahl"_s, 100.0 }, { u"Kaufkurs"_s, 50.0 },
                       { u"Devisenkurs_Kauf"_s, 1.1 }, { u"DWKN"_s, u"USD"_s } }
                << QVariantMap { { u"Kurs"_s, 55.0 } } << QVariant(1.05)
                << QVariantMap { { u"Kaufbetrag"_s, 4545.45 }, { u"Bewertung"_s, 5238.10 },
                       { u"Erfolg"_s, 692.65 }, { u"Entwicklung"_s, 15.24 }, { u"Devisenkurs_Bewertung"_s, 1.05 } };
            // Without a price row the old price, date and flag must not survive. The value drops
            // to 0, so the result is 0 + 15 other income - 200 = -185, and the price date becomes
            // the valuation day.
            QTest::newRow(e + "ISIN not in the list")
                << postgres
                << QVariantMap { { u"ISIN"_s, u"XX999"_s }, { u"Anzahl"_s, 10.0 }, { u"Kaufkurs"_s, 20.0 },
                       { u"SonstigerErtrag"_s, 15.0 }, { u"Bewertungkurs"_s, 25.0 },
                       { u"Kursdatum"_s, depottag(2026, 3, 1) }, { u"datenpool"_s, true } }
                << QVariantMap() << leer
                << QVariantMap { { u"Kaufbetrag"_s, 200.0 }, { u"Bewertung"_s, 0.0 }, { u"Bewertungkurs"_s, 0.0 },
                       { u"Erfolg"_s, -185.0 }, { u"Kursdatum"_s, depottag(2026, 6, 30) }, { u"datenpool"_s, false } };
            // With 0 days a yearly yield would divide by zero, so the stored 7.5 stays. The
            // development is still computed: (0 + 10 - 200) / 200 = -95 percent.
            QTest::newRow(e + "bought today")
                << postgres
                << QVariantMap { { u"Kaufdatum"_s, depottag(2026, 6, 30) }, { u"Anzahl"_s, 10.0 },
                       { u"Kaufkurs"_s, 20.0 }, { u"SonstigerErtrag"_s, 10.0 }, { u"Rendite"_s, 7.5 } }
                << QVariantMap() << leer
                << QVariantMap { { u"Tage"_s, 0.0 }, { u"Rendite"_s, 7.5 }, { u"Entwicklung"_s, -95.0 } };
            // Rates that are missing, negative or 0 and a factor of 0 all count as 1, so no
            // division by zero or change of sign arises: 10 * 30 / 1 / 1 = 300.
            QTest::newRow(e + "empty and negative rates, factor 0")
                << postgres
                << QVariantMap { { u"ISIN"_s, u"DE0001"_s }, { u"Anzahl"_s, 10.0 }, { u"Kaufkurs"_s, 20.0 },
                       { u"Devisenkurs_Verkauf"_s, -2.0 }, { u"DWKN"_s, u"USD"_s } }
                << QVariantMap { { u"Kurs"_s, 30.0 }, { u"Kursfaktor"_s, 0.0 } } << QVariant(0.0)
                << QVariantMap { { u"Devisenkurs_Kauf"_s, 1.0 }, { u"Devisenkurs_Verkauf"_s, 1.0 },
                       { u"Devisenkurs_Bewertung"_s, 1.0 }, { u"Kursfaktor"_s, 1.0 }, { u"Bewertung"_s, 300.0 } };
            QTest::newRow(e + "empty valuation rate takes the purchase rate")
                << postgres
                << QVariantMap { { u"Anzahl"_s, 1.0 }, { u"Kaufkurs"_s, 2.0 }, { u"Devisenkurs_Kauf"_s, 2.0 } }
                << QVariantMap() << leer << QVariantMap { { u"Devisenkurs_Bewertung"_s, 2.0 } };
            // 2.675 has no exact binary form and lies slightly below the half cent, so plain
            // rounding could give 2.67. The development again starts from the rounded amount: (0 -
            // 1 - 2.68) / 2.68 = -137.31 percent.
            QTest::newRow(e + "cents round half away from zero")
                << postgres
                << QVariantMap { { u"Anzahl"_s, 1.0 }, { u"Kaufkurs"_s, 2.675 }, { u"SonstigerErtrag"_s, -1.0 } }
                << QVariantMap() << leer << QVariantMap { { u"Kaufbetrag"_s, 2.68 }, { u"Entwicklung"_s, -137.31 } };
        }
    }
    void beispiele()
    {
        // The macro also brings the variable postgres into scope, which is why it has no QFETCH of
        // its own.
        KALVERO_ENGINE_ROW();
        QFETCH(QVariantMap, positionswerte);
        QFETCH(QVariantMap, kurs);
        QFETCH(QVariant, devisenkurs);
        QFETCH(QVariantMap, erwartet);
        auto db = neueHauptdatenbank(postgres);
        if (!kurs.isEmpty())
            wertpapierzeile(*db, kurs);
        // Null means no rate row at all, while a value of 0 does insert a row with rate 0; the
        // example with empty rates depends on that difference.
        if (!devisenkurs.isNull())
            depotzeileEinfuegen(*db, u"Devisen"_s, { { u"DWKN"_s, u"USD"_s }, { u"Devise"_s, u"US-Dollar"_s }, { u"Kurs"_s, devisenkurs } });
        const qlonglong nummer = depotposition(*db, positionswerte);

        depotbewertung::kalkdepotwerte(*db, bewertungsheute);

        for (auto it = erwartet.cbegin(); it != erwartet.cend(); ++it) {
            const QVariant ist = depotwert(*db, nummer, it.key());
            // Doubles are compared with a small absolute tolerance. The null check is needed
            // because a null result converts to 0 and would otherwise pass where 0 is expected.
            if (it.value().typeId() == QMetaType::Double)
                QVERIFY2(qAbs(ist.toDouble() - it.value().toDouble()) < 1e-9 && !ist.isNull(),
                    qPrintable(u"%1: %2"_s.arg(it.key(), ist.toString())));
            else
                QCOMPARE(ist, it.value());
        }
    }

    // A position with a purchase amount of 0 gets no development and yield; the others are valued.
    void kaufbetragNull_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void kaufbetragNull()
    {
        KALVERO_ENGINE_ROW();
        auto db = neueHauptdatenbank(postgres);
        // Development and yield start with the values 5 and 6, so finding them null afterwards
        // shows that the run cleared them rather than just skipping them.
        const qlonglong null = depotposition(*db,
            { { u"Anzahl"_s, 10.0 }, { u"Kaufkurs"_s, 0.0 }, { u"Entwicklung"_s, 5.0 }, { u"Rendite"_s, 6.0 } });
        const qlonglong gut = depotposition(*db, { { u"Anzahl"_s, 10.0 }, { u"Kaufkurs"_s, 10.0 } });

        depotbewertung::kalkdepotwerte(*db, bewertungsheute);

        QCOMPARE(depotwert(*db, null, u"Kaufbetrag"_s).toDouble(), 0.0);
        QVERIFY(depotwert(*db, null, u"Entwicklung"_s).isNull());
        QVERIFY(depotwert(*db, null, u"Rendite"_s).isNull());
        QCOMPARE(depotwert(*db, gut, u"Entwicklung"_s).toDouble(), -100.0);
        // No price row means a value of 0 and days counted to the valuation day: -100 * 360 / 179
        // = -201.12.
        QCOMPARE(depotwert(*db, gut, u"Rendite"_s).toDouble(), -201.12);
    }

    // A second run of the day writes nothing; after one position changed, the next run writes
    // that position alone.
    void nurGeaendertes_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void nurGeaendertes()
    {
        KALVERO_ENGINE_ROW();
        auto db = neueHauptdatenbank(postgres);
        wertpapierzeile(*db, { { u"Kurs"_s, 12.0 } });
        const qlonglong erste = depotposition(*db, { { u"ISIN"_s, u"DE0001"_s }, { u"Anzahl"_s, 5.0 }, { u"Kaufkurs"_s, 10.0 } });
        depotposition(*db, { { u"Anzahl"_s, 3.0 }, { u"Kaufkurs"_s, 10.0 } });
        depotbewertung::kalkdepotwerte(*db, bewertungsheute);
        // The counter is set up after the first valuation, so the writes of that run are not in
        // the count.
        schreibzaehlerAnlegen(*db, { u"depot"_s });

        depotbewertung::kalkdepotwerte(*db, bewertungsheute);
        QCOMPARE(geschriebeneZeilen(*db), 0);

        db->exec(u"UPDATE depot SET Anzahl = 50 WHERE Nummer = :n"_s, { { u"n"_s, erste } });
        depotbewertung::kalkdepotwerte(*db, bewertungsheute);
        // One written row is the test's own UPDATE, the other is the valuation of that position. A
        // count of 3 would mean the second position had been written too.
        QCOMPARE(geschriebeneZeilen(*db), 2);
        QCOMPARE(depotwert(*db, erste, u"Bewertung"_s).toDouble(), 600.0);
        // The run has to take its entries out of the record, or the next run would value the same
        // position again.
        QCOMPARE(db->scalar(u"SELECT COUNT(*) FROM DepotNeuBewerten"_s).toInt(), 0);
    }

    // After any change the run that values only what can have changed leaves every position as
    // a run over all of them does. Each case changes the valued data (statements; a later day).
    void wieVollerLauf_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QStringList>("aenderung");
        QTest::addColumn<int>("tageSpaeter");
        QTest::addColumn<bool>("wirkt"); // whether the positions differ afterwards from before the change
        const QStringList keine;
        // Each entry holds a name, the change statements, the days added to the valuation day and
        // whether the snapshot must differ from the one before the change. That last flag guards
        // against a case whose statement matches no row and so tests nothing.
        const QList<std::tuple<const char *, QStringList, int, bool>> faelle {
            { "nothing changed", keine, 0, false },
            { "price changed", { u"UPDATE WKN SET Kurs = 13, Datum = '2026-06-30 00:00:00' WHERE ISIN = 'DE0001'"_s }, 0,
                true },
            { "price row added", { u"INSERT INTO WKN (ISIN, WKN, Kurs, Kursfaktor, Risikoklasse, Branche, datenpool)"
                                   " VALUES ('DE0002', '100002', 7, 1, 3, 'Fonds', TRUE)"_s },
                0, true },
            { "price row deleted", { u"DELETE FROM WKN WHERE ISIN = 'DE0001'"_s }, 0, true },
            { "sector renamed", { u"UPDATE WKN SET Branche = 'Renten' WHERE ISIN = 'DE0001'"_s }, 0, true },
            { "exchange rate changed", { u"UPDATE Devisen SET Kurs = 1.2 WHERE DWKN = 'USD'"_s }, 0, true },
            // The positions keep the rate they have; the run over all does the same.
            { "exchange rate deleted", { u"DELETE FROM Devisen WHERE DWKN = 'USD'"_s }, 0, false },
            { "next day", keine, 1, true },
            { "a year later, price changed", { u"UPDATE WKN SET Kurs = 14 WHERE ISIN = 'DE0001'"_s }, 365, true },
            { "new position", { u"INSERT INTO depot (Referenz, ISIN, Kaufdatum, Anzahl, Kaufkurs)"
                                " VALUES (4711, 'DE0001', '2026-02-02 00:00:00', 7, 9)"_s },
                0, true },
            { "position sold", { u"UPDATE depot SET Verkaufdatum = '2026-06-01 00:00:00', Verkaufkurs = 15"
                                 " WHERE Anzahl = 5"_s },
                0, true },
            // Valued again: the typed values go.
            { "result typed into a list", { u"UPDATE depot SET Bewertung = 1, Rendite = 99 WHERE Anzahl = 5"_s }, 0,
                false },
            { "distribution booked", { u"UPDATE depot SET SonstigerErtrag = 25 WHERE Anzahl = 3"_s }, 0, true },
            { "position deleted", { u"DELETE FROM depot WHERE Anzahl = 3"_s }, 0, true },
            { "threshold changed", { u"UPDATE depot SET KursZiel = 20, DepotBemerkung = 'x' WHERE Anzahl = 5"_s }, 0,
                true },
        };
        for (const bool postgres : { false, true }) {
            for (const auto &[name, aenderung, tage, wirkt] : faelle)
                QTest::newRow((QByteArray(postgres ? "postgres: " : "sqlite: ") + name).constData())
                    << postgres << aenderung << tage << wirkt;
        }
    }
    void wieVollerLauf()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QStringList, aenderung);
        QFETCH(int, tageSpaeter);
        QFETCH(bool, wirkt);
        auto db = bewerteterBestand(postgres);
        const QList<QVariantList> vorher = allePositionen(*db);
        // A later day alone already changes positions without a price: their price date follows
        // the run, so days since 2 January grow from 179 to 180.
        const QDate tag = bewertungsheute.addDays(tageSpaeter);
        ausfuehren(*db, aenderung);

        depotbewertung::kalkdepotwerte(*db, tag);
        const QList<QVariantList> nurGeaenderte = allePositionen(*db);

        // The limited run was captured above, before the helper on the right forces the full run
        // on the same database.
        QCOMPARE(nurGeaenderte, nachVollemLauf(*db, tag));
        QCOMPARE(nurGeaenderte != vorher, wirkt);
    }

    // A new price list (most price rows changed) is valued by the run over all, a few changed
    // prices by looking up their positions: both leave every position as a run over all does.
    void neuePreislisteUndEinzelnePreise_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void neuePreislisteUndEinzelnePreise()
    {
        KALVERO_ENGINE_ROW();
        auto db = bewerteterBestand(postgres);
        wertpapierzeile(*db, { { u"ISIN"_s, u"DE0002"_s }, { u"WKN"_s, u"100002"_s }, { u"Kurs"_s, 7.0 } });
        wertpapierzeile(*db, { { u"ISIN"_s, u"DE0003"_s }, { u"WKN"_s, u"100003"_s }, { u"Kurs"_s, 8.0 } });
        // All three price rows change at once, including DE0003, which no position holds. Further
        // down one row of three changes, which is the other path.
        db->exec(u"UPDATE WKN SET Kurs = 12.5"_s);
        depotbewertung::kalkdepotwerte(*db, bewertungsheute);
        const QList<QVariantList> neueListe = allePositionen(*db);
        QCOMPARE(neueListe, nachVollemLauf(*db, bewertungsheute));

        db->exec(u"UPDATE WKN SET Kurs = 13 WHERE ISIN = 'DE0001'"_s);
        depotbewertung::kalkdepotwerte(*db, bewertungsheute);
        const QList<QVariantList> einPreis = allePositionen(*db);
        QCOMPARE(einPreis, nachVollemLauf(*db, bewertungsheute));
        // Without this check the comparison above would also hold if the new price had reached no
        // position.
        QVERIFY(einPreis != neueListe);
    }

    // The valuation after a save values the saved position alone, with the prices as they are;
    // a price or rate changed meanwhile (or the day) is left to the next connect, which then
    // leaves every position as a run over all does.
    void nachDemSpeichern_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QStringList>("aenderung");
        QTest::addColumn<int>("tageSpaeter");
        const QList<std::tuple<const char *, QStringList, int>> faelle {
            { "price changed", { u"UPDATE WKN SET Kurs = 13, Datum = '2026-06-30 00:00:00' WHERE ISIN = 'DE0001'"_s }, 0 },
            { "price row added", { u"INSERT INTO WKN (ISIN, WKN, Kurs, Kursfaktor, Risikoklasse, Branche, datenpool)"
                                   " VALUES ('DE0002', '100002', 7, 1, 3, 'Fonds', TRUE)"_s },
                0 },
            { "exchange rate changed", { u"UPDATE Devisen SET Kurs = 1.2 WHERE DWKN = 'USD'"_s }, 0 },
            { "saved the next day", {}, 1 },
            { "saved the next day, price changed", { u"UPDATE WKN SET Kurs = 14 WHERE ISIN = 'DE0001'"_s }, 1 },
        };
        for (const bool postgres : { false, true }) {
            for (const auto &[name, aenderung, tage] : faelle)
                QTest::newRow((QByteArray(postgres ? "postgres: " : "sqlite: ") + name).constData())
                    << postgres << aenderung << tage;
        }
    }
    void nachDemSpeichern()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QStringList, aenderung);
        QFETCH(int, tageSpaeter);
        auto db = bewerteterBestand(postgres);
        const QDate tag = bewertungsheute.addDays(tageSpaeter);
        ausfuehren(*db, aenderung);
        // The open XX0001 position is chosen because none of the changes touches its price or
        // rate. The sold one with the same ISIN is excluded by its sale date.
        const qlonglong gespeichert
            = db->scalar(u"SELECT Nummer FROM depot WHERE ISIN = 'XX0001' AND Verkaufdatum IS NULL"_s).toLongLong();
        db->exec(u"UPDATE depot SET Anzahl = 30 WHERE Nummer = :n"_s, { { u"n"_s, gespeichert } });
        // Condenses the results of the other positions into one text, so a single comparison shows
        // whether the run after saving touched them.
        const auto andere = [&] {
            return db->scalar(u"SELECT SUM(Bewertung) || '/' || SUM(Erfolg) || '/' || SUM(Rendite) || '/' || SUM(Tage) || '/'"
                              " || MAX(Kursdatum) || '/' || MIN(Kursdatum) FROM depot"
                              " WHERE Nummer <> :n"_s,
                { { u"n"_s, gespeichert } });
        };
        const QVariant andereVorher = andere();

        depotbewertung::gespeicherteBewerten(*db, tag);

        QCOMPARE(depotwert(*db, gespeichert, u"Kaufbetrag"_s).toDouble(), 300.0);
        // This position has no price row, so its price date is the day of the save, even when the
        // others still carry the day before.
        QCOMPARE(depotwert(*db, gespeichert, u"Kursdatum"_s), QVariant(QDateTime(tag, QTime(0, 0))));
        QCOMPARE(andere(), andereVorher);
        // The saved position has left the record. Zero is also expected after a price change, so
        // pending prices are not kept as rows in this table.
        QCOMPARE(db->scalar(u"SELECT COUNT(*) FROM DepotNeuBewerten"_s).toInt(), 0);
        // The stored day must remain that of the last run over the whole stock. If a save moved it
        // forward, the next connect would take the other positions as valued for that day.
        QCOMPARE(kalvero::schema::depotbewertungsstand::bewertetAm(*db), bewertungsheute);

        const QList<QVariantList> nachSpeichern = allePositionen(*db);
        depotbewertung::kalkdepotwerte(*db, tag);
        const QList<QVariantList> beimVerbinden = allePositionen(*db);
        // Shows that the change really was left open until now; with the new price of 13, for
        // example, the first position goes from 60 to 65 in this run.
        QVERIFY(beimVerbinden != nachSpeichern);
        QCOMPARE(beimVerbinden, nachVollemLauf(*db, tag));
    }

    // A save without the triggers (the record may miss it) values every position.
    void nachDemSpeichernOhneAusloeser_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void nachDemSpeichernOhneAusloeser()
    {
        KALVERO_ENGINE_ROW();
        auto db = bewerteterBestand(postgres);
        // PostgreSQL ties a trigger name to its table and requires ON depot in the statement,
        // which SQLite does not accept.
        db->exec(u"DROP TRIGGER depotbewertung_update%1"_s.arg(postgres ? u" ON depot"_s : QString()));
        db->exec(u"UPDATE depot SET Anzahl = 30 WHERE Anzahl = 3"_s);
        // The price changes as well, and the comparison below expects it in the result: in this
        // state a save has to do the work of a full run instead of leaving prices to the next
        // connect.
        db->exec(u"UPDATE WKN SET Kurs = 13"_s);

        depotbewertung::gespeicherteBewerten(*db, bewertungsheute);

        const QList<QVariantList> nachSpeichern = allePositionen(*db);
        QCOMPARE(nachSpeichern, nachVollemLauf(*db, bewertungsheute));
    }

    // A valuation inside a longer transaction: what the transaction writes after it is recorded.
    void spaeterImSelbenVorgang_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void spaeterImSelbenVorgang()
    {
        KALVERO_ENGINE_ROW();
        auto db = neueHauptdatenbank(postgres);
        const qlonglong nummer = depotposition(*db, { { u"Anzahl"_s, 5.0 }, { u"Kaufkurs"_s, 10.0 } });
        depotbewertung::kalkdepotwerte(*db, bewertungsheute);
        db->transaction([&] {
            db->exec(u"UPDATE depot SET Anzahl = 6"_s);
            depotbewertung::kalkdepotwerte(*db, bewertungsheute);
            // Written after the valuation but before the commit. If the valuation kept its own
            // writes out of the record by something that lasts until the end of the transaction,
            // this change would be lost.
            db->exec(u"UPDATE depot SET Anzahl = 7"_s);
        });
        QCOMPARE(db->scalar(u"SELECT Nummer FROM DepotNeuBewerten"_s).toLongLong(), nummer);
        depotbewertung::kalkdepotwerte(*db, bewertungsheute);
        // 7 * 10 = 70; a result of 60 would mean that the quantity from the middle of the
        // transaction had stayed.
        QCOMPARE(depotwert(*db, nummer, u"Kaufbetrag"_s).toDouble(), 70.0);
    }

    // Without its triggers the record of changes is not trusted: every run values all positions.
    void ohneAusloeserAlles_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void ohneAusloeserAlles()
    {
        KALVERO_ENGINE_ROW();
        auto db = neueHauptdatenbank(postgres);
        const qlonglong nummer = depotposition(*db, { { u"Anzahl"_s, 5.0 }, { u"Kaufkurs"_s, 10.0 } });
        depotbewertung::kalkdepotwerte(*db, bewertungsheute);
        db->exec(u"DROP TRIGGER depotbewertung_update%1"_s.arg(postgres ? u" ON depot"_s : QString()));
        db->exec(u"UPDATE depot SET Anzahl = 7"_s);

        depotbewertung::kalkdepotwerte(*db, bewertungsheute);
        QCOMPARE(depotwert(*db, nummer, u"Kaufbetrag"_s).toDouble(), 70.0);

        // The next connect makes the trigger again and the run after it values everything.
        QVERIFY(kalvero::schema::depotbewertungsstand::sicherstellen(*db));
        // An invalid day is the state that makes the next run cover all positions. It is needed
        // because changes made while the trigger was absent left no entry in the record.
        QVERIFY(!kalvero::schema::depotbewertungsstand::bewertetAm(*db).isValid());
        db->exec(u"DROP TRIGGER depotbewertung_update%1"_s.arg(postgres ? u" ON depot"_s : QString()));
        db->exec(u"UPDATE depot SET Anzahl = 8"_s);
        QVERIFY(kalvero::schema::depotbewertungsstand::sicherstellen(*db));
        depotbewertung::kalkdepotwerte(*db, bewertungsheute);
        QCOMPARE(depotwert(*db, nummer, u"Kaufbetrag"_s).toDouble(), 80.0);
        QCOMPARE(kalvero::schema::depotbewertungsstand::bewertetAm(*db), bewertungsheute);
    }

    // A mark of a running valuation left in the file (SQLite) would stop the recording: the
    // next connect removes it and asks for a full run.
    void liegengebliebeneMarke()
    {
        auto db = neueHauptdatenbank(false);
        const qlonglong nummer = depotposition(*db, { { u"Anzahl"_s, 5.0 }, { u"Kaufkurs"_s, 10.0 } });
        depotbewertung::kalkdepotwerte(*db, bewertungsheute);
        // Imitates a valuation that ended without removing its mark. The update after it therefore
        // goes unrecorded, and just the full run asked for by sicherstellen can find it.
        db->exec(u"INSERT INTO Schluesselzaehler (Tabelle, Wert) VALUES ('DepotbewertungLaeuft', 1)"_s);
        db->exec(u"UPDATE depot SET Anzahl = 9"_s);

        QVERIFY(kalvero::schema::depotbewertungsstand::sicherstellen(*db));
        depotbewertung::kalkdepotwerte(*db, bewertungsheute);
        QCOMPARE(depotwert(*db, nummer, u"Kaufbetrag"_s).toDouble(), 90.0);
        db->exec(u"UPDATE depot SET Anzahl = 4"_s);
        // One entry proves that recording works again; with the mark still in place the count
        // would be 0.
        QCOMPARE(db->scalar(u"SELECT COUNT(*) FROM DepotNeuBewerten"_s).toInt(), 1);
    }

    // The takeover turns the single amount of a position without income rows into one row, once.
    void ertragsuebernahme_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void ertragsuebernahme()
    {
        KALVERO_ENGINE_ROW();
        auto db = neueHauptdatenbank(postgres);
        // Four starting states: sold with an amount, open with a negative amount, an amount that
        // already has an income row, and an amount of 0.
        const qlonglong verkauft = depotposition(*db, { { u"SonstigerErtrag"_s, 150.0 }, { u"Verkaufdatum"_s, depottag(2026, 5, 4) } });
        const qlonglong offen = depotposition(*db, { { u"SonstigerErtrag"_s, -20.0 } });
        const qlonglong mitZeilen = depotposition(*db, { { u"SonstigerErtrag"_s, 99.0 } });
        depotposition(*db, { { u"SonstigerErtrag"_s, 0.0 } });
        depotzeileEinfuegen(*db, u"ErtraegeDepot"_s, { { u"ID"_s, u"{00000000-0000-4000-8000-000000000001}"_s },
            { u"NummerDepot"_s, mitZeilen }, { u"Betrag"_s, 5.0 } });

        depotbewertung::kalkdepotwerte2(*db, bewertungsheute);
        depotbewertung::kalkdepotwerte2(*db, bewertungsheute);

        // One row each for the first two positions plus the row that was there before. The
        // position with amount 0 gets none, and the second call adds nothing because the rows now
        // exist.
        QCOMPARE(db->scalar(u"SELECT COUNT(*) FROM ErtraegeDepot"_s).toInt(), 3);
        const auto zeile = [&](qlonglong nummer) {
            QSqlQuery q = db->exec(u"SELECT Datum, Bezeichnung, Betrag, ID FROM ErtraegeDepot WHERE NummerDepot = :n"_s,
                { { u"n"_s, nummer } });
            q.next();
            return QVariantList { kalvero::db::fromDb(q.value(0), kalvero::db::ColumnType::DateTime), q.value(1),
                q.value(2).toDouble(), q.value(3).toString().size() };
        };
        // The new row is dated with the sale if there is one, otherwise with the valuation day.
        // Its ID has 38 characters: 32 hexadecimal digits, 4 hyphens and 2 braces.
        QCOMPARE(zeile(verkauft), (QVariantList { depottag(2026, 5, 4), u"übernommen"_s, 150.0, 38 }));
        QCOMPARE(zeile(offen), (QVariantList { depottag(2026, 6, 30), u"übernommen"_s, -20.0, 38 }));
    }
};

QTEST_MAIN(TestDepotbewertung)
#include "tst_depotbewertung.moc"
