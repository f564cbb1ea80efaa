// The portfolio valuation on a main database with 100 000 contacts (skewed German surnames)
// holding ten positions each (1 000 000 positions; 5 000 securities, 1 in 50 of them without a
// row in the price list, one position in five in a foreign currency, one in ten sold, one in
// about a thousand each with a reached stop-loss, a reached target and a term ending soon):
// - at connect, through the connect's valuation step: the first run (no record of changes yet,
//   every position valued and written), a further connect the same day, the next day with the
//   same prices, after the prices of 50 securities changed, after a new price list;
// - after saving one position through the data module's position list of its contact, as the
//   position editor does: the save, the valuation and the reopening of the contact's lists;
// - the evaluation window shown with page 0, then pages 1 to 3.
//   bench_depotbewertung [contacts] [runs]   (PostgreSQL too when KALVERO_TEST_PGHOST is set)
#include "contracts/depotbewertung.h"

#include "bench/programmbench.h"
#include "benchdb.h"
#include "contracts/depotauswertung.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/datamodule/dm2.h"
#include "core/start/seams.h"
#include "dbadmin/depotbewertungsstand.h"
#include "dbadmin/kontaktzeilenzaehler.h"
#include "dbadmin/maindatabase.h"
#include "dbadmin/schemacatalogue.h"
#include "generate_contacts.h"
#include "messung.h"
#include "platform/app/clock.h"
#include "platform/db/dataset.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace kalvero;

namespace {

constexpr int positionenJeKontakt = 10;

void datenAnlegen(db::Connection &db, int kontakte)
{
    db.transaction([&] {
        db.exec(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000)"
                " INSERT INTO WKN (ISIN, WKN, \"w-bezeichnung\", Datum, Kurs, Kursfaktor, Risikoklasse, Branche, DWKN,"
                " datenpool) SELECT 'DE' || (100000 + i), 'W' || i, 'Wertpapier ' || i, :kursdatum,"
                " 10 + i % 90 + 0.37, CASE WHEN i % 10 = 0 THEN 100 ELSE 1 END, i % 5, 'Branche ' || (i % 12),"
                " CASE WHEN i % 5 = 0 THEN 'USD' ELSE NULL END, i % 2 = 0 FROM n WHERE i % 50 <> 1"_s,
            { { u"kursdatum"_s, QDateTime(QDate(2026, 6, 29), QTime(0, 0)) } });
        db.exec(u"INSERT INTO Devisen (DWKN, Devise, Datum, Kurs) VALUES ('USD', 'US-Dollar', :d, 1.0832)"_s,
            { { u"d"_s, QDateTime(QDate(2026, 6, 29), QTime(0, 0)) } });
        // The security of a position, spread over the list by contact and position number; the
        // purchase date by contact over five and a half years.
        QString sql = u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {anzahl})"
                      " INSERT INTO depot (Referenz, DepotName, WKN, ISIN, Bezeichnung, Kaufdatum, Anzahl, Kaufkurs,"
                      " Devisenkurs_Kauf, Kursfaktor, DWKN, SonstigerErtrag, Verkaufdatum, Verkaufkurs)"
                      " SELECT s.Referenz, 'Depot ' || (n.i % 2), 'W' || {w}, 'DE' || (100000 + {w}), 'Wertpapier',"
                      " {kauf}, 10 + n.i * 3, 10 + {w} % 90, CASE WHEN {w} % 5 = 0 THEN 1.1 ELSE 1 END,"
                      " CASE WHEN {w} % 10 = 0 THEN 100 ELSE 1 END, CASE WHEN {w} % 5 = 0 THEN 'USD' ELSE NULL END,"
                      " n.i % 3, CASE WHEN n.i = 10 THEN {verkauf} ELSE NULL END,"
                      " CASE WHEN n.i = 10 THEN 55 ELSE NULL END FROM stamm s CROSS JOIN n WHERE s.Referenz <= :anzahl"_s;
        sql.replace(u"{anzahl}"_s, QString::number(positionenJeKontakt))
            .replace(u"{w}"_s, u"(1 + (CAST(s.Referenz AS INTEGER) * 7 + n.i * 131) % 5000)"_s)
            .replace(u"{kauf}"_s,
                db.pick(u"datetime('2020-01-01', '+' || (CAST(s.Referenz AS INTEGER) % 2000) || ' days')"_s,
                    u"TIMESTAMP '2020-01-01' + (CAST(s.Referenz AS INTEGER) % 2000) * INTERVAL '1 day'"_s))
            .replace(u"{verkauf}"_s, db.pick(u"'2026-03-01 00:00:00'"_s, u"TIMESTAMP '2026-03-01'"_s));
        // On PostgreSQL the evaluation counter's statement trigger joins the inserted positions
        // with the contacts; for a million positions in one statement it ran for more than a
        // quarter of an hour (a nested loop over the inserted rows). The counter is counted
        // afresh after the insert instead.
        const bool ohneZaehler = db.sqldb();
        if (ohneZaehler)
            db.exec(u"DROP TRIGGER depotauswertungszaehler_depot_insert ON depot"_s);
        db.exec(sql,
            { { u"anzahl"_s, double(kontakte) } });
        if (ohneZaehler)
            schema::kontaktzeilenzaehler::neuZaehlen(db, schema::kontaktzeilenzaehler::depotauswertung);
        // Some positions with a stop-loss threshold (reached: every price is below 100), a
        // target price (reached at most prices) and a term ending near the days measured.
        db.exec(u"UPDATE depot SET KursStopLoss = 120 WHERE Nummer % 997 = 0"_s);
        db.exec(u"UPDATE depot SET KursZiel = 20 WHERE Nummer % 991 = 0"_s);
        db.exec(u"UPDATE depot SET LaufzeitEnde = :ende WHERE Nummer % 1009 = 0"_s,
            { { u"ende"_s, QDateTime(QDate(2026, 7, 20), QTime(0, 0)) } });
    });
    if (db.dialect() == db::Dialect::Postgres)
        db.exec(u"VACUUM ANALYZE"_s);
    else
        db.exec(u"ANALYZE"_s);
}

// Processor time in milliseconds of the PostgreSQL server process serving the connection, when
// it runs on this machine (its statistics readable); 0 on SQLite or otherwise.
double serverProzessorzeit(db::Connection &db)
{
    if (!db.sqldb())
        return 0;
    QFile statistik(u"/proc/%1/stat"_s.arg(db.scalar(u"SELECT pg_backend_pid()"_s).toLongLong()));
    if (!statistik.open(QIODevice::ReadOnly))
        return 0;
    // The fields after the program name in parentheses; user and system time are the 14th and 15th.
    const QByteArray zeile = statistik.readAll();
    const QList<QByteArray> felder = zeile.mid(zeile.lastIndexOf(')') + 2).split(' ');
    const int benutzer = 11;
    return felder.size() > benutzer + 1
        ? (felder.at(benutzer).toDouble() + felder.at(benutzer + 1).toDouble()) * 1000.0 / double(sysconf(_SC_CLK_TCK))
        : 0;
}

struct Verbindungszeit
{
    double wand = 0;
    double programm = 0;
    double server = 0;
};

// One connect's valuation through the connect's step on the given day: wall time and the
// processor time of the program and of its database server, in milliseconds.
Verbindungszeit verbinden(db::Connection &db, const QDate &tag)
{
    Clock::setFixed(QDateTime(tag, QTime(8, 0)));
    const double server = serverProzessorzeit(db);
    const double programm = bench::prozessorzeitDesProzesses();
    QElapsedTimer uhr;
    uhr.start();
    seams().kalkdepotwerte();
    return { bench::millisekunden(uhr), bench::prozessorzeitDesProzesses() - programm,
        serverProzessorzeit(db) - server };
}

void messen(db::Dialect dialect, const QString &engine, int kontakte, int laeufe)
{
    auto verbindung = bench::freshDatabase(dialect, u"bench_depotbewertung"_s);
    schema::createMainDatabase(*verbindung);
    bench::generateContacts(*verbindung, kontakte);
    datenAnlegen(*verbindung, kontakte);
    const int positionen = verbindung->scalar(u"SELECT COUNT(*) FROM depot"_s).toInt();
    TDM2 dm;
    DM2 = &dm;
    dm.setzeHauptverbindung(verbindung);
    depotbewertung::verdrahten();

    // The connects of some days: the first ever (no record of changes: every position valued
    // and written), a further connect that day (nothing changed), the next day with the same
    // prices (the positions without a price row), the prices of 50 securities changed, a new
    // price list for every security.
    QMap<QString, QList<Verbindungszeit>> verbindungen;
    QDate tag(2026, 6, 30);
    for (int lauf = 0; lauf < std::max(1, laeufe / 3); ++lauf) {
        schema::depotbewertungsstand::allesNeuBewerten(*verbindung);
        verbindungen[u"a first"_s] << verbinden(*verbindung, tag);
        verbindungen[u"b same day"_s] << verbinden(*verbindung, tag);
        tag = tag.addDays(1);
        verbindungen[u"c next day"_s] << verbinden(*verbindung, tag);
        verbindung->exec(u"UPDATE WKN SET Kurs = Kurs + 0.25 WHERE CAST(substr(WKN, 2) AS INTEGER) % 100 = :n"_s,
            { { u"n"_s, lauf % 100 } });
        verbindungen[u"d 50 prices"_s] << verbinden(*verbindung, tag);
        verbindung->exec(u"UPDATE WKN SET Kurs = Kurs + 0.5, Datum = :d"_s, { { u"d"_s, QDateTime(tag, QTime(0, 0)) } });
        verbindungen[u"e new price list"_s] << verbinden(*verbindung, tag);
    }

    // The user path of a save: the contact's position list of the data module, one position
    // changed and posted; the rule values it and reopens the lists.
    Clock::setFixed(QDateTime(tag, QTime(10, 0)));
    const double referenz = double(kontakte / 2);
    for (db::QueryDataset *liste : { dm.tabledepbew, dm.tabledepotwert }) {
        liste->setSql(liste == dm.tabledepbew ? u"SELECT * FROM depot WHERE Referenz = :Referenz ORDER BY WKN"_s
                                              : u"SELECT * FROM depot WHERE Referenz = :Referenz AND"
                                                " Verkaufdatum IS NULL ORDER BY WKN"_s);
        liste->setParam(u"Referenz"_s, referenz);
        liste->open();
    }
    QList<double> speichern;
    for (int lauf = 0; lauf < laeufe; ++lauf) {
        db::Dataset &depot = *dm.tabledepbew;
        depot.first();
        depot.moveBy(lauf % 5);
        QElapsedTimer uhr;
        uhr.start();
        depot.edit();
        depot.setValue(u"Anzahl"_s, 20.0 + lauf);
        depot.post();
        speichern << bench::millisekunden(uhr);
    }
    // The evaluation window: show with page 0, then pages 1 to 3 chosen one after the other.
    QList<QList<double>> seiten(4);
    for (int lauf = 0; lauf < laeufe; ++lauf) {
        TDepotauswertung fenster;
        QElapsedTimer uhr;
        uhr.start();
        fenster.show();
        QCoreApplication::processEvents();
        seiten[0] << bench::millisekunden(uhr);
        for (int seite = 1; seite <= 3; ++seite) {
            uhr.restart();
            fenster.seiten().setCurrentIndex(seite);
            QCoreApplication::processEvents();
            seiten[seite] << bench::millisekunden(uhr);
        }
        fenster.close();
    }
    QTextStream(stdout) << engine << ": evaluation window over " << positionen
                        << " positions, medians: show with page 0 " << bench::median(seiten[0])
                        << " ms, page 1 (stop-loss) " << bench::median(seiten[1]) << " ms, page 2 (target) "
                        << bench::median(seiten[2]) << " ms, page 3 (term) " << bench::median(seiten[3]) << " ms\n";
    QTextStream aus(stdout);
    aus << engine << ": valuation at connect over " << positionen << " positions of " << kontakte
        << " contacts, medians of " << verbindungen.first().size() << " runs:";
    for (auto it = verbindungen.cbegin(); it != verbindungen.cend(); ++it) {
        QList<double> wand;
        QList<double> programm;
        QList<double> server;
        for (const Verbindungszeit &zeit : it.value()) {
            wand << zeit.wand;
            programm << zeit.programm;
            server << zeit.server;
        }
        aus << " " << it.key().mid(2) << " " << bench::median(wand) << " ms (processor: program "
            << bench::median(programm) << " ms, server " << bench::median(server) << " ms);";
    }
    aus << " saving one position through the contact's list (post, valuation, lists reopened): median of "
        << laeufe << " runs " << bench::median(speichern) << " ms\n";
    dm.trenneHauptverbindung();
    DM2 = nullptr;
    seams() = {};
    Clock::reset();
}

} // namespace

int main(int argc, char **argv)
{
    return bench::programmBenchmark(argc, argv, 100000, messen);
}
