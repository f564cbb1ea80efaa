#include "dbadmin/kontaktsuchindex.h"

#include "dbadmin/schemaddl.h"
#include "platform/db/connection.h"
#include "platform/db/sqlitefold.h"

using namespace Qt::StringLiterals;

namespace kalvero::schema::kontaktsuchindex {

namespace {

const QString stamm = u"stamm"_s;
const QStringList triggerNamen { u"StammSuche_Insert"_s, u"StammSuche_Update"_s, u"StammSuche_Delete"_s };

QString name(const QString &zeile)
{
    return u"COALESCE(%1%2, '')"_s.arg(zeile, quoted(u"Nachname"_s));
}

// The first folding step with the row of one contact, from the NEW row of a trigger or from
// `stamm` itself; the further steps follow as updates (weiterFalten).
QString einfuegen(const QString &zeile, const QString &quelle = QString())
{
    const QString werte = u"%1, %2, %3%4"_s.arg(
        db::foldForIndexSqlStep(name(zeile), 0), name(zeile), zeile, quoted(u"Referenz"_s));
    return u"INSERT INTO %1 (%2, %3, %4) %5"_s.arg(quoted(tabelle), quoted(gefaltet), quoted(nachname),
        quoted(referenz),
        quelle.isEmpty() ? u"VALUES (%1)"_s.arg(werte) : u"SELECT %1 FROM %2"_s.arg(werte, quelle));
}

// wo: the condition of the rows to fold further; empty for the whole table.
QStringList weiterFalten(const QString &wo)
{
    QStringList schritte;
    for (int schritt = 1; schritt < db::foldForIndexSqlSteps(); ++schritt)
        schritte << u"UPDATE %1 SET %2 = %3%4"_s.arg(quoted(tabelle), quoted(gefaltet),
            db::foldForIndexSqlStep(quoted(gefaltet), schritt), wo.isEmpty() ? QString() : u" WHERE "_s + wo);
    return schritte;
}

QString loeschen(const QString &zeile)
{
    return u"DELETE FROM %1 WHERE %2 = %3%4"_s.arg(
        quoted(tabelle), quoted(referenz), zeile, quoted(u"Referenz"_s));
}

QString trigger(const QString &name, const QString &ereignis, const QStringList &schritte)
{
    return u"CREATE TRIGGER %1 AFTER %2 ON %3 FOR EACH ROW\nBEGIN\n    %4;\nEND"_s.arg(
        quoted(name), ereignis, quoted(stamm), schritte.join(u";\n    "_s));
}

void fuellen(db::Connection &connection)
{
    connection.exec(einfuegen(QString(), quoted(stamm)));
    for (const QString &schritt : weiterFalten(QString()))
        connection.exec(schritt);
}

void anlegen(db::Connection &connection)
{
    for (const QString &anweisung : createStatements())
        connection.exec(anweisung);
    fuellen(connection);
}

} // namespace

QStringList createStatements()
{
    const QStringList neueZeileFalten
        = weiterFalten(u"%1 = NEW.%2"_s.arg(quoted(referenz), quoted(u"Referenz"_s)));
    // WITHOUT ROWID: the table is its own index, so a search reads no second structure.
    return {
        u"CREATE TABLE %1 (\n    %2 TEXT NOT NULL,\n    %3 TEXT NOT NULL,\n    %4 REAL NOT NULL,\n"
        "    PRIMARY KEY (%2, %3, %4)\n) WITHOUT ROWID"_s.arg(
            quoted(tabelle), quoted(gefaltet), quoted(nachname), quoted(referenz)),
        u"CREATE UNIQUE INDEX %1 ON %2 (%3)"_s.arg(
            quoted(u"IX_%1_%2"_s.arg(tabelle, referenz)), quoted(tabelle), quoted(referenz)),
        trigger(triggerNamen.at(0), u"INSERT"_s, QStringList { einfuegen(u"NEW."_s) } + neueZeileFalten),
        trigger(triggerNamen.at(1), u"UPDATE OF %1, %2"_s.arg(quoted(u"Nachname"_s), quoted(u"Referenz"_s)),
            QStringList { loeschen(u"OLD."_s), einfuegen(u"NEW."_s) } + neueZeileFalten),
        trigger(triggerNamen.at(2), u"DELETE"_s, { loeschen(u"OLD."_s) }),
    };
}

bool sicherstellen(db::Connection &connection)
{
    if (connection.sqldb() || connection.tableExists(tabelle))
        return false;
    connection.transaction([&] {
        for (const QString &name : triggerNamen)
            connection.exec(u"DROP TRIGGER IF EXISTS %1"_s.arg(quoted(name)));
        anlegen(connection);
    });
    return true;
}

void neuAufbauen(db::Connection &connection)
{
    if (connection.sqldb())
        return;
    connection.transaction([&] {
        for (const QString &name : triggerNamen)
            connection.exec(u"DROP TRIGGER IF EXISTS %1"_s.arg(quoted(name)));
        connection.exec(u"DROP TABLE IF EXISTS %1"_s.arg(quoted(tabelle)));
        anlegen(connection);
    });
}

} // namespace kalvero::schema::kontaktsuchindex
