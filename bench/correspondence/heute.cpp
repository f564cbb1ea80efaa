// The today view and the call journal on a main database with 500 000 appointments over five
// years up to three months ahead (seven in ten plain appointments, three in ten follow-ups, of
// the follow-ups behind today all but one in thirty done), each with one of 20 000 contacts
// (skewed German surnames, as the contact benchmarks use), their birthdays, 5 000 acquisition
// follow-ups, 2 000 tasks and a journal of 100 000 calls:
// - the five lists of the today view up to today and up to a week ahead (each query opened with
//   its first page, as the window does), and the window's whole refresh with its grids;
// - the take-over of 1 000 new call rows into the journal and the journal's first 100 rows.
//   bench_heute [appointments] [runs]   (PostgreSQL too when KALVERO_TEST_PGHOST is set)
#include "benchdb.h"
#include "correspondence/anrufe/anrufregeln.h"
#include "correspondence/heute/today.h"
#include "correspondence/heute/todayregeln.h"
#include "dbadmin/maindatabase.h"
#include "dbadmin/schemacatalogue.h"
#include "generate_calendar.h"
#include "messung.h"
#include "platform/app/clock.h"
#include "platform/db/dataset.h"
#include "platform/db/values.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTextStream>
#include <array>

using namespace Qt::StringLiterals;
using namespace kalvero;

namespace {

using kalvero::bench::median;
using kalvero::bench::millisekunden;

void anrufzeilenSchreiben(db::Connection &verbindung, int anzahl, const QDateTime &jetzt)
{
    bench::fuellen(verbindung,
        u"INSERT INTO AnrufProtokoll (ID, DatumUhrzeit, AnrufArt, Telefonnummer, AnrufBeginn, AnrufEnde)"
        " VALUES (?, ?, ?, ?, ?, ?)"_s,
        anzahl, [&](QSqlQuery &q, int i) {
            q.bindValue(0, db::newGuid());
            q.bindValue(1, verbindung.toDb(jetzt));
            q.bindValue(2, 1);
            q.bindValue(3, u"0211 4711"_s);
            q.bindValue(4, verbindung.toDb(jetzt.addSecs(-i)));
            q.bindValue(5, verbindung.toDb(jetzt));
        });
}

// Opens the five lists of the today view with their first page and their row count, as the window
// and its grids do; the time of each list goes into einzeln.
double listenOeffnen(const std::shared_ptr<db::Connection> &verbindung, const Todaygrenzen &grenzen,
    int &zeilen, std::array<QList<double>, todayListen> &einzeln)
{
    double summe = 0;
    zeilen = 0;
    for (int i = 0; i < todayListen; ++i) {
        QElapsedTimer uhr;
        uhr.start();
        db::QueryDataset abfrage(verbindung);
        todayAbfrageVorbereiten(abfrage, Todayliste(i));
        todayGrenzenBinden(abfrage, Todayliste(i), grenzen);
        abfrage.open();
        zeilen += abfrage.viewRowCount();
        const double zeit = millisekunden(uhr);
        einzeln.at(std::size_t(i)) << zeit;
        summe += zeit;
    }
    return summe;
}

void heuteMessen(db::Dialect dialect, const QString &engine, int termine, int laeufe)
{
    auto verbindung = bench::freshDatabase(dialect, u"bench_heute_%1"_s.arg(termine));
    schema::createMainDatabase(*verbindung);
    const QDateTime jetzt = Clock::now();
    bench::Kalenderumfang umfang;
    umfang.termine = termine;
    bench::generateCalendar(*verbindung, umfang, jetzt);

    QList<double> heute, woche, fenster, uebernahme, journal;
    std::array<QList<double>, todayListen> einzeln;
    int zeilenHeute = 0;
    int zeilenWoche = 0;
    // Shown, as the user sees it: its grids measure the rows in sight.
    TToday ansicht(verbindung, QString());
    ansicht.show();
    for (int i = 0; i < laeufe; ++i) {
        heute << listenOeffnen(verbindung, todayGrenzen(jetzt.date(), jetzt.date()), zeilenHeute, einzeln);
        std::array<QList<double>, todayListen> wocheEinzeln;
        woche << listenOeffnen(
            verbindung, todayGrenzen(jetzt.date(), jetzt.date().addDays(7)), zeilenWoche, wocheEinzeln);
        QElapsedTimer uhr;
        uhr.start();
        ansicht.aktualisieren();
        fenster << millisekunden(uhr);

        anrufzeilenSchreiben(*verbindung, 1000, jetzt.addSecs(i * 3600));
        uhr.restart();
        anrufeUebernehmen(*verbindung);
        uebernahme << millisekunden(uhr);
        uhr.restart();
        db::QueryDataset liste(verbindung);
        liste.setSql(journalAbfrage(journalErsteAnzahl));
        liste.open();
        journal << millisekunden(uhr);
    }
    QTextStream(stdout) << engine << ", " << termine << " appointments, median of " << laeufe << " runs:\n"
                        << "    today view, five lists up to today (" << zeilenHeute
                        << " rows): " << median(heute) << " ms\n";
    for (int i = 0; i < todayListen; ++i)
        QTextStream(stdout) << "        " << todayAbfrage(Todayliste(i)).caption << ": "
                            << median(einzeln.at(std::size_t(i))) << " ms\n";
    QTextStream(stdout) << "    today view, five lists up to a week ahead (" << zeilenWoche
                        << " rows): " << median(woche) << " ms\n"
                        << "    today view window: whole refresh with its grids: " << median(fenster)
                        << " ms\n"
                        << "    call journal: take over 1 000 call rows: " << median(uebernahme) << " ms\n"
                        << "    call journal: latest 100 of " << 100000 + 1000 * laeufe
                        << " calls: " << median(journal) << " ms\n";
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    db::setSchemaProvider(&schema::mainCatalogue());
    bench::aufBeidenMaschinen(argc, argv, 500000, heuteMessen);
    return 0;
}
