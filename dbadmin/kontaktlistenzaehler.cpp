/*
 * Builds the engine-specific SQL for the counter table and its triggers, checks at connect whether
 * they are in place and recounts when they are not. Both sicherstellen and neuZaehlen go through
 * anlegenUndZaehlen, which rebuilds triggers and number in one transaction, and then set a mark on
 * the connection. zaehlSql asks for that mark before it hands out the summing statement. The
 * triggers and the initial count share the condition inDerListe, so they must change together.
 */
#include "dbadmin/kontaktlistenzaehler.h"

#include "dbadmin/zaehlertabelle.h"
#include "platform/db/connection.h"

using namespace Qt::StringLiterals;

namespace kalvero::schema::kontaktlistenzaehler {

namespace {

const QString funktionsname = u"kontaktlistenzaehler_zaehlen"_s;

QStringList triggerNamen(const db::Connection &db)
{
    return zaehlertabelle::zeilenausloeser(db, u"kontaktlistenzaehler"_s);
}

using zaehlertabelle::inDerListe;

// The UPDATE has no WHERE, so it relies on the table holding exactly one row: with none the change
// would be lost, with two it would count double in the sum. anlegenUndZaehlen leaves that one row.
QString hinzuzaehlen(const QString &betrag)
{
    return u"UPDATE %1 SET Anzahl = Anzahl + %2"_s.arg(tabelle, betrag);
}

QStringList sqliteTrigger()
{
    const auto trigger = [](const QString &name, const QString &ereignis, const QString &wenn,
                             const QString &betrag) {
        return u"CREATE TRIGGER %1 AFTER %2 ON stamm FOR EACH ROW WHEN %3\nBEGIN\n    %4;\nEND"_s.arg(
            name, ereignis, wenn, hinzuzaehlen(betrag));
    };
    // The update trigger fires only when a contact enters or leaves the list. Hiding a shown
    // contact makes OLD true and NEW false, which adds -1; writing the same value again adds
    // nothing.
    return {
        trigger(u"kontaktlistenzaehler_insert"_s, u"INSERT"_s, inDerListe(u"NEW."_s), u"1"_s),
        trigger(u"kontaktlistenzaehler_update"_s, u"UPDATE OF NichtInListeAnzeigen"_s,
            inDerListe(u"OLD."_s) + u" <> "_s + inDerListe(u"NEW."_s),
            u"CASE WHEN %1 THEN 1 ELSE -1 END"_s.arg(inDerListe(u"NEW."_s))),
        trigger(u"kontaktlistenzaehler_delete"_s, u"DELETE"_s, inDerListe(u"OLD."_s), u"-1"_s),
    };
}

// One row per statement that changes the number; a statement that changes none adds nothing
// (saving a contact's other columns).
QStringList postgresTrigger()
{
    // d is the matching rows after the statement minus those before it: an UPDATE that touches 10
    // listed contacts and hides 3 gives 7 - 10 = -3. The TG_OP tests keep each operation from
    // reading a transition table its trigger does not declare. TRUNCATE has none at all, so it
    // resets the counter to a single 0.
    const QString funktion
        = u"CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$\n"
          "DECLARE\n    d bigint DEFAULT 0;\nBEGIN\n"
          "    IF TG_OP = 'TRUNCATE' THEN\n        DELETE FROM %2;\n"
          "        INSERT INTO %2 (Anzahl) VALUES (0);\n        RETURN NULL;\n    END IF;\n"
          "    IF TG_OP <> 'DELETE' THEN\n"
          "        SELECT d + COUNT(*) INTO d FROM kalvero_neu WHERE %3;\n    END IF;\n"
          "    IF TG_OP <> 'INSERT' THEN\n"
          "        SELECT d - COUNT(*) INTO d FROM kalvero_alt WHERE %3;\n    END IF;\n"
          "    IF d <> 0 THEN\n        INSERT INTO %2 (Anzahl) VALUES (d);\n    END IF;\n"
          "    RETURN NULL;\nEND\n$$"_s.arg(funktionsname, tabelle, inDerListe(QString()));
    const auto trigger = [](const QString &name, const QString &ereignis, const QString &tabellen) {
        return u"CREATE TRIGGER %1 AFTER %2 ON stamm%3 FOR EACH STATEMENT EXECUTE FUNCTION %4()"_s.arg(
            name, ereignis, tabellen, funktionsname);
    };
    // The function comes first because the triggers refer to it. The update trigger names no
    // column, since PostgreSQL does not accept transition tables together with a column list.
    return {
        funktion,
        trigger(u"kontaktlistenzaehler_insert"_s, u"INSERT"_s, u" REFERENCING NEW TABLE AS kalvero_neu"_s),
        trigger(u"kontaktlistenzaehler_update"_s, u"UPDATE"_s,
            u" REFERENCING OLD TABLE AS kalvero_alt NEW TABLE AS kalvero_neu"_s),
        trigger(u"kontaktlistenzaehler_delete"_s, u"DELETE"_s, u" REFERENCING OLD TABLE AS kalvero_alt"_s),
        trigger(u"kontaktlistenzaehler_truncate"_s, u"TRUNCATE"_s, QString()),
    };
}

const QString praefix = u"kontaktlistenzaehler"_s;

// Remembered on the connection's driver.
const char *const bereitMerkmal = "kalvero_kontaktlistenzaehler";

bool vollstaendig(db::Connection &db)
{
    return zaehlertabelle::vollstaendig(db, tabelle, praefix, triggerNamen(db));
}

// Creates what is missing and counts every contact once, while no other session can change
// `stamm` (SQLite: the write transaction; PostgreSQL: the table lock that creating a trigger
// takes, or an explicit one).
void anlegenUndZaehlen(db::Connection &db)
{
    db.transaction([&] {
        db.exec(db.pick(u"CREATE TABLE IF NOT EXISTS %1 (Anzahl INTEGER NOT NULL)"_s,
            u"CREATE TABLE IF NOT EXISTS %1 (Anzahl BIGINT NOT NULL)"_s)
                    .arg(tabelle));
        // Taken before the old triggers go, so that no other session's write falls between
        // dropping them and counting; such writes wait for the commit.
        if (db.sqldb())
            db.exec(u"LOCK TABLE stamm IN SHARE ROW EXCLUSIVE MODE"_s);
        // CREATE TRIGGER fails on a name that exists, so a partly present set is dropped first.
        // Names in triggerNamen and in the two trigger builders must therefore agree.
        for (const QString &name : triggerNamen(db))
            db.exec(u"DROP TRIGGER IF EXISTS %1%2"_s.arg(name, db.sqldb() ? u" ON stamm"_s : QString()));
        for (const QString &anweisung : db.sqldb() ? postgresTrigger() : sqliteTrigger())
            db.exec(anweisung);
        // Old rows would add to the new sum. COUNT(*) yields a row even for an empty `stamm`, so
        // the counter starts with 0 and not with an empty table.
        db.exec(u"DELETE FROM %1"_s.arg(tabelle));
        db.exec(u"INSERT INTO %1 (Anzahl) SELECT COUNT(*) FROM stamm WHERE %2"_s.arg(tabelle, inDerListe(QString())));
    });
}

} // namespace

bool sicherstellen(db::Connection &connection)
{
    // Only this path folds rows, because a fresh count leaves a single row anyway.
    if (vollstaendig(connection)) {
        zaehlertabelle::zusammenfassen(connection, tabelle);
        zaehlertabelle::bereitMerken(connection, bereitMerkmal, true);
        return false;
    }
    anlegenUndZaehlen(connection);
    zaehlertabelle::bereitMerken(connection, bereitMerkmal, true);
    return true;
}

void neuZaehlen(db::Connection &connection)
{
    // Does not ask vollstaendig first, so a wrong number behind intact triggers is corrected too.
    anlegenUndZaehlen(connection);
    zaehlertabelle::bereitMerken(connection, bereitMerkmal, true);
}

QString zaehlSql(db::Connection &connection)
{
    // The caller must test for an empty string before running the statement.
    if (!zaehlertabelle::istBereit(connection, bereitMerkmal, tabelle, praefix, triggerNamen(connection)))
        return {};
    return zaehlertabelle::summeSql(tabelle);
}

} // namespace kalvero::schema::kontaktlistenzaehler
