#include "dbadmin/geburtstagskalenderstand.h"

#include "dbadmin/zaehlertabelle.h"

#include "platform/db/connection.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace kalvero::schema::geburtstagskalenderstand {

namespace {

const QString funktionsname = u"geburtstagskalender_geaendert"_s;
const QString registerfunktionsname = u"geburtstagskalender_register_geaendert"_s;

// One trigger: its table, its event and, for an update, the columns whose change counts.
struct Kalenderausloeser
{
    QString name; // lower case, as PostgreSQL keeps unquoted names
    QString tabelle;
    QString ereignis;
    QStringList spalten;
};

const Kalenderausloeser kalenderausloeser[] = {
    { u"geburtstagskalender_geburtsdaten_insert"_s, u"Geburtsdaten"_s, u"INSERT"_s, {} },
    { u"geburtstagskalender_geburtsdaten_update"_s, u"Geburtsdaten"_s, u"UPDATE"_s, {} },
    { u"geburtstagskalender_geburtsdaten_delete"_s, u"Geburtsdaten"_s, u"DELETE"_s, {} },
    { u"geburtstagskalender_personal_insert"_s, u"Personal"_s, u"INSERT"_s, {} },
    { u"geburtstagskalender_personal_update"_s, u"Personal"_s, u"UPDATE"_s,
        { u"Personalnummer"_s, u"Nachname"_s, u"Vorname"_s, u"Farbe"_s } },
    { u"geburtstagskalender_personal_delete"_s, u"Personal"_s, u"DELETE"_s, {} },
    { u"geburtstagskalender_sysdat_update"_s, u"sysdat"_s, u"UPDATE"_s, { u"AnzeigeGeburtstage"_s } },
};

// The statement that raises the count by menge, an SQL expression.
QString zaehlen(const QString &menge = u"1"_s)
{
    return u"UPDATE Schluesselzaehler SET Wert = Wert + %1 WHERE Tabelle = '%2'"_s.arg(menge, zaehler());
}

// An update counts only when one of the named columns changed: staff logins and the settings
// are written for other reasons all the time.
QString bedingung(const db::Connection &db, const Kalenderausloeser &a)
{
    QStringList vergleiche;
    for (const QString &spalte : a.spalten)
        vergleiche << u"OLD.%1%2NEW.%1"_s.arg(spalte, db.pick(u" IS NOT "_s, u" IS DISTINCT FROM "_s));
    return vergleiche.join(u" OR "_s);
}

QString ereignisMitSpalten(const Kalenderausloeser &a)
{
    return a.spalten.isEmpty() ? a.ereignis : u"%1 OF %2"_s.arg(a.ereignis, a.spalten.join(u", "_s));
}

QString sqliteTrigger(const db::Connection &db, const Kalenderausloeser &a)
{
    const QString wenn = a.spalten.isEmpty() ? QString() : u" WHEN "_s + bedingung(db, a);
    return u"CREATE TRIGGER %1 AFTER %2 ON %3 FOR EACH ROW%4\nBEGIN\n    %5;\nEND"_s.arg(
        a.name, ereignisMitSpalten(a), a.tabelle, wenn, zaehlen());
}

// The register's own triggers count once per statement by the rows it changed: every row of a
// statement raising the same counter row made each further raise in the same transaction walk
// past all the row's earlier versions (a bulk write of the register slowed down with its length).
bool zaehltJeAnweisung(const Kalenderausloeser &a)
{
    return a.tabelle == u"Geburtsdaten"_s;
}

// One count per changed row, as on SQLite: a statement that changes no row counts nothing (a
// contact's save deletes its birthday rows whether it has any or not).
QString postgresTrigger(const db::Connection &db, const Kalenderausloeser &a)
{
    if (zaehltJeAnweisung(a)) {
        const QString tabellen = a.ereignis == u"DELETE"_s ? u"OLD TABLE AS kalvero_alt"_s
                                                            : u"NEW TABLE AS kalvero_neu"_s;
        return u"CREATE TRIGGER %1 AFTER %2 ON %3 REFERENCING %4 FOR EACH STATEMENT EXECUTE FUNCTION %5()"_s.arg(
            a.name, a.ereignis, a.tabelle, tabellen, registerfunktionsname);
    }
    const QString wenn = a.spalten.isEmpty() ? QString() : u" WHEN (%1)"_s.arg(bedingung(db, a));
    return u"CREATE TRIGGER %1 AFTER %2 ON %3 FOR EACH ROW%4 EXECUTE FUNCTION %5()"_s.arg(
        a.name, ereignisMitSpalten(a), a.tabelle, wenn, funktionsname);
}

QStringList postgresFunktionen()
{
    return { u"CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$\nBEGIN\n    %2;\n"
             "    RETURN NULL;\nEND\n$$"_s.arg(funktionsname, zaehlen()),
        u"CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$\n"
        "DECLARE\n    n bigint;\nBEGIN\n"
        "    IF TG_OP = 'DELETE' THEN\n        SELECT COUNT(*) INTO n FROM kalvero_alt;\n"
        "    ELSE\n        SELECT COUNT(*) INTO n FROM kalvero_neu;\n    END IF;\n"
        "    IF n > 0 THEN\n        %2;\n    END IF;\n    RETURN NULL;\nEND\n$$"_s.arg(
            registerfunktionsname, zaehlen(u"n"_s)) };
}

// The row that holds the count the calendar was last built at, one for each choice of ages.
QString bauzeile(bool alleAlter)
{
    return alleAlter ? u"GeburtstagskalenderAlle"_s : u"GeburtstagskalenderRunde"_s;
}

} // namespace

QString zaehler()
{
    return u"Geburtstagskalender"_s;
}

bool sicherstellen(db::Connection &connection)
{
    const QStringList vorhanden = zaehlertabelle::vorhandeneTrigger(connection, u"geburtstagskalender"_s);
    QStringList neu;
    for (const Kalenderausloeser &a : kalenderausloeser) {
        if (!vorhanden.contains(a.name))
            neu << connection.pick(sqliteTrigger(connection, a), postgresTrigger(connection, a));
    }
    // PostgreSQL: register triggers that still count row by row are replaced in one step, under
    // the lock that dropping a trigger takes, so no change goes uncounted meanwhile. They count
    // rightly, only slower: when the lock is not had soon, they stay until the next connect.
    QStringList ersetzen;
    if (connection.sqldb()) {
        const QStringList zeilenweise = zaehlertabelle::zeilenweiseTrigger(connection, u"geburtstagskalender"_s);
        for (const Kalenderausloeser &a : kalenderausloeser)
            if (zaehltJeAnweisung(a) && zeilenweise.contains(a.name))
                ersetzen << u"DROP TRIGGER %1 ON %2"_s.arg(a.name, a.tabelle) << postgresTrigger(connection, a);
    }
    const bool zeileFehlt = stand(connection).isNull();
    if (neu.isEmpty() && ersetzen.isEmpty() && !zeileFehlt)
        return false;
    connection.transaction([&] {
        connection.exec(u"INSERT INTO Schluesselzaehler (Tabelle, Wert) VALUES (:t, 0)"
                        " ON CONFLICT (Tabelle) DO NOTHING"_s,
            { { u"t"_s, zaehler() } });
        if (connection.sqldb() && (!neu.isEmpty() || !ersetzen.isEmpty()))
            for (const QString &funktion : postgresFunktionen())
                connection.exec(funktion);
        zaehlertabelle::triggerErsetzen(connection, ersetzen);
        for (const QString &anweisung : neu)
            connection.exec(anweisung);
        // What changed while nothing counted is unknown: the next rewrite reads everything.
        if (!neu.isEmpty() || zeileFehlt)
            neuBauen(connection);
    });
    return !neu.isEmpty();
}

QVariant stand(db::Connection &connection)
{
    return connection.scalar(
        u"SELECT Wert FROM Schluesselzaehler WHERE Tabelle = :t"_s, { { u"t"_s, zaehler() } });
}

QVariant gebautBei(db::Connection &connection, bool alleAlter)
{
    return connection.scalar(
        u"SELECT Wert FROM Schluesselzaehler WHERE Tabelle = :t"_s, { { u"t"_s, bauzeile(alleAlter) } });
}

void gebautVermerken(db::Connection &connection, bool alleAlter, const QVariant &stand)
{
    connection.exec(
        u"DELETE FROM Schluesselzaehler WHERE Tabelle = :t"_s, { { u"t"_s, bauzeile(!alleAlter) } });
    connection.exec(u"INSERT INTO Schluesselzaehler (Tabelle, Wert) VALUES (:t, :stand)"
                    " ON CONFLICT (Tabelle) DO UPDATE SET Wert = excluded.Wert"_s,
        { { u"t"_s, bauzeile(alleAlter) }, { u"stand"_s, stand } });
}

QStringList registerausloeser()
{
    return { kalenderausloeser[0].name, kalenderausloeser[2].name };
}

void aenderungenZaehlen(db::Connection &connection, qint64 anzahl)
{
    if (anzahl > 0)
        connection.exec(u"UPDATE Schluesselzaehler SET Wert = Wert + :n WHERE Tabelle = :t"_s,
            { { u"n"_s, anzahl }, { u"t"_s, zaehler() } });
}

void neuBauen(db::Connection &connection)
{
    connection.exec(u"DELETE FROM Schluesselzaehler WHERE Tabelle IN (:runde, :alle)"_s,
        { { u"runde"_s, bauzeile(false) }, { u"alle"_s, bauzeile(true) } });
}

} // namespace kalvero::schema::geburtstagskalenderstand
