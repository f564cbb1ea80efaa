/*
 * Checks the rules for contracts, booking control, portfolio positions and products, first as pure
 * functions on dates and amounts and then through the datasets that apply them. Vertragsdaten
 * fixes the clock, inserts one contact and opens the contact table before the contract table, so
 * that an append finds its contact. Its speichern takes a contract through append, field values
 * and post, and gespeichert reads the outcome back after a refresh. Expected ages and reserves are
 * all counted from the constant heute. Flags in pw() and hooks in seams() outlive a single test,
 * so the tests that set them have to mind their state.
 */
#include "../programmfixturen.h"
#include "core/common/programmwerte.h"
#include "core/records/vertragsregeln.h"
#include "core/start/seams.h"
#include "platform/db/dataset.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using kalvero::db::Dataset;

namespace {

// Moving this date changes the expected results, for example the 46 remaining months behind the
// reserve of 920.
const QDate heute(2025, 3, 1);

// The data module on a new main database with the clock on `heute` and one current contact.
struct Vertragsdaten
{
    // Left out, kundeSeit is an invalid QVariant and the contact is stored without a customer
    // date, which counts as no age group at all.
    explicit Vertragsdaten(bool postgres, const QVariant &kundeSeit = {})
        : modul(postgres)
    {
        db().exec(u"INSERT INTO stamm (Referenz, Nachname, Vorname, Kundennummer, BetreuerDB, KundeSeit,"
                  " DepotKontonummer, AnlageKontonummer) VALUES (4711, 'Müller', 'Anna', 'K-1', 'Schmidt',"
                  " :seit, 'D-9', 'A-7')"_s,
            { { u"seit"_s, kundeSeit } });
        modul.dm.tablestamm->open();
        abschl().open();
    }

    kalvero::db::Connection &db()
    {
        return modul.db();
    }
    Dataset &abschl()
    {
        return *modul.dm.tableabschl;
    }
    // The append fills in the defaults first, so the given values override them, and the post then
    // runs the save rules on the result.
    void speichern(const QVariantMap &werte)
    {
        abschl().append();
        // A QVariantMap is walked in the order of its keys, not in the order a test lists them, so
        // no test can rely on one field being set before another.
        for (auto it = werte.cbegin(); it != werte.cend(); ++it)
            abschl().setValue(it.key(), it.value());
        abschl().post();
    }
    // The stored value, read back from the database.
    QVariant gespeichert(const QString &feld)
    {
        abschl().refresh();
        return abschl().value(feld);
    }

    // Declared before modul, so the clock is already fixed while the data module is being built
    // and stays fixed until after it is gone.
    FesteUhr uhr { QDateTime(heute, QTime(9, 30)) };
    Datenmodul modul;
};

} // namespace

class TestVertragsregeln : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    // At most one flag is set in each row. The limit lies at 365 days, which already counts as a
    // full year while 364 does not. A customer since today is new business and not a customer
    // below one year, whereas a date in the future does fall below one year.
    void kundenalter_data()
    {
        QTest::addColumn<QDate>("kundeSeit");
        QTest::addColumn<bool>("ab1Jahr");
        QTest::addColumn<bool>("bis1Jahr");
        QTest::addColumn<bool>("neugeschaeft");
        QTest::newRow("customer since today: new business") << heute << false << false << true;
        QTest::newRow("400 days ago") << heute.addDays(-400) << true << false << false;
        QTest::newRow("365 days ago") << heute.addDays(-365) << true << false << false;
        QTest::newRow("364 days ago") << heute.addDays(-364) << false << true << false;
        QTest::newRow("100 days ago") << heute.addDays(-100) << false << true << false;
        QTest::newRow("in the future") << heute.addDays(3) << false << true << false;
        QTest::newRow("no date") << QDate() << false << false << false;
    }
    void kundenalter()
    {
        QFETCH(QDate, kundeSeit);
        // The :: reaches the free function, which this slot's name would otherwise hide;
        // haftungsende and stornoreserve below do the same.
        const Kundenalter alter = ::kundenalter(kundeSeit, heute);
        QTEST(alter.ab1Jahr, "ab1Jahr");
        QTEST(alter.bis1Jahr, "bis1Jahr");
        QTEST(alter.neugeschaeft, "neugeschaeft");
    }

    void haftungsende_data()
    {
        QTest::addColumn<QDateTime>("vertragsdatum");
        QTest::addColumn<QString>("zahlungsweise");
        QTest::addColumn<QDateTime>("ende");
        QTest::newRow("31.08.2020 plus 60 months")
            << mitternacht(2020, 8, 31) << u"monatlich"_s << mitternacht(2025, 8, 31);
        // 60 months later there is no 29 February, as 2029 is not a leap year, so the end moves
        // back to the 28th.
        QTest::newRow("29.02.2024 ends on 28.02.2029")
            << mitternacht(2024, 2, 29) << QString() << mitternacht(2029, 2, 28);
        // The single payment is recognised by this text in the payment field and adds no months.
        QTest::newRow("einmalig ends on the contract date")
            << mitternacht(2024, 2, 29) << u"einmalig"_s << mitternacht(2024, 2, 29);
    }
    void haftungsende()
    {
        QFETCH(QDateTime, vertragsdatum);
        QFETCH(QString, zahlungsweise);
        QTEST(::haftungsende(vertragsdatum, zahlungsweise), "ende");
    }

    void stornoreserve_data()
    {
        QTest::addColumn<QDateTime>("von");
        QTest::addColumn<QDateTime>("bis");
        QTest::addColumn<double>("reserve");
        // 14.01.2024 to 15.01.2029 is 1827 days = 60 average months; 01.03.2025 to 15.01.2029 is
        // 1416 days = 46 of them: 1200 / 60 x 46.
        QTest::newRow("worked example 920") << mitternacht(2024, 1, 15) << mitternacht(2029, 1, 15) << 920.0;
        // The end falls on heute, so no days are left and nothing is reserved.
        QTest::newRow("end today") << mitternacht(2024, 1, 15) << mitternacht(2025, 3, 1) << 0.0;
        QTest::newRow("end in the past") << mitternacht(2020, 1, 15) << mitternacht(2024, 1, 15) << 0.0;
        // 10 March to 5 April is 26 days and thus no whole month. The amount is spread over the
        // months of the period, so this case must be caught before a division by zero and give 0.
        QTest::newRow("start and end within one average month")
            << mitternacht(2025, 3, 10) << mitternacht(2025, 4, 5) << 0.0;
        QTest::newRow("no end") << mitternacht(2024, 1, 15) << QDateTime() << 0.0;
    }
    void stornoreserve()
    {
        QFETCH(QDateTime, von);
        QFETCH(QDateTime, bis);
        // The amount is the same in each row: over 60 months 1200 makes 20 a month, and 46 months
        // left make 920.
        QTEST(::stornoreserve(von, bis, 1200.0, heute), "reserve");
    }

    // A new contract takes its contact's values and the defaults; a customer since today makes it
    // new business.
    void neuerVertrag_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void neuerVertrag()
    {
        KALVERO_ENGINE_ROW();
        // Only the age group depends on this date; being equal to heute it sets Neugeschaeft and
        // leaves both year flags false.
        Vertragsdaten v(postgres, QDateTime(heute, QTime(0, 0)));
        v.abschl().append();
        Dataset &a = v.abschl();
        QCOMPARE(a.value(u"Referenz"_s).toDouble(), 4711.0);
        QCOMPARE(a.value(u"Nachname"_s).toString(), u"Müller"_s);
        // Three numbers change their field name on the way from the contact: Kundennummer becomes
        // Kontonummer, DepotKontonummer becomes DDepotnummer and AnlageKontonummer becomes
        // DKontonummer.
        QCOMPARE(a.value(u"Kontonummer"_s).toString(), u"K-1"_s);
        QCOMPARE(a.value(u"DDepotnummer"_s).toString(), u"D-9"_s);
        QCOMPARE(a.value(u"DKontonummer"_s).toString(), u"A-7"_s);
        QCOMPARE(a.value(u"Vertragsdatum"_s).toDateTime(), mitternacht(2025, 3, 1));
        QCOMPARE(a.value(u"Jahr"_s).toInt(), 2025);
        QCOMPARE(a.value(u"Kursfaktor"_s).toDouble(), 1.0);
        QCOMPARE(a.value(u"Zusatzprovision"_s).toInt(), 1);
        QCOMPARE(a.value(u"Rabattsatz"_s).toDouble(), 0.0);
        QCOMPARE(a.value(u"Neugeschaeft"_s).toBool(), true);
        QCOMPARE(a.value(u"Kundebis1Jahr"_s).toBool(), false);
        QCOMPARE(a.value(u"Kundeab1Jahr"_s).toBool(), false);
        QVERIFY(a.value(u"AbschlussMitarbeit"_s).isNull());
        a.cancel();
    }

    // A copy being appended gets none of the new-contract values.
    void kopieOhneVorbelegung_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void kopieOhneVorbelegung()
    {
        KALVERO_ENGINE_ROW();
        Vertragsdaten v(postgres);
        // The flag is shared through pw() and is read during the append. It is taken back before
        // the checks, because a failing one returns at once and would leave it set for the tests
        // that follow.
        pw().duplizierenaktiv = true;
        v.abschl().append();
        pw().duplizierenaktiv = false;
        QVERIFY(v.abschl().value(u"Referenz"_s).isNull());
        QVERIFY(v.abschl().value(u"Kursfaktor"_s).isNull());
        v.abschl().cancel();
    }

    // The save rounds both commissions to cents, so the open commission carries no residue.
    void speichernRundet_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void speichernRundet()
    {
        KALVERO_ENGINE_ROW();
        Vertragsdaten v(postgres);
        // Set beforehand so that the check further down proves that saving a contract clears it.
        pw().planungaktuell = true;
        // 100.005 becomes 100.01 and 40.004 becomes 40.00. The difference is taken from the
        // rounded values, 60.01, and not from the raw ones, which would give 60.001.
        v.speichern({ { u"ProvEuro"_s, 100.005 }, { u"ProvGebEuro"_s, 40.004 } });
        QCOMPARE(v.gespeichert(u"ProvEuro"_s).toDouble(), 100.01);
        QCOMPARE(v.gespeichert(u"ProvGebEuro"_s).toDouble(), 40.0);
        QCOMPARE(v.gespeichert(u"DifferenzEUR"_s).toDouble(), 60.01);
        // The original amount under liability follows the rounded commission as well.
        QCOMPARE(v.gespeichert(u"StornohaftungUrsprungsbetrag"_s).toDouble(), 100.01);
        QVERIFY(!pw().planungaktuell);

        // 0.1 + 0.2 booked against 0.3: nothing stays open.
        v.abschl().edit();
        v.abschl().setValue(u"ProvEuro"_s, 0.3);
        // In binary floating point this sum is slightly more than 0.3, so without rounding a tiny
        // difference would remain.
        v.abschl().setValue(u"ProvGebEuro"_s, 0.1 + 0.2);
        v.abschl().post();
        // The query compares with exactly zero, so even the smallest residue would list the
        // contract as open.
        QCOMPARE(v.db().scalar(u"SELECT COUNT(*) FROM abschl WHERE DifferenzEUR <> 0"_s).toInt(), 0);
    }

    // Product group 1: liability end, then the reserve of the worked example; a period shorter
    // than one average month saves with reserve 0.
    void haftungUndReserve_data()
    {
        // An empty bis lets the save work out the end, a given one has to survive it. The reserve
        // then follows from the period and from heute.
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QDateTime>("vertragsdatum");
        QTest::addColumn<QVariant>("bis");
        QTest::addColumn<QString>("zahlungsweise");
        QTest::addColumn<QDateTime>("ende");
        QTest::addColumn<double>("reserve");
        for (const bool postgres : { false, true }) {
            const char *motor = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s: 60 months from 15.01.2024", motor)
                << postgres << mitternacht(2024, 1, 15) << QVariant() << u"monatlich"_s
                << mitternacht(2029, 1, 15) << 920.0;
            QTest::addRow("%s: given end kept", motor)
                << postgres << mitternacht(2024, 1, 15) << QVariant(mitternacht(2029, 1, 15)) << QString()
                << mitternacht(2029, 1, 15) << 920.0;
            // The period ends on the day it starts, and that day is before heute, so there is no
            // reserve left.
            QTest::addRow("%s: einmalig", motor) << postgres << mitternacht(2024, 1, 15) << QVariant()
                                                 << u"einmalig"_s << mitternacht(2024, 1, 15) << 0.0;
            QTest::addRow("%s: less than one average month", motor)
                << postgres << mitternacht(2025, 3, 10) << QVariant(mitternacht(2025, 4, 5)) << QString()
                << mitternacht(2025, 4, 5) << 0.0;
        }
    }
    void haftungUndReserve()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QDateTime, vertragsdatum);
        QFETCH(QVariant, bis);
        QFETCH(QString, zahlungsweise);
        Vertragsdaten v(postgres);
        // Vertragsdatum replaces the default of heute set by the append, so the liability start
        // and the year must be taken from it again: 2024 instead of 2025 in the first rows.
        v.speichern({ { u"Vertragsdatum"_s, vertragsdatum }, { u"Datum"_s, vertragsdatum },
            { u"Produktgruppe"_s, 1.0 }, { u"ProvEuro"_s, 1200.0 }, { u"StornohaftungBIS"_s, bis },
            { u"Zahlungsweise"_s, zahlungsweise } });
        QTEST(v.gespeichert(u"StornohaftungBIS"_s).toDateTime(), "ende");
        QCOMPARE(v.gespeichert(u"StornohaftungVON"_s).toDateTime(), vertragsdatum);
        QCOMPARE(v.gespeichert(u"Jahr"_s).toInt(), vertragsdatum.date().year());
        QTEST(v.gespeichert(u"StornoReserve"_s).toDouble(), "reserve");
    }

    void buchungskontrolle_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    // The booking list is a second dataset over the same contracts, and its save has to apply the
    // same rounding. The result is read through the contract table, which shows that the edit
    // arrived there.
    void buchungskontrolle()
    {
        KALVERO_ENGINE_ROW();
        Vertragsdaten v(postgres);
        // Leaves 40 open, so there is a contract for the list to show.
        v.speichern({ { u"ProvEuro"_s, 50.0 }, { u"ProvGebEuro"_s, 10.0 } });
        Dataset &liste = *v.modul.dm.tableverbkontr;
        liste.open();
        QVERIFY(!liste.isEmpty());
        liste.edit();
        // 49.995 is rounded to 50.00 and the open amount becomes exactly 0; unrounded, half a cent
        // would remain.
        liste.setValue(u"ProvGebEuro"_s, 49.995);
        liste.post();
        QCOMPARE(v.gespeichert(u"ProvGebEuro"_s).toDouble(), 50.0);
        QCOMPARE(v.gespeichert(u"DifferenzEUR"_s).toDouble(), 0.0);
    }

    // A new position takes the contact and its defaults; after its save the valuation runs and
    // the portfolio lists are read afresh.
    void neuePosition_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void neuePosition()
    {
        KALVERO_ENGINE_ROW();
        Vertragsdaten v(postgres);
        int bewertungen = 0;
        // Counts the valuation runs in place of the real work; both the save and the delete of a
        // position have to call it once.
        seams().gespeicherteDepotwerte = [&] { ++bewertungen; };
        // The hook captures a local by reference while seams() lives on, so the guard takes it out
        // even when a check fails and returns early.
        const auto aufraeumen = qScopeGuard([] { seams().gespeicherteDepotwerte = nullptr; });
        Dataset &depot = *v.modul.dm.tabledepbew;
        depot.open();
        // Opened before the save, because the later check is that the totals are open again after
        // being read afresh.
        v.modul.dm.tabledepotwertsummen->open();
        depot.append();
        QCOMPARE(depot.value(u"Referenz"_s).toDouble(), 4711.0);
        QCOMPARE(depot.value(u"Kursfaktor"_s).toDouble(), 1.0);
        QCOMPARE(depot.value(u"SonstigerErtrag"_s).toDouble(), 0.0);
        depot.setValue(u"DepotName"_s, u"Hauptdepot"_s);
        depot.post();
        QCOMPARE(bewertungen, 1);
        // Reading afresh must not leave either dataset closed, and the new position must still be
        // listed exactly once.
        QVERIFY(depot.active());
        QVERIFY(v.modul.dm.tabledepotwertsummen->active());
        QCOMPARE(depot.recordCount(), 1);
        depot.remove();
        // Removing a position changes the portfolio too, so the count goes from 1 to 2.
        QCOMPARE(bewertungen, 2);
        QCOMPARE(depot.recordCount(), 0);
    }

    void neuesProdukt_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    // Works on the data module alone, as a new product takes nothing from a contact. Only the key
    // is entered, so each value checked below was filled in by the rules or the table.
    void neuesProdukt()
    {
        KALVERO_ENGINE_ROW();
        Datenmodul modul(postgres);
        Dataset &produkte = *modul.dm.tablepschl;
        produkte.open();
        produkte.append();
        produkte.setValue(u"Produktschluessel"_s, u"NEU1"_s);
        produkte.post();
        // A column name cannot be bound as a parameter, so it is put into the text; only literals
        // from this test are passed in.
        const auto wert = [&](const QString &feld) {
            return modul.db().scalar(u"SELECT %1 FROM PRODUKT WHERE Produktschluessel = 'NEU1'"_s.arg(feld));
        };
        QCOMPARE(wert(u"Produktgruppe"_s).toDouble(), 1.0);
        QCOMPARE(wert(u"PGText"_s).toString(), u"Vorsorge"_s);
        QCOMPARE(wert(u"Abrechnung"_s).toBool(), true);
        QCOMPARE(wert(u"abgelaufen"_s).toBool(), false);
        QCOMPARE(wert(u"ExpertenBereich"_s).toString(), u"[-]"_s);
        QCOMPARE(wert(u"Berechnungsformel"_s).toInt(), 0);
    }
};

QTEST_MAIN(TestVertragsregeln)
#include "tst_vertragsregeln.moc"
