// Pseudonymisation and restore of one contact with 1 000 related rows (invoices, appointments,
// letters, calls, mails, contracts and services spread over the nine related tables, with the
// phone index and birthday rows), among 10 000 other contacts, as the window runs them: each
// operation one transaction.
//   bench_pseudonymisierung [related rows] [runs]   (PostgreSQL too when KALVERO_TEST_PGHOST is set)
#include "bench/stillemeldungen.h"
#include "benchdb.h"
#include "dbadmin/maindatabase.h"
#include "dbadmin/pseudonymregeln.h"
#include "dbadmin/schemacatalogue.h"
#include "generate_contacts.h"
#include "messung.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

using namespace Qt::StringLiterals;
using namespace kalvero;

namespace {

// Adds the related rows of one contact, dealt out in turn over nine tables by i % 9. With 1000
// rows Rechnung gets 112 and each other table 111, since 1000 = 9 * 111 + 1. Zero rows leave the
// tables as they are.
void bezugszeilenAnlegen(db::Connection &db, double referenz, int anzahl)
{
    const QString wer = u"Müller, Hans-Jürgen"_s;
    // The same contact key in two forms: :r as a number, :t as the text from formatKey. Rechnung
    // takes the number in its Kundennummer, while the call and mail tables take the text in
    // theirs, so a new table needs the form its column is matched by.
    const QVariantMap werte { { u"r"_s, referenz }, { u"t"_s, db::formatKey(referenz) }, { u"w"_s, wer } };
    // One transaction around the whole loop, so the fixture costs one commit instead of one per
    // row.
    db.transaction([&] {
        for (int i = 0; i < anzahl; ++i) {
            // A fresh copy for each row, holding the values of all nine statements; each statement
            // names only some of them.
            QVariantMap zeile = werte;
            zeile.insert(u"i"_s, 900000 + i);
            // The counter runs across all tables, so ids within one table lie nine apart: Letter
            // gets 900002, then 900011.
            zeile.insert(u"u"_s, u"{BENCH-%1}"_s.arg(i));
            zeile.insert(u"n"_s, u"B%1"_s.arg(i));
            switch (i % 9) {
            case 0:
                db.exec(u"INSERT INTO Rechnung (Nummerkomplett, Kundennummer, Nachname, Vorname, AdresseBild)"
                        " VALUES (:n, :r, 'Müller', 'Hans', :w)"_s,
                    zeile);
                break;
            case 1:
                db.exec(u"INSERT INTO TermineNeu (UID, Referenz, Nachname, Betreff, TerminArt) VALUES"
                        " (:u, :r, 'Müller', :w, 1)"_s,
                    zeile);
                break;
            case 2:
                db.exec(
                    u"INSERT INTO Letter (ID, Referenz, AdresseBild, Haupttext) VALUES (:i, :r, :w, :w)"_s,
                    zeile);
                break;
            case 3:
                db.exec(u"INSERT INTO FritzBoxAnrufe (ID, Kundennummer, Rufnummer, Teilnehmer) VALUES"
                        " (:i, :t, '0221 4711', :w)"_s,
                    zeile);
                break;
            case 4:
                db.exec(u"INSERT INTO EmailEingang (ID, Kundennummer, EmailFrom, EmailBody) VALUES"
                        " (:i, :t, 'h@example.org', :w)"_s,
                    zeile);
                break;
            case 5:
                db.exec(
                    u"INSERT INTO Email (ID, Kundennummer, EmailTo, EmailBody) VALUES (:i, :t, 'h@example.org', :w)"_s,
                    zeile);
                break;
            case 6:
                db.exec(
                    u"INSERT INTO abschl (Nummer, Referenz, Nachname, Vorname) VALUES (:i, :r, 'Müller', 'Hans')"_s,
                    zeile);
                break;
            case 7:
                db.exec(u"INSERT INTO leistungen (ID, Referenz, Nachname, Versicherungsnehmer) VALUES"
                        " (:i, :r, 'Müller', :w)"_s,
                    zeile);
                break;
            // Remainder 8, the ninth table. Another table needs its own case and a larger divisor
            // in the switch.
            default:
                db.exec(u"INSERT INTO AnrufProtokoll (ID, Kundennummer, Telefonnummer, Teilnehmer) VALUES"
                        " (:i, :t, '0221 4711', :w)"_s,
                    zeile);
                break;
            }
        }
    });
}

} // namespace

int main(int argc, char **argv)
{
    // Qt needs the application object before it loads its SQL driver plugins.
    QCoreApplication app(argc, argv);
    // Lives until main ends, because setzeMeldungen is handed its address.
    StilleMeldungen still;
    setzeMeldungen(&still);
    db::setSchemaProvider(&schema::mainCatalogue());
    QTextStream out(stdout);
    bench::aufBeidenMaschinen(
        argc, argv, 1000, [&](db::Dialect dialekt, const QString &engine, int zeilen, int laeufe) {
            auto db = bench::freshDatabase(dialekt, u"bench_pseudonymisierung"_s);
            schema::createMainDatabase(*db);
            bench::generateContacts(*db, 10000);
            const double referenz = 5000;
            bezugszeilenAnlegen(*db, referenz, zeilen);
            // One set of fixed answers for both directions and all runs: the callbacks return at
            // once, so no waiting for input enters the times.
            const Pseudoumgebung umgebung { u"0123456789abcdef"_s, u"bench"_s, QDateTime::currentDateTime(),
                [](const QString &) { return true; }, [] { return 4711; } };
            QList<double> hin;
            QList<double> zurueck;
            // The restore must follow within the same run, as it gives the next run a contact in
            // plain form again. Building the database stays outside both timings.
            for (int lauf = 0; lauf < laeufe; ++lauf) {
                QElapsedTimer uhr;
                uhr.start();
                pseudonymisieren(db, db::formatKey(referenz), umgebung);
                hin.append(bench::millisekunden(uhr));
                uhr.restart();
                wiederherstellen(db, db::formatKey(referenz), umgebung);
                zurueck.append(bench::millisekunden(uhr));
            }
            // For an even number of runs the median is the upper of the two middle values: with 4
            // runs, the third smallest. Qt::endl flushes, so the line is visible as soon as this
            // engine is done.
            out << engine << ": " << zeilen << " related rows, median of " << laeufe << " runs: pseudonymise "
                << bench::median(hin) << " ms, restore " << bench::median(zurueck) << " ms" << Qt::endl;
        });
    return 0;
}
