#include "dbadmin/depotbewertungsstand.h"

#include "dbadmin/zaehlertabelle.h"
#include "platform/db/connection.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace kalvero::schema::depotbewertungsstand {

namespace {

// Lower case, as PostgreSQL keeps unquoted names.
const QString einfuegeAusloeser = u"depotbewertung_insert"_s;
const QString aenderungsAusloeser = u"depotbewertung_update"_s;
const QString funktionsname = u"depotbewertung_vormerken"_s;
const QString eigeneSchreibvorgaenge = u"kalvero.depotbewertung"_s;

QString vormerken()
{
    return u"INSERT INTO %1 (Nummer) VALUES (NEW.Nummer) ON CONFLICT (Nummer) DO NOTHING"_s.arg(neuBewerten);
}

// A position is recorded when a column the valuation reads or writes changes; the others
// (thresholds, remark, term, custody account) do not change its values.
QString geaendert(const db::Connection &db)
{
    QStringList vergleiche;
    for (const QString &spalte : beteiligteSpalten())
        vergleiche << u"OLD.%1%2NEW.%1"_s.arg(spalte, db.pick(u" IS NOT "_s, u" IS DISTINCT FROM "_s));
    return vergleiche.join(u" OR "_s);
}

// The valuation's own writes are not recorded: recording them would cost a fifth of a run over
// every position (SQLite) or a trigger function called for each of a million rows (PostgreSQL).
// It marks its transaction with a row of Schluesselzaehler that no other connection sees (SQLite
// has one writer at a time), or with a setting of its transaction (PostgreSQL, whose trigger
// conditions take no subquery).
const QString laufzeile = u"DepotbewertungLaeuft"_s;

QString sqliteAusloeser(const db::Connection &db, bool einfuegen)
{
    if (einfuegen)
        return u"CREATE TRIGGER %1 AFTER INSERT ON depot FOR EACH ROW\nBEGIN\n    %2;\nEND"_s.arg(
            einfuegeAusloeser, vormerken());
    return u"CREATE TRIGGER %1 AFTER UPDATE OF %2 ON depot FOR EACH ROW"
           " WHEN NOT EXISTS (SELECT 1 FROM Schluesselzaehler WHERE Tabelle = '%3') AND (%4)\nBEGIN\n    %5;\nEND"_s
        .arg(aenderungsAusloeser, beteiligteSpalten().join(u", "_s), laufzeile, geaendert(db), vormerken());
}

QString postgresAusloeser(const db::Connection &db, bool einfuegen)
{
    if (einfuegen)
        return u"CREATE TRIGGER %1 AFTER INSERT ON depot FOR EACH ROW EXECUTE FUNCTION %2()"_s.arg(
            einfuegeAusloeser, funktionsname);
    return u"CREATE TRIGGER %1 AFTER UPDATE OF %2 ON depot FOR EACH ROW"
           " WHEN (current_setting('%3', true) IS DISTINCT FROM 'an' AND (%4)) EXECUTE FUNCTION %5()"_s.arg(
               aenderungsAusloeser, beteiligteSpalten().join(u", "_s), eigeneSchreibvorgaenge,
               geaendert(db), funktionsname);
}

QString postgresFunktion()
{
    return u"CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$\nBEGIN\n    %2;\n"
           "    RETURN NULL;\nEND\n$$"_s.arg(funktionsname, vormerken());
}

// The columns of the price and rate rows the valuation reads, in the price table and in the
// copy (whose names are plain).
QString preisspalten(const db::Connection &db, bool kopie)
{
    return u"ISIN, Datum, Kurs, Risikoklasse, Branche, %1, Kursfaktor, datenpool"_s.arg(
        kopie ? u"Bezeichnung"_s : db.quoteIdentifier(u"W-Bezeichnung"_s) + u" AS Bezeichnung"_s);
}

const QString devisenspalten = u"DWKN, Kurs"_s;

// The copies take the types of the tables they copy, so a value compares equal to its copy on
// both engines.
QStringList tabellenAnweisungen(db::Connection &db)
{
    QStringList anweisungen;
    if (!db.tableExists(neuBewerten))
        anweisungen << u"CREATE TABLE %1 (Nummer INTEGER PRIMARY KEY)"_s.arg(neuBewerten);
    if (!db.tableExists(bewertetePreise))
        anweisungen << u"CREATE TABLE %1 AS SELECT %2 FROM WKN WHERE 1 = 0"_s.arg(
            bewertetePreise, preisspalten(db, false))
                    << u"CREATE UNIQUE INDEX IX_%1_ISIN ON %1 (ISIN)"_s.arg(bewertetePreise);
    if (!db.tableExists(bewerteteDevisen))
        anweisungen << u"CREATE TABLE %1 AS SELECT %2 FROM Devisen WHERE 1 = 0"_s.arg(
            bewerteteDevisen, devisenspalten)
                    << u"CREATE UNIQUE INDEX IX_%1_DWKN ON %1 (DWKN)"_s.arg(bewerteteDevisen);
    return anweisungen;
}

// The key of every row that is in one table and not with the same values in the other.
QString unterschiede(const QString &schluessel, const QString &spaltenA, const QString &tabelleA,
    const QString &spaltenB, const QString &tabelleB)
{
    return u"SELECT a.%1 FROM (SELECT %2 FROM %3 EXCEPT SELECT %4 FROM %5) a"
           " UNION SELECT b.%1 FROM (SELECT %4 FROM %5 EXCEPT SELECT %2 FROM %3) b"_s.arg(
               schluessel, spaltenA, tabelleA, spaltenB, tabelleB);
}

// PostgreSQL writes a changed row as a new version. A valuation after a new price list changes
// nearly every position: with room on each page for a new version of every row the engine
// keeps the new version on its page and writes no index entry for it (and frees the old one
// itself), where on full pages each row moved elsewhere and each of the table's indexes got an
// entry (a third of the time per row, a sixth of the log). Pages filled before keep their rows
// until the next such valuation moves them.
void platzFuerNeueFassungen(db::Connection &connection)
{
    const QString haelfteFrei = u"fillfactor=50"_s;
    if (connection.sqldb()
        && !connection.scalar(u"SELECT reloptions FROM pg_class WHERE oid = to_regclass('depot')"_s)
                .toString()
                .contains(haelfteFrei))
        connection.exec(u"ALTER TABLE depot SET (%1)"_s.arg(haelfteFrei));
}

} // namespace

const QStringList &bewerteteSpalten()
{
    static const QStringList spalten { u"Kursdatum"_s, u"Bewertungkurs"_s, u"SonstigerErtrag"_s,
        u"Devisenkurs_Kauf"_s, u"Devisenkurs_Verkauf"_s, u"Devisenkurs_Bewertung"_s, u"datenpool"_s,
        u"RisikoKlasse"_s, u"Branche"_s, u"Bezeichnung"_s, u"Kursfaktor"_s, u"Kaufbetrag"_s,
        u"Verkaufbetrag"_s, u"Bewertung"_s, u"Tage"_s, u"Erfolg"_s, u"Entwicklung"_s, u"Rendite"_s };
    return spalten;
}

const QStringList &beteiligteSpalten()
{
    static const QStringList spalten = QStringList { u"ISIN"_s, u"DWKN"_s, u"Kaufdatum"_s, u"Anzahl"_s,
                                           u"Kaufkurs"_s, u"Verkaufdatum"_s, u"Verkaufkurs"_s }
        + bewerteteSpalten();
    return spalten;
}

QString zaehler()
{
    return u"Depotbewertung"_s;
}

bool sicherstellen(db::Connection &connection)
{
    platzFuerNeueFassungen(connection);
    // A mark of a running valuation that was stored (written by hand) has stopped the recording.
    const bool markeEntfernt = !connection.sqldb()
        && connection.execCount(u"DELETE FROM Schluesselzaehler WHERE Tabelle = :t"_s, { { u"t"_s, laufzeile } }) > 0;
    if (markeEntfernt)
        allesNeuBewerten(connection);
    const QStringList tabellen = tabellenAnweisungen(connection);
    const QStringList vorhanden = zaehlertabelle::vorhandeneTrigger(connection, u"depotbewertung"_s);
    QStringList ausloeser;
    for (const bool einfuegen : { true, false }) {
        if (!vorhanden.contains(einfuegen ? einfuegeAusloeser : aenderungsAusloeser))
            ausloeser << connection.pick(
                sqliteAusloeser(connection, einfuegen), postgresAusloeser(connection, einfuegen));
    }
    if (tabellen.isEmpty() && ausloeser.isEmpty())
        return markeEntfernt;
    if (!ausloeser.isEmpty() && connection.sqldb())
        ausloeser.prepend(postgresFunktion());
    connection.transaction([&] {
        for (const QString &anweisung : tabellen + ausloeser)
            connection.exec(anweisung);
        // What changed while nothing recorded it is unknown: the next valuation values all.
        allesNeuBewerten(connection);
    });
    return true;
}

// One read of the catalogue: it runs with every valuation.
bool bereit(db::Connection &connection)
{
    const QString ausloeser = u"'%1', '%2'"_s.arg(einfuegeAusloeser, aenderungsAusloeser);
    const QString tabellen = u"'%1', '%2', '%3'"_s.arg(
        neuBewerten.toLower(), bewertetePreise.toLower(), bewerteteDevisen.toLower());
    const QString sql = connection.pick(u"SELECT COUNT(*) FROM sqlite_master WHERE (type = 'trigger' AND name IN (%1))"
                                        " OR (type = 'table' AND lower(name) IN (%2))"_s,
        u"SELECT (SELECT COUNT(*) FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid"
        " WHERE c.relnamespace = (SELECT oid FROM pg_namespace WHERE nspname = current_schema())"
        " AND t.tgname IN (%1)) + (SELECT COUNT(*) FROM pg_tables WHERE schemaname = current_schema()"
        " AND tablename IN (%2))"_s);
    const int zweiAusloeserDreiTabellen = 5;
    return connection.scalar(sql.arg(ausloeser, tabellen)).toInt() == zweiAusloeserDreiTabellen;
}

QDate bewertetAm(db::Connection &connection)
{
    const QVariant tag = connection.scalar(
        u"SELECT Wert FROM Schluesselzaehler WHERE Tabelle = :t"_s, { { u"t"_s, zaehler() } });
    return tag.isNull() ? QDate() : QDate::fromJulianDay(qint64(tag.toDouble()));
}

Preisaenderungen preisaenderungen(db::Connection &connection)
{
    const auto geaendert = [&](const QString &schluessel) {
        return !connection.scalar(u"SELECT 1 FROM (%1) g LIMIT 1"_s.arg(schluessel)).isNull();
    };
    return { geaendert(geaenderteWertpapiere(connection)), geaendert(geaenderteDevisen(connection)) };
}

void vermerken(db::Connection &connection, const QDate &heute, const Preisaenderungen &geaendert)
{
    // After a run over many positions PostgreSQL would keep the deleted rows until its next
    // vacuum and plan the next runs for a large record; TRUNCATE leaves an empty table.
    const int vielePositionen = 10000;
    if (connection.sqldb()
        && connection.scalar(u"SELECT COUNT(*) FROM %1"_s.arg(neuBewerten)).toInt() > vielePositionen)
        connection.exec(u"TRUNCATE %1"_s.arg(neuBewerten));
    else
        connection.exec(u"DELETE FROM %1"_s.arg(neuBewerten));
    if (geaendert.wertpapiere) {
        connection.exec(u"DELETE FROM %1"_s.arg(bewertetePreise));
        connection.exec(u"INSERT INTO %1 (%2) SELECT %3 FROM WKN"_s.arg(
            bewertetePreise, preisspalten(connection, true), preisspalten(connection, false)));
    }
    if (geaendert.devisen) {
        connection.exec(u"DELETE FROM %1"_s.arg(bewerteteDevisen));
        connection.exec(u"INSERT INTO %1 (%2) SELECT %2 FROM Devisen"_s.arg(bewerteteDevisen, devisenspalten));
    }
    connection.exec(u"INSERT INTO Schluesselzaehler (Tabelle, Wert) VALUES (:t, :tag)"
                    " ON CONFLICT (Tabelle) DO UPDATE SET Wert = excluded.Wert"_s,
        { { u"t"_s, zaehler() }, { u"tag"_s, double(heute.toJulianDay()) } });
}

void allesNeuBewerten(db::Connection &connection)
{
    connection.exec(u"DELETE FROM Schluesselzaehler WHERE Tabelle = :t"_s, { { u"t"_s, zaehler() } });
}

QString geaenderteWertpapiere(const db::Connection &connection)
{
    return unterschiede(u"ISIN"_s, preisspalten(connection, false), u"WKN"_s, preisspalten(connection, true),
        bewertetePreise);
}

QString geaenderteDevisen(const db::Connection &)
{
    return unterschiede(u"DWKN"_s, devisenspalten, u"Devisen"_s, devisenspalten, bewerteteDevisen);
}

void eigeneSchreibvorgaengeAuslassen(db::Connection &connection, bool auslassen)
{
    if (connection.sqldb())
        connection.exec(u"SET LOCAL %1 = '%2'"_s.arg(eigeneSchreibvorgaenge, auslassen ? u"an"_s : QString()));
    else if (auslassen)
        connection.exec(u"INSERT INTO Schluesselzaehler (Tabelle, Wert) VALUES (:t, 1) ON CONFLICT (Tabelle) DO NOTHING"_s,
            { { u"t"_s, laufzeile } });
    else
        connection.exec(u"DELETE FROM Schluesselzaehler WHERE Tabelle = :t"_s, { { u"t"_s, laufzeile } });
}

} // namespace kalvero::schema::depotbewertungsstand
