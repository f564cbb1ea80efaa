/*
 * Exercises the portfolio windows, their dialogs and the calculations behind them on a small
 * database with known holdings, so that expected values can be worked out by hand. The database
 * tests build a Depotdaten first, which fixes the clock, fills the tables, runs the valuation and
 * opens the position list that the editor works on. They then drive a window through its public
 * methods and compare the result in the list, the table or the recorded messages. Several tests
 * run on SQLite and PostgreSQL through data rows. The seams are wired before a test and reset
 * after it, so wiring done inside one test does not reach the next.
 */
#include "../core/programmfixturen.h"
#include "contracts/depotauswertung.h"
#include "contracts/depotbewertung.h"
#include "contracts/depoteinzelwert.h"
#include "contracts/depotgrafiken.h"
#include "contracts/depotteilverkauf.h"
#include "contracts/wertpapiere.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/start/seams.h"
#include "dbadmin/kontaktzeilenzaehler.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPieSeries>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;
using kalvero::db::Dataset;
namespace zaehler = kalvero::schema::kontaktzeilenzaehler;

namespace {

// The day the fixture counts as today. The price row is dated one day earlier, and term ends and
// purchase dates are chosen around this day, so moving it changes which pages list which
// positions.
const QDate fensterheute(2026, 6, 30);

// Folder for the screenshots, taken from KALVERO_SCREENSHOT_DIR or, if that is unset or empty, a
// test directory.
QString fotoordner()
{
    // Static, so the folder is settled on the first call and freshDir() is asked once per run; the
    // images of all tests end up together.
    static const QString ordner = [] {
        QString pfad = qEnvironmentVariable("KALVERO_SCREENSHOT_DIR");
        if (pfad.isEmpty())
            pfad = kalvero::test::freshDir(u"bildschirmfotos"_s);
        // Creates missing parent folders too and succeeds if the folder already exists.
        QDir().mkpath(pfad);
        return pfad;
    }();
    return ordner;
}

// Renders the widget into an image and stores it as a PNG. A failing QVERIFY returns from this
// helper alone: the test is marked as failed, but its remaining lines still run.
void foto(QWidget &fenster, const QString &name)
{
    const QImage bild = fenster.grab().toImage();
    QVERIFY(!bild.isNull());
    QVERIFY(bild.save(u"%1/%2.png"_s.arg(fotoordner(), name)));
}

// The data module on a main database with two contacts and their positions, valued on
// fensterheute; the position list of the data module holds contact 4711's positions.
struct Depotdaten
{
    // Order matters here: contacts, security and positions go in first, then the thresholds, then
    // the valuation, and last the position list is opened so that it reads valued rows. With
    // weitere = 400 the depot table holds 403 positions.
    explicit Depotdaten(bool postgres, int weitere = 0)
        : modul(postgres)
    {
        db().exec(u"INSERT INTO stamm (Referenz, Nachname, Vorname, Kundennummer) VALUES (4711, 'Ährlich', 'Anna', 'K1'),"
                  " (4712, 'Zander', 'Bernd', 'K2')"_s);
        // The one security with a price: 55 at factor 1. The 200 pieces bought at 50 therefore
        // cost 10000 and are worth 11000, figures that later tests expect.
        db().exec(u"INSERT INTO WKN (ISIN, WKN, \"w-bezeichnung\", Datum, Kurs, Kursfaktor, Branche, Risikoklasse)"
                  " VALUES ('DE0008474503', '847450', 'DekaFonds CF', :d, 55, 1, 'Fonds', 3)"_s,
            { { u"d"_s, QDateTime(QDate(2026, 6, 29), QTime(0, 0)) } });
        // The piece counts 200, 100 and 10 serve as keys: updates and queries throughout the tests
        // find a position by Anzahl. A further position with one of these counts would be changed
        // or read along with it.
        position(4711, u"847450"_s, u"DE0008474503"_s, 200, 50, QDate(2025, 7, 5));
        position(4711, u"847450"_s, u"DE0008474503"_s, 100, 60, QDate(2026, 6, 20));
        position(4712, u"847450"_s, u"DE0008474503"_s, 10, 40, QDate(2024, 1, 2));
        // Extra positions alternate between the two contacts. Their piece counts start at 1000 to
        // stay clear of the three keys above, and they carry no ISIN and a WKN without a row in
        // the WKN table.
        for (int i = 0; i < weitere; ++i)
            position(4711 + i % 2, u"KTO%1"_s.arg(i), QString(), 1000 + i, 10 + i % 7, QDate(2020, 1, 1).addDays(i * 3));
        // A stop-loss of 58 lies above the price of 55, so this position belongs on the stop-loss
        // page.
        db().exec(u"UPDATE depot SET KursStopLoss = 58 WHERE Anzahl = 100"_s);
        // A target of 52 lies below the price of 55 and the term ended a month before
        // fensterheute, so this one position belongs on both the target page and the term page.
        db().exec(u"UPDATE depot SET KursZiel = 52, LaufzeitEnde = :ende WHERE Anzahl = 10"_s,
            { { u"ende"_s, QDateTime(QDate(2026, 5, 31), QTime(0, 0)) } });
        depotbewertung::kalkdepotwerte(db(), fensterheute);
        modul.dm.tablesysdat->open();
        // Sorted by Nummer, so the list opens on the 200-piece position, the first one inserted
        // for contact 4711. Tests that use the current record without moving rely on this.
        modul.dm.tabledepbew->setSql(u"SELECT * FROM depot WHERE Referenz = 4711 ORDER BY Nummer"_s);
        modul.dm.tabledepbew->open();
    }

    // Inserts one open position in the main account directly by SQL. It is not valued by this
    // call, so a test that needs values for it has to run kalkdepotwerte() afterwards.
    void position(double referenz, const QString &wkn, const QString &isin, double anzahl, double kurs, const QDate &kauf)
    {
        // An empty ISIN is stored as NULL, not as an empty text. The purchase date is stored with
        // midnight as its time.
        db().exec(u"INSERT INTO depot (Referenz, WKN, ISIN, Bezeichnung, Anzahl, Kaufkurs, Kaufdatum, Kursfaktor,"
                  " SonstigerErtrag, DepotName) VALUES (:r, :w, :i, 'Papier', :a, :k, :d, 1, 0, 'Hauptdepot')"_s,
            { { u"r"_s, referenz }, { u"w"_s, wkn }, { u"i"_s, isin.isEmpty() ? QVariant() : QVariant(isin) },
                { u"a"_s, anzahl }, { u"k"_s, kurs }, { u"d"_s, QDateTime(kauf, QTime(0, 0)) } });
    }

    kalvero::db::Connection &db()
    {
        return modul.db();
    }

    // Members are built in this order and destroyed in reverse. The clock stands at 09:30 on
    // fensterheute before the data module is created, and the message sink comes after the
    // recorder it refers to, so it goes away first.
    FesteUhr uhr { QDateTime(fensterheute, QTime(9, 30)) };
    Datenmodul modul;
    RecordingMessageSink meldungen;
    ScopedMessageSink sink { meldungen };
};

} // namespace

// Qt Test calls initTestCase() once, then init() and cleanup() around each data row of a test. A
// slot ending in _data supplies the rows for the slot of the same name without that ending.
class TestDepotfenster : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    // The wiring has to be renewed for each row because cleanup() clears it. Saving a position in
    // neuePositionBewertet() relies on it to get a value at once.
    void init()
    {
        depotbewertung::verdrahten();
    }

    // Puts the seams back to their default state, also after a failed row, which drops what init()
    // or a test such as wertpapierauswahl() wired.
    void cleanup()
    {
        seams() = {};
    }

    // A threshold and its percentage of the purchase price follow each other, rounded to cents;
    // without a purchase price there is nothing to convert.
    void schwellen_data()
    {
        QTest::addColumn<double>("wert");
        QTest::addColumn<double>("kaufkurs");
        QTest::addColumn<bool>("prozent");
        // A QVariant, so that an invalid value can stand for "no result" next to the ordinary
        // numbers.
        QTest::addColumn<QVariant>("partner");
        // With prozent set, wert is the percentage and the partner is the threshold: 50.00 × 110 /
        // 100 = 55.00. The rows below go the other way, for example 45 / 50 × 100 = 90.
        QTest::newRow("110 % of 50.00") << 110.0 << 50.0 << true << QVariant(55.0);
        QTest::newRow("stop-loss 45.00 of 50.00") << 45.0 << 50.0 << false << QVariant(90.0);
        // 1 / 3 × 100 = 33.333…, which shows the rounding to two decimals.
        QTest::newRow("one third") << 1.0 << 3.0 << false << QVariant(33.33);
        QTest::newRow("no purchase price") << 45.0 << 0.0 << false << QVariant();
    }
    void schwellen()
    {
        QFETCH(double, wert);
        QFETCH(double, kaufkurs);
        QFETCH(bool, prozent);
        QFETCH(QVariant, partner);
        // The optional is empty for a purchase price of 0. It is turned into an invalid QVariant
        // below so that one comparison covers both outcomes.
        const std::optional<double> ergebnis = schwelleUmrechnen(wert, kaufkurs, prozent);
        QCOMPARE(ergebnis ? QVariant(*ergebnis) : QVariant(), partner);
    }

    // The colours of the evaluation lists; 0 and exactly 360 days stay uncoloured.
    void farben_data()
    {
        QTest::addColumn<QString>("feld");
        QTest::addColumn<QVariant>("wert");
        // The current price, which matters for the two threshold columns; the other rows leave it
        // empty.
        QTest::addColumn<QVariant>("kurs");
        QTest::addColumn<int>("farbe");
        const int keine = int(Depotzellfarbe::Keine), rot = int(Depotzellfarbe::Rot), gruen = int(Depotzellfarbe::Gruen);
        QTest::newRow("Tage 359") << u"Tage"_s << QVariant(359.0) << QVariant() << rot;
        QTest::newRow("Tage 360") << u"Tage"_s << QVariant(360.0) << QVariant() << keine;
        QTest::newRow("Tage 361") << u"Tage"_s << QVariant(361.0) << QVariant() << gruen;
        QTest::newRow("Rendite -0.01") << u"Rendite"_s << QVariant(-0.01) << QVariant() << rot;
        QTest::newRow("Erfolg 0") << u"Erfolg"_s << QVariant(0.0) << QVariant() << keine;
        QTest::newRow("Entwicklung 3") << u"Entwicklung"_s << QVariant(3.0) << QVariant() << gruen;
        QTest::newRow("empty Erfolg") << u"Erfolg"_s << QVariant() << QVariant() << keine;
        // For KursZiel and KursStopLoss wert is the threshold and kurs the price. 55 above a
        // target of 52 is green, 55 below a stop-loss of 58 is red, and equality gives no colour
        // in either case.
        QTest::newRow("price above target") << u"KursZiel"_s << QVariant(52.0) << QVariant(55.0) << gruen;
        QTest::newRow("price at target") << u"KursZiel"_s << QVariant(55.0) << QVariant(55.0) << keine;
        QTest::newRow("price below stop-loss") << u"KursStopLoss"_s << QVariant(58.0) << QVariant(55.0) << rot;
        QTest::newRow("price at stop-loss") << u"KursStopLoss"_s << QVariant(55.0) << QVariant(55.0) << keine;
        // A negative number in a column without a colour rule stays uncoloured, so the sign alone
        // does not decide.
        QTest::newRow("other column") << u"Anzahl"_s << QVariant(-5.0) << QVariant() << keine;
    }
    void farben()
    {
        QFETCH(QString, feld);
        QFETCH(QVariant, wert);
        QFETCH(QVariant, kurs);
        QFETCH(int, farbe);
        QCOMPARE(int(depotzellfarbe(feld, wert, kurs)), farbe);
    }

    // 0.50 per piece for the holders of 847450 on 15.06.2026: 200 pieces → 100.00; the position
    // bought later gets nothing; the same booking again is asked for.
    void ausschuettung_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void ausschuettung()
    {
        // Supplies the variable postgres from the current data row, which selects the engine for
        // the fixture.
        KALVERO_ENGINE_ROW();
        Depotdaten d(postgres);
        TDepotauswertung fenster;
        fenster.show();
        // Page 4 holds the distribution form; pages 0 to 3 are the position lists.
        fenster.seiten().setCurrentIndex(4);
        fenster.m_wkn->setText(u"847450"_s);
        fenster.m_datum->setText(u"15.06.2026"_s);
        // The 200 pieces (bought 05.07.2025) and the 10 pieces (bought 02.01.2024) were held on
        // 15.06.2026; the 100 pieces followed on 20.06.2026. Both contacts' holdings are listed.
        QCOMPARE(fenster.ausschuettungsliste()->recordCount(), 2);
        // Amounts are typed with a decimal comma, as in the German interface.
        fenster.m_betrag->setText(u"0,50"_s);
        fenster.m_beschreibung->setText(u"Ausschüttung 2026"_s);
        fenster.berechnungenAusfuehren();
        QCOMPARE(d.meldungen.entries().last().text, u"Die Berechnungen wurden durchgeführt"_s);
        const auto ertrag = [&](double anzahl) {
            return d.db().scalar(u"SELECT SonstigerErtrag FROM depot WHERE Anzahl = :a"_s, { { u"a"_s, anzahl } }).toDouble();
        };
        QCOMPARE(ertrag(200), 100.0);
        // 10 pieces × 0.50 = 5.00, for the position of the other contact.
        QCOMPARE(ertrag(10), 5.0);
        QCOMPARE(ertrag(100), 0.0);
        // One income row for each of the two positions credited.
        QCOMPARE(d.db().scalar(u"SELECT COUNT(*) FROM ErtraegeDepot"_s).toInt(), 2);

        // The answer must be queued before the call, because the question is asked during it.
        // Declining leaves the income rows at two; booking again would have made them four.
        d.meldungen.answerNext(false);
        fenster.berechnungenAusfuehren();
        QCOMPARE(d.db().scalar(u"SELECT COUNT(*) FROM ErtraegeDepot"_s).toInt(), 2);
        // A word in place of a number ends in a message.
        fenster.m_betrag->setText(u"zwei"_s);
        fenster.berechnungenAusfuehren();
        QCOMPARE(d.meldungen.entries().last().text, u"Die Betragseingabe kann nicht verarbeitet werden"_s);
        fenster.close();
    }

    // The position pages on many positions: stop-loss and target lists, and every page as a PNG.
    void auswertungsseiten()
    {
        Depotdaten d(false, 400);
        TDepotauswertung fenster;
        fenster.resize(1600, 900);
        fenster.show();
        // The three fixture positions plus 400 more. None has been sold and all belong to an
        // existing contact, so page 0 lists them all.
        QCOMPARE(fenster.liste(0)->liste()->recordCount(), 403);
        fenster.seiten().setCurrentIndex(1);
        QCOMPARE(fenster.liste(1)->liste()->recordCount(), 1);
        // The piece count identifies the row: it is the position with the stop-loss of 58.
        QCOMPARE(fenster.liste(1)->liste()->value(u"Anzahl"_s).toDouble(), 100.0);
        fenster.seiten().setCurrentIndex(2);
        QCOMPARE(fenster.liste(2)->liste()->recordCount(), 1);
        fenster.seiten().setCurrentIndex(3);
        QCOMPARE(fenster.liste(3)->liste()->recordCount(), 1);
        // Goes through all the pages, including the distribution page, and puts the page index
        // into the file name so that the images do not overwrite each other.
        for (int seite = 0; seite < fenster.seiten().count(); ++seite) {
            fenster.seiten().setCurrentIndex(seite);
            foto(fenster, u"depotauswertung_%1"_s.arg(seite));
        }
        fenster.close();
        // Closing the window has to close the dataset of its list as well.
        QVERIFY(!fenster.liste(0)->liste()->active());
    }

    // A page counts the rows it lists: a position whose contact is gone and a sold one are on no
    // page, even when their thresholds and term would put them there.
    void seitenZaehlen_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void seitenZaehlen()
    {
        KALVERO_ENGINE_ROW();
        Depotdaten d(postgres);
        // Belongs to contact 9999, for whom there is no row in stamm, so the join with the
        // contacts drops it.
        d.position(9999, u"847450"_s, u"DE0008474503"_s, 20, 50, QDate(2025, 1, 1));
        d.position(4712, u"847450"_s, u"DE0008474503"_s, 30, 50, QDate(2025, 1, 1));
        // Both extra positions meet all three page conditions at the price of 55: stop-loss 60
        // above it, target 50 below it, and a term ending today. If they are missing from the
        // pages, that is due to the contact or the sale.
        d.db().exec(u"UPDATE depot SET KursStopLoss = 60, KursZiel = 50, LaufzeitEnde = :ende WHERE Anzahl IN (20, 30)"_s,
            { { u"ende"_s, QDateTime(fensterheute, QTime(0, 0)) } });
        d.db().exec(u"UPDATE depot SET Verkaufdatum = :tag, Verkaufkurs = 56 WHERE Anzahl = 30"_s,
            { { u"tag"_s, QDateTime(fensterheute, QTime(0, 0)) } });
        // Valued again because the extra positions were added after the fixture's own valuation.
        depotbewertung::kalkdepotwerte(d.db(), fensterheute);
        TDepotauswertung fenster;
        fenster.show();
        // Page 0 keeps the three fixture positions, and pages 1 to 3 hold one each, just as
        // without the extra rows.
        const QList<int> erwartet { 3, 1, 1, 1 };
        for (int seite = 0; seite < erwartet.size(); ++seite) {
            fenster.seiten().setCurrentIndex(seite);
            Dataset &liste = *fenster.liste(seite)->liste();
            // The rows are counted by walking the list, independently of recordCount(), which may
            // take its number from a separate count. Comparing both with the expected value shows
            // when the two drift apart.
            int gelesen = 0;
            for (liste.first(); !liste.eof(); liste.next())
                ++gelesen;
            QCOMPARE(gelesen, erwartet.at(seite));
            QCOMPARE(liste.recordCount(), erwartet.at(seite));
        }
        fenster.close();
    }

    // Statements as any tool may run them against `depot` and `stamm`: page 0's counter follows
    // each and equals the count over the join. Contact 4711 has two open positions, 4712 one.
    void zaehlerFolgtDenAenderungen_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QStringList>("anweisungen");
        QTest::addColumn<int>("erwartet");
        // %1 is the contact and %2 the sale date. With NULL as the date the position is open;
        // waise is an open position for contact 9999, who does not exist at the start.
        const QString neu = u"INSERT INTO depot (Referenz, Anzahl, Verkaufdatum) VALUES (%1, 1, %2)"_s;
        const QString waise = neu.arg(u"9999"_s, u"NULL"_s);
        for (const bool postgres : { false, true }) {
            const char *e = postgres ? "postgres" : "sqlite";
            // The date literal differs by engine: PostgreSQL gets a typed timestamp, SQLite plain
            // text.
            const QString datum = postgres ? u"TIMESTAMP '2026-06-01'"_s : u"'2026-06-01 00:00:00'"_s;
            // The starting count is 3, so an open position of a known contact makes it 4. The sold
            // one and the one without a contact in the next two rows leave it at 3.
            QTest::addRow("%s: open position added", e) << postgres << QStringList { neu.arg(u"4711"_s, u"NULL"_s) } << 4;
            QTest::addRow("%s: sold position added", e) << postgres << QStringList { neu.arg(u"4711"_s, datum) } << 3;
            QTest::addRow("%s: position of a missing contact added", e) << postgres << QStringList { waise } << 3;
            // One statement with three rows, of which two have a contact: 3 + 2 = 5. A counter
            // that added one per statement would end at 4.
            QTest::addRow("%s: two positions in one statement", e)
                << postgres
                << QStringList { u"INSERT INTO depot (Referenz, Anzahl) VALUES (4711, 1), (4712, 2), (9999, 3)"_s } << 5;
            QTest::addRow("%s: position sold", e)
                << postgres << QStringList { u"UPDATE depot SET Verkaufdatum = %1 WHERE Anzahl = 10"_s.arg(datum) } << 2;
            // Sold and reopened: the count goes from 3 to 2 and back to 3, so the second update
            // has to undo the first.
            QTest::addRow("%s: sold position reopened", e)
                << postgres
                << QStringList { u"UPDATE depot SET Verkaufdatum = %1 WHERE Anzahl = 10"_s.arg(datum),
                       u"UPDATE depot SET Verkaufdatum = NULL WHERE Anzahl = 10"_s }
                << 3;
            QTest::addRow("%s: position moved to a missing contact", e)
                << postgres << QStringList { u"UPDATE depot SET Referenz = 9999 WHERE Anzahl = 10"_s } << 2;
            QTest::addRow("%s: position moved to the other contact", e)
                << postgres << QStringList { u"UPDATE depot SET Referenz = 4711 WHERE Anzahl = 10"_s } << 3;
            // Changes all rows but neither the contact nor the sale date, the two columns that
            // decide whether a position counts.
            QTest::addRow("%s: other columns changed", e)
                << postgres << QStringList { u"UPDATE depot SET KursZiel = 1, Anzahl = Anzahl + 1, Kursdatum = NULL"_s } << 3;
            QTest::addRow("%s: position deleted", e)
                << postgres << QStringList { u"DELETE FROM depot WHERE Anzahl = 10"_s } << 2;
            // Contact 4711 has two of the three open positions, so one remains.
            QTest::addRow("%s: contact deleted", e)
                << postgres << QStringList { u"DELETE FROM stamm WHERE Referenz = 4711"_s } << 1;
            // Three positions wait for contact 9999, one of them sold. Adding the contact brings
            // in the two open ones at once: 3 + 2 = 5.
            QTest::addRow("%s: contact added to positions without one", e)
                << postgres
                << QStringList { waise, waise, neu.arg(u"9999"_s, datum),
                       u"INSERT INTO stamm (Referenz, Nachname) VALUES (9999, 'Neu')"_s }
                << 5;
            // Contact 4712 becomes 9999: the 10-piece position loses its contact while the waiting
            // one gains it, so 3 − 1 + 1 stays 3. Handling just one side of the change would give
            // 2 or 4.
            QTest::addRow("%s: contact renumbered", e)
                << postgres
                << QStringList { waise, u"UPDATE stamm SET Referenz = 9999 WHERE Referenz = 4712"_s } << 3;
            QTest::addRow("%s: every position deleted", e) << postgres << QStringList { u"DELETE FROM depot"_s } << 0;
            QTest::addRow("%s: every contact deleted", e) << postgres << QStringList { u"DELETE FROM stamm"_s } << 0;
        }
        // PostgreSQL alone, since SQLite has no TRUNCATE statement. The insert afterwards shows
        // that counting goes on from 0.
        QTest::addRow("postgres: positions emptied")
            << true << QStringList { u"TRUNCATE depot CASCADE"_s, u"INSERT INTO depot (Referenz, Anzahl) VALUES (4711, 1)"_s }
            << 1;
    }
    void zaehlerFolgtDenAenderungen()
    {
        // Reads the postgres column, which this test's data function declares itself because its
        // rows also carry statements.
        KALVERO_ENGINE_ROW();
        QFETCH(QStringList, anweisungen);
        QFETCH(int, erwartet);
        Depotdaten d(postgres);
        for (const QString &anweisung : anweisungen)
            d.db().exec(anweisung);
        const QString zaehlen = zaehler::zaehlSql(d.db(), zaehler::depotauswertung);
        // The statement must not be empty, so that the next line really reads the counter.
        QVERIFY(!zaehlen.isEmpty());
        QCOMPARE(d.db().scalar(zaehlen).toInt(), erwartet);
        // The same number counted directly over the join, as a check on both the counter and the
        // expected value in the data row.
        QCOMPARE(d.db()
                     .scalar(u"SELECT COUNT(*) FROM depot d INNER JOIN stamm s ON s.Referenz = d.Referenz"
                             " WHERE d.Verkaufdatum IS NULL"_s)
                     .toInt(),
            erwartet);
        // Opened after the statements have run, so the list starts from the changed tables.
        TDepotauswertung fenster;
        fenster.show();
        QCOMPARE(fenster.liste(0)->liste()->recordCount(), erwartet);
        fenster.close();
    }

    // A database whose counter is missing or incomplete gets it counted at connect (until then
    // the page counts itself); on PostgreSQL the rows that statements added are folded into one.
    void zaehlerBeimVerbinden_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void zaehlerBeimVerbinden()
    {
        KALVERO_ENGINE_ROW();
        Depotdaten d(postgres);
        // Number of rows in the counter table itself, not the count they stand for.
        const auto zeilen = [&] {
            return d.db().scalar(u"SELECT COUNT(*) FROM %1"_s.arg(zaehler::depotauswertung.tabelle)).toInt();
        };
        // On PostgreSQL the fixture's three separate position inserts added a row each to the
        // initial one, 1 + 3 = 4. SQLite stays at a single row.
        QCOMPARE(zeilen(), postgres ? 4 : 1);
        // False means that no recount was needed. The call still folds the PostgreSQL rows into
        // one, and the total of 3 must survive that.
        QVERIFY(!zaehler::sicherstellen(d.db(), zaehler::depotauswertung));
        QCOMPARE(zeilen(), 1);
        const QString zaehlen = zaehler::zaehlSql(d.db(), zaehler::depotauswertung);
        QCOMPARE(d.db().scalar(zaehlen).toInt(), 3);

        // Changes while a trigger was missing went uncounted.
        d.db().exec(postgres ? u"DROP TRIGGER depotauswertungszaehler_depot_insert ON depot"_s
                             : u"DROP TRIGGER depotauswertungszaehler_depot_insert"_s);
        d.position(4712, u"847450"_s, u"DE0008474503"_s, 5, 40, QDate(2025, 1, 2));
        // Four positions are open by now, but the insert went past the counter, which still says
        // 3.
        QCOMPARE(d.db().scalar(zaehlen).toInt(), 3);
        // True reports the recount, which brings the counter to 4. The position added afterwards
        // takes it to 5, showing that the dropped trigger is back as well.
        QVERIFY(zaehler::sicherstellen(d.db(), zaehler::depotauswertung));
        QCOMPARE(d.db().scalar(zaehlen).toInt(), 4);
        d.position(4712, u"847450"_s, u"DE0008474503"_s, 6, 40, QDate(2025, 1, 2));
        QCOMPARE(d.db().scalar(zaehlen).toInt(), 5);
    }

    // The editor on a saved position, and on a new one that is left without entries: that one is
    // not stored.
    void editor()
    {
        Depotdaten d(false);
        Dataset &positionen = *d.modul.dm.tabledepbew;
        {
            TDepotEinzelwert fenster;
            fenster.resize(1500, 850);
            fenster.show();
            // The fixture inserts its positions under the name 'Papier', so the text expected here
            // is the one from the WKN table. The editor finds the position through the data
            // module's current record.
            QCOMPARE(fenster.findChild<QLineEdit *>(u"edtBezeichnung"_s)->text(), u"DekaFonds CF"_s);
            foto(fenster, u"depoteinzelwert"_s);
            fenster.close();
        }
        // Counted before append(), so the comparison at the end shows whether closing the
        // untouched editor stored a row.
        const int vorher = d.db().scalar(u"SELECT COUNT(*) FROM depot"_s).toInt();
        positionen.append();
        {
            TDepotEinzelwert fenster;
            fenster.show();
            foto(fenster, u"depoteinzelwert_neu"_s);
            fenster.close();
        }
        // Back in Browse state, the pending new record has been given up and the list is ready for
        // other use.
        QCOMPARE(positionen.state(), kalvero::db::DatasetState::Browse);
        QCOMPARE(d.db().scalar(u"SELECT COUNT(*) FROM depot"_s).toInt(), vorher);
    }

    // A new position saved through the data module's list is valued at once, with every other
    // position written since the last valuation.
    void neuePositionBewertet()
    {
        Depotdaten d(false);
        // Written by plain SQL past the list, so the stored purchase amount still belongs to 10
        // pieces until the next valuation.
        d.db().exec(u"UPDATE depot SET Anzahl = 300 WHERE Anzahl = 10"_s);
        Dataset &positionen = *d.modul.dm.tabledepbew;
        positionen.append();
        positionen.setValue(u"Referenz"_s, 4711.0);
        positionen.setValue(u"ISIN"_s, u"DE0008474503"_s);
        positionen.setValue(u"Anzahl"_s, 4.0);
        positionen.setValue(u"Kaufkurs"_s, 50.0);
        positionen.setValue(u"Kaufdatum"_s, QDateTime(QDate(2026, 6, 1), QTime(0, 0)));
        // Saving is what sets off the valuation; the test does not call kalkdepotwerte() itself.
        positionen.post();
        const qlonglong nummer = positionen.value(u"Nummer"_s).toLongLong();
        // The fixture has used the first three numbers, so a higher one shows that the saved row
        // has received its own.
        QVERIFY(nummer > 3);
        // 4 pieces × 55 = 220. The changed position below comes to 300 × 40 = 12000, where 10
        // pieces had cost 400.
        QCOMPARE(d.db().scalar(u"SELECT Bewertung FROM depot WHERE Nummer = :n"_s, { { u"n"_s, nummer } }).toDouble(), 220.0);
        QCOMPARE(d.db().scalar(u"SELECT Kaufbetrag FROM depot WHERE Anzahl = 300"_s).toDouble(), 12000.0);
    }

    // Income rows that cancel out write 0 into the position.
    void ertraegeSummeNull()
    {
        Depotdaten d(false);
        Dataset &positionen = *d.modul.dm.tabledepbew;
        const QVariant nummer = positionen.value(u"Nummer"_s);
        // Starts from 12, so the final 0 has to be written by the editor and cannot be left over
        // from the fixture. The refresh brings the new value into the list before the editor
        // opens.
        d.db().exec(u"UPDATE depot SET SonstigerErtrag = 12 WHERE Nummer = :n"_s, { { u"n"_s, nummer } });
        positionen.refresh();
        TDepotEinzelwert fenster;
        fenster.show();
        // 20 and −20 are saved one after the other, so the sum passes through 20 before it reaches
        // 0. A sum of 0 must be treated as a result, not as "no income".
        for (const double betrag : { 20.0, -20.0 }) {
            fenster.ertraege().append();
            fenster.ertraege().setValue(u"Betrag"_s, betrag);
            fenster.ertraege().post();
        }
        QCOMPARE(fenster.ertragssumme().text(), u"Summe: 0,00"_s);
        fenster.close();
        QCOMPARE(d.db().scalar(u"SELECT SonstigerErtrag FROM depot WHERE Nummer = :n"_s, { { u"n"_s, nummer } }).toDouble(),
            0.0);
    }

    // The five charts of a contact's portfolio, drawn and grabbed as images; the group sums come
    // from the contact's open positions of the chosen account.
    void grafiken_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void grafiken()
    {
        KALVERO_ENGINE_ROW();
        Depotdaten d(postgres);
        // Moves the 100 pieces into another sector and another account, which gives two groups and
        // lets the account filter show an effect.
        d.db().exec(u"UPDATE depot SET Branche = 'Konten', DepotName = 'Tagesgeld' WHERE Anzahl = 100"_s);
        d.modul.dm.tabledepotwert->setSql(u"SELECT * FROM depot WHERE Referenz = 4711 AND Verkaufdatum IS NULL"_s);
        d.modul.dm.tabledepotwert->open();
        const QList<Depotwert> werte = depotwerteAus(*d.modul.dm.tabledepotwert);
        QCOMPARE(werte.size(), 2);
        // 200 pieces × 50, the purchase amount of the first position.
        QCOMPARE(werte[0].kaufbetrag, 10000.0);
        // This text as the account means no restriction: the two groups lie in different accounts
        // and both are returned. 'Fonds' is worth 200 × 55 = 11000.
        const QList<Depotwert> branchen = depotgruppen(d.db(), u"Branche"_s, 4711, u"[alle Werte anzeigen]"_s);
        QCOMPARE(branchen.size(), 2);
        QCOMPARE(branchen[0].name, u"Fonds"_s);
        QCOMPARE(branchen[0].bewertung, 11000.0);
        // Limited to one account, the 100-piece position with its sector is all that remains.
        QCOMPARE(depotgruppen(d.db(), u"Branche"_s, 4711, u"Tagesgeld"_s).size(), 1);
        // The same name has to give the same colour on repeated calls, so a group keeps its
        // colour.
        QCOMPARE(scheibenfarbe(u"Fonds"_s), scheibenfarbe(u"Fonds"_s));

        const QList<TDepotgrafik *> fenster { new TDepotwertentwicklung(werte), new TDepotwertentwicklungErfolg(werte),
            new TKuchenDepot(werte), new TDepotBranchen(branchen),
            new TDepotRisiko(depotgruppen(d.db(), u"RisikoKlasse"_s, 4711, QString())) };
        const QStringList namen { u"depotwertentwicklung"_s, u"depotwertentwicklungerfolg"_s, u"kuchendepot"_s,
            u"depotbranchen"_s, u"depotrisiko"_s };
        for (int i = 0; i < fenster.size(); ++i) {
            fenster[i]->show();
            QVERIFY(!fenster[i]->ansichten().isEmpty());
            QCOMPARE(fenster[i]->ansichten().first()->chart()->series().size(), 1);
            // The file names carry no engine, so a PostgreSQL run would overwrite the SQLite
            // images.
            if (!postgres)
                foto(*fenster[i], namen[i]);
            fenster[i]->close();
        }
        // This chart is never shown, so it is deleted by hand after its slices have been examined.
        auto *kuchen = new TKuchenDepot(werte);
        auto *reihe = qobject_cast<QPieSeries *>(kuchen->ansichten().first()->chart()->series().first());
        QCOMPARE(reihe->count(), 2);
        QVERIFY(reihe->slices().first()->label().endsWith(u" %"_s));
        delete kuchen;
    }

    // The contains-search of the small and the full list, the information view by WKN, and the
    // picker that gives a security only after a search in it.
    void wertpapiere()
    {
        Depotdaten d(false);
        kalvero::db::QueryDataset &liste = *d.modul.dm.tablewkn;
        const QString common = pw().programmpfad + u"common/"_s;
        QDir().mkpath(common);
        // Removes a file from an earlier run; CREATE TABLE would fail on an existing table.
        QFile::remove(common + u"wkn.db"_s);
        {
            // The full list is a separate SQLite file below the program path. The block ends the
            // use of this connection before the window turns to the file.
            auto voll = kalvero::db::Connection::openSqlite(common + u"wkn.db"_s, u"vollliste"_s);
            voll->exec(u"CREATE TABLE WKN (ISIN TEXT PRIMARY KEY, WKN TEXT, \"W-Bezeichnung\" TEXT, Datum TEXT, Kurs REAL,"
                       " Waehrung TEXT, Ausgabeaufschlag REAL, Auflegung TEXT, Risikoklasse REAL, Kursfaktor REAL,"
                       " Branche TEXT, erstellt TEXT, Boerse TEXT, DWKN TEXT, LaufzeitEnde TEXT)"_s);
            voll->exec(u"INSERT INTO WKN (ISIN, WKN, \"W-Bezeichnung\", Kurs) VALUES ('LU0000001', 'A0B1C2',"
                       " 'Müller''s Weltfonds', 12.5), ('DE0008474503', '847450', 'DekaFonds CF', 55)"_s);
        }
        TWertpapiere fenster;
        fenster.show();
        // The lower-case term finds 'DekaFonds CF', so case does not matter. The ISIN search below
        // matches digits from the middle of the number.
        fenster.suchen(u"W-Bezeichnung"_s, u"deka"_s);
        QCOMPARE(liste.recordCount(), 1);
        fenster.suchen(u"ISIN"_s, u"0008474"_s);
        QCOMPARE(liste.value(u"WKN"_s).toString(), u"847450"_s);
        // The apostrophe must reach the query as part of the text and not end it. The small list
        // has no such security, so the count is 0.
        fenster.suchen(u"W-Bezeichnung"_s, u"Müller's"_s);
        QCOMPARE(liste.recordCount(), 0);
        // Switches to the full list; the results still arrive in the same dataset, where the same
        // search now finds its row.
        fenster.listeGewaehlt(1);
        fenster.suchen(u"W-Bezeichnung"_s, u"Müller's"_s);
        QCOMPARE(liste.recordCount(), 1);
        // An empty term lifts the restriction, so both rows of the full list appear.
        fenster.suchen(u"W-Bezeichnung"_s, QString());
        QCOMPARE(liste.recordCount(), 2);
        foto(fenster, u"wertpapiere"_s);
        fenster.close();
        // Back to the small list before the next window uses the shared dataset.
        fenster.listeGewaehlt(0);

        TWertpapiere *info = wertpapierInfoZeigen(u"KTO4711"_s, nullptr);
        QCOMPARE(liste.recordCount(), 0);
        info->close();

        TDevisen devisen;
        devisen.show();
        foto(devisen, u"devisen"_s);
        devisen.close();
    }

    // The picker closed without a search gives no security, also with a list left open from an
    // earlier search; after a search in it the current security fills the position.
    void wertpapierauswahl()
    {
        Depotdaten d(false);
        // Added to the wiring from init(), so that the editor can open the picker.
        wertpapiereVerdrahten();
        Dataset &positionen = *d.modul.dm.tabledepbew;
        // Moves to the 100-piece position, the last one of contact 4711.
        positionen.last();
        // Price 98.5 and factor 100 differ from the fixture's security, so values taken over from
        // this one can be told apart.
        d.db().exec(u"INSERT INTO WKN (ISIN, WKN, \"w-bezeichnung\", Kurs, Kursfaktor, DWKN) VALUES"
                    " ('DE0001135275', '113527', 'Bund 2036', 98.5, 100, 'EUR')"_s);
        TDepotEinzelwert editor;
        editor.show();
        TWertpapiere frueher;
        // Leaves the shared list open on 113527. A picker that simply took the current row would
        // now hand over this security without a search.
        frueher.suchen(u"WKN"_s, u"113527"_s);
        QVERIFY(d.modul.dm.tablewkn->active());
        // Must be called before the click: the picker runs modally and the click does not return
        // until it closes. The timer fires inside the picker's event loop, and the term is
        // captured by value because this lambda has returned by then.
        const auto pickerSchliessen = [](const QString &suche) {
            QTimer::singleShot(0, [suche] {
                auto *picker = qobject_cast<TWertpapiere *>(QApplication::activeModalWidget());
                QVERIFY(picker);
                if (!suche.isEmpty())
                    picker->suchen(u"WKN"_s, suche);
                picker->close();
            });
        };
        pickerSchliessen(QString());
        editor.wertpapierAuswaehlenClick();
        QCOMPARE(positionen.value(u"WKN"_s).toString(), u"847450"_s);
        pickerSchliessen(u"113527"_s);
        editor.wertpapierAuswaehlenClick();
        QCOMPARE(positionen.value(u"WKN"_s).toString(), u"113527"_s);
        // The price becomes the purchase price and the factor is taken over as 100. The security
        // is in EUR, and its exchange rate is 1.
        QCOMPARE(positionen.value(u"Kaufkurs"_s).toDouble(), 98.5);
        QCOMPARE(positionen.value(u"Kursfaktor"_s).toDouble(), 100.0);
        QCOMPARE(positionen.value(u"Devisenkurs_Kauf"_s).toDouble(), 1.0);
        // Cancelling discards the values that the picker filled in, so no position with this WKN
        // is stored.
        editor.abbrechenClick();
        QCOMPARE(d.db().scalar(u"SELECT COUNT(*) FROM depot WHERE WKN = '113527'"_s).toInt(), 0);
    }

    // The partial sale from the editor: the position becomes the sold part, the rest is a new
    // open position, and the editor closes.
    void teilverkaufImEditor()
    {
        Depotdaten d(false);
        Dataset &positionen = *d.modul.dm.tabledepbew;
        const qlonglong nummer = positionen.value(u"Nummer"_s).toLongLong();
        // Income of 50 on the 200-piece position, which the sale has to divide between the sold
        // part and the rest.
        d.db().exec(u"INSERT INTO ErtraegeDepot (ID, NummerDepot, Datum, Bezeichnung, Betrag)"
                    " VALUES ('{00000000-0000-4000-8000-0000000000AA}', :n, :d, 'Dividende', 50)"_s,
            { { u"n"_s, nummer }, { u"d"_s, QDateTime(QDate(2026, 3, 1), QTime(0, 0)) } });
        TDepotEinzelwert editor;
        editor.show();
        // Scheduled first because verkaufClick() blocks in the modal dialog; the timer fills the
        // dialog in and accepts it from within.
        QTimer::singleShot(0, [] {
            auto *dialog = qobject_cast<TDepotTeilverkauf *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->anzahl().setText(u"80"_s);
            dialog->verkaufkurs().setText(u"56,5"_s);
            dialog->accept();
        });
        editor.verkaufClick();
        QVERIFY(!editor.isVisible());
        // Reads from the table by the old number, independently of what the list shows.
        const auto wert = [&](const QString &sql) { return d.db().scalar(sql, { { u"n"_s, nummer } }); };
        QCOMPARE(wert(u"SELECT Anzahl FROM depot WHERE Nummer = :n"_s).toDouble(), 80.0);
        // 80 of 200 pieces take 80 / 200 × 50 = 20 of the income, and the remaining 120 pieces
        // take 30. The proceeds below are 80 × 56.5 = 4520.
        QCOMPARE(wert(u"SELECT SonstigerErtrag FROM depot WHERE Nummer = :n"_s).toDouble(), 20.0);
        QCOMPARE(wert(u"SELECT Verkaufbetrag FROM depot WHERE Nummer = :n"_s).toDouble(), 4520.0);
        QCOMPARE(wert(u"SELECT SonstigerErtrag FROM depot WHERE Referenz = 4711 AND Anzahl = 120"_s).toDouble(), 30.0);
        // The list must still stand on the sold part, not on the new remainder.
        QCOMPARE(positionen.value(u"Nummer"_s).toLongLong(), nummer);
    }

    // The sale dialog keeps itself open while a check fails and shows its message.
    void verkaufsdialog()
    {
        // No Depotdaten here: the dialog gets all its values through the constructor and needs no
        // database, so the test sets up its own message recorder.
        RecordingMessageSink meldungen;
        ScopedMessageSink sink(meldungen);
        TDepotTeilverkauf dialog({ u"DekaFonds CF"_s, u"847450"_s, u"DE0008474503"_s, u"Hauptdepot"_s, 100, 50,
                                     QDate(2026, 1, 2), 55, 1, QDate(2026, 6, 29) },
            fensterheute);
        dialog.show();
        // The dialog proposes selling the whole holding, dated with the day of the price and not
        // with today's date, 30.06.2026.
        QCOMPARE(dialog.anzahl().text(), u"100"_s);
        QCOMPARE(dialog.verkaufdatum().text(), u"29.06.2026"_s);
        foto(dialog, u"depotteilverkauf"_s);
        // 0 pieces is refused, and the dialog stays visible with the input quoted in the message.
        // Correcting it to 40 of 100 lets the same dialog be accepted.
        dialog.anzahl().setText(u"0"_s);
        dialog.accept();
        QVERIFY(dialog.isVisible());
        QCOMPARE(meldungen.entries().last().text, u"Bitte überprüfen Sie die Anzahl: 0"_s);
        dialog.anzahl().setText(u"40"_s);
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
};

// Creates the application object the widgets need and runs the slots. The class is declared in a
// .cpp file, so its generated moc code has to be included below it.
QTEST_MAIN(TestDepotfenster)
#include "tst_depotfenster.moc"
