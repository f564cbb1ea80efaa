/*
 * Checks, tidies and reads tables whose number is kept by database triggers. Completeness is
 * judged by comparing trigger names from the database catalogue with the names a counter needs,
 * and the answer is kept as a property on the connection's driver, so later calls skip the
 * catalogue. Code that changes a counter's triggers after that has to store the new answer through
 * bereitMerken. Names are compared in lower case throughout.
 */
#include "dbadmin/zaehlertabelle.h"

#include "platform/db/connection.h"

#include <QSqlDriver>
#include <QSqlQuery>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace kalvero::schema::zaehlertabelle {

QStringList vorhandeneTrigger(db::Connection &connection, const QString &praefix)
{
    QStringList namen;
    // The exclamation mark escapes the underscore, which LIKE would otherwise take as any one
    // character: praefix "zahl" finds "zahl_insert" but not "zahlen_insert".
    QSqlQuery zeilen = connection.exec(
        connection
            .pick(u"SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE '%1!_%' ESCAPE '!'"_s,
                u"SELECT t.tgname FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid"
                " WHERE c.relnamespace = (SELECT oid FROM pg_namespace WHERE nspname = current_schema())"
                " AND t.tgname LIKE '%1!_%' ESCAPE '!'"_s)
            .arg(praefix));
    while (zeilen.next())
        namen << zeilen.value(0).toString().toLower();
    return namen;
}

QStringList zeilenweiseTrigger(db::Connection &connection, const QString &praefix)
{
    QStringList namen;
    if (!connection.sqldb())
        return namen;
    // The lowest bit of tgtype marks a row trigger; tgisinternal drops those PostgreSQL makes for
    // constraints.
    QSqlQuery zeilen = connection.exec(
        u"SELECT t.tgname FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid"
        " WHERE c.relnamespace = (SELECT oid FROM pg_namespace WHERE nspname = current_schema())"
        " AND NOT t.tgisinternal AND (t.tgtype & 1) = 1 AND t.tgname LIKE '%1!_%' ESCAPE '!'"_s.arg(praefix));
    while (zeilen.next())
        namen << zeilen.value(0).toString().toLower();
    return namen;
}

void triggerErsetzen(db::Connection &connection, const QStringList &anweisungen)
{
    if (anweisungen.isEmpty())
        return;
    // SET LOCAL would last to the end of the surrounding transaction, so the old value is read
    // first and put back last.
    connection.tryStep([&] {
        // The wait ends with the step; the surrounding transaction goes on with its own setting.
        const QString vorher = connection.scalar(u"SELECT current_setting('lock_timeout')"_s).toString();
        connection.exec(u"SET LOCAL lock_timeout = '5s'"_s);
        for (const QString &anweisung : anweisungen)
            connection.exec(anweisung);
        connection.scalar(u"SELECT set_config('lock_timeout', :v, true)"_s, { { u"v"_s, vorher } });
    });
}

QStringList zeilenausloeser(const db::Connection &connection, const QString &praefix)
{
    QStringList namen { praefix + u"_insert"_s, praefix + u"_update"_s, praefix + u"_delete"_s };
    if (connection.sqldb())
        namen << praefix + u"_truncate"_s;
    return namen;
}

QString inDerListe(const QString &zeile)
{
    // NULL = FALSE gives NULL, which IS TRUE turns into false. zeile is put in front unchanged and
    // must bring its own dot, as in "NEW.".
    return u"((%1NichtInListeAnzeigen = FALSE) IS TRUE)"_s.arg(zeile);
}

bool vollstaendig(db::Connection &connection, const QString &tabelle, const QString &praefix, const QStringList &noetig)
{
    if (!connection.tableExists(tabelle))
        return false;
    const QStringList vorhanden = vorhandeneTrigger(connection, praefix);
    // Surplus triggers do no harm here, but noetig must be in lower case to match.
    return std::all_of(
        noetig.cbegin(), noetig.cend(), [&](const QString &name) { return vorhanden.contains(name); });
}

void zusammenfassen(db::Connection &connection, const QString &tabelle)
{
    if (!connection.sqldb() || connection.scalar(u"SELECT COUNT(*) FROM %1"_s.arg(tabelle)).toInt() <= 1)
        return;
    // One statement deletes and adds back, so the sum covers exactly the rows removed: 120, 1 and
    // -1 become a single 120.
    connection.exec(u"WITH weg AS (DELETE FROM %1 RETURNING Anzahl)"
                    " INSERT INTO %1 (Anzahl) SELECT COALESCE(SUM(Anzahl), 0) FROM weg"_s.arg(tabelle));
}

void bereitMerken(db::Connection &connection, const char *merkmal, bool bereit)
{
    connection.database().driver()->setProperty(merkmal, bereit);
}

bool istBereit(db::Connection &connection, const char *merkmal, const QString &tabelle, const QString &praefix,
    const QStringList &noetig)
{
    QVariant bereit = connection.database().driver()->property(merkmal);
    // An invalid property means nothing is remembered yet; a remembered false is valid and is not
    // looked up again.
    if (!bereit.isValid()) {
        bereit = vollstaendig(connection, tabelle, praefix, noetig);
        bereitMerken(connection, merkmal, bereit.toBool());
    }
    return bereit.toBool();
}

QString summeSql(const QString &tabelle)
{
    // SUM over no rows is NULL, so an empty table reads as 0.
    return u"SELECT CAST(COALESCE(SUM(Anzahl), 0) AS INTEGER) FROM %1"_s.arg(tabelle);
}

} // namespace kalvero::schema::zaehlertabelle
