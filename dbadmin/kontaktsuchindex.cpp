#include "dbadmin/kontaktsuchindex.h"

#include "dbadmin/schemaddl.h"
#include "platform/db/connection.h"
#include "platform/db/sqlitefold.h"

using namespace Qt::StringLiterals;

namespace kalvero::schema::kontaktsuchindex {

namespace {

const QString stamm = u"stamm"_s;
const QStringList triggerNamen { u"StammSuche_Insert"_s, u"StammSuche_Update"_s, u"StammSuche_Delete"_s };
// Trigrams find texts of three characters and more; below that the index has nothing to offer.
constexpr qsizetype trigrammlaenge = 3;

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

QString zeilenDesKontakts(const QString &zeile)
{
    return u"%1 = %2%3"_s.arg(quoted(referenz), zeile, quoted(u"Referenz"_s));
}

// The trigram rows follow the search table once its name is folded completely.
QString teileEinfuegen(const QString &wo)
{
    return u"INSERT INTO %1 (rowid, %2) SELECT %3, %2 FROM %4%5"_s.arg(quoted(teiltabelle), quoted(gefaltet),
        quoted(nummer), quoted(tabelle), wo.isEmpty() ? QString() : u" WHERE "_s + wo);
}

QStringList loeschen(const QString &zeile)
{
    const QString wo = zeilenDesKontakts(zeile);
    return { u"DELETE FROM %1 WHERE rowid IN (SELECT %2 FROM %3 WHERE %4)"_s.arg(
                 quoted(teiltabelle), quoted(nummer), quoted(tabelle), wo),
        u"DELETE FROM %1 WHERE %2"_s.arg(quoted(tabelle), wo) };
}

QStringList neuEinfuegen()
{
    const QString wo = zeilenDesKontakts(u"NEW."_s);
    return QStringList { einfuegen(u"NEW."_s) } + weiterFalten(wo) + QStringList { teileEinfuegen(wo) };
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
    connection.exec(teileEinfuegen(QString()));
}

void sqliteNeuAnlegen(db::Connection &connection)
{
    connection.transaction([&] {
        for (const QString &name : triggerNamen)
            connection.exec(u"DROP TRIGGER IF EXISTS %1"_s.arg(quoted(name)));
        connection.exec(u"DROP TABLE IF EXISTS %1"_s.arg(quoted(teiltabelle)));
        connection.exec(u"DROP TABLE IF EXISTS %1"_s.arg(quoted(tabelle)));
        for (const QString &anweisung : createStatements())
            connection.exec(anweisung);
        fuellen(connection);
    });
}

// The layout before the trigram table had the search table without its own row number.
bool sqliteVollstaendig(db::Connection &connection)
{
    return connection.tableExists(teiltabelle) && connection.columnExists(tabelle, nummer);
}

bool postgresTeilindexSicherstellen(db::Connection &connection, const Protokoll &protokoll)
{
    const auto melden = [&](const QString &text) {
        if (protokoll)
            protokoll(text);
    };
    if (teilindexVorhanden(connection))
        return false;
    const QString ohneIndex = u"Die Suche irgendwo im Nachnamen liest ohne Index alle Kontakte."_s;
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
    // The expression and its byte order are those of the prefix index, so that the statement
    // that walks one can be served by the other. Without the pending list of new entries, which
    // a search would read through in full until a vacuum merges it: contacts are searched far
    // more often than written.
    connection.exec(
        u"CREATE INDEX %1 ON %2 USING gin (lower(%3) COLLATE \"C\" gin_trgm_ops) WITH (fastupdate = off)"_s
            .arg(quoted(teilindex), quoted(stamm), quoted(u"Nachname"_s)));
    return true;
}

} // namespace

bool teilindexVorhanden(db::Connection &connection)
{
    return connection
               .scalar(
                   u"SELECT COUNT(*) FROM pg_indexes WHERE schemaname = current_schema() AND indexname = :i"_s,
                   { { u"i"_s, teilindex.toLower() } })
               .toInt()
        > 0;
}

QStringList createStatements()
{
    return {
        // Its own row number keys the trigram rows; the index gives the name order and holds
        // every column a search reads, so a search never reads the table itself.
        u"CREATE TABLE %1 (\n    %2 INTEGER PRIMARY KEY,\n    %3 TEXT NOT NULL,\n    %4 TEXT NOT NULL,\n"
        "    %5 REAL NOT NULL\n)"_s.arg(
            quoted(tabelle), quoted(nummer), quoted(gefaltet), quoted(nachname), quoted(referenz)),
        u"CREATE INDEX %1 ON %2 (%3, %4, %5)"_s.arg(quoted(u"IX_%1_Namensfolge"_s.arg(tabelle)),
            quoted(tabelle), quoted(gefaltet), quoted(nachname), quoted(referenz)),
        u"CREATE UNIQUE INDEX %1 ON %2 (%3)"_s.arg(
            quoted(u"IX_%1_%2"_s.arg(tabelle, referenz)), quoted(tabelle), quoted(referenz)),
        // Folded already, so the tokenizer compares as it stands.
        u"CREATE VIRTUAL TABLE %1 USING fts5(%2, tokenize = 'trigram case_sensitive 1')"_s.arg(
            quoted(teiltabelle), quoted(gefaltet)),
        trigger(triggerNamen.at(0), u"INSERT"_s, neuEinfuegen()),
        trigger(triggerNamen.at(1), u"UPDATE OF %1, %2"_s.arg(quoted(u"Nachname"_s), quoted(u"Referenz"_s)),
            loeschen(u"OLD."_s) + neuEinfuegen()),
        trigger(triggerNamen.at(2), u"DELETE"_s, loeschen(u"OLD."_s)),
    };
}

bool sicherstellen(db::Connection &connection, const Protokoll &protokoll)
{
    if (connection.sqldb())
        return postgresTeilindexSicherstellen(connection, protokoll);
    if (sqliteVollstaendig(connection))
        return false;
    sqliteNeuAnlegen(connection);
    return true;
}

void neuAufbauen(db::Connection &connection)
{
    if (!connection.sqldb())
        sqliteNeuAnlegen(connection);
}

QString teilsuche(const QString &gefaltetesMuster)
{
    QStringList phrasen;
    QString lauf;
    const auto abschliessen = [&] {
        if (QStringView(lauf).toUcs4().size() >= trigrammlaenge)
            phrasen << u'"' + QString(lauf).replace(u'"', u"\"\""_s) + u'"';
        lauf.clear();
    };
    for (qsizetype i = 0; i < gefaltetesMuster.size(); ++i) {
        const QChar zeichen = gefaltetesMuster.at(i);
        if (zeichen == u'\\' && i + 1 < gefaltetesMuster.size()) {
            lauf += gefaltetesMuster.at(++i);
        } else if (zeichen == u'%' || zeichen == u'_') {
            abschliessen();
        } else {
            lauf += zeichen;
        }
    }
    abschliessen();
    return phrasen.join(u" AND "_s);
}

} // namespace kalvero::schema::kontaktsuchindex
