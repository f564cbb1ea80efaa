// The calendar window on a main database with 500 000 appointments over twenty years up to three
// months ahead (about 70 a day) (seven in ten plain appointments, the rest follow-ups, activities and
// birthdays), each with one of 20 000 contacts (skewed German surnames, as the contact benchmarks use): the
// week on the planner page, the month sheet and the list page as the window loads and draws them,
// and an exchange over the last five days of the table with a desktop calendar of 1 000 events,
// once to link both sides and then with nothing changed on either side.
//   bench_terminkalender [appointments] [runs]   (PostgreSQL too when KALVERO_TEST_PGHOST is set)
#include "correspondence/kalender/terminkalender.h"

#include "benchdb.h"
#include "core/common/programmwerte.h"
#include "core/datamodule/dm2.h"
#include "correspondence/kalender/monatsansicht.h"
#include "correspondence/kalender/outlookabgleich.h"
#include "correspondence/kalender/planer.h"
#include "dbadmin/maindatabase.h"
#include "dbadmin/schemacatalogue.h"
#include "generate_contacts.h"
#include "messung.h"
#include "platform/app/clock.h"
#include "platform/db/dataset.h"
#include "platform/db/values.h"
#include "platform/ical/icalendar.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>

using namespace Qt::StringLiterals;
using namespace kalvero;

namespace {

using kalvero::bench::median;
using kalvero::bench::millisekunden;

constexpr int kalenderKontakte = 20000;
constexpr int kalenderEreignisse = 1000;

void kalenderTermineAnlegen(db::Connection &verbindung, int termine, const QDateTime &jetzt)
{
    bench::generateContacts(verbindung, kalenderKontakte);
    QRandomGenerator zufall(4711);
    const QDateTime anfang = jetzt.addMonths(-237);
    verbindung.transaction([&] {
        QSqlQuery zeile(verbindung.database());
        bench::zeilenEinfuegen(zeile,
            u"INSERT INTO TermineNeu (UID, Referenz, TerminArt, Beginn, Ende, Betreff, Color, TerminErledigt)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?)"_s,
            termine, [&](QSqlQuery &q, int i) {
                // Working hours on working days, as an adviser's diary fills.
                const QDate tag = anfang.date().addDays(zufall.bounded(20 * 365));
                const QDateTime beginn(tag, QTime(7 + zufall.bounded(12), 15 * zufall.bounded(4)));
                const int wurf = zufall.bounded(100);
                const int art = wurf < 70 ? 0 : wurf < 90 ? 1 : wurf < 97 ? 2 : 6;
                q.bindValue(0, db::newGuid());
                q.bindValue(1, double(1 + zufall.bounded(kalenderKontakte)));
                q.bindValue(2, art);
                q.bindValue(3, verbindung.toDb(beginn));
                q.bindValue(4, verbindung.toDb(beginn.addSecs(3600)));
                q.bindValue(5, u"Termin %1"_s.arg(i));
                q.bindValue(6, 255 << (8 * zufall.bounded(3)));
                q.bindValue(7, art == 1 && beginn < jetzt ? verbindung.toDb(beginn) : QVariant());
            });
        verbindung.exec(u"UPDATE TermineNeu SET Nachname = (SELECT s.Nachname FROM stamm s"
                        " WHERE s.Referenz = TermineNeu.Referenz)"_s);
    });
    verbindung.exec(verbindung.pick(u"ANALYZE"_s, u"VACUUM ANALYZE"_s));
}

// A desktop calendar of 1 000 events on the five days from `ab`.
QString kalenderDatei(const QString &ordner, const QDate &ab, const QDateTime &jetzt)
{
    const QString pfad = ordner + u"/outlook.ics"_s;
    ical::IcsCalendar::createEmptyFile(pfad);
    ical::IcsCalendar kalender(pfad);
    kalender.load();
    for (int i = 0; i < kalenderEreignisse; ++i) {
        ical::CalendarItem item;
        item.start = QDateTime(ab.addDays(i % 5), QTime(8 + i % 10, 0));
        item.end = item.start.addSecs(3600);
        item.subject = u"Ereignis %1"_s.arg(i);
        kalender.add(item, jetzt.addDays(-1));
    }
    kalender.flush();
    return pfad;
}

template <typename F> QList<double> kalenderMessen(int laeufe, F arbeit)
{
    QList<double> zeiten;
    for (int i = 0; i < laeufe; ++i) {
        QElapsedTimer uhr;
        uhr.start();
        arbeit();
        zeiten << millisekunden(uhr);
    }
    return zeiten;
}

void kalenderBench(db::Dialect dialect, const QString &engine, int termine, int laeufe)
{
    auto verbindung = bench::freshDatabase(dialect, u"bench_kalender_%1"_s.arg(termine));
    schema::createMainDatabase(*verbindung);
    const QDateTime jetzt = Clock::now();
    kalenderTermineAnlegen(*verbindung, termine, jetzt);
    TDM2 dm;
    DM2 = &dm;
    dm.setzeHauptverbindung(verbindung);
    QTemporaryDir ordner;
    pw().programmpfad = ordner.path() + u'/';
    pw().kalenderdatum = jetzt.date().addDays(-20);

    int eintraege = 0;
    int monat = 0;
    QList<double> woche, monatsblatt, liste;
    {
        TTerminkalender fenster;
        fenster.resize(1400, 900);
        fenster.show();
        fenster.findChild<QSpinBox *>(u"edtAnzahlTage"_s)->setValue(7);
        woche = kalenderMessen(laeufe, [&] {
            fenster.seiteAktualisieren();
            fenster.planer()->flaeche()->repaint();
        });
        eintraege = int(fenster.planer()->eintraege().size());
        fenster.seiten()->setCurrentIndex(TTerminkalender::SeiteMonat);
        monatsblatt = kalenderMessen(laeufe, [&] {
            fenster.seiteAktualisieren();
            fenster.monatsansicht()->repaint();
        });
        monat = int(fenster.monatsansicht()->eintraege().size());
        fenster.seiten()->setCurrentIndex(TTerminkalender::SeiteListe);
        liste = kalenderMessen(laeufe, [&] {
            fenster.seiteAktualisieren();
            fenster.terminliste()->viewport()->repaint();
        });
    }

    // The exchange from the last five days of the table on: about a thousand plain appointments
    // and a thousand events, which the first run makes known to each other.
    const QDate ab = jetzt.date().addMonths(3).addDays(-5);
    const QString datei = kalenderDatei(ordner.path(), ab, jetzt);
    ical::IcsCalendar erster(datei);
    QElapsedTimer uhr;
    uhr.start();
    const Abgleichsergebnis anfang = outlookAbgleichen(*dm.tableTermine, erster, ab);
    const double ersterLauf = millisekunden(uhr);
    Abgleichsergebnis ruhig;
    const QList<double> unveraendert = kalenderMessen(laeufe, [&] {
        ical::IcsCalendar kalender(datei);
        ruhig = outlookAbgleichen(*dm.tableTermine, kalender, ab);
    });
    dm.trenneHauptverbindung();
    DM2 = nullptr;
    QTextStream(stdout) << engine << ", " << termine << " appointments, median of " << laeufe << " runs:\n"
                        << "    planner page, 7 days (" << eintraege << " entries): " << median(woche)
                        << " ms\n"
                        << "    month page (" << monat << " entries): " << median(monatsblatt) << " ms\n"
                        << "    list page, yesterday to 30 days ahead: " << median(liste) << " ms\n"
                        << "    exchange, first run (" << anfang.neuImportiert << " events imported, "
                        << anfang.neuExportiert << " rows exported): " << ersterLauf << " ms\n"
                        << "    exchange, " << erster.count() << " events unchanged ("
                        << ruhig.neuImportiert + ruhig.importiertGeaendert + ruhig.neuExportiert
            + ruhig.exportiertGeaendert
                        << " writes): " << median(unveraendert) << " ms\n";
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    db::setSchemaProvider(&schema::mainCatalogue());
    bench::aufBeidenMaschinen(argc, argv, 500000, kalenderBench);
    return 0;
}
