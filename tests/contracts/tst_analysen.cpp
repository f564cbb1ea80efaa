/*
 * Drives the contract analysis and turnover analysis windows over test data on SQLite and
 * PostgreSQL, and compares what they list, draw and print with figures worked out by hand or by
 * plain SQL. A window test first builds Analysedaten, writes its contacts, contracts or invoices
 * through db(), and then opens the window, which reads the same database. Messages to the user
 * land in the fixture's recorder, so a refusal can be checked by its text or by the number of
 * entries. Tests with an engine column run their body once per data row, with a new fixture each
 * time.
 */
#include "../core/programmfixturen.h"
#include "berichtspruefung.h"
#include "contacts/lists/serienbriefempfaenger.h"
#include "contracts/analyseabschluesse.h"
#include "contracts/auswertungsdiagramme.h"
#include "contracts/umsatzanalyse.h"
#include "core/common/messagesink.h"
#include "dbadmin/kontaktzeilenzaehler.h"
#include "platform/db/dataset.h"

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLineEdit>
#include <QPieSeries>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using kalvero::db::Dataset;
namespace zaehler = kalvero::schema::kontaktzeilenzaehler;

namespace {

// Members are built in the order of their declaration and destroyed in reverse: the clock stands
// before the data module starts, and the sink goes before the recorder it was given. Reordering
// them changes both.
struct Analysedaten
{
    explicit Analysedaten(bool postgres)
        : modul(postgres)
    { }

    kalvero::db::Connection &db()
    {
        return modul.db();
    }

    // Referenz is the number that contracts and invoices point to; Kundennummer in stamm is a text
    // such as K-1 and is not what Rechnung.Kundennummer holds. The line 'c/o Büro' is the same for
    // every contact, and the letter test looks for it again.
    void kontakt(int referenz, const QString &nachname)
    {
        db().exec(u"INSERT INTO stamm (Referenz, Nachname, Vorname, Kundennummer, PLZ, Ort, Namenzeile3)"
                  " VALUES (:r, :n, 'V', :k, '40212', 'Düsseldorf', 'c/o Büro')"_s,
            { { u"r"_s, double(referenz) }, { u"n"_s, nachname }, { u"k"_s, u"K-%1"_s.arg(referenz) } });
    }

    // Returns the first column of every row as text. The workstation key is bound as :p on each
    // call, so the statement passed in has to name :p.
    QStringList spalte(const QString &sql)
    {
        QStringList werte;
        QSqlQuery q = db().exec(sql, { { u"p"_s, serienbrief::arbeitsplatz() } });
        while (q.next())
            werte << q.value(0).toString();
        return werte;
    }

    // Half a year is over on this day, so the turnover window's default period gives the six
    // months that topKunden expects. Moving the clock changes those figures.
    FesteUhr uhr { QDateTime(QDate(2026, 6, 30), QTime(9, 0)) };
    Datenmodul modul;
    RecordingMessageSink meldungen;
    ScopedMessageSink sink { meldungen };
};

// Saves a picture only when KALVERO_SCREENSHOTS names a folder, which must exist already because
// saving does not create it. QVERIFY returns from this helper alone: a failed save marks the test
// as failed, but the caller runs on.
void analysebild(QWidget &fenster, const QString &name)
{
    const QString ordner = qEnvironmentVariable("KALVERO_SCREENSHOTS");
    if (!ordner.isEmpty())
        QVERIFY(fenster.grab().save(ordner + u'/' + name + u".png"_s));
}

} // namespace

// QtTest runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data. The fixture is a local variable of the test body, so rows written for one data row
// do not reach the next through it.
class TestAnalysen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    // Three contracts of one contact and one of another are two recipients, with the contact's
    // fields; a contract without contact is not in the list; no selection is refused.
    void serienbriefEinmalJeKontakt_data()
    {
        // Supplies the bool column "postgres", which KALVERO_ENGINE_ROW reads in the test body. A
        // data function that builds its own columns has to add one of that name itself.
        KALVERO_ENGINE_ROWS();
    }
    void serienbriefEinmalJeKontakt()
    {
        KALVERO_ENGINE_ROW();
        Analysedaten d(postgres);
        d.kontakt(1, u"Müller"_s);
        d.kontakt(2, u"Özdemir"_s);
        // Three contracts belong to contact 1, one to contact 2 and one to the number 99, which no
        // contact has: five rows written, four listed.
        for (const double referenz : { 1.0, 1.0, 2.0, 1.0, 99.0 })
            d.db().exec(u"INSERT INTO abschl (Referenz, Produktschluessel) VALUES (:r, 'LV')"_s,
                { { u"r"_s, referenz } });
        TAnalyseAbschluesse fenster;
        fenster.show();
        QCOMPARE(fenster.liste()->recordCount(), 4);
        // Without a selection no recipient is written; the result is 0 and the refusal is the one
        // message recorded so far.
        QCOMPARE(fenster.serienbriefErstellen(), 0);
        QCOMPARE(d.meldungen.texts(), QStringList { serienbrief::keineAuswahlText });

        fenster.mehrfachauswahl()->setChecked(true);
        // Select adds to what is selected already, and Rows widens the cell in column 0 to its
        // whole row. After the loop all four contracts are selected, so the recipients must shrink
        // from four rows to two contacts.
        for (int zeile = 0; zeile < 4; ++zeile)
            fenster.gitter()->selectionModel()->select(fenster.gitter()->model()->index(zeile, 0),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QCOMPARE(fenster.serienbriefErstellen(), 2);
        QCOMPARE(d.spalte(u"SELECT Nachname FROM Serienbriefempfaenger WHERE Platz = :p ORDER BY Nachname"_s),
            (QStringList { u"Müller"_s, u"Özdemir"_s }));
        // Both rows hold the same text, so this statement needs no ORDER BY, unlike the one for
        // the names.
        QCOMPARE(d.spalte(u"SELECT Namenzeile3 FROM Serienbriefempfaenger WHERE Platz = :p"_s),
            (QStringList { u"c/o Büro"_s, u"c/o Büro"_s }));
        // Creating the letter also clears the selection, so a second call would meet the refusal
        // again.
        QVERIFY(fenster.gitter()->selectionModel()->selectedRows().isEmpty());
        analysebild(fenster, u"analyse_abschluesse"_s);
        d.modul.dm.tablesysdat->open();
        // berichtstext returns an empty string as soon as the layout gives a warning, so this
        // check also fails when the template names a field that neither dataset has.
        QVERIFY(berichtstext(u"BerichtAbschluss"_s, { d.modul.dm.tablesysdat, fenster.liste() })
                    .contains(u"4 Geschäfte"_s));
    }

    // Statements as any tool may run them against `abschl` and `stamm`: the analysis's counter
    // follows each and equals the count over the join. Contact 1 has two contracts, contact 2
    // one, and one contract has no contact.
    void zaehlerFolgtDenAenderungen_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QStringList>("anweisungen");
        QTest::addColumn<int>("erwartet");
        const QString neu = u"INSERT INTO abschl (Referenz, Produktschluessel) VALUES (%1, 'LV')"_s;
        // The start is the same for each row: contracts of the contacts 1, 1, 2 and 99, of which
        // three find their contact. The expected number is that 3 plus or minus what the
        // statements change.
        for (const bool postgres : { false, true }) {
            const char *e = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s: unchanged", e) << postgres << QStringList() << 3;
            QTest::addRow("%s: contract added", e) << postgres << QStringList { neu.arg(2) } << 4;
            QTest::addRow("%s: contract of a missing contact added", e) << postgres << QStringList { neu.arg(98) } << 3;
            // One statement with several rows: 1 and 2 have a contact, 98 has none, so 3 + 2 = 5.
            // A counter that added one per statement would stop at 4.
            QTest::addRow("%s: three contracts in one statement", e)
                << postgres
                << QStringList { u"INSERT INTO abschl (Referenz, Produktschluessel) VALUES (1, 'A'), (2, 'B'), (98, 'C')"_s }
                << 5;
            QTest::addRow("%s: contract moved to a missing contact", e)
                << postgres << QStringList { u"UPDATE abschl SET Referenz = 98 WHERE Referenz = 2"_s } << 2;
            QTest::addRow("%s: contract without contact given one", e)
                << postgres << QStringList { u"UPDATE abschl SET Referenz = 1 WHERE Referenz = 99"_s } << 4;
            QTest::addRow("%s: other columns changed", e)
                << postgres << QStringList { u"UPDATE abschl SET UmsatzEuro = 5, Produktschluessel = 'X'"_s } << 3;
            QTest::addRow("%s: contract deleted", e)
                << postgres << QStringList { u"DELETE FROM abschl WHERE Referenz = 2"_s } << 2;
            // Deleting contact 1 takes both of its contracts out of the join although abschl
            // itself is not touched: 3 - 2 = 1.
            QTest::addRow("%s: contact deleted", e)
                << postgres << QStringList { u"DELETE FROM stamm WHERE Referenz = 1"_s } << 1;
            // After the first statement two contracts carry the number 99; the new contact brings
            // both into the join at once, 3 + 2 = 5.
            QTest::addRow("%s: contact added to contracts without one", e)
                << postgres
                << QStringList { neu.arg(99), u"INSERT INTO stamm (Referenz, Nachname) VALUES (99, 'Neu')"_s } << 5;
            // The contract of contact 2 loses its contact and the contract with 99 gains one, so
            // the total stays at 3 only if the counter handles the old and the new number.
            QTest::addRow("%s: contact renumbered", e)
                << postgres << QStringList { u"UPDATE stamm SET Referenz = 99 WHERE Referenz = 2"_s } << 3;
            QTest::addRow("%s: every contract deleted", e) << postgres << QStringList { u"DELETE FROM abschl"_s } << 0;
            QTest::addRow("%s: every contact deleted", e) << postgres << QStringList { u"DELETE FROM stamm"_s } << 0;
        }
        // SQLite has no TRUNCATE, hence the single engine. PostgreSQL does not fire row triggers
        // for it, so the counter needs a way of its own to return to 0; the contract added
        // afterwards must then give 1 and not 4.
        QTest::addRow("postgres: contracts emptied")
            << true << QStringList { u"TRUNCATE abschl"_s, neu.arg(1) } << 1;
    }
    void zaehlerFolgtDenAenderungen()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QStringList, anweisungen);
        QFETCH(int, erwartet);
        Analysedaten d(postgres);
        d.kontakt(1, u"Müller"_s);
        d.kontakt(2, u"Özdemir"_s);
        for (const int referenz : { 1, 1, 2, 99 })
            d.db().exec(u"INSERT INTO abschl (Referenz, Produktschluessel) VALUES (:r, 'LV')"_s,
                { { u"r"_s, double(referenz) } });
        for (const QString &anweisung : anweisungen)
            d.db().exec(anweisung);
        // Four readings have to agree: the counter's own statement, the plain join, the window's
        // record count and the number of rows actually walked through. An empty statement would
        // mean that no counter can be read, so that is ruled out first.
        const QString zaehlen = zaehler::zaehlSql(d.db(), zaehler::abschlussanalyse);
        QVERIFY(!zaehlen.isEmpty());
        QCOMPARE(d.db().scalar(zaehlen).toInt(), erwartet);
        QCOMPARE(
            d.db().scalar(u"SELECT COUNT(*) FROM abschl a INNER JOIN stamm s ON s.Referenz = a.Referenz"_s).toInt(),
            erwartet);
        TAnalyseAbschluesse fenster;
        fenster.show();
        QCOMPARE(fenster.liste()->recordCount(), erwartet);
        int gelesen = 0;
        // recordCount alone would not show that the dataset also delivers that many rows.
        for (fenster.liste()->first(); !fenster.liste()->eof(); fenster.liste()->next())
            ++gelesen;
        QCOMPARE(gelesen, erwartet);
    }

    // Contracts written while a trigger was missing are counted again at connect; until then the
    // analysis counts the join itself.
    void zaehlerBeimVerbinden_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void zaehlerBeimVerbinden()
    {
        KALVERO_ENGINE_ROW();
        Analysedaten d(postgres);
        d.kontakt(1, u"Müller"_s);
        // Fetched while the triggers are still complete, so that the same statement keeps reading
        // the counter after one of them is dropped.
        const QString zaehlen = zaehler::zaehlSql(d.db(), zaehler::abschlussanalyse);
        // PostgreSQL wants the table named after ON when a trigger is dropped; SQLite knows the
        // trigger by its name alone.
        d.db().exec(postgres ? u"DROP TRIGGER abschlussanalysezaehler_abschl_insert ON abschl"_s
                             : u"DROP TRIGGER abschlussanalysezaehler_abschl_insert"_s);
        d.db().exec(u"INSERT INTO abschl (Referenz, Produktschluessel) VALUES (1, 'LV')"_s);
        // The contract is in the table, but nothing counted it.
        QCOMPARE(d.db().scalar(zaehlen).toInt(), 0);
        // True reports that something had to be repaired: the contracts are counted again, 1
        // instead of 0.
        QVERIFY(zaehler::sicherstellen(d.db(), zaehler::abschlussanalyse));
        QCOMPARE(d.db().scalar(zaehlen).toInt(), 1);
        // This insert shows that the trigger is back as well. The count reaches 2 without help,
        // and sicherstellen then answers false because there is nothing left to repair.
        d.db().exec(u"INSERT INTO abschl (Referenz, Produktschluessel) VALUES (1, 'LV')"_s);
        QVERIFY(!zaehler::sicherstellen(d.db(), zaehler::abschlussanalyse));
        QCOMPARE(d.db().scalar(zaehlen).toInt(), 2);
    }

    // Top 5 of twelve customers: five rows whose shares add up to less than 100 %, the footer on
    // every invoice of the period (also one without contact); the last day counts whole.
    void topKunden_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void topKunden()
    {
        KALVERO_ENGINE_ROW();
        Analysedaten d(postgres);
        // The invoice number is made of customer and amount, for example R-12-1200, so one
        // customer must not get the same amount twice here.
        const auto rechnung = [&](int kunde, double netto, const QDateTime &datum) {
            d.db().exec(u"INSERT INTO Rechnung (Nummerkomplett, Kundennummer, Datum, Jahr, Nettosumme)"
                        " VALUES (:nr, :k, :d, :j, :n)"_s,
                { { u"nr"_s, u"R-%1-%2"_s.arg(kunde).arg(netto) }, { u"k"_s, double(kunde) }, { u"d"_s, datum },
                    { u"j"_s, double(datum.date().year()) }, { u"n"_s, netto } });
        };
        // Amounts of 100 to 1200 add up to 7800. The month is 1 + kunde % 6, so customers 5 and 11
        // fall into June and each month from January to June gets two invoices.
        for (int kunde = 1; kunde <= 12; ++kunde) {
            d.kontakt(kunde, u"Kunde %1"_s.arg(kunde, 2, 10, QLatin1Char('0')));
            rechnung(kunde, 100.0 * kunde, QDateTime(QDate(2026, 1 + kunde % 6, 10), QTime(0, 0)));
        }
        // No contact has the number 77, and the time is the last minute of the period. The invoice
        // belongs in the total, 7800 + 1000 = 8800, but not in the customer list.
        rechnung(77, 1000.0, QDateTime(QDate(2026, 6, 30), QTime(23, 59)));
        // Lies before the period. If it were counted, there would be a second year and a total of
        // 13800.
        rechnung(1, 5000.0, QDateTime(QDate(2025, 12, 31), QTime(12, 0)));
        TUmsatzanalyse fenster;
        fenster.show();
        Dataset &monate = *fenster.daten(u"queryMonat"_s);
        QCOMPARE(monate.recordCount(), 6);
        // The dataset stands on June: customers 5 and 11 and the invoice without contact.
        QCOMPARE(monate.value(u"Umsatz"_s).toDouble(), 500.0 + 1100.0 + 1000.0);
        QCOMPARE(fenster.daten(u"queryJahr"_s)->recordCount(), 1);
        analysebild(fenster, u"umsatzanalyse_gesamt"_s);
        d.modul.dm.tablesysdat->open();
        for (const QString &bericht : { u"UmsatzanalyseMonat"_s, u"UmsatzanalyseJahr"_s })
            QVERIFY(berichtstext(bericht,
                { d.modul.dm.tablesysdat, fenster.daten(u"queryMonat"_s), fenster.daten(u"queryJahr"_s) })
                        .contains(u"8.800,00 €"_s));

        // The number is set before the page is switched, since the switch loads the customer list
        // with it.
        fenster.top()->setText(u"5"_s);
        fenster.seiten()->setCurrentIndex(TUmsatzanalyse::NachKunden);
        Dataset &kunden = *fenster.daten(u"queryUmsatzKunden"_s);
        QCOMPARE(kunden.recordCount(), 5);
        double summe = 0;
        QStringList namen;
        for (kunden.first(); !kunden.eof(); kunden.next()) {
            summe += kunden.value(u"Anteil"_s).toDouble();
            namen << kunden.value(u"Nachname"_s).toString();
        }
        QCOMPARE(namen.first(), u"Kunde 12"_s);
        // The five largest are 1200, 1100, 1000, 900 and 800, together 5000; 5000 / 8800 is 56.818
        // %. Rounding to two places also removes the noise of adding doubles.
        QCOMPARE(std::round(summe * 100) / 100, 56.82);
        QCOMPARE(fenster.fuss()->text(), u"Umsatz gesamt: 8.800,00"_s);
        auto *torte = qobject_cast<QPieSeries *>(fenster.diagramm(u"DBChart3"_s)->chart()->series().first());
        QVERIFY(torte);
        // The label goes on after the name, so only its first 16 characters are compared. The
        // slice holds what the five listed customers leave open.
        QCOMPARE(torte->slices().last()->label().left(16), u"Sonstige / Other"_s);
        analysebild(fenster, u"umsatzanalyse_kunden"_s);
        const QString kundenbericht = berichtstext(u"UmsatzNachKunden"_s,
            { d.modul.dm.tablesysdat, fenster.daten(u"queryUmsatzKunden"_s), fenster.daten(u"querySUmsatzKunden"_s) });
        QVERIFY(kundenbericht.contains(u"Kunde 12"_s));
        QVERIFY(kundenbericht.contains(u"56,82 %"_s));
        QVERIFY(kundenbericht.contains(u"8.800,00 €"_s));

        // A refused number adds one message and leaves the list of the last valid number standing.
        fenster.top()->setText(u"5,5"_s);
        fenster.seite2Laden();
        QCOMPARE(d.meldungen.entries().size(), 1);
        QCOMPARE(kunden.recordCount(), 5);
        fenster.top()->setText(QString());
        fenster.seite2Laden();
        // Empty means no limit. The list has twelve rows and not thirteen, because 77 has no
        // contact, and the field is set to 0 to show what was used.
        QCOMPARE(kunden.recordCount(), 12);
        QCOMPARE(fenster.top()->text(), u"0"_s);
    }

    // The customer list and its pie come from the period's sums kept in a table of their own; they
    // give the rows, in the order, of the plain grouped statement, and the slices that the shares of
    // every listed row give: customers above and below 2 %, equal sums (ordered by the customer
    // number, also across the list's pages), one without contact, an empty net sum, negative sums,
    // a period whose sum is 0 or below 0; every customer and the top N.
    void kundenWieGruppierteRechnungen_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QList<double>>("summen"); // customer n + 1 has summen[n]; NaN: an empty net sum
        QTest::addColumn<int>("top");
        const double leer = std::numeric_limits<double>::quiet_NaN();
        // With the 700 of the invoice without contact the total is 29950. The customer with 600
        // then holds 2.003 % and the one with 590 holds 1.970 %, one on each side of the 2 %
        // limit.
        QList<double> gemischt { 5000, 3000, 3000, leer, -50 };
        for (int kunde = 1; kunde <= 60; ++kunde)
            gemischt << 10.0 * kunde;
        // More than a page of the list (200 rows), with equal sums across the pages' edges.
        QList<double> gleiche { leer };
        for (int kunde = 1; kunde <= 450; ++kunde)
            gleiche << 10.0 * (kunde % 7);
        // The body adds 700 for a customer without contact, and the amounts here count on it: 100
        // - 800 + 700 = 0 for "sum 0", and -1000 + 700 = -300 for "negative sum".
        const QList<std::pair<const char *, QList<double>>> faelle { { "mixed", gemischt }, { "pages", gleiche },
            { "sum 0", { 100, -800 } }, { "negative sum", { -500, -300, 100, -300 } },
            { "one customer", { 250 } } };
        for (const bool postgres : { false, true })
            for (const auto &[name, summen] : faelle)
                for (const int top : { 0, 2 })
                    QTest::addRow("%s, %s, top %d", postgres ? "postgres" : "sqlite", name, top)
                        << postgres << summen << top;
    }
    void kundenWieGruppierteRechnungen()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QList<double>, summen);
        QFETCH(int, top);
        Analysedaten d(postgres);
        // Numbers the invoice by the rows already there, R-0, R-1 and so on, because a customer
        // gets several invoices here and amounts repeat. It stays unique as long as the test
        // deletes none.
        const auto rechnung = [&](int kunde, const QVariant &netto) {
            d.db().exec(u"INSERT INTO Rechnung (Nummerkomplett, Kundennummer, Datum, Jahr, Nettosumme)"
                        " VALUES (:nr, :k, :d, 2026, :n)"_s,
                { { u"nr"_s, u"R-%1"_s.arg(d.db().scalar(u"SELECT COUNT(*) FROM Rechnung"_s).toInt()) },
                    { u"k"_s, double(kunde) }, { u"d"_s, QDateTime(QDate(2026, 3, 1), QTime(10, 0)) },
                    { u"n"_s, netto } });
        };
        for (qsizetype i = 0; i < summen.size(); ++i) {
            d.kontakt(int(i) + 1, u"Kunde %1"_s.arg(i + 1));
            // Two invoices each, so the list sums them.
            const bool leer = std::isnan(summen.at(i));
            // The two parts give back the intended sum, for example 4999 + 1 = 5000. For an empty
            // sum both are NULL, since a single 1.0 would turn the sum into a number.
            rechnung(int(i) + 1, leer ? QVariant() : QVariant(summen.at(i) - 1));
            rechnung(int(i) + 1, leer ? QVariant() : QVariant(1.0));
        }
        rechnung(999, 700.0); // no contact
        // Adds nothing to a sum, but where customer 1 has only empty invoices, in "pages", the sum
        // becomes 0 instead of empty.
        rechnung(1, 0.0); // an invoice of 0 beside the others
        d.db().exec(u"INSERT INTO Rechnung (Nummerkomplett, Kundennummer, Datum, Jahr, Nettosumme)"
                    " VALUES ('R-vorher', 1, :d, 2025, 99999)"_s,
            { { u"d"_s, QDateTime(QDate(2025, 12, 31), QTime(23, 59)) } });

        // What the plain statement gives, and the slices of its rows' shares.
        struct Zeile
        {
            double kunde;
            QString name;
            // Kept as a QVariant because an empty sum and a sum of 0 are told apart below.
            QVariant umsatz;
        };
        QList<Zeile> erwartet;
        QSqlQuery q = d.db().exec(u"SELECT r.Kundennummer, s.Nachname, SUM(r.Nettosumme) FROM Rechnung r"
                                  " INNER JOIN stamm s ON s.Referenz = r.Kundennummer WHERE r.Datum >= :von"
                                  " GROUP BY r.Kundennummer, s.Nachname ORDER BY SUM(r.Nettosumme) DESC,"
                                  " r.Kundennummer"_s,
            { { u"von"_s, QDateTime(QDate(2026, 1, 1), QTime(0, 0)) } });
        // top = 0 takes every row. The limit is applied here and not in the statement, which stays
        // the plain grouped one.
        while (q.next() && (top == 0 || erwartet.size() < top))
            erwartet.append({ q.value(0).toDouble(), q.value(1).toString(), q.value(2) });
        // Without the join to stamm, so the invoice without contact counts in the total that the
        // shares refer to.
        const double gesamt = d.db()
                                  .scalar(u"SELECT SUM(Nettosumme) FROM Rechnung WHERE Datum >= :von"_s,
                                      { { u"von"_s, QDateTime(QDate(2026, 1, 1), QTime(0, 0)) } })
                                  .toDouble();
        QList<diagramm::Stueck> anteile;
        double gezeigt = 0;
        for (const Zeile &z : std::as_const(erwartet)) {
            // A total of 0 gives shares of 0 instead of a division by zero. With a negative total
            // the signs turn: -500 of -300 is a share of 166.67 %.
            const double anteil = gesamt != 0 ? z.umsatz.toDouble() / gesamt * 100 : 0;
            anteile.append({ z.name, anteil });
            gezeigt += anteil;
        }
        const QString andere = u"Sonstige / Other"_s;
        QList<diagramm::Stueck> scheiben = diagramm::tortenstuecke(anteile, 2, andere);
        // What the listed rows leave open up to 100 % goes into the last slice, which is appended
        // first if no small shares were folded. For "one customer" that is 250 / 950 = 26.32 % and
        // a rest of 73.68 %. Shares that reach 99.995 count as complete, and a pie without slices
        // stays empty.
        if (!scheiben.isEmpty() && gezeigt < 99.995) {
            if (scheiben.last().name != andere)
                scheiben.append({ andere, 0 });
            scheiben.last().wert += 100 - gezeigt;
        }

        TUmsatzanalyse fenster;
        fenster.show();
        // Start date and top N are set before the page is opened, so its first load already uses
        // them.
        fenster.von(TUmsatzanalyse::NachKunden)->setDate(QDate(2026, 1, 1));
        fenster.top()->setText(QString::number(top));
        fenster.seiten()->setCurrentIndex(TUmsatzanalyse::NachKunden);
        Dataset &kunden = *fenster.daten(u"queryUmsatzKunden"_s);
        QCOMPARE(kunden.recordCount(), erwartet.size());
        qsizetype zeile = 0;
        // The count was compared before, so at(zeile) cannot run past the expected rows.
        for (kunden.first(); !kunden.eof(); kunden.next(), ++zeile) {
            const Zeile &z = erwartet.at(zeile);
            QCOMPARE(kunden.value(u"Kundennummer"_s).toDouble(), z.kunde);
            QCOMPARE(kunden.value(u"Nachname"_s).toString(), z.name);
            QCOMPARE(kunden.value(u"Umsatz"_s).isNull(), z.umsatz.isNull());
            QCOMPARE(kunden.value(u"Umsatz"_s).toDouble(), z.umsatz.toDouble());
        }
        auto *torte = qobject_cast<QPieSeries *>(fenster.diagramm(u"DBChart3"_s)->chart()->series().first());
        QVERIFY(torte);
        QCOMPARE(torte->slices().size(), scheiben.size());
        for (qsizetype i = 0; i < scheiben.size(); ++i) {
            QCOMPARE(torte->slices().at(i)->label().section(u": "_s, 0, 0), scheiben.at(i).name);
            // The shares are summed in another order: equal to the last digits of a double.
            QVERIFY2(std::abs(torte->slices().at(i)->value() - scheiben.at(i).wert) < 1e-9,
                qPrintable(u"%1: %2 / %3"_s.arg(scheiben.at(i).name)
                               .arg(torte->slices().at(i)->value(), 0, 'g', 17)
                               .arg(scheiben.at(i).wert, 0, 'g', 17)));
        }
    }

    // Blanks around the number are accepted and an empty text means 0; otherwise the whole text
    // has to be a whole number. The statement row starts with a valid 5 and is still refused.
    void topAnzahl_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("anzahl"); // -1: refused
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("5") << u" 5 "_s << 5;
        QTest::newRow("decimal") << u"5,5"_s << -1;
        QTest::newRow("negative") << u"-3"_s << -1;
        QTest::newRow("statement") << u"5; DELETE FROM Rechnung"_s << -1;
        QTest::newRow("too many") << u"100001"_s << -1;
    }
    void topAnzahl()
    {
        QFETCH(QString, text);
        QFETCH(int, anzahl);
        // A refusal is an empty optional, shown as -1. For "-3" this also tells a refusal from a
        // number that was let through, which would arrive as -3.
        QCOMPARE(umsatzanalyse::topAnzahl(text).value_or(-1), anzahl);
    }

    // A period without invoices: empty grids and charts and a footer of 0,00.
    void leererZeitraum()
    {
        Analysedaten d(false);
        TUmsatzanalyse fenster;
        fenster.show();
        fenster.seiten()->setCurrentIndex(TUmsatzanalyse::NachKunden);
        QCOMPARE(fenster.daten(u"queryUmsatzKunden"_s)->recordCount(), 0);
        QCOMPARE(fenster.fuss()->text(), u"Umsatz gesamt: 0,00"_s);
        // An empty period is a normal result and must not bring up a message.
        QVERIFY(d.meldungen.entries().isEmpty());
    }
};

// The class with Q_OBJECT is declared in a .cpp, so its moc output has to be included after it.
QTEST_MAIN(TestAnalysen)
#include "tst_analysen.moc"
