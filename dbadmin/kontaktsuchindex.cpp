#include "dbadmin/kontaktsuchindex.h"

#include "dbadmin/kontaktlistenbuchstaben.h"
#include "dbadmin/kontaktlistenzaehler.h"
#include "dbadmin/schemacatalogue.h"
#include "dbadmin/schemaddl.h"
#include "platform/db/connection.h"
#include "platform/db/errors.h"
#include "platform/db/sqlitebulk.h"
#include "platform/db/sqlitefold.h"
#include "platform/db/values.h"

#include <QMap>
#include <QSqlDriver>
#include <algorithm>
#include <atomic>
#include <exception>
#include <future>
#include <functional>
#include <utility>

using namespace Qt::StringLiterals;

namespace kalvero::schema::kontaktsuchindex {

namespace {

const QString stamm = u"stamm"_s;
const QStringList triggerNamen { u"StammSuche_Insert"_s, u"StammSuche_Update"_s, u"StammSuche_Delete"_s,
    u"StammSuche_Listenspalten"_s };

QString name(const QString &zeile)
{
    return u"COALESCE(%1%2, '')"_s.arg(zeile, quoted(u"Nachname"_s));
}

// The search table's columns that a contact's row fills, in the order of the values below.
QString suchspalten()
{
    return QStringList { quoted(gefaltet), quoted(nachname), quoted(referenz), quoted(merkmale),
        quoted(merkmaleGefaltet), quoted(kundennummer), quoted(vorname), quoted(namenzeile2),
        quoted(lebenspartner), quoted(personenGefaltet) }
        .join(u", "_s);
}

// The further fields of the first search one after the other, each ended by the separator, which
// no search text reaches across (the search leaves it out of every trigram query).
QString personenfelder(const QString &zeile)
{
    QStringList teile;
    for (const QString &spalte : personenspalten())
        teile << u"COALESCE(%1%2, '') || char(%3)"_s.arg(zeile, quoted(spalte)).arg(int(personentrenner));
    return teile.join(u" || "_s);
}

// The first folding step with the NEW row of a trigger; the further steps follow as updates
// (weiterFalten).
QString einfuegen(const QString &zeile)
{
    // Characteristics stay NULL when the contact has none, as the list's filter finds none there.
    const QString merkmal = zeile + quoted(u"Suchmerkmale"_s);
    return u"INSERT INTO %1 (%2) VALUES (%3, %4, %5%6, %7, %8, %5%9, %5%10, %5%11, %5%12, %13)"_s.arg(
        quoted(tabelle), suchspalten(), db::foldForIndexSqlStep(name(zeile), 0), name(zeile), zeile,
        quoted(u"Referenz"_s), merkmal, db::foldForIndexSqlStep(merkmal, 0), quoted(u"Kundennummer"_s),
        quoted(u"Vorname"_s), quoted(u"Namenzeile2"_s), quoted(u"NachnameLebenspartner"_s),
        db::foldForIndexSqlStep(personenfelder(zeile), 0));
}

// wo: the condition of the rows to fold further; spalten: the folded columns. A row whose columns
// hold nothing the steps fold (most rows) is left alone.
QStringList weiterFalten(const QString &wo, const QStringList &spalten)
{
    QStringList noetig;
    for (const QString &spalte : spalten)
        noetig << db::foldForIndexSqlNeedsSteps(quoted(spalte));
    QStringList schritte;
    for (int schritt = 1; schritt < db::foldForIndexSqlSteps(); ++schritt) {
        QStringList zuweisungen;
        for (const QString &spalte : spalten)
            zuweisungen << u"%1 = %2"_s.arg(quoted(spalte), db::foldForIndexSqlStep(quoted(spalte), schritt));
        schritte << u"UPDATE %1 SET %2 WHERE %3 AND (%4)"_s.arg(
            quoted(tabelle), zuweisungen.join(u", "_s), wo, noetig.join(u" OR "_s));
    }
    return schritte;
}

QString zeilenDesKontakts(const QString &zeile)
{
    return u"%1 = %2%3"_s.arg(quoted(referenz), zeile, quoted(u"Referenz"_s));
}

// The trigram rows of one folded column (the name's, or the further fields') follow the search
// table once the column is folded completely.
QString teileEinfuegen(const QString &teile, const QString &spalte, const QString &wo)
{
    return u"INSERT INTO %1 (rowid, %2) SELECT %3, %2 FROM %4%5"_s.arg(quoted(teile), quoted(spalte),
        quoted(nummer), quoted(tabelle), wo.isEmpty() ? QString() : u" WHERE "_s + wo);
}

QString teileLoeschen(const QString &teile, const QString &wo)
{
    return u"DELETE FROM %1 WHERE rowid IN (SELECT %2 FROM %3 WHERE %4)"_s.arg(
        quoted(teile), quoted(nummer), quoted(tabelle), wo);
}

// The phone numbers of contacts under their search table's row number, as typed (a fragment of
// digits has no case); a contact without any number gets no row. zeile: the qualifier of the
// contact's columns (NEW. in a trigger); zeilennummer: the search table's row number; von and wo:
// where the rows come from.
QString telefoneEinfuegen(const QString &zeile, const QString &zeilennummer, const QString &von, const QString &wo)
{
    QStringList spalten, werte, vorhanden;
    for (const QString &spalte : telefonspalten()) {
        spalten << quoted(spalte);
        werte << zeile + quoted(spalte);
        vorhanden << u"COALESCE(%1%2, '')"_s.arg(zeile, quoted(spalte));
    }
    return u"INSERT INTO %1 (rowid, %2) SELECT %3, %4 FROM %5 WHERE %6 AND %7 <> ''"_s.arg(quoted(telefontabelle),
        spalten.join(u", "_s), zeilennummer, werte.join(u", "_s), von, wo, vorhanden.join(u" || "_s));
}

QStringList loeschen(const QString &zeile)
{
    const QString wo = zeilenDesKontakts(zeile);
    QStringList schritte;
    for (const QString &teile : { teiltabelle, personenteiltabelle, telefontabelle })
        schritte << teileLoeschen(teile, wo);
    return schritte + QStringList { u"DELETE FROM %1 WHERE %2"_s.arg(quoted(tabelle), wo) };
}

QStringList neuEinfuegen()
{
    const QString wo = zeilenDesKontakts(u"NEW."_s);
    return QStringList { einfuegen(u"NEW."_s) } + weiterFalten(wo, { gefaltet, merkmaleGefaltet, personenGefaltet })
        + QStringList { teileEinfuegen(teiltabelle, gefaltet, wo), teileEinfuegen(personenteiltabelle, personenGefaltet, wo),
              telefoneEinfuegen(u"NEW."_s, u"%1.%2"_s.arg(quoted(u"k"_s), quoted(nummer)),
                  quoted(tabelle) + u" AS "_s + quoted(u"k"_s),
                  u"%1.%2"_s.arg(quoted(u"k"_s), zeilenDesKontakts(u"NEW."_s))) };
}

// Phone numbers are compared as typed; the search checks each match with LIKE on `stamm`.
QString telefontabelleAnweisung()
{
    QStringList spalten;
    for (const QString &spalte : telefonspalten())
        spalten << quoted(spalte);
    return u"CREATE VIRTUAL TABLE %1 USING fts5(%2, tokenize = 'trigram case_sensitive 1')"_s.arg(
        quoted(telefontabelle), spalten.join(u", "_s));
}

QStringList aenderungsspalten()
{
    QStringList spalten { quoted(u"Nachname"_s), quoted(u"Referenz"_s), quoted(u"Suchmerkmale"_s) };
    for (const QString &spalte : telefonspalten())
        spalten << quoted(spalte);
    return spalten;
}

// The further fields change in place: a new first name or customer number leaves the folded
// surname and its trigram rows as they are.
QStringList personenfelderAendern()
{
    const QString wo = zeilenDesKontakts(u"NEW."_s);
    QStringList zuweisungen;
    for (const QString &spalte : personenspalten())
        zuweisungen << u"%1 = NEW.%1"_s.arg(quoted(spalte));
    zuweisungen << u"%1 = %2"_s.arg(quoted(personenGefaltet), db::foldForIndexSqlStep(personenfelder(u"NEW."_s), 0));
    return QStringList { u"UPDATE %1 SET %2 WHERE %3"_s.arg(quoted(tabelle), zuweisungen.join(u", "_s), wo) }
    + weiterFalten(wo, { personenGefaltet })
        + QStringList { teileLoeschen(personenteiltabelle, wo),
              teileEinfuegen(personenteiltabelle, personenGefaltet, wo) };
}

QString personenspaltenListe()
{
    QStringList spalten;
    for (const QString &spalte : personenspalten())
        spalten << quoted(spalte);
    return spalten.join(u", "_s);
}

QString trigger(const QString &name, const QString &ereignis, const QStringList &schritte)
{
    return u"CREATE TRIGGER %1 AFTER %2 ON %3 FOR EACH ROW\nBEGIN\n    %4;\nEND"_s.arg(
        quoted(name), ereignis, quoted(stamm), schritte.join(u";\n    "_s));
}

// Every contact's row with all folding steps in one pass over `stamm`: one common table
// expression per step, since SQLite's parser takes the nesting of one step at a time. Folding
// step by step in updates of the whole search table rewrote every row and its index entry once
// per step. A text without any character that the steps fold (most of them) is folded by lower()
// alone instead of going through every step's replace() calls. wo: which contacts (a condition on
// `stamm`), empty for all. A new table numbers its rows as `stamm`; rows added to a table in use
// get the next free numbers, as the insert trigger's rows do.
QString alleEinfuegen(const QString &wo = {})
{
    const int schritte = db::foldForIndexSqlSteps();
    const QString merkmal = quoted(u"Suchmerkmale"_s);
    // The folded columns of the search table: each with its flag whether the steps are needed.
    const QStringList gefaltete { u"g"_s, u"mg"_s, u"pg"_s };
    const QStringList werte { name(QString()), merkmal, personenfelder(QString()) };
    QStringList erste;
    for (qsizetype i = 0; i < gefaltete.size(); ++i)
        erste << u"CASE WHEN %1 THEN %2 ELSE lower(%3) END AS %4, %1 AS %4s"_s.arg(
            db::foldForIndexSqlNeedsSteps(werte.at(i)), db::foldForIndexSqlStep(werte.at(i), 0), werte.at(i),
            gefaltete.at(i));
    // The first step with its flags is materialized: the later steps would otherwise each repeat it.
    QStringList stufen {
        u"f0 AS MATERIALIZED (SELECT %10 AS nr, %1, %2 AS n, %3 AS r, %4 AS m, %5 AS k, %6 AS v, %7 AS z, "
        u"%8 AS l FROM %9)"_s.arg(erste.join(u", "_s), name(QString()), quoted(u"Referenz"_s), merkmal,
            quoted(u"Kundennummer"_s), quoted(u"Vorname"_s), quoted(u"Namenzeile2"_s),
            quoted(u"NachnameLebenspartner"_s), wo.isEmpty() ? quoted(stamm) : quoted(stamm) + u" WHERE "_s + wo,
            wo.isEmpty() ? u"rowid"_s : u"NULL"_s)
    };
    for (int schritt = 1; schritt < schritte; ++schritt) {
        QStringList weitere;
        for (const QString &spalte : gefaltete)
            weitere << u"CASE WHEN %1s THEN %2 ELSE %1 END AS %1, %1s"_s.arg(
                spalte, db::foldForIndexSqlStep(spalte, schritt));
        stufen << u"f%1 AS (SELECT nr, %2, n, r, m, k, v, z, l FROM f%3)"_s.arg(
            QString::number(schritt), weitere.join(u", "_s), QString::number(schritt - 1));
    }
    return u"WITH %1 INSERT INTO %2 (%3, %4) SELECT nr, g, n, r, m, mg, k, v, z, l, pg FROM f%5"_s.arg(
        stufen.join(u", "_s), quoted(tabelle), quoted(nummer), suchspalten(), QString::number(schritte - 1));
}

// The search table and the trigram tables.
QStringList tabellenAnweisungen()
{
    return {
        // Its own row number keys the trigram rows.
        u"CREATE TABLE %1 (\n    %2 INTEGER PRIMARY KEY,\n    %3 TEXT NOT NULL,\n    %4 TEXT NOT NULL,\n"
        "    %5 REAL NOT NULL,\n    %6 TEXT,\n    %7 TEXT,\n    %8 TEXT,\n    %9 TEXT,\n    %10 TEXT,\n"
        "    %11 TEXT,\n    %12 TEXT\n)"_s.arg(quoted(tabelle), quoted(nummer), quoted(gefaltet), quoted(nachname),
            quoted(referenz), quoted(merkmale), quoted(merkmaleGefaltet), quoted(kundennummer), quoted(vorname),
            quoted(namenzeile2), quoted(lebenspartner), quoted(personenGefaltet)),
        // Folded already, so the tokenizer compares as it stands.
        u"CREATE VIRTUAL TABLE %1 USING fts5(%2, tokenize = 'trigram case_sensitive 1')"_s.arg(
            quoted(teiltabelle), quoted(gefaltet)),
        u"CREATE VIRTUAL TABLE %1 USING fts5(%2, tokenize = 'trigram case_sensitive 1')"_s.arg(
            quoted(personenteiltabelle), quoted(personenGefaltet)),
        telefontabelleAnweisung(),
    };
}

// The search table's indexes: the name order, holding every column a surname search reads so that
// it never reads the table itself, and a contact's row by its key.
QStringList indexAnweisungen()
{
    return {
        u"CREATE INDEX %1 ON %2 (%3, %4, %5)"_s.arg(quoted(u"IX_%1_Namensfolge"_s.arg(tabelle)),
            quoted(tabelle), quoted(gefaltet), quoted(nachname), quoted(referenz)),
        u"CREATE UNIQUE INDEX %1 ON %2 (%3)"_s.arg(
            quoted(u"IX_%1_%2"_s.arg(tabelle, referenz)), quoted(tabelle), quoted(referenz)),
    };
}

QStringList triggerAnweisungen()
{
    return {
        trigger(triggerNamen.at(0), u"INSERT"_s, neuEinfuegen()),
        trigger(triggerNamen.at(1), u"UPDATE OF "_s + aenderungsspalten().join(u", "_s),
            loeschen(u"OLD."_s) + neuEinfuegen()),
        trigger(triggerNamen.at(2), u"DELETE"_s, loeschen(u"OLD."_s)),
        trigger(triggerNamen.at(3), u"UPDATE OF "_s + personenspaltenListe(), personenfelderAendern()),
    };
}

// Every contact's rows, in the order that costs least for a million: the search table, then its
// indexes (sorted once instead of entered row by row), then the trigram tables, then the triggers;
// with room in memory for the pages the build writes.
void sqliteNeuAnlegen(db::Connection &connection)
{
    const db::SqliteBulkWork massenarbeit(connection);
    connection.transaction([&] {
        for (const QString &name : triggerNamen)
            connection.exec(u"DROP TRIGGER IF EXISTS %1"_s.arg(quoted(name)));
        for (const QString &name : { telefontabelle, personenteiltabelle, teiltabelle, tabelle })
            connection.exec(u"DROP TABLE IF EXISTS %1"_s.arg(quoted(name)));
        for (const QString &anweisung : tabellenAnweisungen())
            connection.exec(anweisung);
        connection.exec(alleEinfuegen());
        for (const QString &anweisung : indexAnweisungen())
            connection.exec(anweisung);
        connection.exec(teileEinfuegen(teiltabelle, gefaltet, QString()));
        connection.exec(teileEinfuegen(personenteiltabelle, personenGefaltet, QString()));
        // The search table's rows are numbered as the contacts' rows: the phone numbers come
        // straight from `stamm`, in its order.
        connection.exec(telefoneEinfuegen(u"s."_s, u"s.rowid"_s, quoted(stamm) + u" AS s"_s, u"1 = 1"_s));
        for (const QString &anweisung : triggerAnweisungen())
            connection.exec(anweisung);
    });
}

// The layout before the trigram table had the search table without its own row number; the one
// before the phone trigram table had triggers that do not keep it; the one before the search
// characteristics had neither their columns nor triggers that keep them; the one before the list
// columns had neither those; the one before the further fields' trigram table had neither it nor
// their columns.
bool sqliteVollstaendig(db::Connection &connection)
{
    return connection.tableExists(teiltabelle) && connection.tableExists(telefontabelle)
        && connection.tableExists(personenteiltabelle) && connection.columnExists(tabelle, nummer)
        && connection.columnExists(tabelle, merkmaleGefaltet) && connection.columnExists(tabelle, vorname)
        && connection.columnExists(tabelle, namenzeile2) && connection.columnExists(tabelle, personenGefaltet);
}

// The stored definition of an index; empty when there is none.
QString indexDefinition(db::Connection &connection, const QString &name)
{
    return connection
        .scalar(connection.sqldb()
                ? u"SELECT indexdef FROM pg_indexes WHERE schemaname = current_schema()"
                  u" AND lower(indexname) = lower(:name)"_s
                : u"SELECT sql FROM sqlite_master WHERE type = 'index' AND lower(name) = lower(:name)"_s,
            { { u"name"_s, name } })
        .toString();
}

// Whether a stored index has every column the catalogue gives it (an index made before a column
// was added to it is built again).
bool alleSpalten(const Index &index, const QString &definition)
{
    return std::all_of(index.columns.cbegin(), index.columns.cend(),
        [&](const QString &spalte) { return definition.contains(spalte, Qt::CaseInsensitive); });
}

// Whether a stored index keeps its German columns as the program sorts them now: under the
// German collation, or by the sort key of this program's letters (a changed list of letters
// builds the index again).
bool deutschSortiert(db::Connection &connection, const Index &index, const QString &definition)
{
    if (index.germanColumns.isEmpty())
        return true;
    if (connection.sqldb())
        return definition.count(db::germanCollationName) == index.germanColumns.size();
    return std::all_of(index.germanColumns.cbegin(), index.germanColumns.cend(),
        [&](const QString &spalte) { return definition.contains(db::germanSortKeySql(quoted(spalte))); });
}

// Databases made before the contact list's indexes or before the German name order get them
// from the catalogue: an outdated index is dropped here, the statements that build the missing
// ones are returned.
QStringList listenindizesSicherstellen(db::Connection &connection, const std::function<void()> &vorDemAufbau)
{
    QStringList bauen;
    // Opening the connection created the collation where the server can; where it cannot (no
    // ICU), the sorted lists keep the indexes they have.
    const bool deutsch = !connection.sqldb() || connection.hasOwnGermanCollation();
    for (const Index &index : mainCatalogue().indexes()) {
        if (!(index.name == listenindex || index.name == listenschluesselindex || index.name == namensindex
                || index.name == listenmerkmalindex || index.name == merkmallistenindex
                || !index.germanColumns.isEmpty())
            || !(connection.sqldb() ? index.onPostgres() : index.onSqlite())
            || (!deutsch && !index.germanColumns.isEmpty()))
            continue;
        const QString definition = indexDefinition(connection, index.name);
        if (!definition.isEmpty() && alleSpalten(index, definition) && deutschSortiert(connection, index, definition))
            continue;
        vorDemAufbau();
        if (!definition.isEmpty())
            connection.exec(u"DROP INDEX %1"_s.arg(quoted(index.name)));
        bauen << createIndex(index, connection.dialect());
    }
    return bauen;
}

// PostgreSQL: builds indexes of `stamm` side by side, each on a connection of its own but the
// first, which this one builds: CREATE INDEX keeps writers out but not the builds of other
// indexes, and each build (a trigram index above all) keeps one processor busy for its whole
// length. Each build is a transaction of its own on a session that the server checks every
// second, so a start killed meanwhile leaves none half-built. One that gets no connection of its
// own (the server's limit) is built here afterwards. Inside a transaction (a schema upgrade) the
// other sessions would not see what it made and wait for its locks: there all are built here, one
// after the other. A failure is thrown once every build has ended.
void nebeneinanderBauen(db::Connection &connection, const QStringList &anweisungen)
{
    if (connection.inTransaction()) {
        for (const QString &anweisung : anweisungen)
            connection.exec(anweisung);
        return;
    }
    // The builds share about a gigabyte of the server's memory to sort and merge their entries
    // in (at least PostgreSQL's default each).
    const QString speicher = u"SET maintenance_work_mem = '%1MB'"_s.arg(
        std::clamp(1024 / int(anweisungen.size() + (anweisungen.isEmpty() ? 1 : 0)), 64, 256));
    connection.tryStep([&] { connection.exec(speicher); });
    static std::atomic<int> zaehler = 0;
    const QSqlDatabase basis = connection.database();
    const db::PostgresParams parameter { basis.hostName(), basis.port(), basis.databaseName(), basis.userName(),
        basis.password() };
    std::vector<std::future<bool>> weitere;
    for (qsizetype i = 1; i < anweisungen.size(); ++i)
        weitere.push_back(std::async(std::launch::async,
            [parameter, speicher, anweisung = anweisungen.at(i),
                name = u"%1_%2"_s.arg(connection.name()).arg(++zaehler)] {
                std::shared_ptr<db::Connection> eigene;
                try {
                    eigene = db::Connection::openPostgres(parameter, name);
                } catch (const db::DbError &) {
                    return false;
                }
                eigene->tryStep([&] { eigene->exec(u"SET client_connection_check_interval = 1000"_s); });
                eigene->tryStep([&] { eigene->exec(speicher); });
                eigene->exec(anweisung);
                return true;
            }));
    std::exception_ptr fehler;
    const auto bauen = [&](const std::function<void()> &bau) {
        try {
            bau();
        } catch (...) {
            if (!fehler)
                fehler = std::current_exception();
        }
    };
    if (!anweisungen.isEmpty())
        bauen([&] { connection.exec(anweisungen.first()); });
    for (qsizetype i = 0; i < qsizetype(weitere.size()); ++i)
        bauen([&] {
            if (!weitere.at(size_t(i)).get())
                connection.exec(anweisungen.at(i + 1));
        });
    if (fehler)
        std::rethrow_exception(fehler);
}

// New entries wait in a pending list of at most 1 MiB that is merged in one pass when full
// (or by a vacuum): entered one by one, every updated contact cost some sixty trigram entries
// in the two indexes, whichever column changed, which made a bulk change of 10 000 contacts
// three times dearer. A search reads through at most that 1 MiB besides the index.
const QString trigrammoptionen = u"fastupdate = on, gin_pending_list_limit = 1024"_s;

// PostgreSQL: the trigram indexes over several columns are one index per column, so that a first
// start builds them side by side (a GIN build keeps one processor busy for its whole length, and
// the phone numbers' entries alone took longer than all the other indexes). The first column's
// index has the group's name, the others add their column's name; the search combines them as
// it combined the columns of one index. A database from before keeps its one index over all the
// columns, which serves the same searches.
struct Trigrammgruppe
{
    QString name;
    QStringList spalten; // empty: one index over the expression alone
    QString ausdruck; // with %1 for the column
};

const QList<Trigrammgruppe> &trigrammgruppen()
{
    // The surname's expression and its byte order are those of the prefix index, so that the
    // statement that walks one can be served by the other. Phone numbers as typed; the further
    // fields of the first search folded as it compares them; the list's filter folds the
    // characteristics with lower() and matches "%text%".
    static const QList<Trigrammgruppe> gruppen {
        { teilindex, {}, u"lower(%1) COLLATE \"C\""_s.arg(quoted(u"Nachname"_s)) },
        { telefonindex, telefonspalten(), u"%1"_s },
        { personenindex, personenspalten(), u"lower(%1)"_s },
        { merkmalindex, {}, u"lower(%1)"_s.arg(quoted(u"Suchmerkmale"_s)) },
    };
    return gruppen;
}

// The index of the group's column i.
QString teilindexname(const Trigrammgruppe &gruppe, qsizetype i)
{
    return i == 0 ? gruppe.name : gruppe.name + u'_' + gruppe.spalten.at(i);
}

QStringList teilindexnamen(const Trigrammgruppe &gruppe)
{
    QStringList namen { gruppe.name };
    for (qsizetype i = 1; i < gruppe.spalten.size(); ++i)
        namen << teilindexname(gruppe, i);
    return namen;
}

// The trigram indexes that are there, by lower-case name, with their number of columns.
QMap<QString, int> trigrammspalten(db::Connection &connection)
{
    QStringList namen;
    for (const QString &name : trigrammindexnamen())
        namen << name.toLower();
    QMap<QString, int> vorhanden;
    for (QSqlQuery abfrage = connection.exec(
             u"SELECT c.relname, i.indnatts FROM pg_index AS i JOIN pg_class AS c ON c.oid = i.indexrelid"
             u" WHERE c.relnamespace = (SELECT oid FROM pg_namespace WHERE nspname = current_schema())"
             u" AND c.relname = ANY(string_to_array(:namen, ','))"_s,
             { { u"namen"_s, namen.join(u',') } });
         abfrage.next();)
        vorhanden.insert(abfrage.value(0).toString(), abfrage.value(1).toInt());
    return vorhanden;
}

// The statements that build what the group lacks; none when its indexes (or the one index of
// a database from before) are all there.
QStringList fehlendeTeilindizes(const Trigrammgruppe &gruppe, const QMap<QString, int> &vorhanden)
{
    if (vorhanden.value(gruppe.name.toLower()) > 1)
        return {};
    QStringList bauen;
    const qsizetype anzahl = std::max<qsizetype>(1, gruppe.spalten.size());
    for (qsizetype i = 0; i < anzahl; ++i) {
        const QString name = teilindexname(gruppe, i);
        if (vorhanden.contains(name.toLower()))
            continue;
        const QString ausdruck
            = gruppe.spalten.isEmpty() ? gruppe.ausdruck : gruppe.ausdruck.arg(quoted(gruppe.spalten.at(i)));
        bauen << u"CREATE INDEX %1 ON %2 USING gin (%3 gin_trgm_ops) WITH (%4)"_s.arg(
            quoted(name), quoted(stamm), ausdruck, trigrammoptionen);
    }
    return bauen;
}

// The trigram indexes of PostgreSQL that are complete (by the group's name), remembered on the
// connection's driver, which lives exactly as long as the connection.
const char *const trigrammindizesMerkmal = "kalvero_trigrammindizes";

QStringList trigrammindizes(db::Connection &connection, bool frisch)
{
    QSqlDriver *treiber = connection.database().driver();
    const QVariant gemerkt = treiber->property(trigrammindizesMerkmal);
    if (!frisch && gemerkt.isValid())
        return gemerkt.toStringList();
    const QMap<QString, int> spalten = trigrammspalten(connection);
    QStringList vorhanden;
    for (const Trigrammgruppe &gruppe : trigrammgruppen())
        if (fehlendeTeilindizes(gruppe, spalten).isEmpty())
            vorhanden << gruppe.name.toLower();
    treiber->setProperty(trigrammindizesMerkmal, vorhanden);
    return vorhanden;
}

bool trigrammindexVorhanden(db::Connection &connection, const QString &name)
{
    return trigrammindizes(connection, false).contains(name.toLower());
}

// Indexes made before with other options get those of new ones.
void trigrammoptionenAngleichen(db::Connection &connection)
{
    QStringList namen;
    for (const QString &name : trigrammindexnamen())
        namen << name.toLower();
    QStringList abweichend;
    for (QSqlQuery abfrage = connection.exec(
             u"SELECT relname FROM pg_class"
             u" WHERE relnamespace = (SELECT oid FROM pg_namespace WHERE nspname = current_schema())"
             u" AND relname = ANY(string_to_array(:namen, ',')) AND NOT (COALESCE(reloptions, '{}')"
             u" @> ARRAY['fastupdate=on', 'gin_pending_list_limit=1024'])"_s,
             { { u"namen"_s, namen.join(u',') } });
         abfrage.next();)
        abweichend << abfrage.value(0).toString();
    for (const QString &name : abweichend)
        connection.tryStep(
            [&] { connection.exec(u"ALTER INDEX %1 SET (%2)"_s.arg(quoted(name), trigrammoptionen)); });
}

// The statements that build the trigram indexes a database lacks, appended to bauen; false when
// none is missing or the server cannot have them.
bool postgresTrigrammindizesSicherstellen(db::Connection &connection, const Protokoll &protokoll,
    const std::function<void()> &vorDemAufbau, QStringList &bauen)
{
    const auto melden = [&](const QString &text) {
        if (protokoll)
            protokoll(text);
    };
    const QMap<QString, int> spalten = trigrammspalten(connection);
    QStringList fehlend;
    for (const Trigrammgruppe &gruppe : trigrammgruppen())
        fehlend << fehlendeTeilindizes(gruppe, spalten);
    if (fehlend.isEmpty()) {
        trigrammoptionenAngleichen(connection);
        return false;
    }
    const QString ohneIndex = u"Die Suche irgendwo im Nachnamen, in den Telefonnummern oder in den "
                              u"Suchmerkmalen liest ohne Index "
                              u"alle Kontakte."_s;
    if (connection.scalar(u"SELECT COUNT(*) FROM pg_available_extensions WHERE name = 'pg_trgm'"_s).toInt()
        == 0) {
        melden(u"Der PostgreSQL-Server bietet die Erweiterung pg_trgm nicht an. "_s + ohneIndex);
        return false;
    }
    // pg_trgm is a trusted extension: the owner of the database may create it without being a
    // superuser. A server that refuses it leaves the search without the index, not broken.
    if (!connection.tryStep([&] { connection.exec(u"CREATE EXTENSION IF NOT EXISTS pg_trgm"_s); })) {
        melden(u"Die Erweiterung pg_trgm konnte nicht angelegt werden. "_s + ohneIndex);
        return false;
    }
    vorDemAufbau();
    bauen << fehlend;
    return true;
}

// Held while a start checks and builds the PostgreSQL indexes. While it is held the server
// looks every second whether the program is still there, so a build whose program was killed
// is rolled back soon instead of running on for minutes.
class PostgresBausperre
{
public:
    explicit PostgresBausperre(db::Connection &connection)
        : m_connection(connection)
    {
        m_connection.tryStep([this] { m_connection.exec(u"SET client_connection_check_interval = 1000"_s); });
        // A trigram index of a million contacts builds in a fraction of the time with more than
        // the default 64 MB to sort and merge its entries in.
        m_connection.tryStep([this] { m_connection.exec(u"SET maintenance_work_mem = '256MB'"_s); });
        // Another workstation's build, or a hung session holding the lock, must not hold the start
        // for good.
        m_eigeneFrist = m_connection.scalar(u"SHOW lock_timeout"_s).toString() != u"0"_s;
        if (!m_eigeneFrist)
            m_connection.exec(u"SET lock_timeout = %1"_s.arg(bausperreWarteMs));
        try {
            m_connection.exec(u"SELECT pg_advisory_lock(:k, :s)"_s, schluessel());
        } catch (const db::DbError &e) {
            fristZuruecksetzen();
            if (e.cause() == db::DbCause::Held)
                throw db::DbError(wartenAbgebrochenText, e.statement(), e.engineText(), e.cause());
            throw;
        }
        fristZuruecksetzen();
    }

    ~PostgresBausperre()
    {
        try {
            m_connection.exec(u"SELECT pg_advisory_unlock(:k, :s)"_s, schluessel());
            m_connection.tryStep([this] {
                m_connection.exec(u"RESET client_connection_check_interval"_s);
                m_connection.exec(u"RESET maintenance_work_mem"_s);
            });
        } catch (const db::DbError &) {
            // A lost connection has given the lock back with the session.
        }
    }

    PostgresBausperre(const PostgresBausperre &) = delete;
    PostgresBausperre &operator=(const PostgresBausperre &) = delete;

private:
    static QVariantMap schluessel()
    {
        return { { u"k"_s, bausperreKlasse }, { u"s"_s, bausperreSuchindex } };
    }

    void fristZuruecksetzen()
    {
        if (!m_eigeneFrist)
            m_connection.tryStep([this] { m_connection.exec(u"RESET lock_timeout"_s); });
    }

    db::Connection &m_connection;
    bool m_eigeneFrist = false;
};

} // namespace

const QStringList &telefonspalten()
{
    static const QStringList spalten { u"TelefonPrivat"_s, u"TelefonGeschaeftlich"_s, u"TelefonMobil"_s,
        u"TelefonAuto"_s };
    return spalten;
}

const QStringList &personenspalten()
{
    static const QStringList spalten { u"Kundennummer"_s, u"Vorname"_s, u"Namenzeile2"_s,
        u"NachnameLebenspartner"_s };
    return spalten;
}

bool personenindexVorhanden(db::Connection &connection)
{
    return trigrammindexVorhanden(connection, personenindex);
}

bool teilindexVorhanden(db::Connection &connection)
{
    return trigrammindexVorhanden(connection, teilindex);
}

bool telefonindexVorhanden(db::Connection &connection)
{
    return trigrammindexVorhanden(connection, telefonindex);
}

QStringList trigrammindexnamen()
{
    QStringList namen;
    for (const Trigrammgruppe &gruppe : trigrammgruppen())
        namen << teilindexnamen(gruppe);
    return namen;
}

QStringList createStatements()
{
    return tabellenAnweisungen() + indexAnweisungen() + triggerAnweisungen();
}

bool sicherstellen(db::Connection &connection, const Protokoll &protokoll, const Protokoll &aufbau)
{
    bool angekuendigt = false;
    const auto vorDemAufbau = [&] {
        if (aufbau && !std::exchange(angekuendigt, true))
            aufbau(u"Suchindex wird aufgebaut (einmalig, bei vielen Kontakten einige Minuten)"_s);
    };
    if (connection.sqldb()) {
        const PostgresBausperre sperre(connection);
        QStringList bauen = listenindizesSicherstellen(connection, vorDemAufbau);
        const bool trigramme = postgresTrigrammindizesSicherstellen(connection, protokoll, vorDemAufbau, bauen);
        nebeneinanderBauen(connection, bauen);
        if (trigramme)
            trigrammindizes(connection, true);
        // The counts go through the list's index.
        kontaktlistenzaehler::sicherstellen(connection);
        kontaktlistenbuchstaben::sicherstellen(connection);
        return trigramme;
    }
    for (const QString &anweisung : listenindizesSicherstellen(connection, vorDemAufbau))
        connection.exec(anweisung);
    kontaktlistenzaehler::sicherstellen(connection);
    kontaktlistenbuchstaben::sicherstellen(connection);
    if (sqliteVollstaendig(connection))
        return false;
    vorDemAufbau();
    sqliteNeuAnlegen(connection);
    return true;
}

void neueKontakteEintragen(db::Connection &connection, const QList<double> &referenzen)
{
    if (connection.sqldb() || referenzen.isEmpty())
        return;
    // Keys are numbers the program holds, written into the statement.
    QStringList liste;
    for (double schluessel : referenzen)
        liste << db::formatKey(schluessel);
    const QString schluessel = liste.join(u", "_s);
    // The same rows as the insert trigger writes for each of them.
    connection.exec(alleEinfuegen(u"%1 IN (%2)"_s.arg(quoted(u"Referenz"_s), schluessel)));
    const QString eigene = u"%1 IN (%2)"_s.arg(quoted(referenz), schluessel);
    connection.exec(teileEinfuegen(teiltabelle, gefaltet, eigene));
    connection.exec(teileEinfuegen(personenteiltabelle, personenGefaltet, eigene));
    connection.exec(telefoneEinfuegen(u"s."_s, u"k.%1"_s.arg(quoted(nummer)),
        u"%1 AS k JOIN %2 AS s ON s.%3 = k.%4"_s.arg(quoted(tabelle), quoted(stamm), quoted(u"Referenz"_s), quoted(referenz)),
        u"k."_s + eigene));
}

QString einfuegeausloeser()
{
    return triggerNamen.at(0);
}

void neuAufbauen(db::Connection &connection)
{
    if (!connection.sqldb())
        sqliteNeuAnlegen(connection);
    kontaktlistenzaehler::neuZaehlen(connection);
    kontaktlistenbuchstaben::neuZaehlen(connection);
}

} // namespace kalvero::schema::kontaktsuchindex
