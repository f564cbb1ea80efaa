/*
 * Tests the rules for invoice numbers, position amounts, VAT rates, totals, discount, payment
 * status and locking. The first tests call the calculating functions directly with amounts in
 * whole cents; the later ones run on SQLite and PostgreSQL through the datasets of the data
 * module. There each test builds a Rechnungsdaten, which prepares settings, customer and clock,
 * saves an invoice and then its positions, and mostly compares what SQL reads back from the
 * Rechnung table. A position belongs to the current invoice, so an invoice has to be saved before
 * positions are added.
 */
#include "../core/programmfixturen.h"
#include "core/common/messagesink.h"
#include "invoices/rechnungsregeln.h"
#include "platform/app/error.h"
#include "platform/db/dataset.h"
#include "platform/db/errors.h"
#include "platform/db/values.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using kalvero::db::Connection;
using kalvero::db::Dataset;
using kalvero::db::DatasetState;

// Lets QList<Satzsumme> serve as a test table column in summen_data, whose cells are stored by
// meta type.
Q_DECLARE_METATYPE(Satzsumme)

namespace {

using Saetze = std::array<double, 3>;
// The order matters: summen expects the sums for 19 % at index 0 and those for 7 % at index 1.
const Saetze saetze19und7 { 19.0, 7.0, 0.0 };

// The data module on a new main database, the settings with the rates 19 and 7, one customer
// and the clock on a fixed day.
struct Rechnungsdaten
{
    // The body runs once the clock is fixed, so the tables are opened under the date the test
    // passes in. That date decides the year in new invoice numbers.
    explicit Rechnungsdaten(bool postgres, const QDateTime &jetzt = mitternacht(2026, 3, 2))
        : modul(postgres)
        , uhr(jetzt)
    {
        // A new database may or may not bring a settings row. Inserting only when there is none
        // keeps it from getting a second one, and the UPDATE below sets the rates in either case.
        if (db().scalar(u"SELECT COUNT(*) FROM sysdat"_s).toInt() == 0)
            db().exec(u"INSERT INTO sysdat (MWSTSatz01, MWSTSatz02) VALUES (19, 7)"_s);
        db().exec(u"UPDATE sysdat SET MWSTSatz01 = 19, MWSTSatz02 = 7"_s);
        db().exec(u"INSERT INTO stamm (Referenz, Nachname, Vorname) VALUES (4711, 'Müller', 'Anna')"_s);
        // Opened after the rates are written, so the dataset starts from 19 and 7. The invoices
        // open before the positions, which depend on the current invoice.
        modul.dm.tablesysdat->open();
        rechnung().open();
        positionen().open();
    }

    Connection &db()
    {
        return modul.db();
    }
    Dataset &rechnung()
    {
        return *modul.dm.tableRechnung;
    }
    Dataset &positionen()
    {
        return *modul.dm.tablepositionenRechnung;
    }

    // Appends and saves an invoice of the customer; returns its number.
    QString neueRechnung(const QVariantMap &werte = {})
    {
        rechnung().append();
        rechnung().setValue(u"Kundennummer"_s, 4711);
        rechnung().setValue(u"Umsatzsteuerausweis"_s, true);
        // Applied after the defaults, so an entry can replace the customer number or the VAT flag.
        // QVariantMap yields its keys sorted, not in the order the caller wrote them.
        for (auto it = werte.cbegin(); it != werte.cend(); ++it)
            rechnung().setValue(it.key(), it.value());
        rechnung().post();
        // Read only after the save, because post() may store another number than the one append()
        // proposed, as zweiArbeitsplaetze shows.
        return rechnung().value(u"Nummerkomplett"_s).toString();
    }

    // Appends a position, saves it and then the invoice, as the invoice window does.
    void neuePosition(double menge, double preis, double satz)
    {
        positionen().append();
        positionen().setValue(u"Menge"_s, menge);
        positionen().setValue(u"Verkaufspreis"_s, preis);
        positionen().setValue(u"Mehrwertsteuersatz"_s, satz);
        positionen().post();
        // The position's own save already updates the stored totals, as positionUndSummenZusammen
        // checks; this second save follows the order of the window.
        rechnung().post();
    }

    // Reads the table by SQL and not the dataset, so a value that is only buffered in the dataset
    // cannot satisfy a test. The field name cannot be a bound parameter, hence the quoting, which
    // also covers names with umlauts such as Kürzung. A NULL converts to 0.0 and looks the same as
    // a stored zero.
    double gespeichert(const QString &nummer, const QString &feld)
    {
        return db()
            .scalar(u"SELECT %1 FROM Rechnung WHERE Nummerkomplett = :n"_s.arg(kalvero::db::quoteName(feld)),
                { { u"n"_s, nummer } })
            .toDouble();
    }

    // Declared before the clock, so it is constructed first and destroyed last.
    Datenmodul modul;
    FesteUhr uhr;
};

} // namespace

class TestRechnungsregeln : public QObject
{
    Q_OBJECT

private slots:
    // A valid number is R, two digits of the year, a dot and five digits. R25.00007 is well formed
    // but belongs to 2025, so asking for 2026 must not yield 7.
    void nummer_data()
    {
        QTest::addColumn<QString>("nummer");
        QTest::addColumn<int>("jahr");
        QTest::addColumn<int>("laufnummer"); // -1: not a number of that year
        QTest::newRow("first of 2024") << u"R24.00001"_s << 2024 << 1;
        QTest::newRow("highest possible") << u"R26.99999"_s << 2026 << 99999;
        QTest::newRow("another year") << u"R25.00007"_s << 2026 << -1;
        QTest::newRow("letter among the digits") << u"R26.0001A"_s << 2026 << -1;
        QTest::newRow("too short") << u"R26.0001"_s << 2026 << -1;
        // Has nine characters like a valid number, so checking the length alone would let it
        // through.
        QTest::newRow("sign is no digit") << u"R26.-0001"_s << 2026 << -1;
    }
    void nummer()
    {
        QFETCH(QString, nummer);
        QFETCH(int, jahr);
        QFETCH(int, laufnummer);
        const std::optional<int> gelesen = laufnummerAus(nummer, jahr);
        QCOMPARE(gelesen.value_or(-1), laufnummer);
        // An accepted number must format back to the same text: 1 in 2024 gives R24.00001, with
        // the zeros in front.
        if (gelesen)
            QCOMPARE(rechnungsnummer(jahr, *gelesen), nummer);
    }

    void nummernEnde()
    {
        // Five digits end at 99999. The next number would need a sixth digit and break the format,
        // so an exception is expected instead of a restart or a longer number.
        QCOMPARE(naechsteLaufnummer(99998, 2026), 99999);
        QVERIFY_THROWS_EXCEPTION(kalvero::Error, naechsteLaufnummer(99999, 2026));
    }

    void position_data()
    {
        QTest::addColumn<double>("menge");
        QTest::addColumn<double>("preis");
        QTest::addColumn<double>("satz");
        QTest::addColumn<qint64>("netto");
        QTest::addColumn<qint64>("mwst");
        QTest::addColumn<qint64>("brutto");
        // 3 x 33.33 is 99.99 net. 19 % of that is 18.9981, rounded to 19.00, and the gross amount
        // is the sum of the two rounded values, 118.99.
        QTest::newRow("3 x 33.33 at 19 %")
            << 3.0 << 33.33 << 19.0 << qint64(9999) << qint64(1900) << qint64(11899);
        QTest::newRow("2 x 100.00 at 19 %")
            << 2.0 << 100.0 << 19.0 << qint64(20000) << qint64(3800) << qint64(23800);
        // The VAT on 5 cents is 0.35 cents, which rounds to 0, so gross equals net.
        QTest::newRow("half a cent rounds up") << 1.0 << 0.05 << 7.0 << qint64(5) << qint64(0) << qint64(5);
        // The double nearest to 1.005 lies slightly below it, so multiplying by 100 and rounding
        // would give 100. The expected 101 requires rounding by the decimal value.
        QTest::newRow("1.005 rounds away from zero")
            << 1.0 << 1.005 << 0.0 << qint64(101) << qint64(0) << qint64(101);
        // The sign carries through all three amounts: -20.00 net, -3.80 VAT, -23.80 gross.
        QTest::newRow("credit: negative quantity")
            << -2.0 << 10.0 << 19.0 << qint64(-2000) << qint64(-380) << qint64(-2380);
    }
    void position()
    {
        QFETCH(double, menge);
        QFETCH(double, preis);
        QFETCH(double, satz);
        const Positionsbetraege b = positionsbetraege(menge, preis, 0, satz);
        QTEST(b.endpreis, "netto");
        QTEST(b.posMwst, "mwst");
        QTEST(b.brutto, "brutto");
    }

    void satzFehler_data()
    {
        QTest::addColumn<double>("satz");
        QTest::addColumn<bool>("zulaessig");
        QTest::newRow("standard rate") << 19.0 << true;
        QTest::newRow("reduced rate") << 7.0 << true;
        QTest::newRow("no VAT") << 0.0 << true;
        QTest::newRow("150 % is no rate") << 150.0 << false;
        QTest::newRow("negative rate") << -7.0 << false;
        QTest::newRow("16 % is none of the invoice's") << 16.0 << false;
    }
    void satzFehler()
    {
        QFETCH(double, satz);
        // An empty result means the rate is accepted. Being a plausible percentage is not enough:
        // 16 is refused because it is not among the rates handed in.
        QTEST(positionssatzFehler(satz, saetze19und7).isEmpty(), "zulaessig");
    }

    void summen_data()
    {
        QTest::addColumn<QList<Satzsumme>>("gruppen");
        QTest::addColumn<Saetze>("saetze");
        QTest::addColumn<QList<qint64>>("erwartet"); // N01, M01, N02, M02, N03, netto, mwst, brutto
        // The groups arrive with 7 % first, yet the 19 % sums are expected in N01: the slot
        // follows from the rate and not from the order of the groups. 200.00 + 38.00 + 50.00 +
        // 3.50 makes 291.50.
        QTest::newRow("19 and 7: the 291.50 example")
            << QList<Satzsumme> { { 7.0, 5000, 350, 0 }, { 19.0, 20000, 3800, 0 } } << saetze19und7
            << QList<qint64> { 20000, 3800, 5000, 350, 0, 25000, 4150, 29150 };
        QTest::newRow("100.00 at 19 % and 50.00 at 7 %")
            << QList<Satzsumme> { { 19.0, 10000, 1900, 0 }, { 7.0, 5000, 350, 0 } } << saetze19und7
            << QList<qint64> { 10000, 1900, 5000, 350, 0, 15000, 2250, 17250 };
        // The 16 % group fits none of the slots, so N02 and N03 stay 0, but its 100.00 and 16.00
        // are still in the totals: 200.00 net, 35.00 VAT, 235.00 gross.
        QTest::newRow("a rate of no group still counts in the totals")
            << QList<Satzsumme> { { 19.0, 10000, 1900, 0 }, { 16.0, 10000, 1600, 0 } } << saetze19und7
            << QList<qint64> { 10000, 1900, 0, 0, 0, 20000, 3500, 23500 };
        // The group matches both rates. Only the first slot may take it, otherwise the slots would
        // add up to 200.00 while the net total is 100.00.
        QTest::newRow("equal rates 1 and 2 count once")
            << QList<Satzsumme> { { 19.0, 10000, 1900, 0 } } << Saetze { 19.0, 19.0, 0.0 }
            << QList<qint64> { 10000, 1900, 0, 0, 0, 10000, 1900, 11900 };
        QTest::newRow("no positions")
            << QList<Satzsumme> {} << saetze19und7 << QList<qint64> { 0, 0, 0, 0, 0, 0, 0, 0 };
    }
    void summen()
    {
        QFETCH(QList<Satzsumme>, gruppen);
        QFETCH(Saetze, saetze);
        QFETCH(QList<qint64>, erwartet);
        const Rechnungssummen s = rechnungssummen(gruppen, saetze);
        // The order has to match the comment at the column erwartet, because the lists are
        // compared element by element.
        const QList<qint64> ist { s.netto[0], s.mwst[0], s.netto[1], s.mwst[1], s.netto[2], s.nettosumme,
            s.mehrwertsteuer, s.bruttosumme };
        QCOMPARE(ist, erwartet);
    }

    // The reduction comes off before the discount is calculated: 250.00 - 10.00 = 240.00, of which
    // 2 % is 4.80. Calculating from the full 250.00 would give 5.00. The VAT on the discount is
    // 0.912, rounded to 0.91, and that on the reduction is 1.90.
    void skonto()
    {
        Abschlusseingaben e;
        e.nettosumme = 25000;
        e.mehrwertsteuer = 4750;
        e.bruttosumme = 29750;
        e.kuerzung = 1000;
        e.skontosatz = 2;
        e.satz1 = 19;
        const Abschluss a = rechnungsabschluss(e);
        QCOMPARE(a.skonto, 480);
        QCOMPARE(a.skontoMwst, 91);
        QCOMPARE(a.kuerzungMwst, 190);
        QCOMPARE(a.nzNetto, 23520);
        QCOMPARE(a.kuerzungBrutto, 1190);
        QCOMPARE(a.skontoBrutto, 571);
        // 297.50 - 11.90 - 5.71 = 279.89. This agrees with the net and VAT results, 235.20 +
        // 44.69, so rounding leaves no cent over.
        QCOMPARE(a.nzBrutto, 29750 - 1190 - 571);
        QCOMPARE(a.nzMwst, 4750 - 190 - 91);
    }

    // Without a dispatch date the status is 1, whatever was paid. Once dispatched, and with no
    // deductions, it is 2 when nothing was paid, 4 when the payment leaves a rest of 0, and 3 when
    // it leaves any other rest.
    void status_data()
    {
        QTest::addColumn<qint64>("brutto");
        QTest::addColumn<qint64>("bezahlt");
        QTest::addColumn<QDate>("versand");
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("rest");
        const QDate versand(2026, 3, 2);
        QTest::newRow("not dispatched") << qint64(11900) << qint64(0) << QDate() << 1 << qint64(11900);
        QTest::newRow("not dispatched though paid")
            << qint64(11900) << qint64(11900) << QDate() << 1 << qint64(0);
        QTest::newRow("dispatched, nothing paid")
            << qint64(11900) << qint64(0) << versand << 2 << qint64(11900);
        QTest::newRow("partly paid") << qint64(11900) << qint64(5000) << versand << 3 << qint64(6900);
        QTest::newRow("paid in full") << qint64(11900) << qint64(11900) << versand << 4 << qint64(0);
        // Paying 120.00 for 119.00 leaves -1.00. The rest is not 0, so the status is 3 and not 4.
        QTest::newRow("overpaid") << qint64(11900) << qint64(12000) << versand << 3 << qint64(-100);
        // The rest is 0 here too, but with nothing paid the expected status is 2 and not 4.
        QTest::newRow("empty invoice dispatched") << qint64(0) << qint64(0) << versand << 2 << qint64(0);
        // 0.1 + 0.2 as doubles is not 0.3; in cents the invoice is paid.
        QTest::newRow("paid in two parts") << inCent(0.3) << inCent(0.1 + 0.2) << versand << 4 << qint64(0);
    }
    void status()
    {
        QFETCH(qint64, brutto);
        QFETCH(qint64, bezahlt);
        QFETCH(QDate, versand);
        Abschlusseingaben e;
        // Net equals gross and no deductions are entered, so the rest is simply gross minus
        // payment, for example 119.00 - 50.00 = 69.00.
        e.nettosumme = brutto;
        e.bruttosumme = brutto;
        e.zahlungsbetrag = bezahlt;
        e.versanddatum = versand;
        e.tageZiel = 14;
        const Abschluss a = rechnungsabschluss(e);
        QTEST(a.status, "status");
        QTEST(a.restbetrag, "rest");
        // The term of 14 days counts from dispatch. Without a dispatch date the due date must stay
        // a null date.
        QCOMPARE(a.faelligkeit, versand.isValid() ? versand.addDays(14) : QDate());
    }

    // ---- On both engines ----------------------------------------------------------------------

    void nummerierung_data()
    {
        // Not fetched in the test itself: the variable postgres comes from KALVERO_ENGINE_ROW().
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QDateTime>("jetzt");
        QTest::addColumn<QStringList>("vorhanden");
        QTest::addColumn<QString>("erwartet");
        for (const bool postgres : { false, true }) {
            const char *motor = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s: first of the year in an empty table", motor)
                << postgres << mitternacht(2024, 5, 1) << QStringList {} << u"R24.00001"_s;
            QTest::addRow("%s: R26.00002 gives R26.00003", motor)
                << postgres << mitternacht(2026, 3, 2) << QStringList { u"R26.00001"_s, u"R26.00002"_s }
                << u"R26.00003"_s;
            // The 310 numbers of 2026 have no influence on 2027, which starts at 1 again.
            QTest::addRow("%s: new year restarts", motor)
                << postgres << mitternacht(2027, 1, 2) << QStringList { u"R26.00310"_s } << u"R27.00001"_s;
            // Sorted as text, R26.0004X comes after R26.00041, so taking the greatest text would
            // find no usable number. The next one must follow from 41.
            QTest::addRow("%s: a number with letters does not block", motor)
                << postgres << mitternacht(2026, 3, 2) << QStringList { u"R26.00041"_s, u"R26.0004X"_s }
                << u"R26.00042"_s;
        }
    }
    void nummerierung()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QDateTime, jetzt);
        QFETCH(QStringList, vorhanden);
        Rechnungsdaten r(postgres, jetzt);
        // Inserted by SQL, past the rules of the dataset, so that a malformed number can get into
        // the table. The year is taken from the number: the 26 in R26.00001 becomes 2026.
        for (const QString &nummer : vorhanden)
            r.db().exec(u"INSERT INTO Rechnung (Nummerkomplett, Jahr) VALUES (:n, :j)"_s,
                { { u"n"_s, nummer }, { u"j"_s, 2000 + nummer.mid(1, 2).toInt() } });
        r.rechnung().append();
        // Checked as a proposal after append() and again after post(), since saving assigns the
        // number anew.
        QTEST(r.rechnung().value(u"Nummerkomplett"_s).toString(), "erwartet");
        r.rechnung().setValue(u"Kundennummer"_s, 4711);
        r.rechnung().post();
        QTEST(r.rechnung().value(u"Nummerkomplett"_s).toString(), "erwartet");
        // weekNumber() counts ISO weeks, so the row for 2 January 2027 expects week 53 and not
        // week 1.
        QCOMPARE(r.rechnung().value(u"Kalenderwoche"_s).toInt(), jetzt.date().weekNumber());
        QCOMPARE(r.rechnung().value(u"Status"_s).toInt(), 1);
    }

    // Two workstations whose new invoices show the same proposal still store two numbers.
    void zweiArbeitsplaetze_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void zweiArbeitsplaetze()
    {
        KALVERO_ENGINE_ROW();
        Rechnungsdaten r(postgres);
        Dataset &a = r.rechnung();
        // append() only proposes a number and reserves nothing; otherwise the call for the other
        // workstation below would not get R26.00001 as well.
        a.append();
        const QString vorschlag = a.value(u"Nummerkomplett"_s).toString();
        a.setValue(u"Kundennummer"_s, 4711);
        // The other workstation saves its invoice first.
        const QString eigene = rechnungsnummerVergeben(r.db(), 2026);
        // The proposal is taken by now, so saving must move on to R26.00002 instead of failing or
        // storing a duplicate.
        a.post();
        QCOMPARE(vorschlag, u"R26.00001"_s);
        QCOMPARE(eigene, u"R26.00001"_s);
        QCOMPARE(a.value(u"Nummerkomplett"_s).toString(), u"R26.00002"_s);
    }

    void nummernErschoepft_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void nummernErschoepft()
    {
        KALVERO_ENGINE_ROW();
        Rechnungsdaten r(postgres);
        r.db().exec(u"INSERT INTO Rechnung (Nummerkomplett, Jahr) VALUES ('R26.99999', 2026)"_s);
        // The proposal already needs a free number, so append() itself fails. The dataset must be
        // back in Browse afterwards and not be left with a half-started record.
        QVERIFY_THROWS_EXCEPTION(kalvero::Error, r.rechnung().append());
        QCOMPARE(r.rechnung().state(), DatasetState::Browse);
        QVERIFY_THROWS_EXCEPTION(kalvero::Error, rechnungsnummerVergeben(r.db(), 2026));
        QCOMPARE(r.db().scalar(u"SELECT COUNT(*) FROM Rechnung"_s).toInt(), 1);
    }

    void summenGespeichert_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void summenGespeichert()
    {
        KALVERO_ENGINE_ROW();
        Rechnungsdaten r(postgres);
        const QString nummer = r.neueRechnung();
        r.neuePosition(2, 100.00, 19);
        r.neuePosition(1, 50.00, 7);
        // Runs a new query at each call, so the same lambda shows the state after each later save.
        const auto wert = [&](const QString &feld) { return r.gespeichert(nummer, feld); };
        QCOMPARE(wert(u"Nettosumme01"_s), 200.00);
        QCOMPARE(wert(u"Mehrwertsteuer01"_s), 38.00);
        QCOMPARE(wert(u"Nettosumme02"_s), 50.00);
        QCOMPARE(wert(u"Mehrwertsteuer02"_s), 3.50);
        QCOMPARE(wert(u"Nettosumme"_s), 250.00);
        QCOMPARE(wert(u"Mehrwertsteuer"_s), 41.50);
        QCOMPARE(wert(u"Bruttosumme"_s), 291.50);
        QCOMPARE(wert(u"Restbetrag"_s), 291.50);
        QCOMPARE(wert(u"Status"_s), 1.0);

        // Reduction and discount before posting; then dispatched and paid in full.
        r.rechnung().edit();
        // 250.00 - 10.00 = 240.00, 2 % of it is 4.80, and 235.20 net remains. The VAT on both
        // deductions is expected at 19 % (0.91 and 1.90), although part of the invoice is at 7 %.
        r.rechnung().setValue(u"Kürzung"_s, 10.0);
        r.rechnung().setValue(u"Skontosatz"_s, 2.0);
        r.rechnung().setValue(u"Versanddatum"_s, mitternacht(2026, 3, 2));
        r.rechnung().setValue(u"TageZiel"_s, 14);
        r.rechnung().post();
        QCOMPARE(wert(u"Skonto"_s), 4.80);
        QCOMPARE(wert(u"SkontoMWSt"_s), 0.91);
        QCOMPARE(wert(u"KürzungMWSt"_s), 1.90);
        QCOMPARE(wert(u"NZNettosumme"_s), 235.20);
        // No payment has been entered, yet 3 is expected: the deductions already set the amount
        // due apart from the gross total. Without deductions the status test expects 2 here.
        QCOMPARE(wert(u"Status"_s), 3.0);
        QCOMPARE(r.rechnung().value(u"Fälligkeit"_s).toDateTime(), mitternacht(2026, 3, 16));
        r.rechnung().edit();
        // Paying exactly the amount after deductions, 291.50 - 11.90 - 5.71 = 273.89, brings the
        // rest to 0 and the status to 4.
        r.rechnung().setValue(u"Zahlungsbetrag"_s, r.rechnung().value(u"NZBruttosumme"_s));
        r.rechnung().post();
        QCOMPARE(wert(u"Restbetrag"_s), 0.0);
        QCOMPARE(wert(u"Status"_s), 4.0);

        // Deleting every position sets the sums to 0.
        r.positionen().first();
        // Each remove() takes one position away, so the loop ends when the dataset is empty.
        while (!r.positionen().isEmpty())
            r.positionen().remove();
        r.rechnung().post();
        QCOMPARE(wert(u"Nettosumme"_s), 0.0);
        QCOMPARE(wert(u"Bruttosumme"_s), 0.0);
        QCOMPARE(wert(u"Nettosumme01"_s), 0.0);
    }

    void positionFehler_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<double>("satz");
        for (const bool postgres : { false, true }) {
            const char *motor = postgres ? "postgres" : "sqlite";
            // addRow() takes a printf format, so %% yields a single percent sign in the row name.
            QTest::addRow("%s: 150 %%", motor) << postgres << 150.0;
            QTest::addRow("%s: 16 %% matches no group", motor) << postgres << 16.0;
        }
    }
    void positionFehler()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(double, satz);
        Rechnungsdaten r(postgres);
        const QString nummer = r.neueRechnung();
        r.positionen().append();
        r.positionen().setValue(u"Verkaufspreis"_s, 10.0);
        r.positionen().setValue(u"Mehrwertsteuersatz"_s, satz);
        QVERIFY_THROWS_EXCEPTION(kalvero::Error, r.positionen().post());
        // A refused save keeps the record in Insert, so the entry can be corrected. That is why
        // the test has to cancel it before going on.
        QCOMPARE(r.positionen().state(), DatasetState::Insert);
        r.positionen().cancel();
        QCOMPARE(r.db().scalar(u"SELECT COUNT(*) FROM PositionenRechnung"_s).toInt(), 0);
        QCOMPARE(r.gespeichert(nummer, u"Nettosumme"_s), 0.0);
    }

    void ohneKunde_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void ohneKunde()
    {
        KALVERO_ENGINE_ROW();
        Rechnungsdaten r(postgres);
        r.rechnung().append();
        QVERIFY_THROWS_EXCEPTION(kalvero::Error, r.rechnung().post());
        // The record stays open, so the customer can be added below and the same record saved
        // without another append().
        QCOMPARE(r.rechnung().state(), DatasetState::Insert);
        QCOMPARE(r.db().scalar(u"SELECT COUNT(*) FROM Rechnung"_s).toInt(), 0);
        // The refused save gave its number back.
        r.rechnung().setValue(u"Kundennummer"_s, 4711);
        r.rechnung().post();
        QCOMPARE(r.rechnung().value(u"Nummerkomplett"_s).toString(), u"R26.00001"_s);
    }

    void zahlungsbedingung_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QVariant>("bedingung");
        QTest::addColumn<int>("tageZiel");
        for (const bool postgres : { false, true }) {
            const char *motor = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s: matching term", motor) << postgres << QVariant(2) << 30;
            QTest::addRow("%s: no such term", motor) << postgres << QVariant(9) << 0;
            // A null QVariant stands for an invoice without a payment term; like an unknown term,
            // it must give 0 days.
            QTest::addRow("%s: no term", motor) << postgres << QVariant() << 0;
        }
    }
    void zahlungsbedingung()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QVariant, bedingung);
        Rechnungsdaten r(postgres);
        // Clears terms the new database may already contain, so that 2 surely means 30 days and 9
        // surely does not exist.
        r.db().exec(u"DELETE FROM Zahlungsbedingung"_s);
        r.db().exec(u"INSERT INTO Zahlungsbedingung (Zahlungsbedingung, ZahlungsbedingungText, TageZiel)"
                    " VALUES (1, 'sofort', 7), (2, '30 Tage netto', 30)"_s);
        const QString nummer = r.neueRechnung({ { u"Zahlungsbedingung"_s, bedingung } });
        // gespeichert() returns a double, while QTEST needs the type of the column, int.
        QTEST(static_cast<int>(r.gespeichert(nummer, u"TageZiel"_s)), "tageZiel");
    }

    void rechnungGesperrt_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void rechnungGesperrt()
    {
        KALVERO_ENGINE_ROW();
        // Declared before the scope that refers to it, so it outlives that scope. Both exist
        // before the data module is built.
        RecordingMessageSink meldungenSink;
        ScopedMessageSink sink(meldungenSink);
        Rechnungsdaten r(postgres);
        const QString nummer = r.neueRechnung();
        r.neuePosition(1, 100.0, 19);
        r.rechnung().edit();
        r.rechnung().setValue(u"gesperrt"_s, true);
        // Setting the lock is itself an ordinary edit and must still be stored; the refusals apply
        // from the next change on.
        r.rechnung().post();
        QVERIFY(r.gespeichert(nummer, u"gesperrt"_s) != 0);

        // Edit: refused without a message.
        QVERIFY_THROWS_EXCEPTION(kalvero::db::Abort, r.rechnung().edit());
        QCOMPARE(r.rechnung().state(), DatasetState::Browse);
        // Has to come before the deletion, whose message would otherwise already be in the list.
        QVERIFY(meldungenSink.entries().isEmpty());
        // Delete: refused with the message.
        QVERIFY_THROWS_EXCEPTION(kalvero::db::Abort, r.rechnung().remove());
        QVERIFY(meldungenSink.contains(u"Beleg ist gesperrt"_s));
        QCOMPARE(r.db().scalar(u"SELECT COUNT(*) FROM Rechnung"_s).toInt(), 1);
        // Its positions stay as they are.
        r.positionen().append();
        r.positionen().setValue(u"Verkaufspreis"_s, 50.0);
        // append() is allowed and only the save is refused, here with an Error, whereas edit() and
        // remove() raise Abort. The new record stays pending, hence the cancel() before returning
        // to the stored position.
        QVERIFY_THROWS_EXCEPTION(kalvero::Error, r.positionen().post());
        r.positionen().cancel();
        r.positionen().first();
        QVERIFY_THROWS_EXCEPTION(kalvero::db::Abort, r.positionen().edit());
        QCOMPARE(r.positionen().state(), DatasetState::Browse);
        QVERIFY_THROWS_EXCEPTION(kalvero::db::Abort, r.positionen().remove());
        QCOMPARE(r.db().scalar(u"SELECT COUNT(*) FROM PositionenRechnung"_s).toInt(), 1);
        // Still 100.00 + 19.00: none of the refused changes reached the totals.
        QCOMPARE(r.gespeichert(nummer, u"Bruttosumme"_s), 119.0);
    }

    // A position and the invoice's totals are stored together: the stored totals follow the
    // position as soon as it is saved, before the window saves the invoice.
    void positionUndSummenZusammen_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void positionUndSummenZusammen()
    {
        KALVERO_ENGINE_ROW();
        Rechnungsdaten r(postgres);
        const QString nummer = r.neueRechnung();
        r.positionen().append();
        r.positionen().setValue(u"Menge"_s, 3);
        r.positionen().setValue(u"Verkaufspreis"_s, 1905.33);
        r.positionen().setValue(u"Mehrwertsteuersatz"_s, 19.0);
        // The invoice itself is deliberately not saved after this. 3 x 1905.33 is 5715.99, the VAT
        // of 1086.0381 rounds to 1086.04, and the gross total is 6802.03.
        r.positionen().post();
        QCOMPARE(r.gespeichert(nummer, u"Nettosumme"_s), 5715.99);
        QCOMPARE(r.gespeichert(nummer, u"Bruttosumme"_s), 6802.03);
        QCOMPARE(r.gespeichert(nummer, u"Restbetrag"_s), 6802.03);
        // Deleting must update the stored totals in the same way, again without saving the
        // invoice.
        r.positionen().remove();
        QCOMPARE(r.gespeichert(nummer, u"Nettosumme"_s), 0.0);
        QCOMPARE(r.gespeichert(nummer, u"Bruttosumme"_s), 0.0);
    }

    // An invoice whose stored totals disagree with its positions is summed again when it is
    // opened; a locked one stays as it was sent.
    void summenBeimOeffnen_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<bool>("gesperrt");
        QTest::newRow("sqlite") << false << false;
        QTest::newRow("postgres") << true << false;
        QTest::newRow("sqlite, locked") << false << true;
        QTest::newRow("postgres, locked") << true << true;
    }
    void summenBeimOeffnen()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(bool, gesperrt);
        Rechnungsdaten r(postgres);
        const QString nummer = r.neueRechnung();
        r.neuePosition(2, 100.00, 19);
        r.neuePosition(1, 50.00, 7);
        // Plain SQL bypasses the dataset rules, which would keep the totals in step. The lock is
        // set in the same statement, and toDb() converts the flag to the form the engine expects.
        r.db().exec(u"UPDATE Rechnung SET Nettosumme = 0, Nettosumme01 = 0, Mehrwertsteuer = 0,"
                    " Bruttosumme = 0, Restbetrag = 0, gesperrt = :g WHERE Nummerkomplett = :n"_s,
            { { u"n"_s, nummer }, { u"g"_s, kalvero::db::toDb(gesperrt, r.db().dialect()) } });
        // Closed and reopened because the totals are checked on opening. The positions close first
        // and open last, as they depend on the invoice.
        r.positionen().close();
        r.rechnung().close();
        r.rechnung().open();
        r.positionen().open();
        QVERIFY(r.rechnung().locate(u"Nummerkomplett"_s, nummer));
        // 200.00 + 38.00 + 50.00 + 3.50 = 291.50 when summed again; a locked invoice keeps the
        // zeros written above.
        const double erwartet = gesperrt ? 0.0 : 291.50;
        QCOMPARE(r.gespeichert(nummer, u"Bruttosumme"_s), erwartet);
        QCOMPARE(r.gespeichert(nummer, u"Restbetrag"_s), erwartet);
        QCOMPARE(r.gespeichert(nummer, u"Nettosumme01"_s), gesperrt ? 0.0 : 200.0);
        // The dataset must show the same value as the table, and the next check makes sure that
        // summing again leaves no edit pending.
        QCOMPARE(r.rechnung().value(u"Bruttosumme"_s).toDouble(), erwartet);
        QCOMPARE(r.rechnung().state(), DatasetState::Browse);
    }
};

// Generates main() with an application object. The moc output is included below because the
// Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestRechnungsregeln)
#include "tst_rechnungsregeln.moc"
