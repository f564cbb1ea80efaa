// Invoicing: the sums of an invoice with 200 positions (in memory, and read from the database
// as the position rule does after every save), the running balance of a cash book of 100 000
// vouchers (first computed and after one voucher dated early in the book), and the invoice PDF.
//   bench_rechnungen [vouchers] [runs]   (PostgreSQL too when KALVERO_TEST_PGHOST is set)
#include "bench/stillemeldungen.h"
#include "benchdb.h"
#include "core/common/messagesink.h"
#include "dbadmin/maindatabase.h"
#include "dbadmin/schemacatalogue.h"
#include "generate_contacts.h"
#include "invoices/kassenbuch_regeln.h"
#include "invoices/rechnungsregeln.h"
#include "invoices/rechnungsvorgaenge.h"
#include "messung.h"
#include "platform/db/dataset.h"
#include "platform/report/datasetrowsource.h"
#include "platform/report/reportengine.h"
#include "platform/report/reportpainter.h"
#include "platform/report/templateparser.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTextStream>

using namespace Qt::StringLiterals;
using namespace kalvero;

namespace {

// Picked by position index modulo six. The tax rate cycles with period three, so a text goes with
// the same rate every time: index 0 and index 3 are both at 19 %.
const QStringList artikeltexte { u"Beratung Altersvorsorge"_s, u"Depotanalyse"_s, u"Finanzplanung"_s,
    u"Fahrtkosten"_s, u"Fachbuch Steuerrecht"_s, u"Versicherungscheck"_s };

// An invoice of the first contact with the given number of positions at 19, 7 and 0 %.
void rechnungAnlegen(db::Connection &db, const QString &nummer, int positionen)
{
    // The header copies name and address from the contact with Referenz 1, so that contact must
    // exist first. Without it the SELECT yields no row and the invoice has positions but no
    // header.
    db.exec(
        u"INSERT INTO Rechnung (Nummerkomplett, Jahr, Kundennummer, Nachname, Vorname, AdresseBild,"
        " Datum, Mehrwertsteuersatz1, Mehrwertsteuersatz2, Mehrwertsteuersatz3, Status)"
        " SELECT :n, 2026, Referenz, Nachname, Vorname, Adressebild, :d, 19, 7, 0, 1 FROM stamm WHERE Referenz = 1"_s,
        { { u"n"_s, nummer }, { u"d"_s, QDateTime(QDate(2026, 3, 2), QTime(0, 0)) } });
    // One transaction around all positions saves a commit per row, and a failing insert does not
    // leave half an invoice.
    db.transaction([&] {
        for (int i = 0; i < positionen; ++i) {
            // The rates cycle 19, 7, 0, so 200 positions give 67, 67 and 66 rows and each rate
            // group has something to sum.
            const double satz = i % 3 == 0 ? 19 : i % 3 == 1 ? 7 : 0;
            const double menge = 1 + i % 5;
            // Quantity runs from 1 to 5 and the price rises by 1.11 per position, from 12.34 to
            // 233.23 at the 200th. The purchase price handed on below is half of it.
            const double preis = 12.34 + i * 1.11;
            const Positionsbetraege b = positionsbetraege(menge, preis, preis / 2, satz);
            // The calculated amounts go through inEuro before they are bound, while quantity,
            // price and rate are bound as they are. PosNr starts at 1.
            db.exec(
                u"INSERT INTO PositionenRechnung (Nummerkomplett, PosNr, PosUNr, Artikelueberschrift, Menge,"
                " ArtderMenge, Verkaufspreis, Mehrwertsteuersatz, Endpreis, PosMWST, BruttoEndpreis, "
                "Endpreis_EK)"
                " VALUES (:n, :p, 0, :t, :m, 'Stück', :v, :s, :e, :mw, :b, :ek)"_s,
                { { u"n"_s, nummer }, { u"p"_s, i + 1 }, { u"t"_s, artikeltexte.at(i % artikeltexte.size()) },
                    { u"m"_s, menge }, { u"v"_s, preis }, { u"s"_s, satz }, { u"e"_s, inEuro(b.endpreis) },
                    { u"mw"_s, inEuro(b.posMwst) }, { u"b"_s, inEuro(b.brutto) },
                    { u"ek"_s, inEuro(b.endpreisEK) } });
        }
    });
}

void summenMessen(db::Connection &db, const QString &engine, int laeufe)
{
    // The invoice is created once, before any clock starts, so the runs time reading and summing
    // only.
    rechnungAnlegen(db, u"R26.00001"_s, 200);
    QList<double> zeiten;
    // Declared outside the loop so that the last run's gross sum can be printed after it.
    Rechnungssummen s;
    for (int lauf = 0; lauf < laeufe; ++lauf) {
        QElapsedTimer uhr;
        uhr.start();
        // Reading the rows and grouping them are timed together. The three rates are the ones
        // rechnungAnlegen writes to the header and the positions.
        s = rechnungssummen(satzsummenLesen(db, u"R26.00001"_s), { 19, 7, 0 });
        zeiten.append(bench::millisekunden(uhr));
    }
    QTextStream(stdout) << engine
                        << ", sums of an invoice with 200 positions read from the database and grouped"
                        << " by rate (median of " << laeufe << "): " << bench::median(zeiten) << " ms (gross "
                        << inEuro(s.bruttosumme) << ")\n";
}

// Vouchers spread over ten years in random order, receipts and payments.
void kassenbuchFuellen(db::Connection &db, int anzahl)
{
    // A fixed seed gives both database engines the same vouchers. Each row draws first the date
    // and then the amount, so swapping the two calls changes the whole data set.
    QRandomGenerator zufall(20260302);
    bench::fuellen(db,
        u"INSERT INTO Kassenbuch (Beleg, Datum, Konto, Kategorie, Betrag, Art)"
        " VALUES (:b, :d, '1000', 'Kasse', :betrag, 1)"_s,
        anzahl, [&](QSqlQuery &q, int i) {
            q.bindValue(u":b"_s, u"Beleg %1"_s.arg(i));
            // bounded(3650) gives 0 to 3649 days, so the dates run from 1 January 2016 to 28
            // December 2025.
            q.bindValue(
                u":d"_s, QDate(2016, 1, 1).addDays(zufall.bounded(3650)).toString(u"yyyy-MM-dd 00:00:00"_s));
            // The draw gives -15000 to 24999 cents, that is -150.00 to 249.99 euros; about three
            // in eight vouchers are payments.
            q.bindValue(u":betrag"_s, (zufall.bounded(40000) - 15000) / 100.0);
        });
}

// Times three calls of kassenbuchberechnen on one database. Each works on the table as the call
// before left it, so their order is what gives the three figures their meaning.
void kassenbuchMessen(db::Dialect dialect, const QString &engine, int anzahl)
{
    auto db = bench::freshDatabase(dialect, u"bench_kassenbuch"_s);
    schema::createMainDatabase(*db);
    kassenbuchFuellen(*db, anzahl);
    QElapsedTimer uhr;
    uhr.start();
    kassenbuchberechnen(*db);
    const double erstesMal = bench::millisekunden(uhr);
    // The second day of the date range, so nearly every other voucher lies after it and has a
    // balance that depends on it. The insert comes before the restart and is not timed.
    db->exec(u"INSERT INTO Kassenbuch (Beleg, Datum, Betrag, Art) VALUES ('früh', :d, 1.23, 1)"_s,
        { { u"d"_s, QDateTime(QDate(2016, 1, 2), QTime(0, 0)) } });
    uhr.restart();
    kassenbuchberechnen(*db);
    const double nachFruehemBeleg = bench::millisekunden(uhr);
    // Nothing is written between the second and the third call, which gives the cost of a run that
    // finds no new voucher.
    uhr.restart();
    kassenbuchberechnen(*db);
    const double unveraendert = bench::millisekunden(uhr);
    QTextStream(stdout) << engine << ", cash book of " << anzahl
                        << " vouchers, running balance: every row new " << erstesMal
                        << " ms; after one voucher at the start of the book " << nachFruehemBeleg
                        << " ms; nothing changed " << unveraendert << " ms\n";
}

void pdfMessen(const std::shared_ptr<db::Connection> &db, int laeufe)
{
    // A number of its own, because the invoice of summenMessen is already in this database.
    rechnungAnlegen(*db, u"R26.00002"_s, 20);
    db::QueryDataset rechnung(db);
    rechnung.setObjectName(u"queryRPT"_s);
    rechnung.setSql(rechnungsberichtSql());
    rechnung.setParam(u"Nummerkomplett"_s, u"R26.00002"_s);
    db::TableDataset sysdat(db);
    sysdat.setTableName(u"sysdat"_s);
    // Loaded once outside the loop, so parsing the template is not part of the measured time.
    const report::ReportTemplate vorlage = report::TemplateParser::load(u":/berichte/RechnungDB.kbr"_s);
    QList<double> zeiten;
    qsizetype groesse = 0;
    for (int lauf = 0; lauf < laeufe; ++lauf) {
        QElapsedTimer uhr;
        uhr.start();
        // Closing and reopening both datasets inside the clock makes each run read the rows again;
        // otherwise only layout and PDF writing would be timed.
        rechnung.close();
        rechnung.open();
        sysdat.close();
        sysdat.open();
        report::ReportData daten;
        daten.addSource(u"queryRPT"_s, std::make_unique<report::DatasetRowSource>(rechnung));
        daten.addSource(u"tablesysdat"_s, std::make_unique<report::DatasetRowSource>(sysdat));
        // A fixed time instead of the clock's, so that the report gets the same input in every
        // run.
        daten.now = QDateTime(QDate(2026, 3, 2), QTime(9, 0));
        const report::PreparedReport gesetzt = report::ReportEngine::prepare(vorlage, daten);
        // Only the size is kept, and the printed figure is that of the last run.
        groesse = report::renderPdf(gesetzt, report::PdfOptions { u"Rechnung"_s }).size();
        zeiten.append(bench::millisekunden(uhr));
    }
    QTextStream(stdout) << "sqlite, invoice with 20 positions: read, laid out and written as PDF (median of "
                        << laeufe << "): " << bench::median(zeiten) << " ms, " << groesse << " bytes\n";
}

} // namespace

int main(int argc, char **argv)
{
    // The report is laid out and painted with fonts, which needs a GUI application object and not
    // just QCoreApplication.
    QApplication app(argc, argv);
    // Declared before the sink that uses it, so it is destroyed after it.
    StilleMeldungen still;
    ScopedMessageSink sink(still);
    // Set before the first database is created below.
    db::setSchemaProvider(&schema::mainCatalogue());
    bench::aufBeidenMaschinen(
        argc, argv, 100000, [](db::Dialect dialect, const QString &engine, int zeilen, int laeufe) {
            // The contacts must be in place before summenMessen and pdfMessen, since
            // rechnungAnlegen takes the customer from them.
            auto db = bench::freshDatabase(dialect, u"bench_rechnungen"_s);
            schema::createMainDatabase(*db);
            bench::generateContacts(*db, 1000);
            summenMessen(*db, engine, laeufe);
            // The PDF is timed on SQLite alone, which is why its output line names that engine as
            // fixed text.
            if (dialect == db::Dialect::Sqlite)
                pdfMessen(db, laeufe);
            kassenbuchMessen(dialect, engine, zeilen);
        });
    return 0;
}
