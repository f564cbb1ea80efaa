// The contract lists on a main database with 100 000 contacts (skewed German surnames) and three
// contracts each (300 000): 5 % of them unsettled, 10 % with commission open, 20 % still under
// cancellation liability, 2 % reportable; 60 % booked in the current year. Measured: opening each
// list window (from making it to its first show), booking one row of the open list, and the
// reserve update of every contract under liability through the window's command; the quick search's
// list of names opened once.
//   bench_vertragslisten [contacts] [runs]   (PostgreSQL too when KALVERO_TEST_PGHOST is set)
#include "bench/programmbench.h"
#include "benchdb.h"
#include "contracts/abrechnung.h"
#include "contracts/meldepflicht.h"
#include "contracts/stornohaftung.h"
#include "contracts/verbuchungskontrolle.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/datamodule/dm2.h"
#include "dbadmin/maindatabase.h"
#include "dbadmin/schemacatalogue.h"
#include "generate_contacts.h"
#include "messung.h"
#include "platform/app/clock.h"
#include "platform/db/dataset.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTextStream>

using namespace Qt::StringLiterals;
using namespace kalvero;

namespace {

const QDate heute(2026, 7, 1);

void datenAnlegen(db::Connection &db)
{
    db.exec(
        u"INSERT INTO PRODUKT (Institut, Produktschluessel, Beschreibung, Produktgruppe, PGText, Abrechnung,"
        " FocusStatistik) VALUES ('Postbank', 'BSV', 'Bausparen', 1, 'Vorsorge', TRUE, TRUE),"
        " ('Postbank', 'LV', 'Lebensversicherung', 1, 'Vorsorge', TRUE, FALSE)"_s);
    // PostgreSQL types a parameter inside CASE as text unless it is cast.
    const QString zeitpunkt = db.pick(u"%1"_s, u"CAST(%1 AS timestamp)"_s);
    for (int folge = 0; folge < 3; ++folge)
        db.exec(
            u"INSERT INTO abschl (Referenz, Nachname, Vorname, Institut, Produktschluessel, Beschreibung,"
            " Produktgruppe, PGText, UmsatzEuro, ProvEuro, ProvGebEuro, DifferenzEUR, Abgerechnet,"
            " Vertragsdatum, Datum, Verbuchungsdatum, StornohaftungVON, StornohaftungBIS,"
            " StornohaftungUrsprungsbetrag, StornoReserve, meldepflichtig, meldepflichtigKredit,"
            " FocusStatistik)"
            " SELECT Referenz, Nachname, Vorname, 'Postbank', CASE WHEN k % 2 = 0 THEN 'BSV' ELSE 'LV' END,"
            " 'Bausparen', 1, 'Vorsorge', 1000 + k % 97 * 113.57, 25 + k % 13, CASE WHEN k % 10 = 0 THEN 0"
            " ELSE 25 + k % 13 END, CASE WHEN k % 10 = 0 THEN 25 + k % 13 ELSE 0 END, k % 20 <> 0,"
            " :tag, :tag, CASE WHEN k % 10 < 6 THEN %1 END, :tag,"
            " CASE WHEN k % 5 = 0 THEN %2 ELSE :tag END, 600, 0, k % 50 = 0, k % 50 = 1, k % 2 = 0"
            " FROM (SELECT Referenz, Nachname, Vorname, CAST(Referenz AS INTEGER) * 3 + :folge AS k"
            " FROM stamm) s"_s.arg(zeitpunkt.arg(u":buchung"_s), zeitpunkt.arg(u":ende"_s)),
            { { u"tag"_s, QDateTime(QDate(2025, 3, 10), QTime(0, 0)) },
                { u"buchung"_s, QDateTime(QDate(2026, 1, 1).addDays(folge * 40), QTime(0, 0)) },
                { u"ende"_s, QDateTime(QDate(2030, 3, 10), QTime(0, 0)) }, { u"folge"_s, folge } });
}

void messen(db::Dialect dialect, const QString &engine, int kontakte, int laeufe)
{
    auto verbindung = bench::freshDatabase(dialect, u"bench_vertragslisten"_s);
    schema::createMainDatabase(*verbindung);
    bench::generateContacts(*verbindung, kontakte);
    datenAnlegen(*verbindung);
    // A PostgreSQL database in use has its statistics and visibility map (its own autovacuum);
    // right after the filling it has neither. SQLite files are never analysed by the program.
    if (dialect == db::Dialect::Postgres)
        verbindung->exec(u"VACUUM ANALYZE"_s);
    const int vertraege = verbindung->scalar(u"SELECT COUNT(*) FROM abschl"_s).toInt();

    TDM2 dm;
    DM2 = &dm;
    dm.setzeHauptverbindung(verbindung);
    dm.tablesysdat->close();
    dm.tablesysdat->open();

    QTextStream aus(stdout);
    const auto zeile = [&](const QString &was, double wand, const QList<double> &prozessor) {
        aus << engine << ": " << was << ": median of " << laeufe << " runs " << wand << " ms wall, "
            << bench::median(prozessor) << " ms processor (" << vertraege << " contracts)\n";
    };
    QList<double> prozessor;
    zeile(u"TAbrechnung opens"_s, bench::fensterOeffnen<TAbrechnung>(laeufe, prozessor), prozessor);
    prozessor.clear();
    zeile(u"TAnalyseStornohaftung opens"_s, bench::fensterOeffnen<TAnalyseStornohaftung>(laeufe, prozessor),
        prozessor);
    prozessor.clear();
    zeile(u"TMeldepflicht opens"_s, bench::fensterOeffnen<TMeldepflicht>(laeufe, prozessor), prozessor);
    prozessor.clear();
    zeile(u"TVerbuchungskontrolle opens"_s, bench::fensterOeffnen<TVerbuchungskontrolle>(laeufe, prozessor),
        prozessor);

    // Booking: one row after the other of the open list.
    {
        TVerbuchungskontrolle fenster;
        fenster.show();
        QCoreApplication::processEvents();
        QList<double> wand;
        prozessor.clear();
        for (int lauf = 0; lauf < laeufe * 4; ++lauf) {
            QElapsedTimer uhr;
            uhr.start();
            const double vorher = bench::prozessorzeit();
            fenster.buchen();
            wand << bench::millisekunden(uhr);
            prozessor << bench::prozessorzeit() - vorher;
            dm.tableverbkontr->next();
        }
        zeile(u"booking one row (with the open list's footer)"_s, bench::median(wand), prozessor);
        fenster.close();
    }

    // The quick search's names, read when its list first opens.
    {
        TVerbuchungskontrolle fenster;
        fenster.show();
        QCoreApplication::processEvents();
        auto *suche = fenster.findChild<QComboBox *>(u"comboSchnellsuche"_s);
        QElapsedTimer uhr;
        uhr.start();
        const double vorher = bench::prozessorzeit();
        suche->showPopup();
        QCoreApplication::processEvents();
        aus << engine << ": quick search list opened (" << suche->count()
            << " names): " << bench::millisekunden(uhr) << " ms wall, " << bench::prozessorzeit() - vorher
            << " ms processor\n";
        suche->hidePopup();
        fenster.close();
    }

    // The reserve update of every contract under liability through the window's command (the
    // update, then the list and its footer read again), once: it changes what it reads.
    {
        const int gelistet = verbindung
                                 ->scalar(u"SELECT COUNT(*) FROM abschl WHERE StornohaftungBIS >= :morgen"_s,
                                     { { u"morgen"_s, QDateTime(heute.addDays(1), QTime(0, 0)) } })
                                 .toInt();
        TAnalyseStornohaftung fenster;
        fenster.show();
        QCoreApplication::processEvents();
        QElapsedTimer uhr;
        uhr.start();
        const double vorher = bench::prozessorzeit();
        fenster.reservenAktualisieren();
        QCoreApplication::processEvents();
        aus << engine << ": reserve update of " << gelistet
            << " listed contracts: " << bench::millisekunden(uhr) << " ms wall, "
            << bench::prozessorzeit() - vorher << " ms processor\n";
        fenster.close();
    }
    dm.trenneHauptverbindung();
    DM2 = nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    return bench::programmBenchmark(argc, argv, 100000, messen, QDateTime(heute, QTime(9, 0)));
}
