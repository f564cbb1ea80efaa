/*
 * Checks the calculated fields of the evaluation datasets: shares of a plan, ratios over contracts
 * and the running number of the newsletter list. One test calls the formula directly; the others
 * insert rows with SQL, open the datasets of the data module and read the fields, on both engines.
 * Rows must be inserted before a dataset is opened, and the planning year must be set before its
 * pro-rata shares are read. Percentages are rounded to two places before comparing, and an empty
 * value is kept distinct from 0.
 */
#include "../programmfixturen.h"
#include "core/common/programmwerte.h"
#include "core/records/auswertungsfelder.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using kalvero::db::Dataset;

namespace {

// The planning year 2026 on day 73 of 365, as the planning window sets it.
struct Planjahrwerte
{
    // Writes to values shared by the whole program through pw(), so an object of this type must
    // exist for as long as the fields are read.
    Planjahrwerte()
    {
        pw().planjahr = 2026;
        pw().planjahrtage = 365;
        pw().planjahrtag = 73;
    }
    // Back to zero, which stands for a planning year that is not set, so later tests do not
    // inherit 2026.
    ~Planjahrwerte()
    {
        pw().planjahr = pw().planjahrtage = pw().planjahrtag = 0;
    }
    // A copy would reset the shared values when it is destroyed, while the first object still
    // needs them.
    Planjahrwerte(const Planjahrwerte &) = delete;
    Planjahrwerte &operator=(const Planjahrwerte &) = delete;
};

// The last two columns are fixed: a rating plan of 0 against an actual 5. Every row thus also
// covers an actual value without a plan.
void planungszeile(kalvero::db::Connection &db, int jahr, int gruppe, double planUmsatz, double istUmsatz,
    double planProvision, double istProvision)
{
    db.exec(u"INSERT INTO Planung (Jahr, Produktgruppe, PlanUmsatz, IstUmsatz, PlanProvision, IstProvision,"
            " PlanBewertung, IstBewertung) VALUES (:jahr, :gruppe, :pu, :iu, :pp, :ip, 0, 5)"_s,
        { { u"jahr"_s, jahr }, { u"gruppe"_s, gruppe }, { u"pu"_s, planUmsatz }, { u"iu"_s, istUmsatz },
            { u"pp"_s, planProvision }, { u"ip"_s, istProvision } });
}

// Rounds to two decimals, so 33.333 becomes 33.33 and tiny floating-point differences between
// engines do not matter. Null turns into an invalid QVariant and never into 0.
QVariant rundeProzent(const QVariant &wert)
{
    return wert.isNull() ? QVariant() : QVariant(qRound64(wert.toDouble() * 100) / 100.0);
}

} // namespace

class TestAuswertungsfelder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    void planAnteil_data()
    {
        QTest::addColumn<double>("ist");
        QTest::addColumn<double>("plan");
        QTest::addColumn<int>("tage");
        QTest::addColumn<int>("tag");
        QTest::addColumn<QVariant>("prozent");
        // The plan up to day 73 is 120000 * 73 / 365 = 24000, and 30000 of 24000 is 125 %.
        QTest::newRow("a fifth of the year gone, a quarter reached")
            << 30000.0 << 120000.0 << 365 << 73 << QVariant(125.0);
        QTest::newRow("leap year, last day") << 366.0 << 366.0 << 366 << 366 << QVariant(100.0);
        QTest::newRow("no plan") << 30000.0 << 0.0 << 365 << 73 << QVariant();
        // The plan up to the last day is -100, so 50 gives -50 %. Only a plan of 0 has no share.
        QTest::newRow("negative plan is a plan") << 50.0 << -100.0 << 365 << 365 << QVariant(-50.0);
        // Zero days must give no result; dividing by the length of the year would be undefined
        // here.
        QTest::newRow("planning year not set") << 30000.0 << 120000.0 << 0 << 0 << QVariant();
    }

    void planAnteil()
    {
        QFETCH(double, ist);
        QFETCH(double, plan);
        QFETCH(int, tage);
        QFETCH(int, tag);
        QFETCH(QVariant, prozent);
        const std::optional<double> ergebnis = prozentVonPlanAnteil(ist, plan, { 2026, tage, tag });
        // An empty optional becomes an invalid QVariant, so "no result" can stand in the table as
        // an expected value.
        QCOMPARE(ergebnis ? rundeProzent(*ergebnis) : QVariant(), prozent);
    }

    // The year table: target shares for every year with a positive plan, the pro-rata shares only
    // for the planning year.
    void planjahre_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void planjahre()
    {
        KALVERO_ENGINE_ROW();
        Datenmodul modul(postgres);
        Planjahrwerte planjahr;
        // The two rows of 2026 are added up for the year: turnover 30000 of 120000 is 25 %, and
        // against the 24000 due by day 73 it is 125 %. Commission is 1500 of 10000, so 15 %, and
        // 75 % of the 2000 due by then.
        planungszeile(modul.db(), 2026, 1, 100000, 20000, 10000, 1500);
        planungszeile(modul.db(), 2026, 2, 20000, 10000, 0, 0);
        planungszeile(modul.db(), 2025, 1, 80000, 100000, 8000, 8000);
        planungszeile(modul.db(), 2024, 1, 0, 5000, -100, 50);
        Dataset &jahre = *modul.dm.tablePJahr;
        jahre.open();

        QVERIFY(jahre.locate(u"Jahr"_s, 2026.0));
        QCOMPARE(jahre.field(u"ZEUmsatz"_s).displayText(), u"25,00 %"_s);
        QCOMPARE(jahre.field(u"ZEUmsatzPRT"_s).displayText(), u"125,00 %"_s);
        QCOMPARE(rundeProzent(jahre.value(u"ZEProvision"_s)), QVariant(15.0));
        QCOMPARE(rundeProzent(jahre.value(u"ZEProvisionPRT"_s)), QVariant(75.0));
        QVERIFY(jahre.value(u"ZEBewertung"_s).isNull()); // a plan of 0
        QVERIFY(jahre.value(u"ZEBewertungPRT"_s).isNull());

        // The actual 100000 against a plan of 80000 gives 125 %; a share may exceed 100.
        QVERIFY(jahre.locate(u"Jahr"_s, 2025.0));
        QCOMPARE(rundeProzent(jahre.value(u"ZEUmsatz"_s)), QVariant(125.0));
        QVERIFY(jahre.value(u"ZEUmsatzPRT"_s).isNull()); // not the planning year

        QVERIFY(jahre.locate(u"Jahr"_s, 2024.0));
        QVERIFY(jahre.value(u"ZEUmsatz"_s).isNull()); // no plan
        // This differs from prozentVonPlanAnteil(), which does calculate with a negative plan.
        QVERIFY(jahre.value(u"ZEProvision"_s).isNull()); // a negative plan gives no target share
    }

    // The evaluation shares over the contracts of a period: an empty turnover gives 100 for the
    // ratio and the grouped shares, nothing for the branch list's new-business share.
    void auswertungsanteile_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void auswertungsanteile()
    {
        KALVERO_ENGINE_ROW();
        Datenmodul modul(postgres);
        kalvero::db::Connection &db = modul.db();
        db.exec(u"INSERT INTO stamm (Referenz, Nachname, Geschaeftsstelle) VALUES (1, 'Schmidt', 'Nord')"_s);
        // toDb() turns the date and the flag into the form the connected engine expects, so one
        // statement serves both.
        const auto vertrag = [&](int gruppe, const QString &text, double umsatz, double provision, bool neu) {
            db.exec(u"INSERT INTO abschl (Referenz, Datum, Produktgruppe, PGText, UmsatzEuro, ProvEuro,"
                    " Bewertung, Zusatzprovision, Neugeschaeft) VALUES (1, :datum, :gruppe, :text, :umsatz,"
                    " :prov, 1, 1, :neu)"_s,
                { { u"datum"_s, db.toDb(mitternacht(2026, 3, 2)) }, { u"gruppe"_s, gruppe },
                    { u"text"_s, text }, { u"umsatz"_s, umsatz }, { u"prov"_s, provision },
                    { u"neu"_s, db.toDb(neu) } });
        };
        // Group 1 has a turnover of 4000, of which 1000 is new business, and a commission of 80.
        // Group 2 has a commission but no turnover, which is the case of the empty divisor.
        vertrag(1, u"Vorsorge"_s, 1000, 50, true);
        vertrag(1, u"Vorsorge"_s, 3000, 30, false);
        vertrag(2, u"Sachwerte"_s, 0, 20, true);

        TDM2 &dm = modul.dm;
        for (auto *abfrage : { dm.tablequAbschluss, dm.tablequabschlG, dm.tablequabschlussgruppiert })
            abfrage->open();

        QCOMPARE(dm.tablequAbschluss->recordCount(), 3);
        // Keyed by turnover, which is different in all three contracts, so the order of the rows
        // does not matter.
        QMap<double, QVariant> ratios;
        for (dm.tablequAbschluss->first(); !dm.tablequAbschluss->eof(); dm.tablequAbschluss->next())
            ratios.insert(dm.tablequAbschluss->value(u"UmsatzEuro"_s).toDouble(),
                rundeProzent(dm.tablequAbschluss->value(u"Ratio"_s)));
        // The ratio is commission to turnover: 50 of 1000 is 5 %, 30 of 3000 is 1 %, and a
        // turnover of 0 gives 100.
        QCOMPARE(ratios, (QMap<double, QVariant> { { 0.0, 100.0 }, { 1000.0, 5.0 }, { 3000.0, 1.0 } }));

        QVERIFY(dm.tablequabschlG->locate(u"Produktgruppe"_s, 1.0));
        // New business of 1000 in a turnover of 4000.
        QCOMPARE(rundeProzent(dm.tablequabschlG->value(u"AnteilNG"_s)), QVariant(25.0));
        QVERIFY(dm.tablequabschlG->locate(u"Produktgruppe"_s, 2.0));
        QVERIFY(dm.tablequabschlG->value(u"AnteilNG"_s).isNull());

        Dataset &gruppiert = *dm.tablequabschlussgruppiert;
        QVERIFY(gruppiert.locate(u"Produktgruppe"_s, 1.0));
        // The ratio comes from the sums, 80 of 4000, which is 2 %; the mean of the single ratios 5
        // and 1 would be 3.
        QCOMPARE(rundeProzent(gruppiert.value(u"Ratio"_s)), QVariant(2.0));
        QCOMPARE(rundeProzent(gruppiert.value(u"AnteilNG"_s)), QVariant(25.0));
        QVERIFY(gruppiert.locate(u"Produktgruppe"_s, 2.0));
        QCOMPARE(gruppiert.field(u"Ratio"_s).displayText(), u"100,00 %"_s);
        QCOMPARE(gruppiert.field(u"AnteilNG"_s).displayText(), u"100,00 %"_s);
    }

    // The newsletter list numbers its recipients in the order shown, whichever row is current.
    void newsletterNummern_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void newsletterNummern()
    {
        KALVERO_ENGINE_ROW();
        Datenmodul modul(postgres);
        kalvero::db::Connection &db = modul.db();
        db.exec(u"INSERT INTO stamm (Referenz, Nachname) VALUES (1, 'Schmidt'), (2, 'Weber')"_s);
        const auto adresse = [&](double referenz, const QString &email, bool keinNewsletter) {
            db.exec(u"INSERT INTO EmailAdressen (Referenz, Email, KeinNewsletter) VALUES (:r, :e, :k)"_s,
                { { u"r"_s, referenz }, { u"e"_s, email }, { u"k"_s, db.toDb(keinNewsletter) } });
        };
        // Of five addresses three remain: the text that is no address and the one marked as
        // wanting no newsletter are left out, and neither may leave a gap in the numbers.
        adresse(1, u"a@schmidt.de"_s, false);
        adresse(1, u"keine Adresse"_s, false);
        adresse(2, u"b@weber.de"_s, false);
        adresse(2, u"abgemeldet@weber.de"_s, true);
        adresse(2, u"c@weber.de"_s, false);

        Dataset &liste = *modul.dm.queryEmailExport;
        liste.open();
        const int rcno = liste.field(u"RCNO"_s).index();
        QCOMPARE(liste.recordCount(), 3);
        QStringList gezeigt;
        for (int zeile = 0; zeile < 3; ++zeile) {
            // viewValue() reads a row by position without making it current. Numbers start at 1,
            // positions at 0.
            QCOMPARE(liste.viewValue(zeile, rcno).toInt(), zeile + 1);
            gezeigt << liste.viewValue(zeile, liste.field(u"Email"_s).index()).toString();
        }
        QCOMPARE(gezeigt, (QStringList { u"a@schmidt.de"_s, u"b@weber.de"_s, u"c@weber.de"_s }));
        // With the last row current, its own number is 3 and the first row still shows 1, so the
        // number follows the position and not the cursor.
        liste.last();
        QCOMPARE(liste.field(u"RCNO"_s).asInt(), 3);
        QCOMPARE(liste.viewValue(0, rcno).toInt(), 1);
    }
};

QTEST_MAIN(TestAuswertungsfelder)
#include "tst_auswertungsfelder.moc"
