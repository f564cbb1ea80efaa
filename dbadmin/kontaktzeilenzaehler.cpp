#include "dbadmin/kontaktzeilenzaehler.h"

#include "dbadmin/zaehlertabelle.h"
#include "platform/db/connection.h"

using namespace Qt::StringLiterals;

namespace kalvero::schema::kontaktzeilenzaehler {

namespace {

// The condition a counted row meets, "" when every row with a contact counts.
QString bedingung(const Zaehler &z, const QString &zeile)
{
    return z.leerspalte.isEmpty() ? QString() : u" WHERE %1.%2 IS NULL"_s.arg(zeile, z.leerspalte);
}

// The rows counted among the rows of quelle, and among the rows of the contacts of quelle;
// stamm.Referenz is unique, so each row counts once.
QString zeilenMitKontakt(const Zaehler &z, const QString &quelle)
{
    return u"(SELECT COUNT(*) FROM %1 p INNER JOIN stamm s ON s.Referenz = p.Referenz%2)"_s.arg(
        quelle, bedingung(z, u"p"_s));
}

QString kontakteMitZeilen(const Zaehler &z, const QString &quelle)
{
    return u"(SELECT COUNT(*) FROM %1 s INNER JOIN %2 p ON p.Referenz = s.Referenz%3)"_s.arg(
        quelle, z.zeilen, bedingung(z, u"p"_s));
}

// One trigger: its name (lower case, as PostgreSQL keeps unquoted names), table, event, the
// condition of a row trigger and the difference it adds to the number. PostgreSQL counts added
// and deleted rows once per statement from its transition tables (kalvero_neu, kalvero_alt);
// an update of a counted column is a row trigger there too, so updates of many rows build no
// transition tables.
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
QString zeilen(const Zaehler &z, const QString &tabelle, bool zeilenweise, bool neu)
{
    if (!zeilenweise)
        return neu ? u"kalvero_neu"_s : u"kalvero_alt"_s;
    const QString zeile = neu ? u"NEW"_s : u"OLD"_s;
    return tabelle == z.zeilen && !z.leerspalte.isEmpty()
        ? u"(SELECT %1.Referenz AS Referenz, %1.%2 AS %2)"_s.arg(zeile, z.leerspalte)
        : u"(SELECT %1.Referenz AS Referenz)"_s.arg(zeile);
}

QList<Ausloeser> ausloeser(const db::Connection &db, const Zaehler &z)
{
    const bool pg = db.sqldb();
    const QString ungleich = pg ? u" IS DISTINCT FROM "_s : u" IS NOT "_s;
    QList<Ausloeser> liste;
    for (const QString &tabelle : { z.zeilen, u"stamm"_s }) {
        const bool zaehlzeilen = tabelle == z.zeilen;
        const auto anzahl = [&](bool neu, bool zeilenweise) {
            const QString quelle = zeilen(z, tabelle, zeilenweise, neu);
            return zaehlzeilen ? zeilenMitKontakt(z, quelle) : kontakteMitZeilen(z, quelle);
        };
        const QString name = z.praefix + u'_' + tabelle.toLower();
        // SQLite's row triggers of a counted table leave out the rows that do not count at once.
        const bool vorab = zaehlzeilen && !pg && !z.leerspalte.isEmpty();
        const QString offenNeu = vorab ? u"NEW.%1 IS NULL"_s.arg(z.leerspalte) : QString();
        const QString offenAlt = vorab ? u"OLD.%1 IS NULL"_s.arg(z.leerspalte) : QString();
        liste << Ausloeser { name + u"_insert"_s, tabelle, u"INSERT"_s, offenNeu, anzahl(true, !pg) }
              << Ausloeser { name + u"_delete"_s, tabelle, u"DELETE"_s, offenAlt,
                     u"-"_s + anzahl(false, !pg) };
        QString geaendert = u"OLD.Referenz%1NEW.Referenz"_s.arg(ungleich);
        QString ereignis = u"UPDATE OF Referenz"_s;
        if (zaehlzeilen && !z.leerspalte.isEmpty()) {
            geaendert = u"(OLD.%1 IS NULL) <> (NEW.%1 IS NULL) OR "_s.arg(z.leerspalte) + geaendert;
            ereignis = u"UPDATE OF %1, Referenz"_s.arg(z.leerspalte);
        }
        liste << Ausloeser { name + u"_update"_s, tabelle, ereignis, geaendert,
            anzahl(true, true) + u" - "_s + anzahl(false, true) };
        if (pg)
            liste << Ausloeser { name + u"_truncate"_s, tabelle, u"TRUNCATE"_s, QString(), QString() };
    }
    return liste;
}

QStringList namen(const db::Connection &db, const Zaehler &z)
{
    QStringList liste;
    for (const Ausloeser &a : ausloeser(db, z))
        liste << a.name;
    return liste;
}

QString sqliteAnweisung(const Zaehler &z, const Ausloeser &a)
{
    return u"CREATE TRIGGER %1 AFTER %2 ON %3 FOR EACH ROW%4\nBEGIN\n    UPDATE %5 SET Anzahl = Anzahl + %6;\nEND"_s
        .arg(a.name, a.ereignis, a.tabelle, a.wenn.isEmpty() ? QString() : u" WHEN "_s + a.wenn, z.tabelle,
            a.differenz);
}

// A function of its own per trigger; a truncated table leaves no row to count.
QStringList postgresAnweisungen(const Zaehler &z, const Ausloeser &a)
{
    const bool zeilenweise = a.ereignis.startsWith(u"UPDATE"_s);
    const QString rumpf = a.ereignis == u"TRUNCATE"_s
        ? u"    DELETE FROM %1;\n    INSERT INTO %1 (Anzahl) VALUES (0);\n"_s.arg(z.tabelle)
        : u"    INSERT INTO %1 (Anzahl) SELECT d FROM (SELECT %2 AS d) x WHERE d <> 0;\n"_s.arg(
            z.tabelle, a.differenz);
    QString uebergang;
    if (a.ereignis == u"INSERT"_s)
        uebergang = u" REFERENCING NEW TABLE AS kalvero_neu"_s;
    else if (a.ereignis == u"DELETE"_s)
        uebergang = u" REFERENCING OLD TABLE AS kalvero_alt"_s;
    return {
        u"CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$\nBEGIN\n%2    RETURN NULL;\nEND\n$$"_s
            .arg(a.name, rumpf),
        u"CREATE TRIGGER %1 AFTER %2 ON %3%4 FOR EACH %5%6 EXECUTE FUNCTION %1()"_s.arg(a.name, a.ereignis,
            a.tabelle, uebergang, zeilenweise ? u"ROW"_s : u"STATEMENT"_s,
            a.wenn.isEmpty() ? QString() : u" WHEN ("_s + a.wenn + u')')
    };
}

// Creates what is missing and counts once, while no other session can change the counted table
// or `stamm` (SQLite: the write transaction; PostgreSQL: the table locks).
void anlegenUndZaehlen(db::Connection &db, const Zaehler &z)
{
    db.transaction([&] {
        db.exec(db.pick(u"CREATE TABLE IF NOT EXISTS %1 (Anzahl INTEGER NOT NULL)"_s,
                      u"CREATE TABLE IF NOT EXISTS %1 (Anzahl BIGINT NOT NULL)"_s)
                    .arg(z.tabelle));
        if (db.sqldb())
            db.exec(u"LOCK TABLE %1, stamm IN SHARE ROW EXCLUSIVE MODE"_s.arg(z.zeilen));
        for (const Ausloeser &a : ausloeser(db, z)) {
            db.exec(
                u"DROP TRIGGER IF EXISTS %1%2"_s.arg(a.name, db.sqldb() ? u" ON "_s + a.tabelle : QString()));
            const QStringList anweisungen
                = db.sqldb() ? postgresAnweisungen(z, a) : QStringList { sqliteAnweisung(z, a) };
            for (const QString &anweisung : anweisungen)
                db.exec(anweisung);
        }
        db.exec(u"DELETE FROM %1"_s.arg(z.tabelle));
        db.exec(u"INSERT INTO %1 (Anzahl) SELECT %2"_s.arg(z.tabelle, zeilenMitKontakt(z, z.zeilen)));
    });
}

} // namespace

bool sicherstellen(db::Connection &connection, const Zaehler &zaehler)
{
    if (zaehlertabelle::vollstaendig(
            connection, zaehler.tabelle, zaehler.praefix, namen(connection, zaehler))) {
        zaehlertabelle::zusammenfassen(connection, zaehler.tabelle);
        zaehlertabelle::bereitMerken(connection, zaehler.merkmal, true);
        return false;
    }
    neuZaehlen(connection, zaehler);
    return true;
}

void neuZaehlen(db::Connection &connection, const Zaehler &zaehler)
{
    anlegenUndZaehlen(connection, zaehler);
    zaehlertabelle::bereitMerken(connection, zaehler.merkmal, true);
}

QString zaehlSql(db::Connection &connection, const Zaehler &zaehler)
{
    if (!zaehlertabelle::istBereit(
            connection, zaehler.merkmal, zaehler.tabelle, zaehler.praefix, namen(connection, zaehler)))
        return {};
    return zaehlertabelle::summeSql(zaehler.tabelle);
}

} // namespace kalvero::schema::kontaktzeilenzaehler
