// The invoice lists on a main database with 10 000 contacts (skewed German surnames) and 100 000
// invoices over ten years: 30 % with an amount still open, a third of those due, 10 % with a
// discount rate. Measured: opening the open items, the overdue items and the invoice list (from
// making the window to its first show with the footer sums), and booking a payment in the open
// items (recalculation and save of one invoice).
//   bench_offeneposten [invoices] [runs]   (PostgreSQL too when KALVERO_TEST_PGHOST is set)
#include "invoices/offeneposten.h"

#include "bench/programmbench.h"
#include "benchdb.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/datamodule/dm2.h"
#include "dbadmin/maindatabase.h"
#include "dbadmin/schemacatalogue.h"
#include "generate_contacts.h"
#include "invoices/listerechnung.h"
#include "invoices/rechnungsregeln.h"
#include "invoices/ueberfaelligeposten.h"
#include "messung.h"
#include "platform/app/clock.h"
#include "platform/db/dataset.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>

using namespace Qt::StringLiterals;
using namespace kalvero;

namespace {

const QDate heute(2026, 7, 1);
constexpr int kontakte = 10000;

void rechnungenAnlegen(db::Connection &db, int anzahl)
{
    QList<std::pair<double, QString>> kunden;
    QSqlQuery stamm = db.exec(u"SELECT Referenz, Nachname FROM stamm ORDER BY Referenz"_s);
    while (stamm.next())
        kunden.append({ stamm.value(0).toDouble(), stamm.value(1).toString() });
    QRandomGenerator zufall(20260701);
    QHash<int, int> laufnummern;
    bench::fuellen(db,
        u"INSERT INTO Rechnung (Nummerkomplett, Datum, Jahr, Kundennummer, Nachname, Versanddatum, TageZiel,"
        " Fälligkeit, Status, Mehrwertsteuersatz1, Mehrwertsteuersatz2, Mehrwertsteuersatz3, Nettosumme,"
        " Mehrwertsteuer, Bruttosumme, Zahlungsbetrag, Restbetrag, Skontosatz, Kürzung, Umsatzsteuerausweis,"
        " gesperrt, Mahnung1, Mahnung2, Mahnung3)"
        " VALUES (:nr, :datum, :jahr, :kunde, :name, :datum, 14, :faellig, :status, 19, 7, 0, :netto, :mwst,"
        " :brutto, :bezahlt, :rest, :skonto, 0, TRUE, FALSE, FALSE, FALSE, FALSE)"_s,
        anzahl, [&](QSqlQuery &q, int i) {
            const auto &[referenz, name] = kunden.at(zufall.bounded(int(kunden.size())));
            // Newer years hold more invoices; the open ones are mostly recent.
            const QDate datum = heute.addDays(-int(std::sqrt(zufall.bounded(3650 * 3650))));
            const int jahr = datum.year();
            const qint64 netto = 5000 + zufall.bounded(200000);
            const qint64 mwst = inCent(inEuro(netto) * 0.19);
            const bool offen = i % 10 < 3;
            const QDate faellig
                = offen && i % 3 != 0 ? heute.addDays(1 + zufall.bounded(30)) : datum.addDays(14);
            q.bindValue(u":nr"_s, rechnungsnummer(jahr, ++laufnummern[jahr]));
            q.bindValue(u":datum"_s, datum.toString(u"yyyy-MM-dd 00:00:00"_s));
            q.bindValue(u":jahr"_s, jahr);
            q.bindValue(u":kunde"_s, referenz);
            q.bindValue(u":name"_s, name);
            q.bindValue(u":faellig"_s, faellig.toString(u"yyyy-MM-dd 00:00:00"_s));
            q.bindValue(u":status"_s, offen ? 2 : 4);
            q.bindValue(u":netto"_s, inEuro(netto));
            q.bindValue(u":mwst"_s, inEuro(mwst));
            q.bindValue(u":brutto"_s, inEuro(netto + mwst));
            q.bindValue(u":bezahlt"_s, offen ? 0.0 : inEuro(netto + mwst));
            q.bindValue(u":rest"_s, offen ? inEuro(netto + mwst) : 0.0);
            q.bindValue(u":skonto"_s, i % 10 == 5 ? 2.0 : 0.0);
        });
}

void messen(db::Dialect dialect, const QString &engine, int rechnungen, int laeufe)
{
    auto verbindung = bench::freshDatabase(dialect, u"bench_offeneposten"_s);
    schema::createMainDatabase(*verbindung);
    bench::generateContacts(*verbindung, kontakte);
    rechnungenAnlegen(*verbindung, rechnungen);
    verbindung->exec(u"ANALYZE"_s);

    TDM2 dm;
    DM2 = &dm;
    dm.setzeHauptverbindung(verbindung);
    dm.tablesysdat->close();
    dm.tablesysdat->open();

    QTextStream aus(stdout);
    const auto zeile = [&](const QString &was, double wand, const QList<double> &prozessor) {
        aus << engine << ": " << was << ": median of " << prozessor.size() << " runs " << wand << " ms wall, "
            << bench::median(prozessor) << " ms processor (" << rechnungen << " invoices)\n";
    };
    QList<double> prozessor;
    zeile(u"TOffenePosten opens"_s, bench::fensterOeffnen<TOffenePosten>(laeufe, prozessor), prozessor);
    prozessor.clear();
    zeile(u"TUeberfaelligePosten opens"_s, bench::fensterOeffnen<TUeberfaelligePosten>(laeufe, prozessor),
        prozessor);
    prozessor.clear();
    zeile(u"TListeRechnung opens (1 January to today)"_s,
        bench::fensterOeffnen<TListeRechnung>(laeufe, prozessor), prozessor);

    // A payment booked on one invoice after the other: the amount set as the field does, then the
    // recalculation and the save that leaving the field runs.
    {
        TOffenePosten dialog;
        dialog.show();
        QCoreApplication::processEvents();
        QList<double> wand;
        prozessor.clear();
        for (int lauf = 0; lauf < laeufe * 4; ++lauf) {
            db::Dataset &liste = dialog.liste();
            QElapsedTimer uhr;
            uhr.start();
            const double vorher = bench::prozessorzeit();
            liste.edit();
            liste.setValue(u"Zahlungsbetrag"_s, liste.value(u"Bruttosumme"_s).toDouble() - 10.0);
            dialog.neuBerechnen();
            wand << bench::millisekunden(uhr);
            prozessor << bench::prozessorzeit() - vorher;
            liste.next();
        }
        zeile(u"payment entered, recalculated and saved"_s, bench::median(wand), prozessor);
        dialog.close();
    }
    dm.trenneHauptverbindung();
    DM2 = nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    return bench::programmBenchmark(argc, argv, 100000, messen, QDateTime(heute, QTime(9, 0)));
}
