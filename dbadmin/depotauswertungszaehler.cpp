#include "dbadmin/depotauswertungszaehler.h"

#include "dbadmin/zaehlertabelle.h"
#include "platform/db/connection.h"

using namespace Qt::StringLiterals;

namespace kalvero::schema::depotauswertungszaehler {

namespace {

const QString praefix = u"depotauswertungszaehler"_s;

// Remembered on the connection's driver.
const char *const bereitMerkmal = "kalvero_depotauswertungszaehler";

// The rows the page counts among the positions of quelle, and among the positions of the
// contacts of quelle; stamm.Referenz is unique, so each open position counts once.
QString positionen(const QString &quelle)
{
    return u"(SELECT COUNT(*) FROM %1 p INNER JOIN stamm s ON s.Referenz = p.Referenz WHERE p.Verkaufdatum IS NULL)"_s
        .arg(quelle);
}

QString kontakte(const QString &quelle)
{
    return u"(SELECT COUNT(*) FROM %1 s INNER JOIN depot p ON p.Referenz = s.Referenz WHERE p.Verkaufdatum IS NULL)"_s
        .arg(quelle);
}

// One trigger: its name (lower case, as PostgreSQL keeps unquoted names), table, event, the
// condition of a row trigger and the difference it adds to the number. PostgreSQL counts added
// and deleted rows once per statement from its transition tables (kalvero_neu, kalvero_alt);
// an update of one of the two columns is a row trigger there too, so the valuation's updates of
// every position build no transition tables.
struct Ausloeser
{
    QString name;
    QString tabelle;
    QString ereignis;
    QString wenn;
    QString differenz;
};

// The rows of a trigger: the row NEW or OLD of a row trigger, or PostgreSQL's transition table of
// a statement trigger.
QString zeilen(const QString &tabelle, bool zeilenweise, bool neu)
{
    if (!zeilenweise)
        return neu ? u"kalvero_neu"_s : u"kalvero_alt"_s;
    const QString z = neu ? u"NEW"_s : u"OLD"_s;
    return tabelle == u"depot"_s ? u"(SELECT %1.Referenz AS Referenz, %1.Verkaufdatum AS Verkaufdatum)"_s.arg(z)
                                 : u"(SELECT %1.Referenz AS Referenz)"_s.arg(z);
}

QList<Ausloeser> ausloeser(const db::Connection &db)
{
    const bool pg = db.sqldb();
    const QString ungleich = pg ? u" IS DISTINCT FROM "_s : u" IS NOT "_s;
    QList<Ausloeser> liste;
    for (const QString &tabelle : { u"depot"_s, u"stamm"_s }) {
        const auto anzahl = [&](bool neu, bool zeilenweise) {
            const QString quelle = zeilen(tabelle, zeilenweise, neu);
            return tabelle == u"depot"_s ? positionen(quelle) : kontakte(quelle);
        };
        const QString name = praefix + u'_' + tabelle;
        // SQLite's row triggers of a position leave out the sold ones at once.
        const QString offenNeu = tabelle == u"depot"_s && !pg ? u"NEW.Verkaufdatum IS NULL"_s : QString();
        const QString offenAlt = tabelle == u"depot"_s && !pg ? u"OLD.Verkaufdatum IS NULL"_s : QString();
        liste << Ausloeser { name + u"_insert"_s, tabelle, u"INSERT"_s, offenNeu, anzahl(true, !pg) }
              << Ausloeser { name + u"_delete"_s, tabelle, u"DELETE"_s, offenAlt, u"-"_s + anzahl(false, !pg) };
        const QString geaendert = tabelle == u"depot"_s
            ? u"(OLD.Verkaufdatum IS NULL) <> (NEW.Verkaufdatum IS NULL) OR OLD.Referenz%1NEW.Referenz"_s.arg(ungleich)
            : u"OLD.Referenz%1NEW.Referenz"_s.arg(ungleich);
        liste << Ausloeser { name + u"_update"_s, tabelle,
            tabelle == u"depot"_s ? u"UPDATE OF Verkaufdatum, Referenz"_s : u"UPDATE OF Referenz"_s, geaendert,
            anzahl(true, true) + u" - "_s + anzahl(false, true) };
        if (pg)
            liste << Ausloeser { name + u"_truncate"_s, tabelle, u"TRUNCATE"_s, QString(), QString() };
    }
    return liste;
}

QStringList namen(const db::Connection &db)
{
    QStringList liste;
    for (const Ausloeser &a : ausloeser(db))
        liste << a.name;
    return liste;
}

QString sqliteAnweisung(const Ausloeser &a)
{
    return u"CREATE TRIGGER %1 AFTER %2 ON %3 FOR EACH ROW%4\nBEGIN\n    UPDATE %5 SET Anzahl = Anzahl + %6;\nEND"_s.arg(
        a.name, a.ereignis, a.tabelle, a.wenn.isEmpty() ? QString() : u" WHEN "_s + a.wenn, tabelle, a.differenz);
}

// A function of its own per trigger; a truncated table leaves no row to count.
QStringList postgresAnweisungen(const Ausloeser &a)
{
    const bool zeilenweise = a.ereignis.startsWith(u"UPDATE"_s);
    const QString rumpf = a.ereignis == u"TRUNCATE"_s
        ? u"    DELETE FROM %1;\n    INSERT INTO %1 (Anzahl) VALUES (0);\n"_s.arg(tabelle)
        : u"    INSERT INTO %1 (Anzahl) SELECT d FROM (SELECT %2 AS d) x WHERE d <> 0;\n"_s.arg(tabelle, a.differenz);
    QString uebergang;
    if (a.ereignis == u"INSERT"_s)
        uebergang = u" REFERENCING NEW TABLE AS kalvero_neu"_s;
    else if (a.ereignis == u"DELETE"_s)
        uebergang = u" REFERENCING OLD TABLE AS kalvero_alt"_s;
    return { u"CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$\nBEGIN\n%2    RETURN NULL;\nEND\n$$"_s
                 .arg(a.name, rumpf),
        u"CREATE TRIGGER %1 AFTER %2 ON %3%4 FOR EACH %5%6 EXECUTE FUNCTION %1()"_s.arg(a.name, a.ereignis, a.tabelle,
            uebergang, zeilenweise ? u"ROW"_s : u"STATEMENT"_s, a.wenn.isEmpty() ? QString() : u" WHEN ("_s + a.wenn + u')') };
}

// Creates what is missing and counts once, while no other session can change `depot` or
// `stamm` (SQLite: the write transaction; PostgreSQL: the table locks).
void anlegenUndZaehlen(db::Connection &db)
{
    db.transaction([&] {
        db.exec(db.pick(u"CREATE TABLE IF NOT EXISTS %1 (Anzahl INTEGER NOT NULL)"_s,
            u"CREATE TABLE IF NOT EXISTS %1 (Anzahl BIGINT NOT NULL)"_s)
                    .arg(tabelle));
        if (db.sqldb())
            db.exec(u"LOCK TABLE depot, stamm IN SHARE ROW EXCLUSIVE MODE"_s);
        for (const Ausloeser &a : ausloeser(db)) {
            db.exec(u"DROP TRIGGER IF EXISTS %1%2"_s.arg(a.name, db.sqldb() ? u" ON "_s + a.tabelle : QString()));
            const QStringList anweisungen = db.sqldb() ? postgresAnweisungen(a) : QStringList { sqliteAnweisung(a) };
            for (const QString &anweisung : anweisungen)
                db.exec(anweisung);
        }
        db.exec(u"DELETE FROM %1"_s.arg(tabelle));
        db.exec(u"INSERT INTO %1 (Anzahl) SELECT %2"_s.arg(tabelle, positionen(u"depot"_s)));
    });
}

} // namespace

bool sicherstellen(db::Connection &connection)
{
    if (zaehlertabelle::vollstaendig(connection, tabelle, praefix, namen(connection))) {
        zaehlertabelle::zusammenfassen(connection, tabelle);
        zaehlertabelle::bereitMerken(connection, bereitMerkmal, true);
        return false;
    }
    neuZaehlen(connection);
    return true;
}

void neuZaehlen(db::Connection &connection)
{
    anlegenUndZaehlen(connection);
    zaehlertabelle::bereitMerken(connection, bereitMerkmal, true);
}

QString zaehlSql(db::Connection &connection)
{
    if (!zaehlertabelle::istBereit(connection, bereitMerkmal, tabelle, praefix, namen(connection)))
        return {};
    return zaehlertabelle::summeSql(tabelle);
}

} // namespace kalvero::schema::depotauswertungszaehler
