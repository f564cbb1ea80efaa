// The upkeep that the connect runs, on a main database with 100 000 contacts (skewed German
// surnames), their birthday rows, 25 000 services with a follow-up date and 500 000
// appointments, and the product catalogue merge of 5 000 products.
//   bench_verbindungspflege [contacts] [appointments] [products] [runs]
//   (PostgreSQL too when KALVERO_TEST_PGHOST is set)
// Figures per engine, median of the runs:
//   - securities import when the small file is not newer (the everyday case), and a full import;
//   - daily upkeep on the database as it comes (first run) and, after the clean-up autovacuum
//     does by the next day, on a tidy one;
//   - JAHRDAT rows, the birthday rewrite and the follow-up rewrite;
//   - the whole upkeep of one connect: all of the above in the connect's order, tidy database;
//   - catalogue merge: all products new, the same catalogue again, every product changed.
#include "benchdb.h"
#include "core/records/geburtstag.h"
#include "core/upkeep/datenpflege.h"
#include "core/upkeep/kalendereintraege.h"
#include "core/upkeep/kurseeinlesen.h"
#include "core/upkeep/produktschluesselcheck.h"
#include "dbadmin/geburtstagskalenderstand.h"
#include "dbadmin/maindatabase.h"
#include "dbadmin/schemacatalogue.h"
#include "generate_contacts.h"
#include "messung.h"
#include "platform/db/values.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTextStream>
#include <functional>

using namespace Qt::StringLiterals;
using namespace kalvero;

namespace {

using bench::median;
using bench::millisekunden;

// Keeps what the upkeep reports, so that a failure shows instead of a figure for nothing done.
struct Anzeigeprotokoll
{
    QStringList texte;
    // The callback holds this object's address and appends to its texte, so the object must stay
    // alive and in place as long as the returned Pflegeanzeige is in use.
    Pflegeanzeige anzeige()
    {
        return { {}, [this](const QString &text) { texte.append(text); } };
    }
};

// Whole numbers 1..count as the rows of a common table expression "zahlen(n)".
QString zahlen(int anzahl)
{
    // The seed row 1 is there whatever the count, so a count of 0 still yields one row. The
    // trailing blank lets callers append their INSERT directly, and the statement form runs on
    // both engines.
    return u"WITH RECURSIVE zahlen(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM zahlen WHERE n < %1) "_s.arg(
        anzahl);
}

QString tageNach(const db::Connection &db, const QString &anfang, const QString &tage, const QString &stunden)
{
    // tage and stunden are SQL expressions over n, not numbers, and their parentheses are needed:
    // in SQLite || binds tighter than % and +, and in PostgreSQL "8 + n % 9 * interval" would
    // multiply just the last part. The three texts are inserted in one pass, so a % inside them is
    // not taken for a placeholder here.
    return db.pick(
        u"datetime('%1', '+' || (%2) || ' days', '+' || (%3) || ' hours')"_s.arg(anfang, tage, stunden),
        u"(timestamp '%1' + (%2) * interval '1 day' + (%3) * interval '1 hour')"_s.arg(
            anfang, tage, stunden));
}

// Fills the tables in dependency order: contacts, staff, the staff number on each contact, then
// the rows copied or derived from these. The values come from n or Referenz by modulo, so this
// part of the data repeats from run to run.
void datenAnlegen(db::Connection &db, int kontakte, int termine)
{
    bench::generateContacts(db, kontakte);
    const QDate heute = QDate::currentDate();
    db.transaction([&] {
        db.exec(u"INSERT INTO Personal (Personalnummer, Nachname, Vorname, Farbe) VALUES (1000, 'Sommer', "
                u"'Lena', 255),"
                " (1001, 'Kaya', 'Deniz', 65280)"_s);
        // The cast is needed because PostgreSQL has no % for floating-point numbers. Referenz 9
        // goes to 1001, Referenz 10 to 1000.
        db.exec(
            u"UPDATE stamm SET Personalnummer = CASE WHEN CAST(Referenz AS integer) % 3 = 0 THEN 1001 ELSE 1000 END, PFarbe = 255"_s);
        // Runs after the UPDATE above because it copies Personalnummer from stamm. Contacts
        // without a birth date get no row.
        db.exec(
            u"INSERT INTO Geburtsdaten (GEBGUID, Geburtsdatum, Nachname, Vorname, Referenz, Telefon, Email,"
            " Kundennummer, GebKal, TerminArt, Personalnummer, PNachname, PVorname, PFarbe)"
            " SELECT %1, Geburtsdatum, Nachname, Vorname, Referenz, TelefonPrivat, Email, Kundennummer, "
            "TRUE, 6,"
            " Personalnummer, 'Sommer', 'Lena', 255 FROM stamm WHERE Geburtsdatum IS NOT NULL"_s.arg(
                bench::guidAus(db, u"CAST(Referenz AS integer)"_s, 1)));
        // One service for every fourth contact: 100 000 contacts give n = 1 to 25 000 and Referenz
        // 4, 8, up to 100 000. The follow-up dates spread over 700 days from 1 January 2026.
        db.exec(zahlen(kontakte / 4)
            + u"INSERT INTO leistungen (LEISTGUID, Referenz, Leistungsart, Wiedervorlagedatum, TerminArt)"
              " SELECT %1, n * 4, 'Depotcheck', %2, 5 FROM zahlen"_s.arg(
                  bench::guidAus(db, u"n"_s, 2), tageNach(db, u"2026-01-01"_s, u"n % 700"_s, u"0"_s)));
        // Row n = 7 with 100 000 contacts gets Referenz 8, TerminArt 1, Personalnummer 1001 and 8
        // January 2022 from 15:00 to 16:00; every fifth row has no contact. TerminArt stays within
        // 0 to 2, clear of the 5 and 6 counted in messen. The arg calls are chained, so the blank
        // after % in "n % 2000" matters: without it a later call would read a placeholder.
        db.exec(zahlen(termine)
            + u"INSERT INTO TermineNeu (UID, Referenz, TerminArt, Personalnummer, Beginn, Ende, Betreff, "
              u"AlarmBefore)"
              " SELECT %4, CASE WHEN n % 5 = 0 THEN NULL ELSE n % %1 + 1 END, n % 3, 1000 + n % 2, %2, %3,"
              " 'Beratung', n % 1440 FROM zahlen"_s.arg(kontakte)
                  .arg(tageNach(db, u"2022-01-01"_s, u"n % 2000"_s, u"8 + n % 9"_s),
                      tageNach(db, u"2022-01-01"_s, u"n % 2000"_s, u"9 + n % 9"_s))
                  .arg(bench::guidAus(db, u"n"_s, 3)));
    });
    naechsteGeburtstage(db, heute);
    // Stands outside the transaction because PostgreSQL refuses VACUUM inside one.
    db.exec(db.pick(u"ANALYZE"_s, u"VACUUM ANALYZE"_s));
}

// Builds the small securities file from nothing, with stand as the date of both securities and
// currencies. programmordner must end in a slash, as the folder name is appended directly.
void wertpapierdateiSchreiben(const QString &programmordner, int wertpapiere, const QDateTime &stand)
{
    QDir().mkpath(programmordner + u"common"_s);
    QFile::remove(wertpapierMiniDatei(programmordner));
    {
        auto datei = db::Connection::openSqlite(wertpapierMiniDatei(programmordner), u"bench_wknmini"_s);
        wertpapierMiniDateiAnlegen(*datei);
        datei->exec(u"INSERT INTO WKNVersion (ID, WKNDatum, DevisenDatum) VALUES (1, :s, :s)"_s,
            { { u"s"_s, stand } });
        datei->exec(zahlen(40)
            + u"INSERT INTO Devisen (DWKN, Devise, Kurs) SELECT 'D' || n, 'Devise ' || n, 1.0 + n"
              " / 100.0 FROM zahlen"_s);
        // printf is an SQLite function, which is fine here because this file is SQLite whichever
        // engine is measured. Dividing by 7.0 keeps the fraction: n = 1 gives about 0.143, where n
        // / 7 would give 0.
        datei->exec(zahlen(wertpapiere)
            + u"INSERT INTO WKN (ISIN, WKN, \"W-Bezeichnung\", Datum, Kurs, Waehrung, Kursfaktor, datenpool)"
              " SELECT printf('DE%010d', n), printf('%06d', n), 'Fonds ' || n, '2026-12-01 00:00:00', n / "
              "7.0,"
              " 'EUR', 1, 0 FROM zahlen"_s);
    }
    // Must follow the inner block: datei has to be gone before its connection is removed, or Qt
    // warns that it is still in use. Removing it frees the fixed name for the next call.
    QSqlDatabase::removeDatabase(u"bench_wknmini"_s);
}

// Writes the catalogue afresh with the same keys, P000001 upwards, on each call. For a given
// number of products anteil is the one value that differs, so a new anteil makes a changed
// catalogue and not a longer one.
void katalogSchreiben(const QString &programmordner, int produkte, double anteil)
{
    QFile::remove(produktkatalogDatei(programmordner));
    {
        auto datei = db::Connection::openSqlite(produktkatalogDatei(programmordner), u"bench_katalog"_s);
        produktkatalogAnlegen(*datei);
        datei->exec(zahlen(produkte)
                + u"INSERT INTO produktneu (ID, Institut, Produktschluessel, Beschreibung, Rate, Laufzeit, "
                  u"Abrechnung,"
                  " Produktgruppe, PGText, Provisionsanteil, ProvisionFixEUR, Berechnungsformel, "
                  "FocusStatistik,"
                  " abgelaufen, ExpertenBereich, ExperteBerechnung) SELECT NULL, 'BSK', printf('P%06d', n),"
                  " 'Produkt ' || n, 1, 0, 1, 1 + n % 12, 'Gruppe', :anteil, 12.5, n % 20, 0, 0, '[-]', 0 FROM zahlen"_s,
            { { u"anteil"_s, anteil } });
    }
    QSqlDatabase::removeDatabase(u"bench_katalog"_s);
}

// Times a single call on the wall clock, including whatever else the callback does, so preparation
// that should not count belongs outside it.
double laufzeit(const std::function<void()> &arbeit)
{
    QElapsedTimer uhr;
    uhr.start();
    arbeit();
    return millisekunden(uhr);
}

// The order of the steps is part of the measurement, since each one leaves the database in the
// state the next figure assumes. Figures marked "once" or "first run" need a state that exists a
// single time per fresh database, so they stand outside the loops.
void messen(db::Dialect dialect, const QString &engine, int kontakte, int termine, int produkte, int laeufe)
{
    auto verbindung = bench::freshDatabase(dialect, u"bench_verbindungspflege"_s);
    db::Connection &db = *verbindung;
    schema::createMainDatabase(db);
    datenAnlegen(db, kontakte, termine);
    QTemporaryDir ordner;
    const QString programmordner = ordner.path() + u'/';
    const QDate heute = QDate::currentDate();
    const Pflegeanzeige still;

    // Has to come before the clean-up below, and is taken once because a second run would no
    // longer meet the freshly filled tables.
    const double ersteDatenpflege = laufzeit([&] { datenpflege(db); });
    // A day's first connect finds the calendar after autovacuum has cleared the dead rows of
    // the first run's mass update and taken new statistics.
    db.exec(db.pick(u"ANALYZE"_s, u"VACUUM ANALYZE"_s));
    QList<double> kursNichtNeuer, datenpflegeAufgeraeumt, jahr, geburtstage, geburtstageUnveraendert,
        leistungen, ganz;
    // Written once and left alone afterwards, so the calls in the loop meet a file that is no
    // newer than the import just below. The count of 20 000 must match the check after that
    // import.
    wertpapierdateiSchreiben(programmordner, 20000, QDateTime(heute, QTime(0, 0)));
    Anzeigeprotokoll meldungen;
    const double kursimport = laufzeit([&] { Kurseeinlesen(db, programmordner, meldungen.anzeige()); });
    const int wertpapiere = db.scalar(u"SELECT COUNT(*) FROM WKN"_s).toInt();
    // qFatal ends the program here with the collected messages, before the loop could time repeats
    // of an import that did not happen.
    if (wertpapiere != 20000)
        qFatal("securities import failed: %s", qPrintable(meldungen.texte.join(u'\n')));
    for (int i = 0; i < laeufe; ++i) {
        kursNichtNeuer << laufzeit([&] { Kurseeinlesen(db, programmordner, still); });
        datenpflegeAufgeraeumt << laufzeit([&] { datenpflege(db); });
        jahr << laufzeit([&] { jahresdatensetzen(db, heute); });
        // The comparison with the whole register, as the first connect of a day or one after a
        // change of the register makes it; then a connect with nothing changed since.
        geburtstage << laufzeit([&] {
            // The rebuild is timed together with the rewrite, so its cost is in this figure.
            schema::geburtstagskalenderstand::neuBauen(db);
            GeburtstageInTerminkalender(db, false);
        });
        // Relies on the call just before it having brought the calendar up to date; moved ahead of
        // it, this would measure a different case.
        geburtstageUnveraendert << laufzeit([&] { GeburtstageInTerminkalender(db, false); });
        leistungen << laufzeit([&] { LeistungenInTerminkalender(db); });
        // Timed as one piece instead of summing the medians. It has no neuBauen, so its birthday
        // step is the one without a rebuild.
        ganz << laufzeit([&] {
            Kurseeinlesen(db, programmordner, still);
            datenpflege(db);
            jahresdatensetzen(db, heute);
            GeburtstageInTerminkalender(db, false);
            LeistungenInTerminkalender(db);
        });
    }
    // Counted after the loop, because datenAnlegen puts no rows with TerminArt 5 or 6 into
    // TermineNeu; those come from the upkeep calls.
    const int geburtstagstermine
        = db.scalar(u"SELECT COUNT(*) FROM TermineNeu WHERE TerminArt = 6"_s).toInt();
    const int leistungstermine = db.scalar(u"SELECT COUNT(*) FROM TermineNeu WHERE TerminArt = 5"_s).toInt();
    const int alleTermine = db.scalar(u"SELECT COUNT(*) FROM TermineNeu"_s).toInt();

    katalogSchreiben(programmordner, produkte, 0.5);
    // Empties the table so that the first merge finds each catalogue product new.
    db.exec(u"DELETE FROM PRODUKT"_s);
    const double katalogNeu = laufzeit([&] { produktschluesselcheck(db, programmordner, u"BSK"_s, still); });
    QList<double> katalogGleich, katalogGeaendert;
    for (int i = 0; i < laeufe; ++i) {
        // Reads the file that the previous merge already took in: the one with 0.5 in the first
        // run, 0.51 in the second.
        katalogGleich << laufzeit([&] { produktschluesselcheck(db, programmordner, u"BSK"_s, still); });
        // Each run gets a share not used before, 0.51, 0.52 and so on, so the merge finds a
        // difference in every product. The file is written outside laufzeit and does not count.
        katalogSchreiben(programmordner, produkte, 0.5 + (i + 1) / 100.0);
        katalogGeaendert << laufzeit([&] { produktschluesselcheck(db, programmordner, u"BSK"_s, still); });
    }

    QTextStream(stdout) << engine << ", " << kontakte << " contacts, " << alleTermine << " appointments ("
                        << geburtstagstermine << " birthdays, " << leistungstermine
                        << " follow-ups), median of " << laeufe << " runs:\n"
                        << "    securities import, small file not newer: " << median(kursNichtNeuer)
                        << " ms\n"
                        << "    securities import of 20 000 securities (once): " << kursimport << " ms\n"
                        << "    daily upkeep, first run on the filled database: " << ersteDatenpflege
                        << " ms\n"
                        << "    daily upkeep, tidy database: " << median(datenpflegeAufgeraeumt) << " ms\n"
                        << "    JAHRDAT rows: " << median(jahr) << " ms\n"
                        << "    birthday rewrite, whole register compared: " << median(geburtstage) << " ms\n"
                        << "    birthday rewrite, nothing changed since: " << median(geburtstageUnveraendert)
                        << " ms\n"
                        << "    follow-up rewrite: " << median(leistungen) << " ms\n"
                        << "    whole upkeep of one connect: " << median(ganz) << " ms\n"
                        << "    catalogue merge, " << produkte << " products all new (once): " << katalogNeu
                        << " ms\n"
                        << "    catalogue merge, same catalogue again: " << median(katalogGleich) << " ms\n"
                        << "    catalogue merge, every product changed: " << median(katalogGeaendert)
                        << " ms\n";
}

} // namespace

int main(int argc, char **argv)
{
    // Needed although no event loop runs: Qt loads its SQL drivers as plugins, which requires an
    // application object.
    QCoreApplication app(argc, argv);
    // The arguments are positional, so the number of runs can be given only after the three sizes.
    // Text that is not a number becomes 0, not the default.
    const int kontakte = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int termine = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 500000;
    const int produkte = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 5000;
    const int laeufe = argc > 4 ? QString::fromLocal8Bit(argv[4]).toInt() : 5;
    // Set before messen opens and creates the first database.
    db::setSchemaProvider(&schema::mainCatalogue());
    messen(db::Dialect::Sqlite, u"sqlite"_s, kontakte, termine, produkte, laeufe);
    if (bench::postgresConfigured())
        messen(db::Dialect::Postgres, u"postgres"_s, kontakte, termine, produkte, laeufe);
    return 0;
}
