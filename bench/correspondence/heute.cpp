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
#include "core/records/geburtstag.h"
#include "correspondence/anrufe/anrufregeln.h"
#include "correspondence/heute/today.h"
#include "correspondence/heute/todayregeln.h"
#include "dbadmin/maindatabase.h"
#include "dbadmin/schemacatalogue.h"
#include "generate_contacts.h"
#include "messung.h"
#include "platform/app/clock.h"
#include "platform/db/dataset.h"
#include "platform/db/values.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTextStream>
#include <array>

using namespace Qt::StringLiterals;
using namespace kalvero;

namespace {

using kalvero::bench::median;
using kalvero::bench::millisekunden;

constexpr int heuteKontakte = 20000;

void heuteDatenAnlegen(db::Connection &verbindung, int termine, const QDateTime &jetzt)
{
    bench::generateContacts(verbindung, heuteKontakte);
    QRandomGenerator zufall(4711);
    const QDateTime anfang = jetzt.addMonths(-57);
    verbindung.transaction([&] {
        QSqlQuery zeile(verbindung.database());
        bench::zeilenEinfuegen(zeile,
            u"INSERT INTO TermineNeu (UID, Referenz, TerminArt, Beginn, Ende, BeginnDatum, BeginnUhrzeit,"
            " Betreff, TerminNotiz, Geburtstag, TerminErledigt, Personalnummer, PFarbe)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
            termine, [&](QSqlQuery &q, int i) {
                const QDateTime beginn = anfang.addSecs(qint64(zufall.bounded(5 * 365 * 24)) * 3600);
                const bool wiedervorlage = zufall.bounded(10) >= 7;
                const bool erledigt = wiedervorlage && beginn < jetzt && zufall.bounded(30) != 0;
                q.bindValue(0, db::newGuid());
                q.bindValue(1, double(1 + zufall.bounded(heuteKontakte)));
                q.bindValue(2, wiedervorlage ? 1 : 0);
                q.bindValue(3, verbindung.toDb(beginn));
                q.bindValue(4, verbindung.toDb(beginn.addSecs(3600)));
                q.bindValue(5, verbindung.toDb(QDateTime(beginn.date(), QTime(0, 0))));
                q.bindValue(6, verbindung.toDb(QDateTime(QDate(1899, 12, 30), beginn.time())));
                q.bindValue(7, u"Termin %1"_s.arg(i));
                q.bindValue(8, u"Notiz zum Termin %1"_s.arg(i));
                q.bindValue(9, verbindung.toDb(false));
                q.bindValue(10, erledigt ? verbindung.toDb(beginn.addDays(1)) : QVariant());
                q.bindValue(11, 1 + zufall.bounded(5));
                q.bindValue(12, 255);
            });
        bench::zeilenEinfuegen(zeile,
            u"INSERT INTO leistungen (Referenz, Leistungsart, Status, Wiedervorlagedatum) VALUES (?, ?, ?, ?)"_s,
            5000, [&](QSqlQuery &q, int) {
                q.bindValue(0, double(1 + zufall.bounded(heuteKontakte)));
                q.bindValue(1, u"Altersvorsorge"_s);
                q.bindValue(2, u"5) fragen"_s);
                q.bindValue(3,
                    verbindung.toDb(QDateTime(jetzt.date().addDays(zufall.bounded(730) - 365), QTime(0, 0))));
            });
        bench::zeilenEinfuegen(zeile,
            u"INSERT INTO Notizen (\"key\", Subject, DueDate, Complete) VALUES (?, ?, ?, ?)"_s, 2000,
            [&](QSqlQuery &q, int i) {
                const QDateTime faellig = jetzt.addDays(zufall.bounded(400) - 300);
                q.bindValue(0, db::newGuid());
                q.bindValue(1, u"Aufgabe %1"_s.arg(i));
                q.bindValue(2, verbindung.toDb(faellig));
                q.bindValue(3, verbindung.toDb(faellig < jetzt && zufall.bounded(10) != 0));
            });
        bench::zeilenEinfuegen(zeile,
            u"INSERT INTO FritzBoxAnrufe (ID, AnrufTyp, Datum, bis, Rufnummer, Kundennummer) VALUES (?, ?, ?, ?, ?, ?)"_s,
            100000, [&](QSqlQuery &q, int) {
                const QDateTime datum = anfang.addSecs(qint64(zufall.bounded(5 * 365 * 24)) * 3600);
                q.bindValue(0, db::newGuid());
                q.bindValue(1, 1 + zufall.bounded(4));
                q.bindValue(2, verbindung.toDb(datum));
                q.bindValue(3, verbindung.toDb(datum.addSecs(zufall.bounded(900))));
                q.bindValue(4, u"0211 %1"_s.arg(zufall.bounded(1000000)));
                q.bindValue(5, QString::number(1 + zufall.bounded(heuteKontakte)));
            });
        // Every contact's birthday, as the contact rules register them.
        verbindung.exec(u"INSERT INTO Geburtsdaten (GEBGUID, Referenz, Nachname, Vorname, Geburtsdatum,"
                        " Personalnummer, PFarbe) SELECT '{' || Referenz || '}', Referenz, Nachname, Vorname,"
                        " Geburtsdatum, Personalnummer, PFarbe FROM stamm WHERE Geburtsdatum IS NOT NULL"_s);
    });
    naechsteGeburtstage(verbindung, jetzt.date());
    verbindung.exec(verbindung.pick(u"ANALYZE"_s, u"VACUUM ANALYZE"_s));
}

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
    heuteDatenAnlegen(*verbindung, termine, jetzt);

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
