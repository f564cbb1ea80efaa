// The calendar window's "jetzt mit Google synchronisieren" against a local stand-in for Google
// holding 5 000 events of the chosen calendar (twenty pages of 250), on a main database with a
// calendar of 100 000 appointments around 20 000 contacts (skewed German surnames, the events are
// named after them): the first run, which stores every event as a new row, and a second run,
// which finds and updates every row. Measured from the button to the end of the import, the
// HTTP transfers of the stand-in on 127.0.0.1 included.
//   bench_googleabgleich [events] [runs]   (PostgreSQL too when KALVERO_TEST_PGHOST is set)
#include "benchdb.h"
#include "core/common/gf.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/datamodule/dm2.h"
#include "correspondence/kalender/terminkalender.h"
#include "dbadmin/maindatabase.h"
#include "dbadmin/schemacatalogue.h"
#include "generate_calendar.h"
#include "googleattrappe.h"
#include "messung.h"
#include "platform/app/clock.h"
#include "platform/app/installationsettings.h"
#include "platform/db/connection.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextStream>

using namespace Qt::StringLiterals;
using namespace kalvero;

namespace {

using kalvero::bench::median;
using kalvero::bench::millisekunden;

// Collects what the window would show, so that a failure ends the run with its text.
class Meldungsliste : public MessageSink
{
public:
    void show(Kind, const QString &text) override
    {
        texte << text;
    }
    bool ask(const QString &) override
    {
        return true;
    }
    QStringList texte;
};

void ereignisseAnlegen(test::Googleattrappe &google, db::Connection &verbindung, int anzahl, const QDateTime &jetzt)
{
    QSqlQuery namen = verbindung.exec(u"SELECT Nachname FROM stamm ORDER BY Referenz"_s);
    for (int i = 0; i < anzahl; ++i) {
        const QString name = namen.next() ? namen.value(0).toString() : u"Kunde"_s;
        const QDateTime beginn(jetzt.date().addDays(-50 + i % 1000), QTime(8 + i % 10, 15 * (i % 4)));
        QJsonObject termin = google.termin(u"ereignis%1"_s.arg(i), beginn, beginn.addSecs(3600),
            jetzt.addSecs(-60 * i).toUTC(), u"Beratung "_s + name);
        termin.insert(u"description"_s, u"Unterlagen mitbringen\nRückruf vereinbart"_s);
        termin.insert(u"location"_s, u"Büro"_s);
        google.terminHinzufuegen(u"beratung"_s, termin);
    }
}

void googleBench(db::Dialect dialect, const QString &engine, int ereignisse, int laeufe)
{
    auto verbindung = bench::freshDatabase(dialect, u"bench_google_%1"_s.arg(ereignisse));
    schema::createMainDatabase(*verbindung);
    const QDateTime jetzt = Clock::now();
    bench::Kalenderumfang umfang;
    umfang.termine = 100000;
    umfang.anrufe = 0;
    bench::generateCalendar(*verbindung, umfang, jetzt);

    test::Googleattrappe google;
    google.kalenderHinzufuegen(u"beratung"_s, u"Beratung"_s);
    ereignisseAnlegen(google, *verbindung, ereignisse, jetzt);

    QTemporaryDir ordner;
    pw().programmpfad = ordner.path() + u'/';
    InstallationSettings installation(pw().programmpfad);
    installation.setValue(u"GoogleAnmeldeadresse"_s, google.anmeldung());
    installation.setValue(u"GoogleTokenadresse"_s, google.token());
    installation.setValue(u"GoogleKalenderadresse"_s, google.kalender());
    installation.setValue(u"GoogleKontakteadresse"_s, google.kontakte());
    installation.setValue(u"GoogleClientID"_s, u"bench"_s);
    verbindung->exec(u"INSERT INTO GoogleSettings (GoogleAppKey, GoogleCalendarID, GoogleSync)"
                     " VALUES ('Kalvero', 'beratung', :an)"_s,
        { { u"an"_s, verbindung->toDb(true) } });

    TDM2 dm;
    DM2 = &dm;
    dm.setzeHauptverbindung(verbindung);
    {
        TGF gf(pw().programmpfad);
        GF = &gf;
        gf.googleTokens().schreiben(u"access"_s, google.zugriffstoken());
        Meldungsliste meldungen;
        setzeMeldungen(&meldungen);
        TTerminkalender fenster;
        fenster.show();
        fenster.seiten()->setCurrentIndex(TTerminkalender::SeiteGoogle);
        QAction *knopf = fenster.findChild<QAction *>(u"actGoogleSynchronisieren"_s);
        const auto lauf = [&] {
            QElapsedTimer uhr;
            uhr.start();
            knopf->trigger();
            const double ms = millisekunden(uhr);
            if (!meldungen.texte.isEmpty())
                qFatal("%s", qPrintable(meldungen.texte.join(u'\n')));
            return ms;
        };
        const double erster = lauf();
        const int zeilen = verbindung->scalar(u"SELECT COUNT(*) FROM TermineNeu WHERE GoogleID LIKE 'ereignis%'"_s).toInt();
        QList<double> wieder;
        for (int i = 0; i < laeufe; ++i)
            wieder << lauf();
        setzeMeldungen(nullptr);
        GF = nullptr;
        QTextStream(stdout) << engine << ", " << ereignisse << " events (" << zeilen << " rows stored):\n"
                            << "    first synchronisation (all new): " << erster << " ms\n"
                            << "    again, every row updated, median of " << laeufe << " runs: " << median(wieder)
                            << " ms\n";
    }
    dm.trenneHauptverbindung();
    DM2 = nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    db::setSchemaProvider(&schema::mainCatalogue());
    bench::aufBeidenMaschinen(argc, argv, 5000, googleBench);
    return 0;
}
