// The reminder tick and an appointment save on a main database with 500 000 appointments over
// five years up to three months ahead, a third of those ahead with an alarm and one in two hundred
// of those behind (a reminder nobody dismissed), each with one of 20 000 contacts (skewed German surnames, as
// the contact benchmarks use): the list of due reminders, the whole tick with the pop-up, an edited
// appointment saved through the appointment dialog, and new appointments saved through the calendar's dataset
// with every record rule.
//   bench_terminerinnerung [appointments] [runs]   (PostgreSQL too when KALVERO_TEST_PGHOST is set)
#include "core/reminders/terminerinnerung.h"

#include "benchdb.h"
#include "core/common/programmwerte.h"
#include "core/datamodule/dm2.h"
#include "core/reminders/erinnerungsregeln.h"
#include "correspondence/einzeltermin.h"
#include "dbadmin/maindatabase.h"
#include "dbadmin/schemacatalogue.h"
#include "generate_contacts.h"
#include "messung.h"
#include "platform/app/clock.h"
#include "platform/db/dataset.h"
#include "platform/db/values.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTextStream>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace kalvero;

namespace {

using kalvero::bench::median;
using kalvero::bench::millisekunden;
using kalvero::bench::prozessorzeit;

// Wall and processor times of one kind of step, in ms.
struct Zeiten
{
    QList<double> wand;
    QList<double> prozessor;
};

QTextStream &operator<<(QTextStream &out, const Zeiten &z)
{
    return out << median(z.wand) << " ms (processor " << median(z.prozessor) << " ms)";
}

constexpr int kontakte = 20000;

void termineAnlegen(db::Connection &verbindung, int termine, const QDateTime &jetzt)
{
    bench::generateContacts(verbindung, kontakte);
    QRandomGenerator zufall(4711);
    // Five years of appointments, the last three months of them still ahead.
    const QDateTime anfang = jetzt.addMonths(-57);
    verbindung.transaction([&] {
        QSqlQuery zeile(verbindung.database());
        bench::zeilenEinfuegen(zeile,
            u"INSERT INTO TermineNeu (UID, Referenz, TerminArt, Beginn, Ende, Betreff, Alarm, AlarmBefore)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?)"_s,
            termine, [&](QSqlQuery &q, int i) {
                const QDateTime beginn
                    = anfang.addSecs(static_cast<qint64>(zufall.bounded(5 * 365 * 24)) * 3600);
                q.bindValue(0, db::newGuid());
                q.bindValue(1, double(1 + zufall.bounded(kontakte)));
                q.bindValue(2, zufall.bounded(10) < 7 ? 0 : 1);
                q.bindValue(3, verbindung.toDb(beginn));
                q.bindValue(4, verbindung.toDb(beginn.addSecs(3600)));
                q.bindValue(5, u"Termin %1"_s.arg(i));
                // A third of the appointments ahead carry an alarm; of those behind, the alarm was
                // cleared when the reminder was dismissed, but for one in two hundred left standing.
                q.bindValue(
                    6, verbindung.toDb(beginn > jetzt ? zufall.bounded(3) == 0 : zufall.bounded(200) == 0));
                q.bindValue(7, int(zufall.bounded(1440)));
            });
        // The contact's names and number are copied into the appointment, as the dialog does.
        verbindung.exec(
            u"UPDATE TermineNeu SET"
            " Nachname = (SELECT s.Nachname FROM stamm s WHERE s.Referenz = TermineNeu.Referenz),"
            " Vorname = (SELECT s.Vorname FROM stamm s WHERE s.Referenz = TermineNeu.Referenz),"
            " Kundennummer = (SELECT s.Kundennummer FROM stamm s WHERE s.Referenz = TermineNeu.Referenz)"_s);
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

    QList<double> liste, tick;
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
    // The appointment dialog saves an edited appointment through its one-row query, with its save
    // rule and the Google hook (no Google calendar set, so the hook only reads the settings).
    QStringList uids;
    for (QSqlQuery q = verbindung->exec(u"SELECT UID FROM TermineNeu ORDER BY UID"_s);
         q.next() && uids.size() < 200;)
        uids << q.value(0).toString();
    QList<double> dialogLaden;
    Zeiten dialogSpeichern, speichern;
    for (const QString &uid : uids) {
        TEinzeltermin dialog;
        dialog.labeleinzeltermin->setText(uid);
        QElapsedTimer uhr;
        uhr.start();
        dialog.laden();
        dialogLaden << millisekunden(uhr);
        uhr.restart();
        const double prozessor = prozessorzeit();
        dialog.termin().edit();
        dialog.termin().setValue(u"Betreff"_s, u"Beratung Altersvorsorge"_s);
        dialog.termin().post();
        dialogSpeichern.wand << millisekunden(uhr);
        dialogSpeichern.prozessor << prozessorzeit() - prozessor;
    }
    // The calendar's dataset over the whole table: a new appointment with the appointment rules.
    db::Dataset &t = *dm.tableTermine;
    QElapsedTimer uhr;
    uhr.start();
    t.open();
    const double oeffnen = millisekunden(uhr);
    for (int i = 0; i < 200; ++i) {
        uhr.restart();
        const double prozessor = prozessorzeit();
        t.append();
        t.setValue(u"Betreff"_s, u"Beratung %1"_s.arg(i));
        t.setValue(u"Beginn"_s, jetzt.addDays(i));
        t.setValue(u"Ende"_s, jetzt.addDays(i).addSecs(3600));
        t.post();
        speichern.wand << millisekunden(uhr);
        speichern.prozessor << prozessorzeit() - prozessor;
    }
    t.close();
    dm.trenneHauptverbindung();
    DM2 = nullptr;
    QTextStream(stdout) << engine << ", " << termine << " appointments, " << faellig << " due, median of "
                        << laeufe << " runs:\n"
                        << "    list of due reminders: " << median(liste) << " ms\n"
                        << "    whole tick with the pop-up: " << median(tick) << " ms\n"
                        << "    dialog: load one appointment (median of 200): " << median(dialogLaden)
                        << " ms\n"
                        << "    dialog: save an edited appointment with its rules (median of 200): "
                        << dialogSpeichern << "\n"
                        << "    calendar dataset: open over the whole table: " << oeffnen << " ms\n"
                        << "    calendar dataset: new appointment with its rules (median of 200): "
                        << speichern << "\n";
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    db::setSchemaProvider(&schema::mainCatalogue());
    bench::aufBeidenMaschinen(argc, argv, 500000, messen);
    // Ends as the program does, so the reminder pop-up closes before the application.
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}
