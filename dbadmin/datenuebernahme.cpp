/*
 * Builds the PostgreSQL tables from statements stored in the work database, moves the rows into
 * them and counts what fails. The work tables VBTabellen, VBFelder and VBBeziehungen steer
 * uebernehmen, and the outcome of a table's copy is written back to VBTabellen. A list of accepted
 * table names, made first, filters the columns, keys, relations and copies that follow. Failed
 * statements and copies are reported through the callbacks and added up while the run goes on.
 * automatischeUebernahme puts the analysis in front and turns the count into its abort flag.
 */
#include "dbadmin/datenuebernahme.h"

#include "dbadmin/dateianalyse.h"
#include "dbadmin/schemacatalogue.h"
#include "dbadmin/schemaddl.h"
#include "dbadmin/tabellenkopie.h"
#include "dbadmin/uebernahmewerte.h"
#include "platform/app/clock.h"
#include "platform/db/errors.h"

#include <QHash>
#include <QSet>
#include <QSqlError>

using namespace Qt::StringLiterals;
using kalvero::db::Connection;
using kalvero::db::DbError;

namespace kalvero::schema::datenuebernahme {

namespace {

namespace da = dateianalyse;
namespace uw = uebernahmewerte;
namespace tk = tabellenkopie;

// Callbacks are optional. Calling an empty std::function throws std::bad_function_call, so texts
// are sent through here and positions through fortschritt.
void melden(const std::function<void(const QString &)> &ziel, const QString &text)
{
    if (ziel)
        ziel(text);
}

void fortschritt(const Rueckmeldung &r, int position, int maximum)
{
    if (r.fortschritt)
        r.fortschritt(position, maximum);
}

// Runs the layout statements in their order; each failure is reported and counted. A column
// statement is shown while it runs and named when it fails; of the others the server's reason
// is reported.
int befehleAusfuehren(
    Connection &ziel, const QStringList &befehle, const Rueckmeldung &r, bool spaltenbefehle)
{
    int fehler = 0;
    int position = 0;
    for (const QString &befehl : befehle) {
        // The position moves on before the check for an empty statement, so skipped entries count
        // too: with three statements of which the second is empty, the bar still runs 1, 2, 3 of
        // 3.
        fortschritt(r, ++position, int(befehle.size()));
        if (befehl.isEmpty())
            continue;
        if (spaltenbefehle)
            melden(r.befehl, befehl);
        // Each statement has its own try block, so a failed one does not keep the later ones from
        // running. Only DbError is caught; another exception ends the takeover.
        try {
            tk::ausfuehren(ziel, befehl);
        } catch (const DbError &e) {
            ++fehler;
            melden(r.bericht,
                spaltenbefehle ? u"Fehler bei: "_s + befehl : u"nicht erstellt: "_s + e.engineText());
        }
    }
    return fehler;
}

// The list keeps the order of Feldnummer. The kind of a column is worked out from its table and
// name as well as its stored type, so the type alone does not settle how its values are carried
// over.
QList<uw::Spalte> spaltenVon(Connection &arbeit, const QString &tabelle)
{
    QList<uw::Spalte> spalten;
    QSqlQuery zeilen = arbeit.exec(
        u"SELECT Feldname, FeldtypAccess FROM VBFelder WHERE Tabelle = :t ORDER BY Feldnummer"_s,
        { { u"t"_s, tabelle } });
    while (zeilen.next()) {
        const QString name = zeilen.value(0).toString();
        const QString typ = zeilen.value(1).toString();
        spalten.append({ name, uw::artVon(tabelle, name, typ) });
    }
    return spalten;
}

// The memory a connection may use to sort the rows of one index it builds (the server's
// default is 64 MB), so that the index of a million contacts is sorted without temporary files.
const QString sortierspeicher = u"SET maintenance_work_mem = '256MB'"_s;

// The server, database and login of the connection, for the copy's own connections.
db::PostgresParams zugangVon(const Connection &ziel)
{
    // Read back from the open connection, so the copies reach the same database under the same
    // login as the statements that built the tables.
    const QSqlDatabase datenbank = ziel.database();
    return { datenbank.hostName(), datenbank.port(), datenbank.databaseName(), datenbank.userName(),
        datenbank.password() };
}

// Status 1 marks a table that is done, including an empty one, and 2 a failed copy. The time is
// stored as text in the format that the grid of the status window parses back, so both places must
// change together.
void statusSpeichern(Connection &arbeit, const QString &tabelle, int status, qint64 zeilen)
{
    arbeit.exec(
        u"UPDATE VBTabellen SET Status = :s, Datenzeilen = :z, Uebertragen = :u WHERE Tabellenname = :t"_s,
        { { u"s"_s, status }, { u"z"_s, double(zeilen) },
            { u"u"_s, Clock::now().toString(u"yyyy-MM-dd HH:mm:ss"_s) }, { u"t"_s, tabelle } });
}

// An auto number goes on after the largest copied key.
void zaehlerFortsetzen(Connection &arbeit, Connection &ziel, const QStringList &tabellen)
{
    QSqlQuery zeilen
        = arbeit.exec(u"SELECT Tabelle, Feldname FROM VBFelder WHERE FeldtypAccess = 'AUTOINC'"_s);
    while (zeilen.next()) {
        const QString tabelle = zeilen.value(0).toString();
        if (!tabellen.contains(tabelle))
            continue;
        const QString spalte = ziel.quoteIdentifier(zeilen.value(1).toString());
        // With false as its last argument, setval makes the given value itself the next number: a
        // largest key of 41 gives 42, an empty table gives 1. pg_get_serial_sequence parses its
        // first argument as an identifier, so the table name keeps its quotes and thereby its
        // upper case; the column name is taken literally, so its quotes are cut off.
        ziel.scalar(
            u"SELECT setval(pg_get_serial_sequence(:t, :c), COALESCE(MAX(%1), 0) + 1, false) FROM %2"_s.arg(
                spalte, ziel.quoteIdentifier(tabelle)),
            { { u"t"_s, ziel.quoteIdentifier(tabelle) }, { u"c"_s, spalte.mid(1).chopped(1) } });
    }
}

} // namespace

// The order is fixed: columns, primary keys, relations, rows, counters. The statements and lists
// come from arbeit, while haupt only supplies its database name to the parallel copies.
int uebernehmen(Connection &arbeit, Connection &haupt, Connection &ziel, const Rueckmeldung &r)
{
    int fehlerzaehler = 0;
    melden(r.bericht, u"Beginne mit der Tabellenerstellung"_s);

    // The tables that are taken over, in sort-key order.
    QStringList tabellen;
    {
        QSqlQuery zeilen = arbeit.exec(uR"(SELECT Tabellenname FROM VBTabellen WHERE TabellenTyp = 'TABLE'
            AND "Sortierschlüssel" < :grenze ORDER BY "Sortierschlüssel", Tabellenname)"_s,
            { { u"grenze"_s, da::sortierschluesselGrenze } });
        while (zeilen.next()) {
            // A table refused here is missing from tabellen and so gets no columns, keys,
            // relations or rows. Its sort key lies below the limit, so the later message about
            // tables outside the list does not name it again.
            if (uw::klartextTabelle(zeilen.value(0).toString()))
                melden(r.bericht,
                    u"Tabelle %1 enthält Kennwörter im Klartext und wird nicht übernommen"_s.arg(
                        zeilen.value(0).toString()));
            else
                tabellen.append(zeilen.value(0).toString());
        }
    }

    QStringList spaltenbefehle;
    {
        QSqlQuery zeilen
            = arbeit.exec(u"SELECT Tabelle, PureSQLTEXT FROM VBFelder ORDER BY Tabelle, Feldnummer"_s);
        while (zeilen.next()) {
            if (tabellen.contains(zeilen.value(0).toString()))
                spaltenbefehle.append(zeilen.value(1).toString());
        }
    }
    fehlerzaehler += befehleAusfuehren(ziel, spaltenbefehle, r, true);

    melden(r.bericht, u"Beginne mit der Erstellung der Primärschlüssel"_s);
    melden(r.befehl, u"Primärschlüssel werden erstellt"_s);
    QStringList schluesselbefehle;
    // A table without a stored key statement adds an empty text, which befehleAusfuehren passes
    // over.
    for (const QString &tabelle : tabellen)
        schluesselbefehle.append(arbeit
                                     .scalar(u"SELECT PureSQLTEXT FROM VBTabellen WHERE Tabellenname = :t"_s,
                                         { { u"t"_s, tabelle } })
                                     .toString());
    fehlerzaehler += befehleAusfuehren(ziel, schluesselbefehle, r, false);

    // PostgreSQL accepts a foreign key only if the referenced columns already have a primary key
    // or unique constraint, so the relations must follow the keys.
    melden(r.bericht, u"Beginne mit der Erstellung der Beziehungen"_s);
    melden(r.befehl, u"Beziehungen werden erstellt"_s);
    QStringList beziehungsbefehle;
    QHash<QString, QStringList> verweise; // the tables each table's relations refer to
    {
        QSqlQuery zeilen = arbeit.exec(
            u"SELECT PK_TABLE_NAME, FK_TABLE_NAME, PureSQLTEXT FROM VBBeziehungen ORDER BY rowid"_s);
        while (zeilen.next()) {
            // Both ends must be taken over, since a foreign key needs both tables. If table B
            // refers to table A, verweise[B] receives A, and the copy job of B is given that list:
            // the constraint already exists when the rows arrive, so A's rows have to be there
            // first.
            if (tabellen.contains(zeilen.value(0).toString())
                && tabellen.contains(zeilen.value(1).toString())) {
                beziehungsbefehle.append(zeilen.value(2).toString());
                verweise[zeilen.value(1).toString()].append(zeilen.value(0).toString());
            }
        }
    }
    fehlerzaehler += befehleAusfuehren(ziel, beziehungsbefehle, r, false);

    melden(r.bericht, u"Fertig mit der Datenbankerstellung"_s);
    melden(r.bericht, u"Beginne mit der Datenübernahme"_s);
    struct Zeile
    {
        QString tabelle;
        int sortierschluessel;
        // soll is the row count to be copied, ist the count already recorded as copied.
        double soll;
        double ist;
    };
    // Read completely before the copying starts, because statusSpeichern changes the same table
    // meanwhile. The query has no limit on the sort key, so that tables outside the list turn up
    // and can be reported.
    QList<Zeile> zeilen;
    {
        QSqlQuery abfrage
            = arbeit.exec(uR"(SELECT Tabellenname, "Sortierschlüssel", AnzahlDatensaetze, Datenzeilen
            FROM VBTabellen WHERE TabellenTyp = 'TABLE' ORDER BY "Sortierschlüssel", Tabellenname)"_s);
        while (abfrage.next())
            zeilen.append({ abfrage.value(0).toString(), abfrage.value(1).toInt(),
                abfrage.value(2).toDouble(), abfrage.value(3).toDouble() });
    }
    int position = 0;
    // Called after statusSpeichern, so a tabelleFertig handler that reads VBTabellen finds the new
    // state. It shares position with the skipping branch: 10 skipped and 40 finished tables end at
    // 50 of 50.
    const auto tabelleBeendet = [&](const QString &tabelle) {
        fortschritt(r, ++position, int(zeilen.size()));
        if (r.tabelleFertig)
            r.tabelleFertig(tabelle);
    };
    // The tables with rows are copied over several connections at once, each in one transaction.
    // The layout's views and indexes follow on the same connections, each index once the rows of
    // its table are in, so that it is built once (with room to sort in memory) while other tables
    // are still being copied.
    QList<tk::Auftrag> auftraege;
    QSet<QString> kopien;
    for (const Zeile &zeile : zeilen) {
        // A recorded row count means the table was copied before, so it is not copied twice. A
        // failed copy is recorded with 0 and does not count as copied.
        if (!tabellen.contains(zeile.tabelle) || zeile.ist != 0) {
            fortschritt(r, ++position, int(zeilen.size()));
            if (!tabellen.contains(zeile.tabelle) && zeile.sortierschluessel >= da::sortierschluesselGrenze)
                melden(r.bericht, u"Tabelle außerhalb der Liste nicht übernommen: "_s + zeile.tabelle);
        } else if (zeile.soll <= 0) {
            statusSpeichern(arbeit, zeile.tabelle, 1, 0);
            tabelleBeendet(zeile.tabelle);
        } else {
            auftraege.append(tk::tabelleKopieren(
                zeile.tabelle, spaltenVon(arbeit, zeile.tabelle), verweise.value(zeile.tabelle)));
            // The names tell the copies from the layout jobs when their messages come in.
            kopien.insert(zeile.tabelle);
        }
    }
    for (const View &view : mainCatalogue().views())
        auftraege.append(tk::anweisung(createView(mainCatalogue(), view)));
    for (const Index &index : mainCatalogue().indexes()) {
        if (!index.onPostgres())
            continue;
        tk::Auftrag auftrag = tk::anweisung(createIndex(index, db::Dialect::Postgres));
        auftrag.voraus = QStringList { index.table };
        auftraege.append(auftrag);
    }
    // What remains after the copies are views and indexes: 40 jobs with 25 copies leave 15.
    const int layoutbefehle = int(auftraege.size() - kopien.size());
    qsizetype offeneKopien = kopien.size();
    int layoutErstellt = 0;
    {
        // The enclosing braces end the life of werk before the counters are set.
        tk::Parallelarbeit werk(
            haupt.database().databaseName(), zugangVon(ziel), auftraege, 3, { sortierspeicher });
        // A job can report its start (fertig not set) and its end; an empty optional ends the
        // loop. The body runs on the caller's thread, which is why it may use arbeit and the
        // window's callbacks.
        while (const std::optional<tk::Meldung> meldung = werk.naechste()) {
            if (!kopien.contains(meldung->name)) {
                if (!meldung->fertig)
                    continue;
                // Counted even while the bar still follows the tables: if 6 of 15 were built
                // before the last copy ended, the bar goes on at 7 of 15.
                ++layoutErstellt;
                if (offeneKopien == 0) // until then the bar follows the tables
                    fortschritt(r, layoutErstellt, layoutbefehle);
                if (meldung->fehler) {
                    ++fehlerzaehler;
                    melden(r.bericht, u"nicht erstellt: "_s + meldung->fehler->engineText());
                }
            } else if (!meldung->fertig) {
                melden(r.befehl, meldung->name + u" ...läuft..."_s);
            } else {
                --offeneKopien;
                if (!meldung->fehler) {
                    statusSpeichern(arbeit, meldung->name, 1, meldung->zeilen);
                } else {
                    ++fehlerzaehler;
                    statusSpeichern(arbeit, meldung->name, 2, 0);
                    // An error without an engine text is reported with its own message, so that
                    // the brackets in the report name a reason.
                    const QString grund = meldung->fehler->engineText().isEmpty()
                        ? meldung->fehler->message()
                        : meldung->fehler->engineText();
                    melden(r.bericht, u"Importproblem bei Tabelle: %1 (%2)"_s.arg(meldung->name, grund));
                }
                tabelleBeendet(meldung->name);
            }
        }
    }

    // Has to wait for the copies, because it reads the largest key of each table. Rows that bring
    // their own key do not advance a PostgreSQL sequence, so without this step new records could
    // collide with copied keys.
    try {
        zaehlerFortsetzen(arbeit, ziel, tabellen);
    } catch (const DbError &e) {
        ++fehlerzaehler;
        melden(r.bericht, u"Zähler nicht fortgesetzt: "_s + e.engineText());
    }

    melden(r.befehl, fehlerzaehler > 0 ? u"Fehler bei der Datenuebernahme"_s : u"fertig"_s);
    return fehlerzaehler;
}

int automatischeUebernahme(Connection &haupt, const QString &datenbankpfad, da::Arbeitsdatenbank &arbeit,
    const QString &listenordner, const serverdatenbank::Zugang &zugang, const QString &datenbank,
    const da::Rueckmeldung &analyse, const Rueckmeldung &uebernahme)
{
    int abgebrochen = 1;
    try {
        const da::Ergebnis ergebnis = da::analysieren(haupt, datenbankpfad, arbeit, listenordner, analyse);
        // Findings end the run before a connection to the server is opened, so the target stays
        // untouched.
        if (!ergebnis.fehlerfrei()) {
            const QString text
                = u"Aufgrund der fehlerhaften Datenstände wird die automatische Datenübernahme abgebrochen"_s;
            melden(uebernahme.bericht, text);
            melden(uebernahme.meldung, text);
            return abgebrochen;
        }
        const auto ziel = serverdatenbank::verbinden(zugang, datenbank, u"Datenuebernahme_"_s + datenbank);
        // A single failed statement, copy or counter step is enough to leave the flag at 1.
        if (uebernehmen(arbeit.verbindung(), haupt, *ziel, uebernahme) == 0)
            abgebrochen = 0;
    } catch (const DbError &e) {
        // Errors end as a line in the report and not as an exception, so the caller sees them only
        // through the returned 1.
        melden(uebernahme.bericht,
            u"Die Datenübernahme wurde abgebrochen: %1 %2"_s.arg(e.message(), e.engineText()));
    } catch (const std::exception &e) {
        melden(uebernahme.bericht, u"Die Datenübernahme wurde abgebrochen: "_s + QString::fromUtf8(e.what()));
    }
    return abgebrochen;
}

} // namespace kalvero::schema::datenuebernahme
