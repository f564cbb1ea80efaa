/*
 * Checks the rules behind a single contract: the arithmetic of a securities order, the suggested
 * follow-up date, two addresses and a few small decisions. The order arithmetic is table-driven: a
 * row names a step and the values before it, rechenschritt() runs that step, and the message and
 * the values after it are compared. A refused step has to return its input values unchanged along
 * with its message. The tests call the functions directly, without a database or a window.
 */
#include "contracts/einzelabschlussregeln.h"

#include <QUrlQuery>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The steps travel through the data table as int, so the rows cast them and rechenschritt()
// switches on a plain int; its default branch stands for StueckGerundet.
enum Rechenschritt { AufschlagNeu, BruttoVerlassen, Summe, Stueck, StueckGerundet };

Wertpapierergebnis rechenschritt(int schritt, const Wertpapierauftrag &auftrag)
{
    switch (schritt) {
    case AufschlagNeu:
        return aufschlagNeuBerechnen(auftrag);
    case BruttoVerlassen:
        return bruttokursVerlassen(auftrag);
    case Summe:
        return vertragssummeBerechnen(auftrag);
    case Stueck:
        return stueckzahlBerechnen(auftrag, false);
    default:
        return stueckzahlBerechnen(auftrag, true);
    }
}

// The rate defaults to 1, so a row that leaves it out calculates without conversion. fondsBoni is
// not set here, and the rows whose step does not work it out expect it to be 0.
Wertpapierauftrag orderwerte(double aufschlag, double kaufkurs, double brutto, double stueck, double umsatz,
    double devisenkurs = 1, bool verkauf = false)
{
    Wertpapierauftrag a;
    a.aufschlag = aufschlag;
    a.kaufkurs = kaufkurs;
    a.kursBrutto = brutto;
    a.stueck = stueck;
    a.umsatz = umsatz;
    a.devisenkurs = devisenkurs;
    a.verkauf = verkauf;
    return a;
}

} // namespace

Q_DECLARE_METATYPE(Wertpapierauftrag)

class TestEinzelabschlussregeln : public QObject
{
    Q_OBJECT

private slots:
    // The order arithmetic: what each button and the gross-price field make of the values.
    void wertpapierrechnung_data()
    {
        QTest::addColumn<int>("schritt");
        QTest::addColumn<Wertpapierauftrag>("vorher");
        QTest::addColumn<double>("brutto");
        QTest::addColumn<double>("netto");
        QTest::addColumn<double>("stueck");
        QTest::addColumn<double>("umsatz");
        QTest::addColumn<double>("fondsBoni");
        QTest::addColumn<QString>("meldung");

        // The bonus is the surcharge as a share of the gross price: 2.50 of 52.50 is 100 * 5 / 105
        // = 4.7619 %.
        QTest::newRow("*R: A 5 on net 50 gives gross 52.50 and FondsBoni 4.7619")
            << int(AufschlagNeu) << orderwerte(5, 50, 0, 0, 0) << 52.5 << 50.0 << 0.0 << 0.0
            << 100.0 * 5 / 105 << QString();
        // 33.333 * 1.03 = 34.33299, which is stored as 34.33; the net price keeps its three
        // decimals.
        QTest::newRow("*R rounds the whole gross price")
            << int(AufschlagNeu) << orderwerte(3, 33.333, 0, 0, 0) << 34.33 << 33.333 << 0.0 << 0.0
            << 100.0 * 3 / 103 << QString();
        QTest::newRow("*R without a surcharge stops")
            << int(AufschlagNeu) << orderwerte(0, 50, 7, 0, 0) << 7.0 << 50.0 << 0.0 << 0.0 << 0.0
            << u"Bitte erst einen Ausgabeaufschlag eingeben"_s;
        QTest::newRow("leaving gross 52.50 gives net 50.00 and the sum")
            << int(BruttoVerlassen) << orderwerte(5, 0, 52.5, 10, 0) << 52.5 << 50.0 << 10.0 << 525.0 << 0.0
            << QString();
        QTest::newRow("leaving gross divides by the exchange rate")
            << int(BruttoVerlassen) << orderwerte(5, 0, 52.5, 10, 0, 1.5) << 52.5 << 50.0 << 10.0 << 350.0
            << 0.0 << QString();
        // The net price 1 and the sum 3 do not fit the gross price, so they show that the stop
        // comes before either is written.
        QTest::newRow("leaving gross with exchange rate 0 stops")
            << int(BruttoVerlassen) << orderwerte(5, 1, 52.5, 10, 3, 0) << 52.5 << 1.0 << 10.0 << 3.0 << 0.0
            << u"Der Devisenkurs ist 0. Bitte tragen Sie einen Devisenkurs ein, Berechnung nicht möglich."_s;
        QTest::newRow("sum of a purchase at the gross price")
            << int(Summe) << orderwerte(5, 50, 52.5, 10, 0) << 52.5 << 50.0 << 10.0 << 525.0 << 0.0
            << QString();
        QTest::newRow("sum of a sale at the net price")
            << int(Summe) << orderwerte(5, 50, 52.5, 10, 0, 1, true) << 52.5 << 50.0 << 10.0 << 500.0 << 0.0
            << QString();
        QTest::newRow("sum fills an empty gross price from the net one")
            << int(Summe) << orderwerte(5, 50, 0, 2, 0) << 52.5 << 50.0 << 2.0 << 105.0 << 0.0 << QString();
        // With no surcharge the empty gross price stays 0 and the net price counts: 3 * 100 / 1.25
        // = 240.
        QTest::newRow("sum without surcharge at the net price in a foreign currency")
            << int(Summe) << orderwerte(0, 100, 0, 3, 0, 1.25) << 0.0 << 100.0 << 3.0 << 240.0 << 0.0
            << QString();
        QTest::newRow("sum with exchange rate 0 stops")
            << int(Summe) << orderwerte(0, 100, 0, 3, 9, 0) << 0.0 << 100.0 << 3.0 << 9.0 << 0.0
            << u"Der Devisenkurs ist 0. Bitte tragen Sie einen Devisenkurs ein, Berechnung nicht möglich."_s;
        // 1000 / 52.50 = 19.047619..., rounded to 19.04762; the entered sum stays as it is.
        QTest::newRow("units from 1000 at 52.50 keep five decimals")
            << int(Stueck) << orderwerte(5, 50, 52.5, 0, 1000) << 52.5 << 50.0 << 19.04762 << 1000.0 << 0.0
            << QString();
        // Whole units no longer match the entered sum, so it is recalculated: 19 * 52.50 = 997.50.
        QTest::newRow("rounded units from 1000 at 52.50 are 19 for 997.50")
            << int(StueckGerundet) << orderwerte(5, 50, 52.5, 0, 1000) << 52.5 << 50.0 << 19.0 << 997.5 << 0.0
            << QString();
        // 105 / 42 is exactly 2.5. Together with the next row this pins half-to-even rounding:
        // rounding halves up would give 3 here, and cutting off would give 3 instead of 4 there.
        QTest::newRow("rounded 2.5 units go to the even 2")
            << int(StueckGerundet) << orderwerte(0, 42, 0, 0, 105) << 0.0 << 42.0 << 2.0 << 84.0 << 0.0
            << QString();
        QTest::newRow("rounded 3.5 units go to the even 4")
            << int(StueckGerundet) << orderwerte(0, 10, 0, 0, 35) << 0.0 << 10.0 << 4.0 << 40.0 << 0.0
            << QString();
        // The units come from the gross price, 1050 / 52.50 = 20, and only the sum uses the sale
        // price, 20 * 50 = 1000. Dividing by the net price would give 21 units.
        QTest::newRow("units of a sale are priced at the net price afterwards")
            << int(Stueck) << orderwerte(5, 50, 52.5, 0, 1050, 1, true) << 52.5 << 50.0 << 20.0 << 1000.0
            << 0.0 << QString();
        QTest::newRow("units without a net price stop")
            << int(Stueck) << orderwerte(0, 0, 0, 4, 100) << 0.0 << 0.0 << 4.0 << 100.0 << 0.0
            << u"Der KursNetto ist 0, die Stückzahl kann nicht berechnet werden."_s;
        // The surcharge makes the gross price the one to divide by, and a net price of 0 gives
        // nothing to derive it from, so the message names the gross price.
        QTest::newRow("units without net and gross price stop")
            << int(StueckGerundet) << orderwerte(5, 0, 0, 4, 100) << 0.0 << 0.0 << 4.0 << 100.0 << 0.0
            << u"Der KursBrutto ist 0, die Stückzahl kann nicht berechnet werden."_s;
    }
    void wertpapierrechnung()
    {
        QFETCH(int, schritt);
        QFETCH(Wertpapierauftrag, vorher);
        QFETCH(double, brutto);
        QFETCH(double, netto);
        QFETCH(double, stueck);
        QFETCH(double, umsatz);
        QFETCH(double, fondsBoni);
        QFETCH(QString, meldung);
        const Wertpapierergebnis ergebnis = rechenschritt(schritt, vorher);
        QCOMPARE(ergebnis.meldung, meldung);
        QCOMPARE(ergebnis.werte.kursBrutto, brutto);
        QCOMPARE(ergebnis.werte.kaufkurs, netto);
        QCOMPARE(ergebnis.werte.stueck, stueck);
        QCOMPARE(ergebnis.werte.umsatz, umsatz);
        QCOMPARE(ergebnis.werte.fondsBoni, fondsBoni);
    }

    // An empty exchange rate counts as 1 and is written as 1.
    void leererDevisenkurs()
    {
        // The rate itself is 0; only devisenkursLeer tells an empty field from a typed 0, which
        // would stop the calculation. Here 5 * 20 / 1 = 100.
        Wertpapierauftrag vorher = orderwerte(0, 20, 0, 5, 0, 0);
        vorher.devisenkursLeer = true;
        const Wertpapierergebnis ergebnis = vertragssummeBerechnen(vorher);
        QVERIFY(ergebnis.ok());
        QCOMPARE(ergebnis.werte.umsatz, 100.0);
        QCOMPARE(ergebnis.werte.devisenkurs, 1.0);
        QVERIFY(!ergebnis.werte.devisenkursLeer);
        // The same order is refused when the gross price is left; an empty rate counting as 1 is
        // tested for the sum alone.
        QVERIFY(!bruttokursVerlassen(vorher).ok());
    }

    void wiedervorlage_data()
    {
        QTest::addColumn<QString>("monate");
        QTest::addColumn<QDate>("erwartet");
        const QDate vertrag(2025, 3, 10);
        // The expected dates follow months * 30 - 90 days: 12 gives 270, 3 gives 0, 1 gives -60
        // and 3,5 gives 15.
        QTest::newRow("12 months suggest 270 days later") << u"12"_s << vertrag.addDays(270);
        QTest::newRow("3 months suggest the contract date") << u"3"_s << vertrag;
        QTest::newRow("1 month lies before the contract") << u"1"_s << vertrag.addDays(-60);
        QTest::newRow("half months in German notation fall on their day") << u"3,5"_s << vertrag.addDays(15);
        // An invalid QDate stands for the expectation that no suggestion is made at all.
        QTest::newRow("an empty field suggests nothing") << u" "_s << QDate();
        QTest::newRow("text that is no number suggests nothing") << u"zwölf"_s << QDate();
    }
    void wiedervorlage()
    {
        QFETCH(QString, monate);
        QFETCH(QDate, erwartet);
        const auto vorschlag = wiedervorlageVorschlagen(QDate(2025, 3, 10), monate, u"Riester Rente"_s);
        QCOMPARE(vorschlag.has_value(), erwartet.isValid());
        if (!vorschlag)
            return;
        QCOMPARE(vorschlag->datum, erwartet);
        QCOMPARE(vorschlag->text, u"automatische Wiedervorlage aus Geschäftsabschluss Riester Rente"_s);
    }

    // The ISIN goes as a value: characters that would end it or start another key stay inside it.
    void kundenbereich_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("isin");
        QTest::newRow("plain ISIN") << u"https://kunden.example.org/"_s << u"DE0008404005"_s;
        // Left unescaped, the & would add a second awpo and the # would move the rest into the
        // fragment.
        QTest::newRow("ISIN with query characters") << u"https://kunden.example.org"_s << u"DE0&awpo=0#x y"_s;
    }
    void kundenbereich()
    {
        QFETCH(QString, host);
        QFETCH(QString, isin);
        const QUrl adresse = wertpapieraenderungAdresse(host.endsWith(u'/') ? host.chopped(1) : host, isin);
        QCOMPARE(adresse.host(), u"kunden.example.org"_s);
        QCOMPARE(adresse.path(), u"/KalveroKundenbereich/Default.aspx"_s);
        const QUrlQuery abfrage(adresse);
        // Asking for all values proves that awpo occurs once; queryItemValue() returns the first
        // match and would hide a second one.
        QCOMPARE(abfrage.allQueryItemValues(u"awpo"_s), QStringList { u"1"_s });
        QCOMPARE(abfrage.queryItemValue(u"EinzelISIN"_s, QUrl::FullyDecoded), isin);
        QVERIFY(wertpapieraenderungAdresse(QString(), isin).isEmpty());
    }

    void produktschluesselMelden()
    {
        const QUrl adresse = produktschluesselMeldenAdresse(u"support@example.org"_s);
        QCOMPARE(adresse.scheme(), u"mailto"_s);
        QCOMPARE(adresse.path(), u"support@example.org"_s);
        QCOMPARE(QUrlQuery(adresse).queryItemValue(u"subject"_s, QUrl::FullyDecoded),
            u"Produktschlüssel melden"_s);
        QVERIFY(produktschluesselMeldenAdresse(u"  "_s).isEmpty());
    }

    void kleinregeln()
    {
        QVERIFY(!suchtextLangGenug(u"84040"_s));
        QVERIFY(suchtextLangGenug(u"840400"_s));
        // 2029 is no leap year, so 29 February falls back to the 28th.
        QCOMPARE(fuenfJahreNach(QDateTime(QDate(2024, 2, 29), QTime(0, 0))).date(), QDate(2029, 2, 28));
        QCOMPARE(auftragsformularVorschlag(u"DB"_s), u"Wertpapierauftrag"_s);
        QCOMPARE(auftragsformularVorschlag(u"BHW"_s), u"WertpapierauftragPostbank"_s);
        QCOMPARE(auftragsformularVorschlag(u"Haspa"_s), u"WertpapierauftragPostbank"_s);
        // A null value gives false, and the boundary is exact: 4999 is still out, 5000 is in.
        QVERIFY(!wertpapierformel(QVariant()));
        QVERIFY(!wertpapierformel(4999));
        QVERIFY(wertpapierformel(5000));
    }
};

QTEST_GUILESS_MAIN(TestEinzelabschlussregeln)
#include "tst_einzelabschlussregeln.moc"
