/*
 * Checks two ways of rounding amounts to cents: certainCents, which answers only where it is sure
 * of the result, and the SQL from roundedToCentsSql, which must match the engine's own round. A
 * table of single amounts fixes where certainCents answers and where it leaves the amount to the
 * database. Then a long list from rundungswerte goes through a real database, and the two
 * roundings are compared there bit by bit.
 */
#include "dbfixture.h"
#include "platform/db/centrounding.h"
#include "testenv.h"

#include <QRandomGenerator>
#include <QtTest>
#include <cmath>
#include <cstring>
#include <limits>

using namespace Qt::StringLiterals;
using kalvero::db::Connection;

namespace {

// Amounts of every kind a valuation rounds: price × count ÷ factor ÷ rate, results and
// percentages with many decimals, values of three decimals (halves of a cent among them),
// amounts near a half cent and near the range's ends, tiny and huge ones, both signs.
QList<double> rundungswerte(int anzahl)
{
    // A fixed seed, so each run draws the same numbers and a failing amount comes up again.
    QRandomGenerator zufall(4711);
    const auto gleich = [&](double von, double bis) { return von + zufall.generateDouble() * (bis - von); };
    QList<double> werte;
    for (int i = 0; i < anzahl; ++i) {
        const double vorzeichen = zufall.bounded(2) == 0 ? 1.0 : -1.0;
        double wert = 0;
        // The kinds take turns: 200000 amounts give 25000 of each.
        switch (i % 8) {
        case 0:
            // A price in whole cents times a count. The divisors vary with i: 0 is divided by 100
            // and by 1.0832, 24 by 100 only, 40 by 1.0832 only, 8 by neither.
            wert = std::round(gleich(1, 500) * 100) / 100 * zufall.bounded(1, 20000) / (i % 3 == 0 ? 100.0 : 1.0)
                / (i % 5 == 0 ? 1.0832 : 1.0);
            break;
        case 1:
            wert = gleich(-1000, 1000) / gleich(1, 2000) * 360 / gleich(1, 100000) * 100;
            break;
        case 2:
            // Whole thousandths: a drawn 1234565 becomes 1234.565, half a cent.
            wert = double(zufall.bounded(0, 2000000000)) / 1000.0;
            break;
        case 3:
            // Half a cent, shifted by at most 0.0000002: a drawn 1234 gives 12.345 plus or minus
            // that much.
            wert = (double(zufall.bounded(0, 10000000)) + 0.5) / 100.0 + gleich(-2e-7, 2e-7);
            break;
        case 4:
            wert = gleich(0, 0.02);
            break;
        case 5:
            // Both sides of ten million, an amount that sichereCent_data leaves to the database.
            wert = gleich(9.9e6, 1.01e7);
            break;
        case 6:
            // The exponent is drawn evenly, not the amount, so tiny values come up about as often
            // as huge ones.
            wert = std::pow(10.0, gleich(-6, 15));
            break;
        default:
            wert = gleich(0, 1e7);
            break;
        }
        werte << vorzeichen * wert;
    }
    return werte;
}

bool bitgleich(double a, double b)
{
    // The operator == would take 0.0 and -0.0 for equal and NaN for unequal to itself; comparing
    // the bytes avoids both.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

class TestCentrounding : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    void sichereCent_data()
    {
        QTest::addColumn<double>("wert");
        QTest::addColumn<QVariant>("erwartet"); // null: left to the database
        const QVariant datenbank;
        QTest::newRow("amount") << 1234.5678 << QVariant(1234.57);
        QTest::newRow("negative amount") << -1234.5678 << QVariant(-1234.57);
        QTest::newRow("rounds down") << 9849.994 << QVariant(9849.99);
        QTest::newRow("whole cents") << 9850.0 << QVariant(9850.0);
        QTest::newRow("a cent") << 0.01 << QVariant(0.01);
        QTest::newRow("2.675 lies just below the half") << 2.675 << datenbank;
        // 0.125 has an exact binary form, so unlike 2.675 it lies on the half itself.
        QTest::newRow("exact half") << 0.125 << datenbank;
        QTest::newRow("below half a cent") << 0.004 << datenbank;
        QTest::newRow("negative below half a cent") << -0.004 << datenbank;
        QTest::newRow("zero") << 0.0 << datenbank;
        QTest::newRow("ten million") << 1e7 << datenbank;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << datenbank;
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << datenbank;
    }
    void sichereCent()
    {
        QFETCH(double, wert);
        QFETCH(QVariant, erwartet);
        const std::optional<double> cent = kalvero::db::certainCents(wert);
        // A null expectation means certainCents must give nothing, so an answer where it should
        // hold back fails too.
        QCOMPARE(cent.has_value(), !erwartet.isNull());
        if (cent)
            QVERIFY2(bitgleich(*cent, erwartet.toDouble()), qPrintable(QString::number(*cent, 'g', 17)));
    }

    // The rounding gives the very double the database's round gives, for every kind of amount,
    // whether it is certain of the cents or leaves them to the database.
    void wieDieDatenbank_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void wieDieDatenbank()
    {
        KALVERO_ENGINE_ROW();
        auto db = kalvero::test::openTestDatabase(postgres, false);
        db->exec(u"CREATE TABLE zahlen (nr INTEGER PRIMARY KEY, x DOUBLE PRECISION)"_s);
        const QList<double> werte = rundungswerte(200000);
        db->transaction([&] {
            const int jeAnweisung = 1000;
            for (int anfang = 0; anfang < werte.size(); anfang += jeAnweisung) {
                QStringList zeilen;
                // Seventeen significant digits bring a double back unchanged from its text. nr is
                // the index into werte, which the comparison below relies on.
                for (int i = anfang; i < std::min<int>(anfang + jeAnweisung, werte.size()); ++i)
                    zeilen << u"(%1, %2)"_s.arg(i).arg(werte.at(i), 0, 'g', 17);
                db->exec(u"INSERT INTO zahlen (nr, x) VALUES "_s + zeilen.join(u", "_s));
            }
            // The key -1 marks the row without an amount; it is no index into werte, so the
            // reading loop treats it apart and expects NULL to stay NULL.
            db->exec(u"INSERT INTO zahlen (nr, x) VALUES (-1, NULL)"_s);
        });
        // PostgreSQL's round takes a number of decimals only for NUMERIC, hence the cast there and
        // back.
        const QString datenbank
            = db->pick(u"round(x, 2)"_s, u"CAST(round(CAST(x AS NUMERIC), 2) AS DOUBLE PRECISION)"_s);
        QSqlQuery zeilen = db->exec(
            u"SELECT nr, x, %1, %2 FROM zahlen ORDER BY nr"_s.arg(kalvero::db::roundedToCentsSql(*db, u"x"_s), datenbank));
        int sicher = 0;
        int gelesen = 0;
        while (zeilen.next()) {
            ++gelesen;
            if (zeilen.value(0).toInt() < 0) {
                QVERIFY(zeilen.value(2).isNull());
                continue;
            }
            const double x = zeilen.value(1).toDouble();
            // Rules out a change in transport before the two roundings are compared.
            QVERIFY2(bitgleich(x, werte.at(zeilen.value(0).toInt())), "value changed on its way");
            const double schnell = zeilen.value(2).toDouble();
            const double erwartet = zeilen.value(3).toDouble();
            QVERIFY2(bitgleich(schnell, erwartet),
                qPrintable(u"%1: %2 instead of %3"_s.arg(x, 0, 'g', 17).arg(schnell, 0, 'g', 17).arg(erwartet, 0, 'g', 17)));
            if (kalvero::db::certainCents(x))
                ++sicher;
        }
        // The one extra row is the NULL; without this count a result that ended early would go
        // unnoticed.
        QCOMPARE(gelesen, werte.size() + 1);
        // Most amounts take the short way, so the comparison covers it.
        QVERIFY2(sicher > werte.size() / 2, qPrintable(QString::number(sicher)));
    }
};

QTEST_GUILESS_MAIN(TestCentrounding)
#include "tst_centrounding.moc"
