#include "dbadmin/kontaktlistenbuchstaben.h"

#include "dbadmin/zaehlertabelle.h"

#include "platform/db/connection.h"
#include "platform/db/ordering.h"
#include "platform/db/sqlitefold.h"

#include <QSqlDriver>
#include <QSqlQuery>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace kalvero::schema::kontaktlistenbuchstaben {

namespace {

const QString funktionsname = u"kontaktlistenbuchstaben_zaehlen"_s;
constexpr int buchstaben = 26;
// PostgreSQL: the group of a missing surname, after every letter.
constexpr int ohneNamen = buchstaben + 1;

QStringList triggerNamen(const db::Connection &db)
{
    return zaehlertabelle::zeilenausloeser(db, u"kontaktlistenbuchstaben"_s);
}

using zaehlertabelle::inDerListe;

// The surname as the list orders it first: SQLite by its sort key, PostgreSQL under the German
// collation (or as stored where the server has none).
db::OrderTerm namensfolge(const db::Connection &db)
{
    return db::germanOrder({ { u"Nachname"_s, false, false, db::OrderTerm::Form::GermanText } }, db).first();
}

// The group of a contact whose columns are qualified by zeile (NEW. or OLD. in a trigger).
QString gruppe(const db::Connection &db, const QString &zeile)
{
    const QString name = zeile + db.quoteIdentifier(u"Nachname"_s);
    if (db.sqldb()) {
        const db::OrderTerm term = namensfolge(db);
        QString fall = u"CASE WHEN %1 IS NULL THEN %2"_s.arg(name).arg(ohneNamen);
        const QString ausdruck = db::termExpression(term, db).replace(db.quoteIdentifier(u"Nachname"_s), name);
        for (int i = buchstaben; i >= 1; --i)
            fall += u" WHEN %1 >= '%2'"_s.arg(ausdruck, QChar(u'A' + i - 1)) + u" THEN "_s + QString::number(i);
        return fall + u" ELSE 0 END"_s;
    }
    // The sort key's first character: before "a", a letter, or from "z" on (any other character
    // sorts after z). A number sorts before every text, a blob after.
    const QString erstes = db::germanSortInitialSql(name);
    return u"CASE WHEN typeof(%1) = 'blob' THEN %2 WHEN typeof(%1) <> 'text' OR %3 < 'a' THEN 0 WHEN %3 >= 'z'"
           u" THEN %2 ELSE unicode(%3) - 96 END"_s.arg(name)
        .arg(buchstaben)
        .arg(erstes);
}

QString hinzuzaehlen(const db::Connection &db, const QString &betrag, const QString &zeile)
{
    return u"UPDATE %1 SET Anzahl = Anzahl + %2 WHERE Gruppe = %3"_s.arg(tabelle, betrag, gruppe(db, zeile));
}

QStringList sqliteTrigger(const db::Connection &db)
{
    const auto trigger = [](const QString &name, const QString &ereignis, const QString &wenn,
                             const QStringList &schritte) {
        return u"CREATE TRIGGER %1 AFTER %2 ON stamm FOR EACH ROW WHEN %3\nBEGIN\n    %4;\nEND"_s.arg(
            name, ereignis, wenn, schritte.join(u";\n    "_s));
    };
    return {
        trigger(u"kontaktlistenbuchstaben_insert"_s, u"INSERT"_s, inDerListe(u"NEW."_s),
            { hinzuzaehlen(db, u"1"_s, u"NEW."_s) }),
        trigger(u"kontaktlistenbuchstaben_update"_s, u"UPDATE OF Nachname, NichtInListeAnzeigen"_s,
            u"%1 <> %2 OR %3 <> %4"_s.arg(
                inDerListe(u"OLD."_s), inDerListe(u"NEW."_s), gruppe(db, u"OLD."_s), gruppe(db, u"NEW."_s)),
            { hinzuzaehlen(db, u"-1"_s, u"OLD."_s) + u" AND "_s + inDerListe(u"OLD."_s),
                hinzuzaehlen(db, u"1"_s, u"NEW."_s) + u" AND "_s + inDerListe(u"NEW."_s) }),
        trigger(u"kontaktlistenbuchstaben_delete"_s, u"DELETE"_s, inDerListe(u"OLD."_s),
            { hinzuzaehlen(db, u"-1"_s, u"OLD."_s) }),
    };
}

// One row per group and statement whose number it changes; a statement that changes none adds
// nothing.
QStringList postgresTrigger(const db::Connection &db)
{
    const QString je = u"SELECT %1 AS g, %2 AS d FROM %3 WHERE %4"_s;
    const auto zeilen = [&](const QString &transition, const QString &betrag) {
        return je.arg(gruppe(db, QString()), betrag, transition, inDerListe(QString()));
    };
    const QString einfuegen = u"INSERT INTO %1 (Gruppe, Anzahl) SELECT g, SUM(d) FROM (%2) AS x GROUP BY g"
                              u" HAVING SUM(d) <> 0"_s;
    const QString funktion
        = u"CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$\nBEGIN\n"
          "    IF TG_OP = 'TRUNCATE' THEN\n        DELETE FROM %2;\n"
          "    ELSIF TG_OP = 'INSERT' THEN\n        %3;\n"
          "    ELSIF TG_OP = 'DELETE' THEN\n        %4;\n"
          "    ELSE\n        %5;\n    END IF;\n    RETURN NULL;\nEND\n$$"_s.arg(funktionsname, tabelle,
              einfuegen.arg(tabelle, zeilen(u"kalvero_neu"_s, u"1"_s)),
              einfuegen.arg(tabelle, zeilen(u"kalvero_alt"_s, u"-1"_s)),
              einfuegen.arg(tabelle,
                  zeilen(u"kalvero_neu"_s, u"1"_s) + u" UNION ALL "_s + zeilen(u"kalvero_alt"_s, u"-1"_s)));
    const auto trigger = [](const QString &name, const QString &ereignis, const QString &tabellen) {
        return u"CREATE TRIGGER %1 AFTER %2 ON stamm%3 FOR EACH STATEMENT EXECUTE FUNCTION %4()"_s.arg(
            name, ereignis, tabellen, funktionsname);
    };
    return {
        funktion,
        trigger(u"kontaktlistenbuchstaben_insert"_s, u"INSERT"_s, u" REFERENCING NEW TABLE AS kalvero_neu"_s),
        trigger(u"kontaktlistenbuchstaben_update"_s, u"UPDATE"_s,
            u" REFERENCING OLD TABLE AS kalvero_alt NEW TABLE AS kalvero_neu"_s),
        trigger(u"kontaktlistenbuchstaben_delete"_s, u"DELETE"_s, u" REFERENCING OLD TABLE AS kalvero_alt"_s),
        trigger(u"kontaktlistenbuchstaben_truncate"_s, u"TRUNCATE"_s, QString()),
    };
}

// PostgreSQL: whether the trigger function groups by the name order of this connection (a server
// that gained or lost the German collation orders the list otherwise).
bool gleicheFolge(db::Connection &db)
{
    if (!db.sqldb())
        return true;
    const QString quelle = db.scalar(u"SELECT prosrc FROM pg_proc WHERE proname = :name AND pronamespace = "
                                     u"(SELECT oid FROM pg_namespace WHERE nspname = current_schema())"_s,
                                 { { u"name"_s, funktionsname } })
                               .toString();
    return quelle.contains(gruppe(db, QString()));
}

bool vollstaendig(db::Connection &db)
{
    return zaehlertabelle::vollstaendig(db, tabelle, u"kontaktlistenbuchstaben"_s, triggerNamen(db))
        && gleicheFolge(db);
}

// Whether the counter is complete, remembered on the connection's driver.
const char *const bereitMerkmal = "kalvero_kontaktlistenbuchstaben";

void bereitMerken(db::Connection &db, bool bereit)
{
    zaehlertabelle::bereitMerken(db, bereitMerkmal, bereit);
}

// Every group's number, each counted as a range of the list's name order (its index serves it),
// which holds exactly the surnames that the triggers put into that group.
QString zaehlen(const db::Connection &db)
{
    const db::OrderTerm term = namensfolge(db);
    const QString name = db::termExpression(term, db);
    const auto grenze = [&](int i) {
        return u"'%1'"_s.arg(db::termValue(term, QString(QChar(u'A' + i - 1))).toString());
    };
    const auto anzahl = [&](int nummer, const QString &bereich) {
        return u"SELECT %1, (SELECT COUNT(*) FROM stamm WHERE NichtInListeAnzeigen = FALSE AND (%2))"_s.arg(
            QString::number(nummer), bereich);
    };
    // SQLite puts a missing surname first, PostgreSQL last.
    QStringList gruppen { anzahl(0,
        u"%1 < %2%3"_s.arg(name, grenze(1), db.sqldb() ? QString() : u" OR %1 IS NULL"_s.arg(name))) };
    for (int i = 1; i < buchstaben; ++i)
        gruppen << anzahl(i, u"%1 >= %2 AND %1 < %3"_s.arg(name, grenze(i), grenze(i + 1)));
    gruppen << anzahl(buchstaben, u"%1 >= %2"_s.arg(name, grenze(buchstaben)));
    if (db.sqldb())
        gruppen << anzahl(ohneNamen, name + u" IS NULL"_s);
    return gruppen.join(u" UNION ALL "_s);
}

// Creates what is missing and counts every contact once, while no other session can change
// `stamm` (SQLite: the write transaction; PostgreSQL: the table lock).
void anlegenUndZaehlen(db::Connection &db)
{
    db.transaction([&] {
        db.exec(db.pick(u"CREATE TABLE IF NOT EXISTS %1 (Gruppe INTEGER PRIMARY KEY, Anzahl INTEGER NOT NULL)"_s,
            u"CREATE TABLE IF NOT EXISTS %1 (Gruppe INTEGER NOT NULL, Anzahl BIGINT NOT NULL)"_s)
                    .arg(tabelle));
        if (db.sqldb())
            db.exec(u"LOCK TABLE stamm IN SHARE ROW EXCLUSIVE MODE"_s);
        for (const QString &name : triggerNamen(db))
            db.exec(u"DROP TRIGGER IF EXISTS %1%2"_s.arg(name, db.sqldb() ? u" ON stamm"_s : QString()));
        for (const QString &anweisung : db.sqldb() ? postgresTrigger(db) : sqliteTrigger(db))
            db.exec(anweisung);
        db.exec(u"DELETE FROM %1"_s.arg(tabelle));
        db.exec(u"INSERT INTO %1 (Gruppe, Anzahl) %2"_s.arg(tabelle, zaehlen(db)));
    });
}

// PostgreSQL: the rows that statements added, folded into one per group. Rows that other
// sessions add meanwhile are not in this statement's snapshot and stay.
void zusammenfassen(db::Connection &db)
{
    if (!db.sqldb() || db.scalar(u"SELECT COUNT(*) FROM %1"_s.arg(tabelle)).toInt() <= ohneNamen + 1)
        return;
    db.exec(u"WITH weg AS (DELETE FROM %1 RETURNING Gruppe, Anzahl)"
            " INSERT INTO %1 (Gruppe, Anzahl) SELECT Gruppe, SUM(Anzahl) FROM weg GROUP BY Gruppe"_s.arg(tabelle));
}

} // namespace

bool sicherstellen(db::Connection &connection)
{
    if (vollstaendig(connection)) {
        zusammenfassen(connection);
        bereitMerken(connection, true);
        return false;
    }
    anlegenUndZaehlen(connection);
    bereitMerken(connection, true);
    return true;
}

void neuZaehlen(db::Connection &connection)
{
    anlegenUndZaehlen(connection);
    bereitMerken(connection, true);
}

std::optional<Stelle> stelle(db::Connection &connection, QChar buchstabe)
{
    const QChar gross = buchstabe.toUpper();
    if (gross < u'A' || gross > u'Z')
        return std::nullopt;
    QVariant bereit = connection.database().driver()->property(bereitMerkmal);
    if (!bereit.isValid()) {
        bereit = vollstaendig(connection);
        bereitMerken(connection, bereit.toBool());
    }
    if (!bereit.toBool())
        return std::nullopt;
    QSqlQuery summen = connection.exec(
        u"SELECT CAST(COALESCE(SUM(CASE WHEN Gruppe < :gruppe THEN Anzahl ELSE 0 END), 0) AS INTEGER),"
        u" CAST(COALESCE(SUM(Anzahl), 0) AS INTEGER) FROM %1"_s.arg(tabelle),
        { { u"gruppe"_s, gross.unicode() - u'A' + 1 } });
    if (!summen.next())
        return std::nullopt;
    return Stelle { summen.value(0).toInt(), summen.value(1).toInt() };
}

} // namespace kalvero::schema::kontaktlistenbuchstaben
