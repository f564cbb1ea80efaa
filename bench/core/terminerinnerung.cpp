// The reminder tick and an appointment save on a main database with 500 000 appointments over
// five years around today, a third of them with an alarm (most of those long past):
// the two reminder statements, the whole tick with the pop-up, and one save through the
// calendar's dataset with every record rule.
//   bench_terminerinnerung [appointments] [runs]   (PostgreSQL too when KALVERO_TEST_PGHOST is set)
#include "core/reminders/terminerinnerung.h"

#include "benchdb.h"
#include "core/common/programmwerte.h"
#include "core/datamodule/dm2.h"
#include "core/reminders/erinnerungsregeln.h"
#include "dbadmin/maindatabase.h"
#include "dbadmin/schemacatalogue.h"
#include "messung.h"
#include "platform/app/clock.h"
#include "platform/db/dataset.h"
#include "platform/db/values.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

using namespace Qt::StringLiterals;
using namespace kalvero;

namespace {

using kalvero::bench::median;
using kalvero::bench::millisekunden;

void termineAnlegen(db::Connection &verbindung, int termine, const QDateTime &jetzt)
{
    QRandomGenerator zufall(4711);
    const QDateTime anfang = jetzt.addYears(-4);
    verbindung.transaction([&] {
        QSqlQuery q(verbindung.database());
        q.prepare(
            u"INSERT INTO TermineNeu (UID, Referenz, TerminArt, Beginn, Ende, Betreff, Alarm, AlarmBefore)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?)"_s);
        for (int i = 0; i < termine; ++i) {
            const QDateTime beginn = anfang.addSecs(static_cast<qint64>(zufall.bounded(5 * 365 * 24)) * 3600);
            q.bindValue(0, db::newGuid());
            q.bindValue(1, double(1 + i % 100000));
            q.bindValue(2, zufall.bounded(10) < 7 ? 0 : 1);
            q.bindValue(3, verbindung.toDb(beginn));
            q.bindValue(4, verbindung.toDb(beginn.addSecs(3600)));
            q.bindValue(5, u"Termin %1"_s.arg(i));
            q.bindValue(6, verbindung.toDb(zufall.bounded(3) == 0));
            q.bindValue(7, int(zufall.bounded(1440)));
            if (!q.exec())
                throw std::runtime_error(q.lastError().text().toStdString());
        }
    });
    verbindung.exec(verbindung.pick(u"ANALYZE"_s, u"VACUUM ANALYZE"_s));
}

void messen(db::Dialect dialect, const QString &engine, int termine, int laeufe)
{
    auto verbindung = bench::freshDatabase(dialect, u"bench_erinnerung_%1"_s.arg(termine));
    schema::createMainDatabase(*verbindung);
    const QDateTime jetzt = Clock::now();
    termineAnlegen(*verbindung, termine, jetzt);
    TDM2 dm;
    DM2 = &dm;
    dm.setzeHauptverbindung(verbindung);
    pw().hinweisfenstertermine = true;

    QList<double> liste, tick, speichern;
    int faellig = 0;
    for (int i = 0; i < laeufe; ++i) {
        QElapsedTimer uhr;
        uhr.start();
        faellig = int(faelligeErinnerungen(*verbindung, jetzt).size());
        liste << millisekunden(uhr);
        uhr.restart();
        terminerinnerung().tick();
        tick << millisekunden(uhr);
    }
    db::Dataset &t = *dm.tableTermine;
    t.open();
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer uhr;
        uhr.start();
        t.append();
        t.setValue(u"Betreff"_s, u"Beratung %1"_s.arg(i));
        t.setValue(u"Beginn"_s, jetzt.addDays(i));
        t.setValue(u"Ende"_s, jetzt.addDays(i).addSecs(3600));
        t.post();
        speichern << millisekunden(uhr);
    }
    dm.trenneHauptverbindung();
    DM2 = nullptr;
    QTextStream(stdout) << engine << ", " << termine << " appointments, " << faellig << " due, median of "
                        << laeufe << " runs:\n"
                        << "    list of due reminders: " << median(liste) << " ms\n"
                        << "    whole tick with the pop-up: " << median(tick) << " ms\n"
                        << "    appointment save with its rules (median of 200): " << median(speichern)
                        << " ms\n";
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int termine = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 500000;
    const int laeufe = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 9;
    db::setSchemaProvider(&schema::mainCatalogue());
    messen(db::Dialect::Sqlite, u"sqlite"_s, termine, laeufe);
    if (bench::postgresConfigured())
        messen(db::Dialect::Postgres, u"postgres"_s, termine, laeufe);
    return 0;
}
