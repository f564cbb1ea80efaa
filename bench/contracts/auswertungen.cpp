// The evaluations on a main database with 100 000 contacts (skewed German surnames, four branch
// offices), three contracts each (300 000, statistics dates over 2023 to 2026, 40 product keys in
// 12 groups, 10 % with a staff member, 30 % new business) and 100 000 invoices (over 2024 to 2026,
// one customer in seven without contact). Measured through the windows a user opens: the planning
// recomputation, the evaluation window's refresh for the year and for every contract, each of
// its pages with the charts drawn, the monthly statistic, opening the contract analysis, and the
// sales analysis's two pages (all customers, and the top 10).
//   bench_auswertungen [contacts] [runs]   (PostgreSQL too when KALVERO_TEST_PGHOST is set)
#include "contracts/auswertungen.h"

#include "bench/programmbench.h"
#include "benchdb.h"
#include "contracts/analyseabschluesse.h"
#include "contracts/planung.h"
#include "contracts/umsatzanalyse.h"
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
#include <QButtonGroup>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextStream>

using namespace Qt::StringLiterals;
using namespace kalvero;

namespace {

const QDate heute(2026, 7, 1);

void datenAnlegen(db::Connection &db)
{
    for (int schluessel = 0; schluessel < 40; ++schluessel)
        db.exec(u"INSERT INTO PRODUKT (Institut, Produktschluessel, Beschreibung, Produktgruppe, PGText)"
                " SELECT 'Postbank', :s, :b, Produktgruppe, PGText FROM PGruppen WHERE Produktgruppe = :g"_s,
            { { u"s"_s, u"P%1"_s.arg(schluessel, 2, 10, QLatin1Char('0')) },
                { u"b"_s, u"Produkt %1"_s.arg(schluessel) }, { u"g"_s, 1 + schluessel % 12 } });
    // Four branch offices; every fifth contact belongs to none.
    db.exec(u"UPDATE stamm SET Geschaeftsstelle = CASE CAST(Referenz AS INTEGER) % 5 WHEN 1 THEN 'Nord'"
            " WHEN 2 THEN 'Süd' WHEN 3 THEN 'West' WHEN 4 THEN 'Ost' END"_s);
    db.exec(u"INSERT INTO Planung (Jahr, Produktgruppe, PGText, PlanUmsatz, PlanProvision, PlanBewertung)"
            " SELECT 2026, Produktgruppe, PGText, 5000000, 150000, 1000 FROM PGruppen"_s);
    for (int folge = 0; folge < 3; ++folge)
        db.exec(u"INSERT INTO abschl (Referenz, Nachname, Vorname, Institut, Produktschluessel, Beschreibung,"
                " Produktgruppe, PGText, UmsatzEuro, ProvEuro, Bewertung, Neugeschaeft, Zusatzprovision,"
                " AbschlussMitarbeit, Vertragsdatum, Datum, Jahr)"
                " SELECT s.Referenz, s.Nachname, s.Vorname, 'Postbank', p.Produktschluessel, p.Beschreibung,"
                " p.Produktgruppe, p.PGText, 1000 + k % 97 * 113.57, 25 + k % 13, k % 7, k % 10 < 3,"
                " CASE WHEN k % 25 = 0 THEN 0 ELSE 1 END,"
                " CASE WHEN k % 10 = 0 THEN 'Mitarbeiter ' || CAST(k % 9 AS VARCHAR(2)) END,"
                " :erster, :erster, 2023"
                " FROM (SELECT Referenz, Nachname, Vorname, CAST(Referenz AS INTEGER) * 3 + :folge AS k"
                " FROM stamm) s INNER JOIN PRODUKT p ON p.Produktschluessel = 'P' || "
                " CASE WHEN s.k % 40 < 10 THEN '0' ELSE '' END || CAST(s.k % 40 AS VARCHAR(2))"_s,
            { { u"erster"_s, QDateTime(QDate(2023, 1, 1), QTime(0, 0)) }, { u"folge"_s, folge } });
    // Spread the statistics and contract dates over 2023 to mid 2026 by the contract number.
    db.exec(db.pick(u"UPDATE abschl SET Datum = datetime(Datum, '+' || (Nummer % 1277) || ' days'),"
                    " Vertragsdatum = datetime(Datum, '+' || (Nummer % 1277) || ' days')"_s,
        u"UPDATE abschl SET Datum = Datum + (Nummer % 1277) * INTERVAL '1 day',"
        " Vertragsdatum = Datum + (Nummer % 1277) * INTERVAL '1 day'"_s));
    db.exec(db.pick(u"UPDATE abschl SET Jahr = CAST(strftime('%Y', Datum) AS INTEGER)"_s,
        u"UPDATE abschl SET Jahr = EXTRACT(YEAR FROM Datum)"_s));
    db.exec(db.pick(
        u"INSERT INTO Rechnung (Nummerkomplett, Kundennummer, Datum, Jahr, Nettosumme)"
        " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)"
        " SELECT 'R-' || i, CASE WHEN i % 7 = 0 THEN 0 - i ELSE 1 + i % 100000 END,"
        " datetime('2024-01-01', '+' || (i % 912) || ' days'), 2024 + (i % 912) / 365, 50 + i % 1000 * 1.5"
        " FROM n"_s,
        u"INSERT INTO Rechnung (Nummerkomplett, Kundennummer, Datum, Jahr, Nettosumme)"
        " SELECT 'R-' || i, CASE WHEN i % 7 = 0 THEN 0 - i ELSE 1 + i % 100000 END,"
        " TIMESTAMP '2024-01-01' + (i % 912) * INTERVAL '1 day', 2024 + (i % 912) / 365, 50 + i % 1000 * 1.5"
        " FROM generate_series(1, 100000) i"_s));
}

double messen(const std::function<void()> &schritt, int laeufe, QList<double> &prozessor)
{
    QList<double> wand;
    for (int lauf = 0; lauf < laeufe; ++lauf) {
        QElapsedTimer uhr;
        uhr.start();
        const double vorher = bench::prozessorzeit();
        schritt();
        QCoreApplication::processEvents();
        wand << bench::millisekunden(uhr);
        prozessor << bench::prozessorzeit() - vorher;
    }
    return bench::median(wand);
}

long speicherKb()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &zeile : status.readAll().split('\n'))
        if (zeile.startsWith("VmRSS:"))
            return zeile.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

void messenAuf(db::Dialect dialect, const QString &engine, int kontakte, int laeufe)
{
    auto verbindung = bench::freshDatabase(dialect, u"bench_auswertungen"_s);
    schema::createMainDatabase(*verbindung);
    bench::generateContacts(*verbindung, kontakte);
    datenAnlegen(*verbindung);
    const int vertraege = verbindung->scalar(u"SELECT COUNT(*) FROM abschl"_s).toInt();
    const int rechnungen = verbindung->scalar(u"SELECT COUNT(*) FROM Rechnung"_s).toInt();
    // The filling's updates of every contract and contact leave PostgreSQL's tables and indexes
    // with room for two more versions of each row (abschl 195 MB instead of 65 MB, the date
    // index 127 MB instead of 37 MB), which contracts saved one by one over the years do not
    // have: rewritten compactly. Then as autovacuum leaves a table after bulk writes: statistics
    // and the visibility map, which PostgreSQL's index-only scans need.
    if (dialect == db::Dialect::Postgres) {
        verbindung->exec(u"VACUUM FULL abschl"_s);
        verbindung->exec(u"VACUUM FULL stamm"_s);
        verbindung->exec(u"VACUUM ANALYZE"_s);
    }

    TDM2 dm;
    DM2 = &dm;
    dm.setzeHauptverbindung(verbindung);
    dm.tablesysdat->close();
    dm.tablesysdat->open();

    QTextStream aus(stdout);
    const auto zeile = [&](const QString &was, double wand, const QList<double> &prozessor) {
        aus << engine << ": " << was << ": median of " << laeufe << " runs " << wand << " ms wall, "
            << bench::median(prozessor) << " ms processor, " << speicherKb() / 1024 << " MB resident ("
            << vertraege << " contracts, " << rechnungen << " invoices)\n";
        aus.flush();
    };
    QList<double> prozessor;
    zeile(u"kalkplanung"_s, messen([] { kalkplanung(nullptr); }, laeufe, prozessor), prozessor);

    {
        TAuswertungen fenster;
        fenster.show();
        QCoreApplication::processEvents();
        for (const auto &[was, wahl] :
            { std::pair(u"evaluation refresh, year 2026"_s, auswertungen::Zeitraumwahl::Jahr),
                std::pair(
                    u"evaluation refresh, every contract"_s, auswertungen::Zeitraumwahl::AlleGeschaefte) }) {
            prozessor.clear();
            fenster.zeitraumwahl()->button(int(wahl))->setChecked(true);
            zeile(was, messen([&] { fenster.aktualisieren(); }, laeufe, prozessor), prozessor);
        }
        const QStringList seiten { u"Abschluss-Statistik"_s, u"Geschäftsstellen"_s, u"Grafik"_s,
            u"Produktschlüssel"_s, u"AbschlussMitarbeit"_s, u"Monatliche Statistik"_s };
        for (int seite = 0; seite < seiten.size(); ++seite) {
            prozessor.clear();
            zeile(u"evaluation page "_s + seiten.at(seite) + u" shown"_s,
                messen(
                    [&] {
                        fenster.seiten()->setCurrentIndex(seite);
                        fenster.seiten()->currentWidget()->repaint();
                    },
                    1, prozessor),
                prozessor);
            fenster.seiten()->setCurrentIndex(0);
        }
        prozessor.clear();
        fenster.monatVon()->setDate(QDate(2023, 1, 1));
        zeile(u"monthly statistic 2023 to today"_s,
            messen([&] { fenster.monatsstatistik(); }, laeufe, prozessor), prozessor);
        fenster.close();
    }

    prozessor.clear();
    zeile(u"TAnalyseAbschluesse opens"_s,
        messen(
            [] {
                TAnalyseAbschluesse fenster;
                fenster.show();
                QCoreApplication::processEvents();
                fenster.close();
            },
            laeufe, prozessor),
        prozessor);

    {
        TUmsatzanalyse fenster;
        fenster.show();
        QCoreApplication::processEvents();
        fenster.von(TUmsatzanalyse::Gesamtumsatz)->setDate(QDate(2024, 1, 1));
        fenster.von(TUmsatzanalyse::NachKunden)->setDate(QDate(2024, 1, 1));
        prozessor.clear();
        zeile(u"sales analysis page 1 (months, years, two charts)"_s,
            messen([&] { fenster.seite1Laden(); }, laeufe, prozessor), prozessor);
        for (const QString &top : { u"10"_s, u"0"_s }) {
            fenster.top()->setText(top);
            prozessor.clear();
            zeile(u"sales analysis page 2, top "_s + top + u" (grid, footer, pie)"_s,
                messen([&] { fenster.seite2Laden(); }, laeufe, prozessor), prozessor);
        }
        fenster.accept();
    }
    dm.trenneHauptverbindung();
    DM2 = nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    return bench::programmBenchmark(argc, argv, 100000, messenAuf, QDateTime(heute, QTime(9, 0)));
}
