/*
 * Checks the commission formulas, the share, discount and surcharge functions and the formula
 * catalogue as plain calculations, without a window or a database connection. Most tests come as a
 * pair: the slot ending in _data fills a table, and Qt Test calls its partner once per row. For
 * the formulas, a row's short-named inputs become a Vertragswerte through vertrag(), pass
 * formelPruefen(), go into rechnen() and return through ausgaben() as a map that is compared
 * whole. The tests share no state, so rows can be added or moved freely.
 */
#include "contracts/provisionsformeln.h"
#include "dbadmin/seedrows.h"

#include <QtTest>
#include <set>

using namespace Qt::StringLiterals;

namespace {

// Contract inputs by their short names (U, PB, A, BG, NM, MB, L, R, Z); a name left out is empty.
Vertragswerte vertrag(const QVariantMap &werte)
{
    // Keeps "not entered" apart from "entered as 0": a missing key gives an empty optional, while
    // a key with 0 gives an optional holding 0.0. The formulas with a fee depend on this, since
    // 1160 accepts BG = 0 but refuses an empty BG.
    const auto zahl = [&](const QString &name) {
        return werte.contains(name) ? std::optional<double>(werte.value(name).toDouble()) : std::nullopt;
    };
    // The values are assigned by position, so this order must match the members of Vertragswerte.
    // The first ten have the same type, and two swapped entries would still compile. A missing Z
    // becomes an empty string.
    return { zahl(u"U"_s), zahl(u"PB"_s), zahl(u"P"_s), zahl(u"W"_s), zahl(u"A"_s), zahl(u"BG"_s),
        zahl(u"NM"_s), zahl(u"MB"_s), zahl(u"L"_s), zahl(u"R"_s), werte.value(u"Z"_s).toString() };
}

// The outputs a formula wrote, by short name.
QVariantMap ausgaben(const Formelergebnis &ergebnis)
{
    QVariantMap map;
    // The pairs hold references to the result's members, so the table is valid only while ergebnis
    // lives, which covers this function.
    const std::pair<const std::optional<double> &, QString> felder[] { { ergebnis.umsatz, u"U"_s },
        { ergebnis.provBank, u"PB"_s }, { ergebnis.provision, u"P"_s }, { ergebnis.bewertung, u"W"_s } };
    // Outputs without a value stay out of the map. A row therefore also fails when a formula
    // writes something the row does not expect, and a written 0.0 differs from an output left
    // alone.
    for (const auto &[wert, name] : felder)
        if (wert)
            map.insert(name, *wert);
    return map;
}

} // namespace

class TestProvisionsformeln : public QObject
{
    Q_OBJECT

private slots:
    // Every formula with inputs that pass its checks; the expected amounts are worked out by hand
    // in the row's name and values, not taken from the code.
    void formelRechnet_data()
    {
        // The meaning of anteil depends on the formula: 40.0 is a percentage in 1050, 3.0 is per
        // mille in 1080 and 150.5 is an amount in 1070. Of the two Produktwerte, bpp is the bank's
        // percentage (1090, 1130, 5080) and bpf its fixed amount (1070); rows whose formula needs
        // neither pass 0.0.
        QTest::addColumn<int>("code");
        QTest::addColumn<QVariantMap>("eingaben");
        QTest::addColumn<double>("bpp");
        QTest::addColumn<double>("bpf");
        QTest::addColumn<double>("anteil");
        QTest::addColumn<QVariantMap>("erwartet");
        using M = QVariantMap;
        QTest::newRow("1050: 200 x 40 %")
            << 1050 << M { { u"PB"_s, 200 } } << 0.0 << 0.0 << 40.0 << M { { u"P"_s, 80.0 } };
        // Amounts are rounded to cents, so 40.7385 is expected as 40.74.
        QTest::newRow("1060: 123.45 x 33 % = 40.7385")
            << 1060 << M { { u"PB"_s, 123.45 } } << 0.0 << 0.0 << 33.0 << M { { u"P"_s, 40.74 } };
        QTest::newRow("1070: bank fixed 25, own fixed amount as it is")
            << 1070 << M {} << 0.0 << 25.0 << 150.5 << M { { u"PB"_s, 25.0 }, { u"P"_s, 150.5 } };
        QTest::newRow("1080: per mille, 250000 x 3")
            << 1080 << M { { u"U"_s, 250000 } } << 0.0 << 0.0 << 3.0 << M { { u"P"_s, 750.0 } };
        QTest::newRow("1080: per mille, 12345 x 2.5 = 30.8625")
            << 1080 << M { { u"U"_s, 12345 } } << 0.0 << 0.0 << 2.5 << M { { u"P"_s, 30.86 } };
        // Two rates apply to the same sum: 100000 x 0.5 / 100 = 500 for the bank commission and
        // the valuation, and 100000 x 2 / 1000 = 200 for the own commission.
        QTest::newRow("1081: 100000, margin 0.5 %, 2 per mille")
            << 1081 << M { { u"U"_s, 100000 }, { u"MB"_s, 0.5 } } << 0.0 << 0.0 << 2.0
            << M { { u"P"_s, 200.0 }, { u"PB"_s, 500.0 }, { u"W"_s, 500.0 } };
        // The own share is taken from the sum, 20000 x 50 % = 10000, and not from the bank
        // commission, which would give 300.
        QTest::newRow("1090: bank 3 % of 20000, own 50 % of the sum")
            << 1090 << M { { u"U"_s, 20000 } } << 3.0 << 0.0 << 50.0
            << M { { u"PB"_s, 600.0 }, { u"P"_s, 10000.0 } };
        QTest::newRow("1100: fee 300, 40 %") << 1100 << M { { u"BG"_s, 300 } } << 0.0 << 0.0 << 40.0
                                             << M { { u"PB"_s, 300.0 }, { u"P"_s, 120.0 } };
        QTest::newRow("1110: 50000 x 1.2 % = 600, 25 %")
            << 1110 << M { { u"U"_s, 50000 }, { u"MB"_s, 1.2 } } << 0.0 << 0.0 << 25.0
            << M { { u"PB"_s, 600.0 }, { u"P"_s, 150.0 } };
        QTest::newRow("1120: 1000 x 7.5 %, valuation twice")
            << 1120 << M { { u"U"_s, 1000 } } << 0.0 << 0.0 << 7.5
            << M { { u"P"_s, 75.0 }, { u"W"_s, 150.0 } };
        // The sum is first divided by the divisor of the payment frequency, and all three outputs
        // start from that result: W = 1000, PB = 2 % of it = 20 and P = 50 % of it = 500.
        QTest::newRow("1130: quartalsweise, 1030 / 1.03 = 1000")
            << 1130 << M { { u"U"_s, 1030 }, { u"Z"_s, u"quartalsweise"_s } } << 2.0 << 0.0 << 50.0
            << M { { u"PB"_s, 20.0 }, { u"P"_s, 500.0 }, { u"W"_s, 1000.0 } };
        QTest::newRow("1130: halbjährlich divides by 1.03")
            << 1130 << M { { u"U"_s, 2060 }, { u"Z"_s, u"halbjährlich"_s } } << 2.0 << 0.0 << 50.0
            << M { { u"PB"_s, 40.0 }, { u"P"_s, 1000.0 }, { u"W"_s, 2000.0 } };
        QTest::newRow("1130: monatlich divides by 1.05")
            << 1130 << M { { u"U"_s, 1050 }, { u"Z"_s, u"monatlich"_s } } << 2.0 << 0.0 << 50.0
            << M { { u"PB"_s, 20.0 }, { u"P"_s, 500.0 }, { u"W"_s, 1000.0 } };
        QTest::newRow("1130: zweimonatlich divides by 1.05")
            << 1130 << M { { u"U"_s, 2100 }, { u"Z"_s, u"zweimonatlich"_s } } << 1.0 << 0.0 << 10.0
            << M { { u"PB"_s, 20.0 }, { u"P"_s, 200.0 }, { u"W"_s, 400.0 } };
        QTest::newRow("1130: jährlich divides by 1")
            << 1130 << M { { u"U"_s, 1000 }, { u"Z"_s, u"jährlich"_s } } << 2.0 << 0.0 << 50.0
            << M { { u"PB"_s, 20.0 }, { u"P"_s, 500.0 }, { u"W"_s, 1000.0 } };
        QTest::newRow("1130: einmalig divides by 1")
            << 1130 << M { { u"U"_s, 500 }, { u"Z"_s, u"einmalig"_s } } << 2.0 << 0.0 << 50.0
            << M { { u"PB"_s, 10.0 }, { u"P"_s, 250.0 }, { u"W"_s, 500.0 } };
        // With a capital J the text no longer matches the yearly frequency and gets the divisor
        // 1.05 instead of 1: 1050 / 1.05 = 1000. Comparing without regard to case would give W =
        // 1050.
        QTest::newRow("1130: other letter case is another frequency")
            << 1130 << M { { u"U"_s, 1050 }, { u"Z"_s, u"Jährlich"_s } } << 2.0 << 0.0 << 50.0
            << M { { u"PB"_s, 20.0 }, { u"P"_s, 500.0 }, { u"W"_s, 1000.0 } };
        QTest::newRow("1140: 999.99 x 10 % = 99.999")
            << 1140 << M { { u"U"_s, 999.99 } } << 0.0 << 0.0 << 10.0 << M { { u"P"_s, 100.0 } };
        // The sum is an output here: 50 x 120 = 6000 is written to U, and the commission is 2 % of
        // that.
        QTest::newRow("1150: 50 x 120 months = 6000, 2 %")
            << 1150 << M { { u"R"_s, 50 }, { u"L"_s, 120 } } << 0.0 << 0.0 << 2.0
            << M { { u"U"_s, 6000.0 }, { u"P"_s, 120.0 } };
        QTest::newRow("1160: fee 0 counts, 10000 x 1.5 %")
            << 1160 << M { { u"BG"_s, 0 }, { u"U"_s, 10000 }, { u"NM"_s, 1.5 } } << 0.0 << 0.0 << 60.0
            << M { { u"PB"_s, 150.0 }, { u"P"_s, 90.0 } };
        // MB is a yearly rate spread over the term: 12000 x 2 % = 240 for a year, x 6 / 12 = 120
        // for the bank, and half of that is the own share.
        QTest::newRow("1170: 6 months of 2 % on 12000")
            << 1170 << M { { u"MB"_s, 2 }, { u"L"_s, 6 }, { u"U"_s, 12000 } } << 0.0 << 0.0 << 50.0
            << M { { u"PB"_s, 120.0 }, { u"P"_s, 60.0 } };
        // Fee and margin are added before the factor applies: 100 + 1 % of 10000 = 200, x 0.8 =
        // 160, and 50 % of that is 80. The next row has the same amounts with a term of 36 months,
        // where the full 200 counts.
        QTest::newRow("1180: 24 months, factor 0.8 of 200")
            << 1180 << M { { u"L"_s, 24 }, { u"BG"_s, 100 }, { u"U"_s, 10000 }, { u"NM"_s, 1 } } << 0.0 << 0.0
            << 50.0 << M { { u"PB"_s, 160.0 }, { u"P"_s, 80.0 } };
        QTest::newRow("1180: 36 months, factor 1")
            << 1180 << M { { u"L"_s, 36 }, { u"BG"_s, 100 }, { u"U"_s, 10000 }, { u"NM"_s, 1 } } << 0.0 << 0.0
            << 50.0 << M { { u"PB"_s, 200.0 }, { u"P"_s, 100.0 } };
        // U is expected as a written 0.0. Leaving it out of the expected map would mean that the
        // formula does not touch the sum.
        QTest::newRow("1190: 5 % of 4000, then the sum emptied")
            << 1190 << M { { u"U"_s, 4000 } } << 0.0 << 0.0 << 5.0
            << M { { u"P"_s, 200.0 }, { u"U"_s, 0.0 } };
        QTest::newRow("1200: 50 + 2 % of 10000, then the sum emptied")
            << 1200 << M { { u"BG"_s, 50 }, { u"U"_s, 10000 }, { u"NM"_s, 2 } } << 0.0 << 0.0 << 40.0
            << M { { u"PB"_s, 250.0 }, { u"P"_s, 100.0 }, { u"U"_s, 0.0 } };
        QTest::newRow("5010: 5 % surcharge on 10000")
            << 5010 << M { { u"U"_s, 10000 }, { u"A"_s, 5 } } << 0.0 << 0.0 << 40.0
            << M { { u"PB"_s, 500.0 }, { u"P"_s, 200.0 } };
        // The price already contains the surcharge, so it is taken out with 5 / 105: 10000 x 5 /
        // 105 = 476.19. Of this, 40 % is 190.476, rounded to 190.48. Formula 5010 takes 5 % of the
        // same sum and reaches 500.
        QTest::newRow("5020: surcharge inside the price, 10000 x 5 / 105")
            << 5020 << M { { u"U"_s, 10000 }, { u"A"_s, 5 } } << 0.0 << 0.0 << 40.0
            << M { { u"PB"_s, 476.19 }, { u"P"_s, 190.48 } };
        QTest::newRow("5030: 2.5 % on 2000") << 5030 << M { { u"U"_s, 2000 }, { u"A"_s, 2.5 } } << 0.0 << 0.0
                                             << 30.0 << M { { u"PB"_s, 50.0 }, { u"P"_s, 15.0 } };
        QTest::newRow("5040: 2050 x 2.5 / 102.5") << 5040 << M { { u"U"_s, 2050 }, { u"A"_s, 2.5 } } << 0.0
                                                  << 0.0 << 30.0 << M { { u"PB"_s, 50.0 }, { u"P"_s, 15.0 } };
        QTest::newRow("5041: as 5040, valuation = bank commission")
            << 5041 << M { { u"U"_s, 2050 }, { u"A"_s, 2.5 } } << 0.0 << 0.0 << 30.0
            << M { { u"PB"_s, 50.0 }, { u"W"_s, 50.0 }, { u"P"_s, 15.0 } };
        QTest::newRow("5050: 80 x 25 %")
            << 5050 << M { { u"PB"_s, 80 } } << 0.0 << 0.0 << 25.0 << M { { u"P"_s, 20.0 } };
        QTest::newRow("5060: 80 x 12.5 %")
            << 5060 << M { { u"PB"_s, 80 } } << 0.0 << 0.0 << 12.5 << M { { u"P"_s, 10.0 } };
        // PB is an input of this formula and not one of its outputs, so it is missing from the
        // expected map although W repeats its value.
        QTest::newRow("5061: valuation = the entered bank commission")
            << 5061 << M { { u"PB"_s, 80 } } << 0.0 << 0.0 << 12.5
            << M { { u"W"_s, 80.0 }, { u"P"_s, 10.0 } };
        QTest::newRow("5070: 3 % of 4000, valuation = bank commission")
            << 5070 << M { { u"U"_s, 4000 }, { u"A"_s, 3 } } << 0.0 << 0.0 << 50.0
            << M { { u"PB"_s, 120.0 }, { u"W"_s, 120.0 }, { u"P"_s, 60.0 } };
        QTest::newRow("5080: bank 1.5 % of 4000, own 1 % of the sum")
            << 5080 << M { { u"U"_s, 4000 } } << 1.5 << 0.0 << 1.0
            << M { { u"PB"_s, 60.0 }, { u"W"_s, 60.0 }, { u"P"_s, 40.0 } };
    }
    void formelRechnet()
    {
        QFETCH(int, code);
        QFETCH(QVariantMap, eingaben);
        QFETCH(double, bpp);
        QFETCH(double, bpf);
        QFETCH(double, anteil);
        const Provisionsformel *formel = formelZuCode(code);
        // QVERIFY leaves the test function on failure, so an unknown code ends the row here before
        // the pointer is used.
        QVERIFY(formel);
        const Vertragswerte werte = vertrag(eingaben);
        // An empty message means the inputs are accepted. Checking this first keeps the rows to
        // inputs that satisfy the formula's own conditions.
        QCOMPARE(formelPruefen(*formel, werte), QString());
        QTEST(ausgaben(formel->rechnen(werte, Produktwerte { bpp, bpf }, anteil)), "erwartet");
    }

    // The rows above cover every formula, and the catalogue that the database ships describes
    // exactly these codes (besides 0 and 5000, which mean "no formula").
    void katalogDecktDieFormeltexteAb()
    {
        // Sets are used because only the codes matter: duplicates collapse, and the order of the
        // seed rows and the catalogue plays no part.
        std::set<int> beschrieben;
        for (const auto &zeile : kalvero::schema::seedRows(QDate(2020, 8, 26)))
            if (zeile.table == u"Formeln"_s)
                beschrieben.insert(zeile.values.value(u"Berechnungsformel"_s).toInt());
        // erase() returns how many elements it removed, so this line checks that both codes are
        // seeded and also takes them out before the comparison below.
        QVERIFY(beschrieben.erase(0) && beschrieben.erase(5000));
        std::set<int> gerechnet;
        for (const Provisionsformel &formel : formelkatalog())
            gerechnet.insert(formel.code);
        // Equality works in both directions: a formula without a seeded text fails, and so does a
        // seeded text without a formula. A new code therefore has to be added on both sides, and
        // its calculation rows go into formelRechnet_data by hand.
        QCOMPARE(gerechnet, beschrieben);
        // The two codes without a formula give a null pointer, just like 1055, which lies between
        // existing codes.
        QVERIFY(!formelZuCode(0));
        QVERIFY(!formelZuCode(5000));
        QVERIFY(!formelZuCode(1055));
    }

    void formelPrueft_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QVariantMap>("eingaben");
        QTest::addColumn<QString>("meldung");
        using M = QVariantMap;
        // The messages are compared character by character, including the final full stop, which
        // m3 does not have.
        const QString m1 = u"Sie haben noch keine ProvisionBank eingetragen."_s;
        const QString m3 = u"Sie müssen erst die Laufzeit eintragen"_s;
        const QString m4 = u"Sie müssen erst die monatliche Rate eintragen."_s;
        const QString m5 = u"Sie müssen erst die Nominalmarge eintragen."_s;
        const QString m6 = u"Sie müssen erst die Bearbeitungsgebühr (auch 0) eintragen."_s;
        const QString m8 = u"Sie müssen erst die Laufzeitmonate (mindestens 1) eintragen."_s;
        const QString m9 = u"Sie haben noch keinen Ausgabeaufschlag eingetragen."_s;
        QTest::newRow("1050 without bank commission") << 1050 << M {} << m1;
        // A bank commission of 0 counts as not entered, unlike the fee in 1160, where 0 is a valid
        // entry.
        QTest::newRow("5061 with bank commission 0") << 5061 << M { { u"PB"_s, 0 } } << m1;
        QTest::newRow("1130 without payment frequency")
            << 1130 << M {} << u"Sie haben noch keine Zahlungsweise eingetragen."_s;
        QTest::newRow("1150 term 0 with the rate set") << 1150 << M { { u"L"_s, 0 }, { u"R"_s, 100 } } << m3;
        QTest::newRow("1150 rate 0.5") << 1150 << M { { u"L"_s, 12 }, { u"R"_s, 0.5 } } << m4;
        QTest::newRow("1150 rate empty") << 1150 << M { { u"L"_s, 12 } } << m4;
        QTest::newRow("1160 fee empty") << 1160 << M { { u"NM"_s, 1 } } << m6;
        // With everything empty both checks would fail, so the message shows which comes first.
        // Swapping the checks would bring up m6 here.
        QTest::newRow("1160 margin checked before the fee") << 1160 << M {} << m5;
        QTest::newRow("1170 bank margin empty")
            << 1170 << M { { u"L"_s, 12 } } << u"Sie müssen erst die MargeBank eintragen."_s;
        // A term is present but below one month, so it is refused with the same message as the
        // empty term in the 1180 row.
        QTest::newRow("1170 term 0.5 months") << 1170 << M { { u"MB"_s, 1 }, { u"L"_s, 0.5 } } << m8;
        QTest::newRow("1180 term empty") << 1180 << M { { u"NM"_s, 1 }, { u"BG"_s, 0 } } << m8;
        QTest::newRow("1200 margin 0") << 1200 << M { { u"NM"_s, 0 }, { u"BG"_s, 1 } } << m5;
        QTest::newRow("5020 surcharge empty") << 5020 << M { { u"U"_s, 100 } } << m9;
        QTest::newRow("5070 surcharge 0") << 5070 << M { { u"A"_s, 0 } } << m9;
        QTest::newRow("1080 has no checks") << 1080 << M {} << QString();
    }
    void formelPrueft()
    {
        QFETCH(int, code);
        QFETCH(QVariantMap, eingaben);
        // The pointer is dereferenced directly, so a row may only name codes that the catalogue
        // contains.
        QTEST(formelPruefen(*formelZuCode(code), vertrag(eingaben)), "meldung");
    }

    void anteilholen_data()
    {
        QTest::addColumn<QString>("institut");
        QTest::addColumn<QString>("bereich");
        QTest::addColumn<bool>("neugeschaeft");
        QTest::addColumn<QDateTime>("vertragsdatum");
        QTest::addColumn<double>("anteil");
        // The two dates lie on either side of the turn of the year that decides the DB stationary
        // case. The share drops to the normal one only when new business, the institute DB, the
        // area Stationär and a date after 2011 come together; the rows below change one of these
        // at a time.
        const QDateTime januar2012(QDate(2012, 1, 2), QTime(0, 0));
        const QDateTime silvester2011(QDate(2011, 12, 31), QTime(0, 0));
        QTest::newRow("DB stationary, new business after 2011: normal share")
            << u"DB"_s << u"Stationär"_s << true << januar2012 << 30.0;
        QTest::newRow("DB stationary, new business on 31.12.2011: new-business share")
            << u"DB"_s << u"Stationär"_s << true << silvester2011 << 45.0;
        QTest::newRow("DB stationary, normal business: normal share")
            << u"DB"_s << u"Stationär"_s << false << januar2012 << 30.0;
        QTest::newRow("Postbank, new business: new-business share")
            << u"Postbank"_s << u"Stationär"_s << true << januar2012 << 45.0;
        QTest::newRow("DB mobile sales, new business: new-business share")
            << u"DB"_s << u"Mobiler Vertrieb"_s << true << januar2012 << 45.0;
        QTest::newRow("institute compared exactly")
            << u"db"_s << u"Stationär"_s << true << januar2012 << 45.0;
        // A null QDateTime does not count as a date after 2011, so the new-business share remains.
        QTest::newRow("no contract date, new business")
            << u"DB"_s << u"Stationär"_s << true << QDateTime() << 45.0;
    }
    void anteilholen()
    {
        QFETCH(QString, institut);
        QFETCH(QString, bereich);
        QFETCH(bool, neugeschaeft);
        QFETCH(QDateTime, vertragsdatum);
        // The leading :: is needed because the slot of the same name hides the free function. The
        // new-business share (45) comes before the normal one (30); both are doubles, so the
        // compiler would not notice a swap.
        QTEST(::anteilholen(neugeschaeft, vertragsdatum, 45.0, 30.0, { institut, bereich }), "anteil");
    }

    void rabattierung_data()
    {
        QTest::addColumn<double>("satz");
        QTest::addColumn<double>("bank");
        QTest::addColumn<double>("eigen");
        QTest::addColumn<double>("satzDanach");
        QTest::addColumn<double>("bankDanach");
        QTest::addColumn<double>("eigenDanach");
        // The discount is rounded before it is subtracted: 55.55 - 5.56 = 49.99. Rounding the
        // remainder instead would turn 49.995 into 50.00.
        QTest::newRow("10 %: 100.00 and 55.55 (5.555 rounds to 5.56)")
            << 10.0 << 100.0 << 55.55 << 10.0 << 90.0 << 49.99;
        // A rate above 100 is not cut back to 100 but dropped to 0, and the returned rate shows
        // this. Exactly 100, tested below, is still valid.
        QTest::newRow("150 % becomes 0 and changes nothing")
            << 150.0 << 100.0 << 55.55 << 0.0 << 100.0 << 55.55;
        QTest::newRow("below 0 becomes 0 and changes nothing")
            << -5.0 << 100.0 << 55.55 << 0.0 << 100.0 << 55.55;
        QTest::newRow("100 % leaves nothing") << 100.0 << 80.0 << 40.0 << 100.0 << 0.0 << 0.0;
        QTest::newRow("2.5 % of 33.33: 0.83325 rounds to 0.83")
            << 2.5 << 33.33 << 33.33 << 2.5 << 32.5 << 32.5;
    }
    void rabattierung()
    {
        QFETCH(double, satz);
        QFETCH(double, bank);
        QFETCH(double, eigen);
        const Rabattergebnis ergebnis = ::rabattierung(satz, bank, eigen);
        QTEST(ergebnis.rabattsatz, "satzDanach");
        QTEST(ergebnis.provBank, "bankDanach");
        QTEST(ergebnis.provision, "eigenDanach");
    }

    void zuschlag_data()
    {
        QTest::addColumn<int>("modus");
        QTest::addColumn<double>("provision");
        QTest::addColumn<double>("erwartet");
        QTest::newRow("expert and career 5 + 2 on 100") << 3 << 100.0 << 107.0;
        QTest::newRow("expert only") << 1 << 100.0 << 105.0;
        QTest::newRow("career only") << 2 << 100.0 << 102.0;
        QTest::newRow("none") << 0 << 100.0 << 100.0;
        // The mode is compared as a whole number and not read as bits: 7 contains the bits of both
        // 1 and 2 but adds nothing.
        QTest::newRow("unknown mode") << 7 << 100.0 << 100.0;
        QTest::newRow("7 % of 33.33 = 2.3331, rounded result") << 3 << 33.33 << 35.66;
    }
    void zuschlag()
    {
        QFETCH(int, modus);
        QFETCH(double, provision);
        // The mode first selects the percentage, here from 5 for expert and 2 for career, and that
        // percentage is then added to the commission: mode 3 gives 7, and 33.33 x 1.07 = 35.6631
        // becomes 35.66.
        QTEST(zuschlagberechnen(provision, zuschlagsatz(modus, 5.0, 2.0)), "erwartet");
    }
};

// The calculations need no widgets, so the test runs with a QCoreApplication and without a
// display.
QTEST_GUILESS_MAIN(TestProvisionsformeln)
#include "tst_provisionsformeln.moc"
