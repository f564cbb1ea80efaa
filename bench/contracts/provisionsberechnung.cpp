// The commission calculation of the contract window's button "berechnen": 10 000 contracts of
// 10 000 contacts (skewed German surnames) over a catalogue of 5 000 products, each run through formula,
// discount, surcharge and the posts with the contract save rule, on the data module's tableabschl: as the
// button does it, contract after contract; as a run over all of them (provisionenBerechnen: shared reads,
// the writes of a page of contracts in one statement); and such a run inside one surrounding transaction;
// and the formula step alone, without any database.
//   bench_provisionsberechnung [contracts]   (PostgreSQL too when KALVERO_TEST_PGHOST is set)
#include "contracts/provisionsberechnung.h"

#include "bench/stillemeldungen.h"
#include "benchdb.h"
#include "core/common/messagesink.h"
#include "core/datamodule/dm2.h"
#include "dbadmin/maindatabase.h"
#include "dbadmin/schemacatalogue.h"
#include "generate_contacts.h"
#include "messung.h"
#include "platform/app/clock.h"
#include "platform/db/dataset.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <ctime>

using namespace Qt::StringLiterals;
using namespace kalvero;

namespace {

// Four products with formulas of different shape, each with surcharge periods, in a catalogue
// of 5 000 products of ten institutes, as the shipped catalogue fills it: each calculation
// looks its product up in the whole table.
void produkteAnlegen(db::Connection &db)
{
    db.exec(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4996)"
            " INSERT INTO PRODUKT (Institut, Produktschluessel, Berechnungsformel, Provisionsanteil,"
            " ProvisionsanteilNeu, BankProvisionProzent, Produktgruppe, PGText)"
            " SELECT 'Institut ' || (i % 10), 'P' || i, 1130, 50, 60, 2, 1, 'Katalog' FROM n"_s);
    const QList<std::pair<QString, int>> produkte { { u"BSV"_s, 1130 }, { u"KREDIT"_s, 1160 },
        { u"FONDS"_s, 5040 }, { u"VORSORGE"_s, 1090 } };
    for (const auto &[schluessel, code] : produkte)
        db.exec(
            u"INSERT INTO PRODUKT (Institut, Produktschluessel, Berechnungsformel, Provisionsanteil,"
            " ProvisionsanteilNeu, BankProvisionProzent, ExpertenBereich, ExperteBerechnung, Produktgruppe,"
            " PGText) VALUES ('Postbank', :k, :c, 50, 60, 2, 'Bereich', 3, 1, 'Vorsorge')"_s,
            { { u"k"_s, schluessel }, { u"c"_s, code } });
    const QVariantMap zeitraum { { u"von"_s, QDateTime(QDate(2025, 1, 1), QTime(0, 0)) },
        { u"bis"_s, QDateTime(QDate(2025, 12, 31), QTime(0, 0)) } };
    db.exec(u"INSERT INTO DBExpertenStatus (ExpertenBereich, von, bis, Zuschlagsatz)"
            " VALUES ('Bereich', :von, :bis, 5)"_s,
        zeitraum);
    db.exec(u"INSERT INTO DBKarriereStatus (von, bis, KarriereStatus, Zuschlagsatz)"
            " VALUES (:von, :bis, 'Senior', 2)"_s,
        zeitraum);
}

void vertraegeAnlegen(db::Connection &db, int anzahl)
{
    db.exec(
        u"INSERT INTO abschl (Referenz, Nachname, Vorname, Institut, Produktschluessel, Berechnungsformel,"
        " UmsatzEuro, Zahlungsweise, Nominalmarge, BGEUR, Ausgabeaufschlag, Rabattsatz, Vertragsdatum, Datum,"
        " Produktgruppe)"
        " SELECT Referenz, Nachname, Vorname, 'Postbank',"
        " CASE CAST(Referenz AS INTEGER) % 4 WHEN 0 THEN 'BSV' WHEN 1 THEN 'KREDIT' WHEN 2 THEN 'FONDS'"
        " ELSE 'VORSORGE' END,"
        " CASE CAST(Referenz AS INTEGER) % 4 WHEN 0 THEN 1130 WHEN 1 THEN 1160 WHEN 2 THEN 5040 ELSE 1090 "
        "END,"
        " 1000 + CAST(Referenz AS INTEGER) % 97 * 113.57, 'quartalsweise', 1.25, 150, 3.5, 5, :tag, :tag, 1"
        " FROM stamm WHERE Referenz <= :anzahl"_s,
        { { u"tag"_s, QDateTime(QDate(2025, 3, 10), QTime(0, 0)) }, { u"anzahl"_s, double(anzahl) } });
}

struct Laufzeit
{
    double wand = 0; // wall time, seconds
    double prozessor = 0; // processor time of the process, seconds
    int berechnet = 0; // contracts calculated to their end
};

double prozessorzeit()
{
    timespec jetzt {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &jetzt);
    return double(jetzt.tv_sec) + double(jetzt.tv_nsec) / 1e9;
}

// How the contracts are calculated: as the button does it, one commit and fresh reads each;
// as a run (shared reads, one write statement per page of contracts, each its own commit); and
// such a run inside one surrounding transaction, so the disk is synced once at the end.
enum class Lauf { Knopf, Lauf, EineTransaktion };

const char *laufname(Lauf lauf)
{
    switch (lauf) {
    case Lauf::Knopf:
        return "one commit each, reads per calculation (the button)";
    case Lauf::Lauf:
        return "run over all (provisionenBerechnen)";
    case Lauf::EineTransaktion:
        return "run over all inside one transaction";
    }
    return "";
}

Laufzeit berechnungMessen(db::Dataset &abschl, const Provisionseinstellungen &einstellungen, Lauf lauf)
{
    QElapsedTimer uhr;
    uhr.start();
    const double prozessorVorher = prozessorzeit();
    int berechnet = 0;
    const auto alle = [&] {
        if (lauf != Lauf::Knopf) {
            for (const Provisionsergebnis &ergebnis : provisionenBerechnen(abschl, einstellungen))
                berechnet += ergebnis.berechnet ? 1 : 0;
            return;
        }
        for (abschl.first(); !abschl.eof(); abschl.next())
            berechnet += provisionBerechnen(abschl, einstellungen) ? 1 : 0;
    };
    const bool eineTransaktion = lauf == Lauf::EineTransaktion;
    if (eineTransaktion)
        abschl.connection()->transaction(alle);
    else
        alle();
    return { uhr.nsecsElapsed() / 1e9, prozessorzeit() - prozessorVorher, berechnet };
}

// Each way on a database of its own, so that both calculate the same untouched contracts.
void datenbankMessen(db::Dialect dialect, const QString &engine, int anzahl)
{
    for (const Lauf lauf : { Lauf::Knopf, Lauf::Lauf, Lauf::EineTransaktion }) {
        auto verbindung = bench::freshDatabase(dialect, u"bench_provisionsberechnung"_s);
        schema::createMainDatabase(*verbindung);
        bench::generateContacts(*verbindung, anzahl);
        produkteAnlegen(*verbindung);
        vertraegeAnlegen(*verbindung, anzahl);
        // Statistics, as a database that has lived has them (PostgreSQL's autovacuum gathers them a
        // while after a load).
        verbindung->exec(verbindung->pick(u"ANALYZE"_s, u"VACUUM ANALYZE"_s));

        TDM2 dm;
        dm.setzeHauptverbindung(verbindung);
        dm.tableabschl->open();
        if (lauf == Lauf::Knopf) {
            // What moving from contract to contract costs without any calculation.
            QElapsedTimer gang;
            gang.start();
            for (dm.tableabschl->first(); !dm.tableabschl->eof(); dm.tableabschl->next()) { }
            QTextStream(stdout) << engine << ", walking the contracts alone (first/next): "
                                << bench::millisekunden(gang) << " ms\n";
        }
        const Provisionseinstellungen einstellungen = provisionseinstellungenLesen(*verbindung);
        const Laufzeit zeit = berechnungMessen(*dm.tableabschl, einstellungen, lauf);
        QTextStream(stdout) << engine << ", " << laufname(lauf) << ": " << zeit.berechnet << " of "
                            << dm.tableabschl->recordCount()
                            << " contracts (formula, discount, surcharge: three posts, one write each) in "
                            << zeit.wand << " s wall, " << zeit.prozessor << " s processor; "
                            << zeit.wand * 1e3 / anzahl << " ms wall per contract\n";
        dm.trenneHauptverbindung();
    }
}

void formelMessen(int anzahl)
{
    QList<Vertragswerte> vertraege;
    for (int i = 0; i < anzahl; ++i)
        vertraege.append({ 1000.0 + i % 97 * 113.57, 20.0, {}, {}, 3.5, 150.0, 1.25, 0.8, 24.0 + i % 30, 50.0,
            i % 2 ? u"quartalsweise"_s : u"monatlich"_s });
    const QList<int> codes { 1130, 1160, 5040, 1090, 1180, 5070 };
    const Produktwerte produkt { 2.0, 25.0 };
    double summe = 0;
    QList<double> laeufe;
    for (int lauf = 0; lauf < 5; ++lauf) {
        QElapsedTimer uhr;
        uhr.start();
        for (int i = 0; i < anzahl; ++i) {
            const Provisionsformel *formel = formelZuCode(codes.at(i % codes.size()));
            if (formelPruefen(*formel, vertraege.at(i)).isEmpty())
                summe += *formel->rechnen(vertraege.at(i), produkt, 50.0).provision;
        }
        laeufe.append(double(uhr.nsecsElapsed()) / anzahl);
    }
    QTextStream(stdout) << "formula step alone (lookup, checks, computation), median of 5 runs over "
                        << anzahl << " contracts: " << bench::median(laeufe) << " ns per contract (checksum "
                        << summe << ")\n";
}

} // namespace

int main(int argc, char **argv)
{
    pinLocalTimeZone(); // as the programs do
    QCoreApplication app(argc, argv);
    const int anzahl = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    StilleMeldungen still;
    ScopedMessageSink sink(still);
    db::setSchemaProvider(&schema::mainCatalogue());
    formelMessen(anzahl);
    datenbankMessen(db::Dialect::Sqlite, u"SQLite"_s, anzahl);
    if (bench::postgresConfigured())
        datenbankMessen(db::Dialect::Postgres, u"PostgreSQL"_s, anzahl);
    return 0;
}
