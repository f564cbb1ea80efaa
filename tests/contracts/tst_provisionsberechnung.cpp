/*
 * Checks the commission calculation from end to end against a real database, on SQLite and on
 * PostgreSQL. A test builds the fixture, adds products and surcharge periods, saves one or more
 * contracts, then calculates the current contract or the whole dataset and compares amounts with
 * figures worked out by hand. The amounts are mostly read back by SQL, so a value that only
 * reached the dataset in memory does not pass. Messages go to the recording sink, where their
 * number and wording are checked as well. The order matters: what a contract refers to is set up
 * before the calculation, and the single calculation works on the contract saved last.
 */
#include "../core/programmfixturen.h"
#include "contracts/provisionsberechnung.h"
#include "core/common/messagesink.h"
#include "platform/db/dataset.h"

#include <QSqlQuery>
#include <QtTest>

using namespace Qt::StringLiterals;
using kalvero::db::Dataset;

namespace {

// Fixed, so that whatever the module takes from the clock is the same on every run.
const QDateTime jetzt(QDate(2025, 6, 15), QTime(10, 0));

// The data module on a new main database with the settings of a Postbank adviser, a fixed clock
// and a recording message sink.
struct Berechnung
{
    // The settings are written with an UPDATE without a condition, which relies on sysdat already
    // having its row; on an empty table it would change nothing and the shares below would be
    // missing.
    explicit Berechnung(bool postgres)
        : modul(postgres)
    {
        db().exec(u"UPDATE sysdat SET Provisionsanteil = 40, ProvisionsanteilNeugeschaeft = 60,"
                  " PruduktschluesselInstitut = 'Postbank', BereichDB = 'Stationär'"_s);
        // Both tables are opened once here because produkt() and vertrag() append to them without
        // opening them first.
        modul.dm.tablepschl->open();
        modul.dm.tableabschl->open();
    }

    // The connection of the module itself, so raw SQL in a test and the calculation see the same
    // database.
    kalvero::db::Connection &db()
    {
        return modul.db();
    }
    Dataset &abschl()
    {
        return *modul.dm.tableabschl;
    }

    // Adds a product to the catalogue. The map is walked in key order, not in the order it was
    // written, so no value may depend on another having been set before it.
    void produkt(const QVariantMap &werte)
    {
        Dataset &produkte = *modul.dm.tablepschl;
        produkte.append();
        for (auto it = werte.cbegin(); it != werte.cend(); ++it)
            produkte.setValue(it.key(), it.value());
        produkte.post();
    }

    // Adds a period with an expert surcharge of satz percent. It applies to products whose
    // ExpertenBereich is the same area, and the last day still belongs to the period. The row goes
    // straight into the database, since the fixture opens no dataset for this table.
    void expertenstufe(const QString &bereich, const QDateTime &von, const QDateTime &bis, double satz)
    {
        db().exec(u"INSERT INTO DBExpertenStatus (ExpertenBereich, von, bis, Zuschlagsatz)"
                  " VALUES (:bereich, :von, :bis, :satz)"_s,
            { { u"bereich"_s, bereich }, { u"von"_s, von }, { u"bis"_s, bis }, { u"satz"_s, satz } });
    }
    // Adds a career period, which has no area. Its rate is added to the expert rate rather than
    // applied after it: 5 and 2 on 450 are 7 % = 31.50, giving 481.50, while one after the other
    // would give 481.95.
    void karrierestufe(const QDateTime &von, const QDateTime &bis, double satz)
    {
        db().exec(u"INSERT INTO DBKarriereStatus (von, bis, KarriereStatus, Zuschlagsatz)"
                  " VALUES (:von, :bis, 'Senior', :satz)"_s,
            { { u"von"_s, von }, { u"bis"_s, bis }, { u"satz"_s, satz } });
    }

    // A saved contract with the values (no contact is current, so it takes none).
    void vertrag(const QVariantMap &werte)
    {
        // The new contract stays the current one after the post; berechnen() and gespeichert()
        // depend on that.
        abschl().append();
        for (auto it = werte.cbegin(); it != werte.cend(); ++it)
            abschl().setValue(it.key(), it.value());
        abschl().post();
    }

    // Calculates the current contract as the button does and returns false when it was not
    // calculated. The settings are read again at each call, so a test could change sysdat between
    // two calls.
    bool berechnen()
    {
        return provisionBerechnen(abschl(), provisionseinstellungenLesen(db()));
    }

    // The stored value, read back from the database.
    double gespeichert(const QString &feld)
    {
        // A column name cannot be bound as a parameter, so it is put into the text and only the
        // number is bound. A null comes back as 0.0; a test that must tell the two apart has to
        // query the value itself.
        return db()
            .scalar(u"SELECT %1 FROM abschl WHERE Nummer = :nummer"_s.arg(feld),
                { { u"nummer"_s, abschl().value(u"Nummer"_s) } })
            .toDouble();
    }

    // A column of every contract in the order they were saved; null stays null.
    QVariantList gespeicherteSpalte(const QString &feld)
    {
        // Contracts are addressed by position in the result, so at(1) is the one saved second. The
        // order has to be stated, because without it a database may return updated rows in another
        // place.
        QSqlQuery zeilen = db().exec(u"SELECT %1 FROM abschl ORDER BY Nummer"_s.arg(feld));
        QVariantList werte;
        while (zeilen.next())
            werte << (zeilen.value(0).isNull() ? QVariant() : QVariant(zeilen.value(0).toDouble()));
        return werte;
    }

    // The order of these members counts. The clock is set before the module is built, and the sink
    // is given the recorder declared just above it. They are destroyed in reverse, so the sink is
    // gone before the recorder it refers to.
    FesteUhr uhr { jetzt };
    Datenmodul modul;
    RecordingMessageSink meldungen;
    ScopedMessageSink sink { meldungen };
};

// The two shares differ on purpose for the check: on a valuation of 1000 the expected 500 can only
// come from the 50 % here, as 60 % would give 600 and the 40 % of the settings 400.
const QVariantMap bausparen1130 { { u"Institut"_s, u"Postbank"_s }, { u"Produktschluessel"_s, u"BSV-Q"_s },
    { u"Berechnungsformel"_s, 1130 }, { u"BankProvisionProzent"_s, 2.0 }, { u"Provisionsanteil"_s, 50.0 },
    { u"ProvisionsanteilNeu"_s, 60.0 }, { u"ExpertenBereich"_s, u"Bausparen"_s },
    { u"ExperteBerechnung"_s, 3 } };

// A quarterly building-savings contract of the product above with 10 % discount.
QVariantMap bausparvertrag(double umsatz)
{
    // Turnovers that are multiples of 1030 come to round valuations, because the calculation
    // divides by 1.03: 2060 becomes 2000 and 3090 becomes 3000. The date lies inside the 2025
    // periods that some tests add.
    return { { u"Institut"_s, u"Postbank"_s }, { u"Produktschluessel"_s, u"BSV-Q"_s },
        { u"Berechnungsformel"_s, 1130 }, { u"UmsatzEuro"_s, umsatz },
        { u"Zahlungsweise"_s, u"quartalsweise"_s }, { u"Rabattsatz"_s, 10.0 },
        { u"Vertragsdatum"_s, mitternacht(2025, 3, 10) } };
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data is not a test itself: it fills
// the table for the slot of the same name, which then runs once for each row with a new fixture.
class TestProvisionsberechnung : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test, so the environment is ready when the first fixture opens a
    // database.
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    // Formula, discount and surcharge in their order, and the same amounts at a second press.
    void formelRabattZuschlag_data()
    {
        // Serves the tests in which only the database engine varies; those with further columns
        // add the postgres column themselves.
        KALVERO_ENGINE_ROWS();
    }
    void formelRabattZuschlag()
    {
        // Supplies the variable postgres that the fixture is built with.
        KALVERO_ENGINE_ROW();
        Berechnung b(postgres);
        b.produkt(bausparen1130);
        b.expertenstufe(u"Bausparen"_s, mitternacht(2025, 1, 1), mitternacht(2025, 12, 31), 5);
        b.karrierestufe(mitternacht(2025, 1, 1), mitternacht(2025, 12, 31), 2);
        b.vertrag(bausparvertrag(1030.0));

        // The second round proves that nothing builds on the stored result. Starting from 481.50
        // instead of the turnover, the discount alone would already bring the commission down to
        // 433.35.
        for (int druck = 1; druck <= 2; ++druck) {
            QVERIFY(b.berechnen());
            // 1030 / 1.03 = 1000: bank 2 % = 20, own 50 % = 500, valuation 1000; 10 % discount gives
            // 18 and 450; 5 % + 2 % surcharge on 450 gives 481.50.
            QCOMPARE(b.gespeichert(u"ProvBankEUR"_s), 18.0);
            QCOMPARE(b.gespeichert(u"ProvEuro"_s), 481.5);
            // Discount and surcharge leave the valuation alone; it stays at the turnover divided
            // by 1.03.
            QCOMPARE(b.gespeichert(u"Bewertung"_s), 1000.0);
            // Follows the final commission, not the 450 that stands after the discount.
            QCOMPARE(b.gespeichert(u"DifferenzEUR"_s), 481.5);
            // The rate must survive the run, or the second round would calculate without a
            // discount.
            QCOMPARE(b.gespeichert(u"Rabattsatz"_s), 10.0);
            // The list holds the success text as many times as the button was pressed, so each
            // press must add exactly one message.
            QCOMPARE(b.meldungen.texts(), QStringList(druck, provisionstexte::erfolgt));
        }
    }

    // The steps post one after the other, but the contract is written once: when the database
    // refuses that write, no step's amounts are stored and the error is shown.
    void abgelehnteSpeicherungHinterlaesstNichts_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void abgelehnteSpeicherungHinterlaesstNichts()
    {
        KALVERO_ENGINE_ROW();
        Berechnung b(postgres);
        b.produkt(bausparen1130);
        b.vertrag(bausparvertrag(1030.0));
        // The surcharge step leaves 450 (no surcharge periods): the database refuses that amount.
        b.db().exec(b.db().pick(u"CREATE TRIGGER provision_gesperrt BEFORE UPDATE ON abschl"
                                " WHEN NEW.ProvEuro = 450 BEGIN SELECT RAISE(ABORT, 'gesperrt'); END"_s,
            u"ALTER TABLE abschl ADD CONSTRAINT provision_gesperrt CHECK (ProvEuro <> 450)"_s));

        // The values before the run come from the dataset right after saving, and serve below as
        // the expectation for both the database and the dataset.
        const QStringList felder { u"ProvBankEUR"_s, u"ProvEuro"_s, u"Bewertung"_s, u"StornoReserve"_s };
        QVariantList vorher;
        for (const QString &feld : felder)
            vorher << b.abschl().value(feld);

        QVERIFY(!b.berechnen());
        QCOMPARE(b.meldungen.texts().size(), 1);
        // Only the beginning is compared, because the text after the line break comes from the
        // refusal and differs between the engines.
        QVERIFY2(b.meldungen.texts().first().startsWith(provisionstexte::nichtGespeichert + u'\n'),
            qPrintable(b.meldungen.texts().first()));
        // An edit left open would still hold the refused amounts and could be posted later.
        QCOMPARE(b.abschl().state(), kalvero::db::DatasetState::Browse);
        for (qsizetype i = 0; i < felder.size(); ++i) {
            // Queried directly instead of through gespeichert(), which would turn a null into 0
            // and hide a column that changed from null to zero.
            const QVariant gespeichert
                = b.db().scalar(u"SELECT %1 FROM abschl WHERE Nummer = :nummer"_s.arg(felder.at(i)),
                    { { u"nummer"_s, b.abschl().value(u"Nummer"_s) } });
            QCOMPARE(gespeichert.isNull(), vorher.at(i).isNull());
            QCOMPARE(gespeichert.toDouble(), vorher.at(i).toDouble());
            // The window shows what is stored, not the refused amounts.
            QCOMPARE(b.abschl().value(felder.at(i)), vorher.at(i));
        }
    }

    // The catalogue is matched ignoring case: a key and institute typed in another case find
    // the product (the exact key is looked up first, any other spelling after).
    void schluesselInAndererSchreibweise_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void schluesselInAndererSchreibweise()
    {
        KALVERO_ENGINE_ROW();
        Berechnung b(postgres);
        b.produkt(bausparen1130);
        b.vertrag({ { u"Institut"_s, u"POSTBANK"_s }, { u"Produktschluessel"_s, u"bsv-q"_s },
            { u"Berechnungsformel"_s, 1130 }, { u"UmsatzEuro"_s, 1030.0 },
            { u"Zahlungsweise"_s, u"quartalsweise"_s }, { u"Vertragsdatum"_s, mitternacht(2025, 3, 10) } });
        QVERIFY(b.berechnen());
        // There is no discount and no surcharge period here, so the bare formula results remain: 2
        // % and 50 % of 1000.
        QCOMPARE(b.gespeichert(u"ProvBankEUR"_s), 20.0);
        QCOMPARE(b.gespeichert(u"ProvEuro"_s), 500.0);
    }

    // The discount lowers the bank's commission also where the formula takes it as the user's
    // entry (1050, 1060) or leaves it alone (1080); the commission follows from the entry before
    // the discount.
    void rabattSenktBankprovision_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<int>("code");
        QTest::addColumn<double>("umsatz");
        QTest::addColumn<double>("bankprovision");
        QTest::addColumn<double>("rabattsatz");
        QTest::addColumn<double>("bankNachher");
        QTest::addColumn<double>("provisionNachher");
        // Both engines get the same cases; the engine in the row name tells which one failed.
        for (const bool postgres : { false, true }) {
            const char *motor = postgres ? "postgres" : "sqlite";
            // 40 % of 123.45 = 49.38, less 10 % (4.94) = 44.44; bank 123.45 less 12.35 (12.345).
            QTest::addRow("%s: 1060", motor) << postgres << 1060 << 0.0 << 123.45 << 10.0 << 111.10 << 44.44;
            // 40 per mille of 2000 = 80, less 20 % = 64; bank 50 less 10.
            QTest::addRow("%s: 1080", motor) << postgres << 1080 << 2000.0 << 50.0 << 20.0 << 40.0 << 64.0;
            // Settings share 40 % of 200 = 80, less 10 % = 72; bank 200 less 20.
            QTest::addRow("%s: 1050", motor) << postgres << 1050 << 0.0 << 200.0 << 10.0 << 180.0 << 72.0;
        }
    }
    void rabattSenktBankprovision()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(int, code);
        QFETCH(double, umsatz);
        QFETCH(double, bankprovision);
        QFETCH(double, rabattsatz);
        Berechnung b(postgres);
        // Both shares are 40, so the expected amounts do not depend on which of the two is chosen.
        b.produkt({ { u"Institut"_s, u"Postbank"_s }, { u"Produktschluessel"_s, u"WP"_s },
            { u"Berechnungsformel"_s, code }, { u"Provisionsanteil"_s, 40.0 },
            { u"ProvisionsanteilNeu"_s, 40.0 } });
        // ProvBankEUR is an input here, not only a result: it is the entry that the discount has
        // to lower.
        b.vertrag({ { u"Institut"_s, u"Postbank"_s }, { u"Produktschluessel"_s, u"WP"_s },
            { u"Berechnungsformel"_s, code }, { u"UmsatzEuro"_s, umsatz },
            { u"ProvBankEUR"_s, bankprovision }, { u"Rabattsatz"_s, rabattsatz },
            { u"Vertragsdatum"_s, mitternacht(2011, 6, 1) } });
        QVERIFY(b.berechnen());
        QTEST(b.gespeichert(u"ProvBankEUR"_s), "bankNachher");
        // For 1050 the 72 comes from 40 % of the entered 200. Taken from the already lowered 180
        // it would be 72 before its own discount and 64.80 after it.
        QTEST(b.gespeichert(u"ProvEuro"_s), "provisionNachher");
    }

    // The liable amount is the commission the calculation ends with, after discount and surcharge;
    // one the user set on its own is kept.
    void haftungsbetragIstEndgueltigeProvision_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<double>("haftungVorher");
        QTest::addColumn<double>("haftungNachher");
        for (const bool postgres : { false, true }) {
            const char *motor = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s: not set", motor) << postgres << 0.0 << 481.5;
            // One cent counts as not yet set, just like zero, and is replaced by the final
            // commission.
            QTest::addRow("%s: open amount of the product choice", motor) << postgres << 0.01 << 481.5;
            QTest::addRow("%s: set by the user", motor) << postgres << 300.0 << 300.0;
        }
    }
    void haftungsbetragIstEndgueltigeProvision()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(double, haftungVorher);
        Berechnung b(postgres);
        b.produkt(bausparen1130);
        b.expertenstufe(u"Bausparen"_s, mitternacht(2025, 1, 1), mitternacht(2025, 12, 31), 5);
        b.karrierestufe(mitternacht(2025, 1, 1), mitternacht(2025, 12, 31), 2);
        QVariantMap vertrag = bausparvertrag(1030.0);
        // Commission and liable amount start out equal. The row with 300 therefore shows that
        // matching the old commission is no reason to overwrite the liable amount: the commission
        // moves to 481.50 and the 300 stays.
        vertrag.insert(u"ProvEuro"_s, haftungVorher);
        vertrag.insert(u"StornohaftungUrsprungsbetrag"_s, haftungVorher);
        b.vertrag(vertrag);
        QVERIFY(b.berechnen());
        QCOMPARE(b.gespeichert(u"ProvEuro"_s), 481.5);
        QTEST(b.gespeichert(u"StornohaftungUrsprungsbetrag"_s), "haftungNachher");
    }

    // Cases in which the calculation stops before it writes: it returns false, shows exactly one
    // message and leaves the contract as it was, discount included.
    void ohneFormelOderProdukt_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QVariantMap>("vertrag");
        QTest::addColumn<QString>("meldung");
        for (const bool postgres : { false, true }) {
            const char *motor = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s: code 0", motor)
                << postgres
                << QVariantMap { { u"Produktschluessel"_s, u"BSV-Q"_s }, { u"Berechnungsformel"_s, 0 } }
                << provisionstexte::keineFormel;
            QTest::addRow("%s: code 5000", motor)
                << postgres
                << QVariantMap { { u"Produktschluessel"_s, u"BSV-Q"_s }, { u"Berechnungsformel"_s, 5000 } }
                << provisionstexte::keineFormel;
            // A missing code is treated like code 0.
            QTest::addRow("%s: no code", motor)
                << postgres << QVariantMap { { u"Produktschluessel"_s, u"BSV-Q"_s } }
                << provisionstexte::keineFormel;
            QTest::addRow("%s: no product key", motor)
                << postgres << QVariantMap { { u"Berechnungsformel"_s, 1130 } }
                << provisionstexte::keinProdukt;
            // The key exists, but only for Postbank, so key and institute have to match together.
            QTest::addRow("%s: product of another institute", motor)
                << postgres
                << QVariantMap { { u"Produktschluessel"_s, u"BSV-Q"_s }, { u"Institut"_s, u"DB"_s },
                       { u"Berechnungsformel"_s, 1130 }, { u"Zahlungsweise"_s, u"jährlich"_s } }
                << u"Der Produktschlüssel „BSV-Q“ des Instituts „DB“ ist nicht in der Liste der "
                   u"Produktschlüssel, "
                   "Berechnung nicht möglich."_s;
            // BSV is the beginning of the stored BSV-Q; a lookup by prefix would wrongly find that
            // product.
            QTest::addRow("%s: only the start of a product key", motor)
                << postgres
                << QVariantMap { { u"Produktschluessel"_s, u"BSV"_s }, { u"Institut"_s, u"Postbank"_s },
                       { u"Berechnungsformel"_s, 1130 }, { u"Zahlungsweise"_s, u"jährlich"_s } }
                << u"Der Produktschlüssel „BSV“ des Instituts „Postbank“ ist nicht in der Liste der "
                   u"Produktschlüssel, "
                   "Berechnung nicht möglich."_s;
            // The test adds no product WP, yet the message is about the missing entry and not
            // about the catalogue, so for this code the check of the entries is what stops the
            // calculation.
            QTest::addRow("%s: failed check", motor)
                << postgres
                << QVariantMap { { u"Produktschluessel"_s, u"WP"_s }, { u"Berechnungsformel"_s, 5010 } }
                << u"Sie haben noch keinen Ausgabeaufschlag eingetragen."_s;
        }
    }
    void ohneFormelOderProdukt()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QVariantMap, vertrag);
        QFETCH(QString, meldung);
        Berechnung b(postgres);
        b.produkt(bausparen1130);
        // Merges the common values into the row's own map. The amounts fit none of the formulas'
        // results, so any write would show.
        vertrag.insert({ { u"UmsatzEuro"_s, 1000.0 }, { u"ProvEuro"_s, 12.34 }, { u"ProvBankEUR"_s, 5.0 },
            { u"Rabattsatz"_s, 10.0 }, { u"Vertragsdatum"_s, mitternacht(2025, 3, 10) } });
        b.vertrag(vertrag);
        QVERIFY(!b.berechnen());
        QCOMPARE(b.meldungen.texts(), QStringList { meldung });
        // A discount applied despite the refusal would leave 11.11 here and 4.50 in the bank
        // commission.
        QCOMPARE(b.gespeichert(u"ProvEuro"_s), 12.34);
        QCOMPARE(b.gespeichert(u"ProvBankEUR"_s), 5.0);
        QCOMPARE(b.gespeichert(u"Rabattsatz"_s), 10.0);
    }

    // A code outside the catalogue runs no formula, but discount and surcharge, without a message.
    void unbekannterCode_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void unbekannterCode()
    {
        KALVERO_ENGINE_ROW();
        Berechnung b(postgres);
        // No product is added, so this also shows that such a code does not need one, unlike 1130.
        b.vertrag({ { u"Produktschluessel"_s, u"ALT"_s }, { u"Berechnungsformel"_s, 1055 },
            { u"ProvEuro"_s, 100.0 }, { u"ProvBankEUR"_s, 50.0 }, { u"Rabattsatz"_s, 10.0 },
            { u"Vertragsdatum"_s, mitternacht(2011, 6, 1) } });
        QVERIFY(b.berechnen());
        // The call succeeds without the success text, so a caller cannot take the absence of a
        // message for a failure.
        QCOMPARE(b.meldungen.texts(), QStringList());
        QCOMPARE(b.gespeichert(u"ProvEuro"_s), 90.0);
        QCOMPARE(b.gespeichert(u"ProvBankEUR"_s), 45.0);
    }

    // A run over all contracts stores what the button would store for each and brings back the
    // messages the button would have shown, without showing them.
    void laufUeberAlleVertraege_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void laufUeberAlleVertraege()
    {
        KALVERO_ENGINE_ROW();
        Berechnung b(postgres);
        b.produkt(bausparen1130);
        b.expertenstufe(u"Bausparen"_s, mitternacht(2025, 1, 1), mitternacht(2025, 12, 31), 5);
        b.karrierestufe(mitternacht(2025, 1, 1), mitternacht(2025, 12, 31), 2);
        b.vertrag(bausparvertrag(1030.0));
        // Has a formula but no product key, so it must be skipped without stopping the run before
        // the third contract.
        b.vertrag({ { u"Berechnungsformel"_s, 1130 }, { u"ProvEuro"_s, 12.34 } });
        b.vertrag({ { u"Produktschluessel"_s, u"WP"_s }, { u"Berechnungsformel"_s, 1050 },
            { u"ProvBankEUR"_s, 200.0 }, { u"Rabattsatz"_s, 10.0 },
            { u"Vertragsdatum"_s, mitternacht(2011, 6, 1) } });

        // The second contract never sets its bank commission, so the value the database gave it is
        // read first; a null is kept as null for the comparison.
        const QVariant bankVorher = b.gespeicherteSpalte(u"ProvBankEUR"_s).at(1);
        // Covers the whole dataset, whichever contract is current, and returns one outcome per
        // contract in the order they were saved.
        const QList<Provisionsergebnis> ergebnisse
            = provisionenBerechnen(b.abschl(), provisionseinstellungenLesen(b.db()));

        // Checked first because a failed comparison leaves the test, so the at() calls below
        // cannot run past the end of a shorter list.
        QCOMPARE(ergebnisse.size(), 3);
        QCOMPARE(b.meldungen.texts(), QStringList());
        const QList<bool> berechnet { ergebnisse.at(0).berechnet, ergebnisse.at(1).berechnet,
            ergebnisse.at(2).berechnet };
        QCOMPARE(berechnet, QList<bool>({ true, false, true }));
        const QStringList texte { ergebnisse.at(0).meldung, ergebnisse.at(1).meldung,
            ergebnisse.at(2).meldung };
        QCOMPARE(texte,
            QStringList(
                { provisionstexte::erfolgt, provisionstexte::keinProdukt, provisionstexte::erfolgt }));
        // 1030 / 1.03 = 1000: 2 % bank = 20 and 50 % own = 500, less 10 % = 18 and 450, plus 5 % + 2 %
        // surcharge = 481.50; the second contract keeps its amount; 40 % of 200 = 80, less 10 % = 72,
        // and its bank commission 200 less 10 %.
        QCOMPARE(b.gespeicherteSpalte(u"ProvEuro"_s), QVariantList({ 481.5, 12.34, 72.0 }));
        // The third contract is dated 2011, outside the 2025 periods, so it ends with the
        // discounted amounts and no surcharge.
        QCOMPARE(b.gespeicherteSpalte(u"ProvBankEUR"_s), QVariantList({ 18.0, bankVorher, 180.0 }));
    }

    // A contract whose write the database refuses keeps nothing of its calculation, and its
    // outcome says so; the contracts written with it in one statement are stored. The same
    // inside a surrounding transaction, which the refused write must not spoil.
    void laufMitAbgelehnterSpeicherung_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<bool>("inTransaktion");
        for (const bool postgres : { false, true }) {
            const char *motor = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s: run alone", motor) << postgres << false;
            QTest::addRow("%s: run inside a transaction", motor) << postgres << true;
        }
    }
    void laufMitAbgelehnterSpeicherung()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(bool, inTransaktion);
        Berechnung b(postgres);
        b.produkt(bausparen1130);
        // The contract to be refused stands in the middle, so the test covers one stored before it
        // and one after it.
        for (const double umsatz : { 2060.0, 1030.0, 3090.0 })
            b.vertrag(bausparvertrag(umsatz));
        // The second contract comes to 450 (no surcharge periods): the database refuses that amount.
        b.db().exec(b.db().pick(u"CREATE TRIGGER provision_gesperrt BEFORE UPDATE ON abschl"
                                " WHEN NEW.ProvEuro = 450 BEGIN SELECT RAISE(ABORT, 'gesperrt'); END"_s,
            u"ALTER TABLE abschl ADD CONSTRAINT provision_gesperrt CHECK (ProvEuro <> 450)"_s));

        const QStringList felder { u"ProvEuro"_s, u"ProvBankEUR"_s, u"Bewertung"_s };
        QVariantList vorher;
        for (const QString &feld : felder)
            vorher << b.gespeicherteSpalte(feld).at(1);
        QList<Provisionsergebnis> ergebnisse;
        // Assigns to the outer list by reference, so the outcomes are still there after the
        // transaction has ended.
        const auto lauf
            = [&] { ergebnisse = provisionenBerechnen(b.abschl(), provisionseinstellungenLesen(b.db())); };
        // PostgreSQL rejects every further statement in a transaction after an error until it is
        // rolled back, at least to a savepoint. Without such isolation the refused contract would
        // take the first and third down with it.
        if (inTransaktion)
            b.db().transaction(lauf);
        else
            lauf();

        QCOMPARE(ergebnisse.size(), 3);
        QVERIFY(ergebnisse.at(0).berechnet);
        QVERIFY(!ergebnisse.at(1).berechnet);
        QVERIFY(ergebnisse.at(2).berechnet);
        // The outcome carries the kind of message as well as the text, so a caller can present it
        // as an error without reading the wording.
        QCOMPARE(ergebnisse.at(1).art, MessageSink::Kind::Error);
        QVERIFY2(ergebnisse.at(1).meldung.startsWith(provisionstexte::nichtGespeichert + u'\n'),
            qPrintable(ergebnisse.at(1).meldung));
        QCOMPARE(b.meldungen.texts(), QStringList());
        // 2060 / 1.03 = 2000: 40 and 1000 less 10 % = 36 and 900; 3090 / 1.03 = 3000: 54 and 1350.
        // The refused contract keeps what was stored before the run.
        QCOMPARE(b.gespeicherteSpalte(felder.at(0)), QVariantList({ 900.0, vorher.at(0), 1350.0 }));
        // Commission, bank commission and valuation are checked separately, so a contract stored
        // only in part would be noticed.
        QCOMPARE(b.gespeicherteSpalte(felder.at(1)), QVariantList({ 36.0, vorher.at(1), 54.0 }));
        QCOMPARE(b.gespeicherteSpalte(felder.at(2)), QVariantList({ 2000.0, vorher.at(2), 3000.0 }));
    }

    // Overlapping periods: the one that starts first counts, whatever order the rows were stored in;
    // 31.12.2011 gets no surcharge, and a day outside every period keeps the commission.
    void zuschlagNachZeitraum_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QDateTime>("vertragsdatum");
        QTest::addColumn<double>("provision");
        for (const bool postgres : { false, true }) {
            const char *motor = postgres ? "postgres" : "sqlite";
            // 10 March lies in both the March period with 9 % and the yearly one with 5 %. The
            // yearly one starts earlier, so 100 becomes 105, not 109, and not 114 from both
            // together.
            QTest::addRow("%s: overlapping, earlier start wins", motor)
                << postgres << mitternacht(2025, 3, 10) << 105.0;
            QTest::addRow("%s: last day of a period counts", motor)
                << postgres << mitternacht(2025, 12, 31) << 105.0;
            QTest::addRow("%s: outside every period", motor) << postgres << mitternacht(2026, 1, 1) << 100.0;
            // The day lies inside the 2011 period with 20 %, which would give 120; the expected
            // 100 shows that this date is excepted.
            QTest::addRow("%s: 31.12.2011", motor) << postgres << mitternacht(2011, 12, 31) << 100.0;
        }
    }
    void zuschlagNachZeitraum()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QDateTime, vertragsdatum);
        Berechnung b(postgres);
        // The share of 10 % on a turnover of 1000 gives 100, so a surcharge rate can be read
        // directly from the result.
        b.produkt({ { u"Institut"_s, u"Postbank"_s }, { u"Produktschluessel"_s, u"GIRO"_s },
            { u"Berechnungsformel"_s, 1140 }, { u"Provisionsanteil"_s, 10.0 },
            { u"ExpertenBereich"_s, u"Konten"_s }, { u"ExperteBerechnung"_s, 1 } });
        // Stored before the yearly period although it starts later, so taking the first row found
        // would pick the wrong rate.
        b.expertenstufe(u"Konten"_s, mitternacht(2025, 3, 1), mitternacht(2025, 3, 31), 9);
        b.expertenstufe(u"Konten"_s, mitternacht(2025, 1, 1), mitternacht(2025, 12, 31), 5);
        b.expertenstufe(u"Konten"_s, mitternacht(2011, 1, 1), mitternacht(2011, 12, 31), 20);
        b.vertrag({ { u"Institut"_s, u"Postbank"_s }, { u"Produktschluessel"_s, u"GIRO"_s },
            { u"Berechnungsformel"_s, 1140 }, { u"UmsatzEuro"_s, 1000.0 },
            { u"Vertragsdatum"_s, vertragsdatum } });
        QVERIFY(b.berechnen());
        QTEST(b.gespeichert(u"ProvEuro"_s), "provision");
    }
};

// Supplies main(). The moc output has to be included after it because the class with Q_OBJECT is
// defined in this source file and not in a header.
QTEST_MAIN(TestProvisionsberechnung)
#include "tst_provisionsberechnung.moc"
