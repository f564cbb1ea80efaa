/*
 * Tests the planning of sales targets on a fixed date: the recomputation by kalkplanung(), the
 * choice of a smiley, the dashboard's refresh and the planning window. The database tests fill
 * Planung and abschl through the Planungsdaten fixture, run kalkplanung() directly or through the
 * dashboard, and read the results from the table, the open datasets or the widgets. The flag
 * planungaktuell links the parts: a recomputation sets it, and closing the planning window clears
 * it. Pro-rata figures depend on the day of the year, so the fixture fixes the clock before
 * anything is computed.
 */
#include "../core/programmfixturen.h"
#include "berichtspruefung.h"
#include "contracts/planung.h"
#include "contracts/planungsrechnung.h"
#include "core/common/einstellungsini.h"
#include "core/common/gf.h"
#include "core/common/messagesink.h"
#include "core/mainwindow/fensterregister.h"
#include "core/mainwindow/klapppanel.h"
#include "core/common/programmwerte.h"
#include "core/mainwindow/dashboard.h"
#include "platform/db/dataset.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTableView>
#include <QToolButton>
#include <QScopeGuard>
#include <QtTest>

using namespace Qt::StringLiterals;
using kalvero::db::Dataset;

namespace {

// Day 73 of 2026, a year of 365 days.
const QDateTime tag73(QDate(2026, 3, 14), QTime(10, 0));

struct Planungsdaten
{
    explicit Planungsdaten(bool postgres)
        : modul(postgres)
    {
        // Two products of the institute DB, in groups 1 and 4. A contract added later counts only
        // if its institute and its key together match one of them. The group name is read from
        // PGruppen, so it agrees with the stored groups.
        for (const auto &[institut, schluessel, gruppe] :
            { std::tuple(u"DB"_s, u"LV"_s, 1), std::tuple(u"DB"_s, u"BSV"_s, 4) })
            db().exec(u"INSERT INTO PRODUKT (Institut, Produktschluessel, Beschreibung, Produktgruppe, PGText)"
                      " VALUES (:i, :s, 'Produkt', :g, (SELECT PGText FROM PGruppen WHERE Produktgruppe = :g))"_s,
                { { u"i"_s, institut }, { u"s"_s, schluessel }, { u"g"_s, double(gruppe) } });
    }

    kalvero::db::Connection &db()
    {
        return modul.db();
    }

    // Jahr is derived from the date. A null date is allowed and gives the year 0, because year()
    // of an invalid QDate is 0.
    void vertrag(const QString &institut, const QString &schluessel, const QDateTime &datum, double umsatz,
        double provision = 0, double bewertung = 0)
    {
        db().exec(u"INSERT INTO abschl (Referenz, Institut, Produktschluessel, Datum, Jahr, UmsatzEuro, ProvEuro,"
                  " Bewertung) VALUES (1, :i, :s, :d, :j, :u, :p, :b)"_s,
            { { u"i"_s, institut }, { u"s"_s, schluessel }, { u"d"_s, datum },
                { u"j"_s, double(datum.date().year()) }, { u"u"_s, umsatz }, { u"p"_s, provision },
                { u"b"_s, bewertung } });
    }

    // The valuation target is fixed at 0 here. A null QVariant leaves a target empty, which is not
    // the same as a target of 0; istUmsatz plants an old actual figure that a recomputation has to
    // replace.
    void plan(int jahr, int gruppe, const QVariant &umsatz, const QVariant &provision = 0.0,
        const QVariant &istUmsatz = 0.0)
    {
        db().exec(u"INSERT INTO Planung (Jahr, Produktgruppe, PGText, PlanUmsatz, PlanProvision, PlanBewertung,"
                  " IstUmsatz) VALUES (:j, :g, 'Gruppe', :u, :p, 0, :iu)"_s,
            { { u"j"_s, double(jahr) }, { u"g"_s, double(gruppe) }, { u"u"_s, umsatz }, { u"p"_s, provision },
                { u"iu"_s, istUmsatz } });
    }

    // A column name cannot be bound as a parameter, so it goes into the SQL text; year and group
    // are bound.
    QVariant planwert(int jahr, int gruppe, const QString &feld)
    {
        return db().scalar(u"SELECT %1 FROM Planung WHERE Jahr = :j AND Produktgruppe = :g"_s.arg(feld),
            { { u"j"_s, double(jahr) }, { u"g"_s, double(gruppe) } });
    }

    // Members are built in declaration order, so the clock is fixed before the data module starts,
    // and the message recorder exists before the sink that refers to it. Destruction runs
    // backwards, so the sink goes before its recorder.
    FesteUhr uhr { tag73 };
    Datenmodul modul;
    RecordingMessageSink meldungen;
    ScopedMessageSink sink { meldungen };
};

// Brings a computed percentage to two decimals before the comparison: 80 000 / 365 000 = 21.9178 %
// becomes 21.92.
double gerundet(const QVariant &wert)
{
    return std::round(wert.toDouble() * 100) / 100;
}

// Saves a picture only when KALVERO_SCREENSHOTS names a folder. A failed save marks the test as
// failed, but QVERIFY returns from this helper alone and the calling test goes on.
void planungsbild(QWidget &fenster, const QString &name)
{
    const QString ordner = qEnvironmentVariable("KALVERO_SCREENSHOTS");
    if (!ordner.isEmpty())
        QVERIFY(fenster.grab().save(ordner + u'/' + name + u".png"_s));
}

} // namespace

class TestPlanung : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    // Day 73 of 365, a target of 365 000 and 80 000 earned: 80 000 / 73 000 = 109.59 %, green,
    // laughing smiley.
    void zeitanteiligeZielerreichung_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void zeitanteiligeZielerreichung()
    {
        KALVERO_ENGINE_ROW();
        Planungsdaten p(postgres);
        p.plan(2026, 1, 365000.0, 36500.0);
        p.vertrag(u"DB"_s, u"LV"_s, tag73.addDays(-10), 50000, 3000);
        p.vertrag(u"DB"_s, u"LV"_s, tag73.addDays(-40), 30000, 900);
        kalkplanung(nullptr);

        QVERIFY(pw().planungaktuell);
        QCOMPARE(p.planwert(2026, 1, u"IstUmsatz"_s).toDouble(), 80000.0);
        // 3 900 of commission on 80 000 is 4.875 %; the value is compared without gerundet(), so
        // it has to be stored already rounded.
        QCOMPARE(p.planwert(2026, 1, u"IstRatio"_s).toDouble(), 4.88);
        // Measured against the whole year's target; ZEUmsatzPRT below is measured against the
        // target for the 73 days gone by.
        QCOMPARE(gerundet(p.planwert(2026, 1, u"ZielerreichungUmsatz"_s)), 21.92);
        Dataset &jahr = *p.modul.dm.tablePJahr;
        QCOMPARE(jahr.recordCount(), 1);
        QCOMPARE(gerundet(jahr.value(u"ZEUmsatzPRT"_s)), 109.59);
        QCOMPARE(planungszeile::zellfarbe(jahr.value(u"ZEUmsatzPRT"_s)), QVariant(QColor(149, 255, 149)));
        const auto figuren = zielfiguren(jahr);
        QCOMPARE(figuren[0].text, u"Umsatz: 109,59 %"_s);
        QCOMPARE(figuren[0].bild, 3);
        // 3 900 of a pro-rata 7 300: red, sad.
        QCOMPARE(figuren[1].text, u"Provision: 53,42 %"_s);
        QCOMPARE(figuren[1].bild, 1);
        QCOMPARE(planungszeile::zellfarbe(jahr.value(u"ZEProvisionPRT"_s)), QVariant(QColor(255, 72, 72)));
        // No valuation planned: image 0 and the label hidden.
        QCOMPARE(figuren[2].text, u"Bewertung: 0,00 %"_s);
        QCOMPARE(figuren[2].bild, 0);
    }

    // The recomputation on both engines: a year without contracts keeps its targets with actual
    // figures 0; a group with contracts and no planning row gets one, whose plan the next run
    // sets to 0; a target of 0 leaves the achievement empty on both engines; a contract whose key
    // names a product of another institute, or that has no statistics date, is left out.
    void neuberechnung_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void neuberechnung()
    {
        KALVERO_ENGINE_ROW();
        Planungsdaten p(postgres);
        // The 777 is a leftover actual figure; with no contract in 2025 the run has to write 0
        // over it.
        p.plan(2025, 1, 1000.0, 100.0, 777.0);
        p.plan(2026, 1, 0.0, QVariant());
        p.vertrag(u"DB"_s, u"LV"_s, QDateTime(QDate(2026, 1, 2), QTime(0, 0)), 500, 50);
        p.vertrag(u"DB"_s, u"BSV"_s, QDateTime(QDate(2026, 2, 2), QTime(0, 0)), 200, 20);
        // LV exists for DB only, so matching on the key alone would wrongly count these 9 999.
        p.vertrag(u"Sparkasse"_s, u"LV"_s, QDateTime(QDate(2026, 2, 2), QTime(0, 0)), 9999, 99);
        p.vertrag(u"DB"_s, u"LV"_s, QDateTime(), 123, 1);
        kalkplanung(nullptr);

        QCOMPARE(p.planwert(2025, 1, u"PlanUmsatz"_s).toDouble(), 1000.0);
        QCOMPARE(p.planwert(2025, 1, u"IstUmsatz"_s).toDouble(), 0.0);
        QCOMPARE(p.planwert(2025, 1, u"ZielerreichungUmsatz"_s).toDouble(), 0.0);
        QCOMPARE(p.planwert(2026, 1, u"IstUmsatz"_s).toDouble(), 500.0);
        QVERIFY(p.planwert(2026, 1, u"ZielerreichungUmsatz"_s).isNull());
        QVERIFY(p.planwert(2026, 1, u"PlanRatio"_s).isNull());
        QCOMPARE(p.planwert(2026, 4, u"IstUmsatz"_s).toDouble(), 200.0);
        QCOMPARE(p.planwert(2026, 4, u"PGText"_s).toString(), u"Bausparen"_s);
        QVERIFY(p.planwert(2026, 4, u"PlanUmsatz"_s).isNull());
        QCOMPARE(p.db().scalar(u"SELECT COUNT(*) FROM Planung"_s).toInt(), 3);

        kalkplanung(nullptr);
        QCOMPARE(p.planwert(2026, 4, u"PlanUmsatz"_s).toDouble(), 0.0);
        QCOMPARE(p.db().scalar(u"SELECT COUNT(*) FROM Planung"_s).toInt(), 3);
        // Two rows, as many as there are groups with counted contracts; rows kept from the first
        // run would raise the number.
        QCOMPARE(p.db().scalar(u"SELECT COUNT(*) FROM PlanungIst"_s).toInt(), 2);
    }

    void smileybild_data()
    {
        QTest::addColumn<double>("plan");
        QTest::addColumn<QVariant>("anteil");
        QTest::addColumn<int>("bild");
        // A plan of 0.5 already counts as none and outranks the 150 % achieved. The other rows fix
        // the limits: below 90 gives image 1, from 90 image 2, from 100 image 3.
        QTest::newRow("no plan") << 0.5 << QVariant(150.0) << 0;
        QTest::newRow("no figure") << 100.0 << QVariant() << 1;
        QTest::newRow("89.99") << 100.0 << QVariant(89.99) << 1;
        QTest::newRow("90") << 100.0 << QVariant(90.0) << 2;
        QTest::newRow("99.99") << 100.0 << QVariant(99.99) << 2;
        QTest::newRow("100") << 100.0 << QVariant(100.0) << 3;
    }
    void smileybild()
    {
        QFETCH(double, plan);
        QFETCH(QVariant, anteil);
        QFETCH(int, bild);
        QCOMPARE(planung::smileybild(
                     plan, anteil.isNull() ? std::nullopt : std::optional<double>(anteil.toDouble())),
            bild);
    }

    // The dashboard's refresh recomputes the planning while it is not current, and shows the
    // figures, the images and the caption; the valuation label only while the year plans a
    // valuation.
    void dashboardZeigtZielerreichung()
    {
        Planungsdaten p(false);
        p.plan(2026, 1, 365000.0, 36500.0);
        p.plan(2026, 4, 0.0, 0.0);
        // plan() writes a valuation target of 0, so it is raised here. Pro rata that is 100 * 73 /
        // 365 = 20, and the 19 of the BSV contract make 95 %, which is image 2.
        p.db().exec(u"UPDATE Planung SET PlanBewertung = 100 WHERE Produktgruppe = 4"_s);
        p.vertrag(u"DB"_s, u"LV"_s, tag73.addDays(-10), 80000, 3900);
        p.vertrag(u"DB"_s, u"BSV"_s, tag73.addDays(-10), 0, 0, 19);
        TGF gf(kalvero::test::freshDir(u"gf"_s) + u'/');
        GF = &gf;
        // Locals are destroyed in reverse order: the dashboard first, then this guard clears GF,
        // and only then gf itself, so the global pointer does not outlive its object.
        const auto gfZurueck = qScopeGuard([] { GF = nullptr; });
        gf.einstellungsini().schreiben(einstellung::smiley(), true);
        TDashboard dashboard;
        // The lambda refers to the local dashboard, so the registered routine may run only while
        // this test does.
        fensterregister().registrierenAblauf(u"kalkplanung"_s, [&dashboard] { kalkplanung(&dashboard); });
        pw().planungaktuell = false;
        dashboard.resize(900, 560);
        dashboard.show();
        dashboard.actAktualisierenExecute();

        QVERIFY(pw().planungaktuell);
        QCOMPARE(dashboard.labelZEUmsatz->text(), u"Umsatz: 109,59 %"_s);
        QCOMPARE(dashboard.LabelZEProvision->text(), u"Provision: 53,42 %"_s);
        QCOMPARE(dashboard.LabelZEBewertung->text(), u"Bewertung: 95,00 %"_s);
        QCOMPARE(dashboard.smileybild(0), 3);
        QCOMPARE(dashboard.smileybild(1), 1);
        QCOMPARE(dashboard.smileybild(2), 2);
        QVERIFY(!dashboard.AdvGlowButton40->isHidden());
        QVERIFY(!dashboard.LabelZEBewertung->isHidden());
        QCOMPARE(dashboard.AdvPanel4->caption(), u"Zielerreichung  zuletzt aktualisiert: 14.03.2026 10:00:00"_s);
        planungsbild(dashboard, u"dashboard_zielerreichung"_s);
    }

    // Choosing a year adds a row for every product group that lacks one; "ALLE" adds none; a
    // typed text that is no year is refused. A typed target recomputes the row's achievement.
    void fenster_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void fenster()
    {
        KALVERO_ENGINE_ROW();
        Planungsdaten p(postgres);
        p.plan(2026, 1, 365000.0, 36500.0);
        p.vertrag(u"DB"_s, u"LV"_s, tag73.addDays(-10), 80000, 3900);
        kalkplanung(nullptr);
        TPlanung fenster;
        fenster.show();
        QCOMPARE(fenster.comboJahr()->currentText(), u"2026"_s);
        QCOMPARE(fenster.comboJahr()->itemText(0), u"ALLE"_s);
        QCOMPARE(fenster.comboJahr()->itemText(fenster.comboJahr()->count() - 1), u"2027"_s);
        Dataset &zeilen = *fenster.planung();
        // One row was planned; the other eleven are added for the product groups that lacked one.
        QCOMPARE(zeilen.recordCount(), 12);
        QCOMPARE(p.db().scalar(u"SELECT COUNT(*) FROM Planung WHERE Jahr = 2026"_s).toInt(), 12);
        QVERIFY(zeilen.locate(u"Produktgruppe"_s, 1.0));
        QCOMPARE(gerundet(zeilen.value(u"ZEUmsatzPRT"_s)), 109.59);
        QCOMPARE(fenster.tageslabel()->text(),
            u"zeitanteiliger Zielerreichungsgrad wird für das Jahr 2026 ermittelt, es ist Tag 73 von insgesamt "
            "365 Tagen."_s);
        planungsbild(fenster, u"planung_2026"_s);
        p.modul.dm.tablesysdat->open();
        const QString bericht
            = berichtstext(u"Planung"_s, { p.modul.dm.tablesysdat, fenster.planung(), p.modul.dm.tablePJahr });
        QVERIFY(bericht.contains(u"365.000,00"_s));
        QVERIFY(bericht.contains(u"Bausparen"_s));

        QVERIFY(zeilen.locate(u"Produktgruppe"_s, 4.0));
        zeilen.edit();
        zeilen.setValue(u"PlanUmsatz"_s, 1000.0);
        zeilen.post();
        // Group 4 has no contracts, so it reaches 0 of 1 000. Posting the row has to work this out
        // and store it without another kalkplanung().
        QCOMPARE(p.planwert(2026, 4, u"ZielerreichungUmsatz"_s).toDouble(), 0.0);
        QCOMPARE(p.planwert(2026, 4, u"PlanUmsatz"_s).toDouble(), 1000.0);

        fenster.comboJahr()->setEditText(u"ALLE"_s);
        // setEditText() only changes the text, so the test loads the rows itself. ALLE shows 12
        // because 2026 is still the only year with rows.
        fenster.zeilenLaden();
        QCOMPARE(zeilen.recordCount(), 12);
        fenster.comboJahr()->setEditText(u"2028"_s);
        fenster.zeilenLaden();
        QCOMPARE(zeilen.recordCount(), 12);
        QCOMPARE(p.db().scalar(u"SELECT COUNT(*) FROM Planung"_s).toInt(), 24);
        fenster.comboJahr()->setEditText(u"zwanzig"_s);
        fenster.zeilenLaden();
        QCOMPARE(p.meldungen.entries().size(), 1);
        // The refused text writes one message and leaves the number of rows shown at 12.
        QCOMPARE(zeilen.recordCount(), 12);

        fenster.close();
        // Targets may have changed in the window, so closing it clears the flag and the
        // dashboard's next refresh recomputes.
        QVERIFY(!pw().planungaktuell);
    }
};

QTEST_MAIN(TestPlanung)
#include "tst_planung.moc"
