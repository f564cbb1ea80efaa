// The dashboard refresh on a main database with 100 000 contacts and 500 000 appointments:
// the eight hint counts, the month calendar of the shown weeks and the whole refresh (mail
// servers not asked).
//   bench_dashboard [contacts] [appointments] [runs]   (PostgreSQL too when KALVERO_TEST_PGHOST is set)
#include "core/mainwindow/dashboard.h"

#include "benchdb.h"
#include "core/datamodule/dm2.h"
#include "core/mainwindow/hinweisdaten.h"
#include "dbadmin/maindatabase.h"
#include "dbadmin/schemacatalogue.h"
#include "generate_contacts.h"
#include "messung.h"
#include "platform/app/clock.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTextStream>
#include <algorithm>

using namespace Qt::StringLiterals;
using namespace kalvero;

namespace {

using kalvero::bench::median;
using kalvero::bench::millisekunden;

// Appointments over five years around today: mostly appointments, a fifth follow-ups (half
// of them done), some activities and upkeep entries; a few hundred hint rows beside them.
void datenAnlegen(db::Connection &verbindung, int kontakte, int termine, const QDate &heute)
{
    // Contacts come first because the appointments and depot rows below refer to them by number,
    // cycling through 1 to kontakte; kontakte is the divisor there and must be at least 1.
    bench::generateContacts(verbindung, kontakte);
    // The fixed seed repeats the same draws on each call, so both engines get the same mix of
    // kinds and start times for the same day and sizes.
    QRandomGenerator zufall(4711);
    const QDateTime anfang = heute.addYears(-4).startOfDay();
    bench::fuellen(verbindung,
        u"INSERT INTO TermineNeu (UID, Referenz, TerminArt, Beginn, Ende, BeginnDatum, Betreff, "
        u"TerminErledigt) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"_s,
        termine, [&](QSqlQuery &q, int i) {
            const int wurf = static_cast<int>(zufall.bounded(100));
            // The thresholds are cumulative: 70 % get 0, 20 % get 1, 5 % get 2, 3 % get 5 and 2 %
            // get 6. A draw of 92, for example, gives 2.
            const int art = wurf < 70 ? 0 : wurf < 90 ? 1 : wurf < 95 ? 2 : wurf < 98 ? 5 : 6;
            // Whole hours over 1825 days from a start four years back, so the last appointments
            // lie almost a year ahead of today.
            const QDateTime beginn = anfang.addSecs(static_cast<qint64>(zufall.bounded(5 * 365 * 24)) * 3600);
            q.bindValue(0, db::newGuid());
            q.bindValue(1, double(1 + i % kontakte));
            q.bindValue(2, art);
            q.bindValue(3, verbindung.toDb(beginn));
            q.bindValue(4, verbindung.toDb(beginn.addSecs(3600)));
            q.bindValue(5, verbindung.toDb(beginn.date().startOfDay()));
            q.bindValue(6, u"Termin %1"_s.arg(i));
            // Only kind 1 can carry a completion date. The second draw happens for that kind
            // alone, so reordering the conditions would shift all later random values.
            q.bindValue(7, art == 1 && zufall.bounded(2) == 0 ? verbindung.toDb(beginn) : QVariant());
        });
    bench::fuellen(verbindung, u"INSERT INTO Notizen (\"key\", DueDate, Complete) VALUES (?, ?, ?)"_s, 5000,
        [&](QSqlQuery &q, int i) {
            q.bindValue(0, db::newGuid());
            // 1800 days from a start four years back reach about eleven months past today, which
            // gives both overdue and future due dates.
            q.bindValue(1, verbindung.toDb(anfang.addDays(i % 1800)));
            q.bindValue(2, verbindung.toDb(i % 3 == 0));
        });
    bench::fuellen(verbindung,
        u"INSERT INTO depot (Referenz, WKN, KursZiel, KursStopLoss, Bewertungkurs, LaufzeitEnde) "
        "VALUES (?, ?, ?, ?, ?, ?)"_s,
        20000, [&](QSqlQuery &q, int i) {
            q.bindValue(0, double(1 + i % kontakte));
            q.bindValue(1, u"W%1"_s.arg(i));
            q.bindValue(2, 100.0);
            q.bindValue(3, 50.0);
            // Prices cycle from 40 to 119 against a target of 100 and a stop of 50: of 80
            // successive rows, 10 lie below the stop and 20 at or above the target.
            q.bindValue(4, 40.0 + (i % 80));
            q.bindValue(5, verbindung.toDb(anfang.addDays(i % 2500)));
        });
    bench::fuellen(verbindung,
        u"INSERT INTO EmailEingang (EmailBetreff, archiviert, Emailgelesen) VALUES (?, ?, ?)"_s, 20000,
        [&](QSqlQuery &q, int i) {
            q.bindValue(0, u"Mail %1"_s.arg(i));
            q.bindValue(1, i % 10 == 0 ? QVariant() : QVariant(u"archiviert"_s));
            // The two remainders overlap at multiples of 70, so some mails have neither an archive
            // mark nor a read date.
            q.bindValue(2, i % 7 == 0 ? QVariant() : verbindung.toDb(anfang.addDays(i % 1800)));
        });
}

void statistikAuffrischen(db::Connection &verbindung)
{
    // Fresh statistics keep the query plans from depending on when the server analyses the bulk
    // load. PostgreSQL refuses VACUUM inside a transaction block, so this must run outside one.
    verbindung.exec(verbindung.pick(u"ANALYZE"_s, u"VACUUM ANALYZE"_s));
}

// Times the three steps one after another in each run, so every list gets one value per run. DM2
// must already be set, as messen does, since the dashboard is handed no connection here.
void laufen(db::Connection &verbindung, const QString &titel, int laeufe)
{
    QList<double> zaehlungen, kalender, ganz;
    TDashboard dashboard;
    Hinweisdaten hinweise({});
    for (int i = 0; i < laeufe; ++i) {
        QElapsedTimer uhr;
        uhr.start();
        hinweise.kalkhinweisdaten(&verbindung, Clock::now());
        zaehlungen << millisekunden(uhr);
        uhr.restart();
        dashboard.kalenderLaden();
        kalender << millisekunden(uhr);
        uhr.restart();
        dashboard.actAktualisierenExecute();
        ganz << millisekunden(uhr);
    }
    QTextStream out(stdout);
    // The slowest run is printed because a median hides a costly first pass. Both figures need at
    // least one run.
    out << "  " << titel << ", median of " << laeufe << " runs:\n"
        << "    eight hint counts: " << median(zaehlungen) << " ms\n"
        << "    month calendar of the shown weeks: " << median(kalender) << " ms\n"
        << "    whole refresh: " << median(ganz) << " ms (slowest "
        << *std::max_element(ganz.begin(), ganz.end()) << " ms)\n"
        << "    counts:";
    // These are the counts of the last direct calculation; -1 marks one without a value, which
    // keeps it apart from a real 0.
    for (int i = 0; i < hinweisAnzahl; ++i)
        out << ' ' << Hinweisdaten::name(static_cast<Hinweis>(i)) << '=' << hinweise.zahlen()[i].value_or(-1)
            << ';';
    out << '\n';
}

void messen(db::Dialect dialect, const QString &engine, int kontakte, int termine, int laeufe)
{
    auto verbindung = bench::freshDatabase(dialect, u"bench_dashboard_%1"_s.arg(termine));
    schema::createMainDatabase(*verbindung);
    datenAnlegen(*verbindung, kontakte, termine, Clock::today());
    statistikAuffrischen(*verbindung);

    TDM2 dm;
    // The global points at a local object, so it is set before the dashboard runs and cleared
    // before dm goes out of scope.
    DM2 = &dm;
    dm.setzeHauptverbindung(verbindung);
    QTextStream(stdout) << engine << ", " << kontakte << " contacts, " << termine << " appointments:\n";
    laufen(*verbindung, u"main database layout"_s, laeufe);
    DM2 = nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this must come first; the
    // benchmark then runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Arguments are positional: "1000 5000 3" means 1000 contacts, 5000 appointments and 3 runs,
    // so setting the runs requires both sizes.
    const int kontakte = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int termine = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 500000;
    const int laeufe = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 9;
    db::setSchemaProvider(&schema::mainCatalogue());
    messen(db::Dialect::Sqlite, u"sqlite"_s, kontakte, termine, laeufe);
    if (bench::postgresConfigured())
        messen(db::Dialect::Postgres, u"postgres"_s, kontakte, termine, laeufe);
    return 0;
}
