#include "dbadmin/emailadressindex.h"

#include "dbadmin/zaehlertabelle.h"
#include "platform/db/connection.h"
#include "platform/db/values.h"

#include <iterator>

using namespace Qt::StringLiterals;

namespace kalvero::schema::emailadressindex {

namespace {

// One address column of a contact with the names that go with it.
struct Adressspalte
{
    QString email;
    QString nachname;
    QString vorname;
};

const Adressspalte adressspalten[] = {
    { u"EMail"_s, u"Nachname"_s, u"Vorname"_s },
    { u"EMail2"_s, u"Nachname"_s, u"Vorname"_s },
    { u"EMail3"_s, u"NachnameLebenspartner"_s, u"VornameLebenspartner"_s },
};

// The columns of `stamm` whose change changes the index.
const QStringList quellspalten { u"Referenz"_s, u"EMail"_s, u"EMail2"_s, u"EMail3"_s, u"Nachname"_s,
    u"Vorname"_s, u"NachnameLebenspartner"_s, u"VornameLebenspartner"_s, u"KeinNewsletter"_s,
    u"Kundennummer"_s };

const QString funktionsname = u"emailadressen_abgleich"_s;
// PostgreSQL: new contacts' rows are written once per statement, from its new rows (a COPY of
// many contacts ran the three statements for every one of them).
const QString neuFunktionsname = u"emailadressen_neu"_s;

struct Ausloeser
{
    QString name;
    QString ereignis;
};

// Lower case, as PostgreSQL keeps unquoted names.
const Ausloeser ausloeser[] = {
    { u"emailadressen_insert"_s, u"INSERT"_s },
    { u"emailadressen_update"_s, u"UPDATE"_s },
    { u"emailadressen_delete"_s, u"DELETE"_s },
};

QString gleich(const db::Connection &db)
{
    return db.pick(u" IS "_s, u" IS NOT DISTINCT FROM "_s);
}

QString ungleich(const db::Connection &db)
{
    return db.pick(u" IS NOT "_s, u" IS DISTINCT FROM "_s);
}

// The index row e (a table name or alias) holds the values contact s gives to every row.
QString kontaktwerte(const db::Connection &db, const QString &e)
{
    return u"%1.Referenz = s.Referenz AND %1.KeinNewsletter%2s.KeinNewsletter AND %1.Kundennummer%2s.Kundennummer"_s
        .arg(e, gleich(db));
}

// The index row e equals what contact s gives for one address column.
QString gleicheAdresszeile(const db::Connection &db, const QString &e, const Adressspalte &spalte)
{
    return u"(%1.Email = s.%2 AND %1.Nachname%5s.%3 AND %1.Vorname%5s.%4)"_s.arg(
        e, spalte.email, spalte.nachname, spalte.vorname, gleich(db));
}

// wo: the rows of the index to look at, empty for all. SQLite takes no alias in a trigger's
// DELETE, so the rows are named by the table.
QString ueberzaehligeLoeschen(const db::Connection &db, const QString &wo)
{
    QStringList zeilen;
    for (const Adressspalte &spalte : adressspalten)
        zeilen << gleicheAdresszeile(db, u"EmailAdressen"_s, spalte);
    return u"DELETE FROM EmailAdressen WHERE %1(EmailAdressen.Email IS NULL OR EmailAdressen.Email = ''"
           " OR NOT EXISTS (SELECT 1 FROM stamm s WHERE %2 AND (%3)))"_s.arg(
               wo.isEmpty() ? QString() : wo + u" AND "_s, kontaktwerte(db, u"EmailAdressen"_s),
               zeilen.join(u" OR "_s));
}

QString doppelteLoeschen(const db::Connection &db)
{
    return u"DELETE FROM EmailAdressen WHERE EXISTS (SELECT 1 FROM EmailAdressen d"
           " WHERE d.Referenz = EmailAdressen.Referenz AND d.Email = EmailAdressen.Email"
           " AND d.Nachname%1EmailAdressen.Nachname AND d.Vorname%1EmailAdressen.Vorname"
           " AND d.KeinNewsletter%1EmailAdressen.KeinNewsletter"
           " AND d.Kundennummer%1EmailAdressen.Kundennummer AND d.ID < EmailAdressen.ID)"_s.arg(gleich(db));
}

// wo: the contacts to look at, empty for all.
QString fehlendeEinfuegen(const db::Connection &db, const Adressspalte &spalte, const QString &wo)
{
    return u"INSERT INTO EmailAdressen (Nachname, Vorname, Email, KeinNewsletter, Kundennummer, Referenz)"
           " SELECT s.%1, s.%2, s.%3, s.KeinNewsletter, s.Kundennummer, s.Referenz"
           " FROM stamm s WHERE %4s.%3 IS NOT NULL AND s.%3 <> ''"
           " AND NOT EXISTS (SELECT 1 FROM EmailAdressen e WHERE %5 AND %6)"_s.arg(spalte.nachname,
               spalte.vorname, spalte.email, wo.isEmpty() ? QString() : wo + u" AND "_s,
               kontaktwerte(db, u"e"_s), gleicheAdresszeile(db, u"e"_s, spalte));
}

QStringList einfuegenFuer(const db::Connection &db, const QString &wo)
{
    QStringList anweisungen;
    for (const Adressspalte &spalte : adressspalten)
        anweisungen << fehlendeEinfuegen(db, spalte, wo);
    return anweisungen;
}

// What each trigger event does to the one contact: a deleted contact's rows go, a changed
// contact's rows are reconciled under its old and new key, a new contact's rows come.
QStringList schritteBei(const db::Connection &db, const QString &ereignis)
{
    const QString neu = u"s.Referenz = NEW.Referenz"_s;
    if (ereignis == u"INSERT")
        return einfuegenFuer(db, neu);
    if (ereignis == u"DELETE")
        return { ueberzaehligeLoeschen(db, u"EmailAdressen.Referenz = OLD.Referenz"_s) };
    return QStringList { ueberzaehligeLoeschen(
               db, u"EmailAdressen.Referenz IN (OLD.Referenz, NEW.Referenz)"_s) }
    + einfuegenFuer(db, neu);
}

// Saving a contact writes every column; only a change of a column the index holds touches it.
QString geaendert(const db::Connection &db)
{
    QStringList vergleiche;
    for (const QString &spalte : quellspalten)
        vergleiche << u"OLD.%1%2NEW.%1"_s.arg(spalte, ungleich(db));
    return vergleiche.join(u" OR "_s);
}

QString ereignisMitSpalten(const QString &ereignis)
{
    return ereignis == u"UPDATE" ? u"UPDATE OF "_s + quellspalten.join(u", "_s) : ereignis;
}

QString sqliteTrigger(const db::Connection &db, const Ausloeser &a)
{
    return u"CREATE TRIGGER %1 AFTER %2 ON stamm FOR EACH ROW%3\nBEGIN\n    %4;\nEND"_s.arg(a.name,
        ereignisMitSpalten(a.ereignis), a.ereignis == u"UPDATE" ? u" WHEN "_s + geaendert(db) : QString(),
        schritteBei(db, a.ereignis).join(u";\n    "_s));
}

// PostgreSQL: the rows of a statement's new contacts (transition table kalvero_neu), written as
// the row trigger wrote them one contact after the other: per contact its three address
// columns in order, each left out when an earlier column of the same contact or a stored row
// already holds it; the IDs come in the same order.
QString neueAusTransition()
{
    QStringList spalten;
    for (int k = 0; k < int(std::size(adressspalten)); ++k)
        spalten << u"(%1, s.%2, s.%3, s.%4)"_s.arg(QString::number(k), adressspalten[k].email,
            adressspalten[k].nachname, adressspalten[k].vorname);
    const QString werte = u"(VALUES %1)"_s.arg(spalten.join(u", "_s));
    return u"INSERT INTO EmailAdressen (Nachname, Vorname, Email, KeinNewsletter, Kundennummer, Referenz)"
           " SELECT v.n, v.v, v.e, s.KeinNewsletter, s.Kundennummer, s.Referenz"
           " FROM (SELECT row_number() OVER () AS kalvero_nr, * FROM kalvero_neu) s"
           " CROSS JOIN LATERAL %1 AS v(k, e, n, v)"
           " WHERE v.e IS NOT NULL AND v.e <> ''"
           " AND NOT EXISTS (SELECT 1 FROM %1 AS f(k, e, n, v) WHERE f.k < v.k AND f.e = v.e"
           " AND f.n IS NOT DISTINCT FROM v.n AND f.v IS NOT DISTINCT FROM v.v)"
           " AND NOT EXISTS (SELECT 1 FROM EmailAdressen e WHERE e.Referenz = s.Referenz"
           " AND e.KeinNewsletter IS NOT DISTINCT FROM s.KeinNewsletter"
           " AND e.Kundennummer IS NOT DISTINCT FROM s.Kundennummer AND e.Email = v.e"
           " AND e.Nachname IS NOT DISTINCT FROM v.n AND e.Vorname IS NOT DISTINCT FROM v.v)"
           " ORDER BY s.kalvero_nr, v.k"_s.arg(werte);
}

QStringList postgresFunktionen(const db::Connection &db)
{
    QStringList zweige;
    for (const Ausloeser &a : ausloeser)
        if (a.ereignis != u"INSERT")
            zweige << u"IF TG_OP = '%1' THEN\n        %2;\n    END IF;"_s.arg(
                a.ereignis, schritteBei(db, a.ereignis).join(u";\n        "_s));
    const auto funktion = [](const QString &name, const QString &rumpf) {
        return u"CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$\nBEGIN\n    %2\n"
               "    RETURN NULL;\nEND\n$$"_s.arg(name, rumpf);
    };
    return { funktion(funktionsname, zweige.join(u"\n    "_s)),
        funktion(neuFunktionsname, neueAusTransition() + u';') };
}

QString postgresTrigger(const db::Connection &db, const Ausloeser &a)
{
    if (a.ereignis == u"INSERT")
        return u"CREATE TRIGGER %1 AFTER INSERT ON stamm REFERENCING NEW TABLE AS kalvero_neu"
               " FOR EACH STATEMENT EXECUTE FUNCTION %2()"_s.arg(a.name, neuFunktionsname);
    return u"CREATE TRIGGER %1 AFTER %2 ON stamm FOR EACH ROW%3 EXECUTE FUNCTION %4()"_s.arg(a.name,
        ereignisMitSpalten(a.ereignis),
        a.ereignis == u"UPDATE" ? u" WHEN (%1)"_s.arg(geaendert(db)) : QString(), funktionsname);
}

bool triggerVorhanden(db::Connection &db, const QString &name)
{
    return db.scalar(db.pick(u"SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name = :n"_s,
                         u"SELECT COUNT(*) FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid"
                         " WHERE c.relname = 'stamm' AND c.relnamespace = (SELECT oid FROM pg_namespace "
                         "WHERE nspname = current_schema())"
                         " AND t.tgname = :n"_s),
                 { { u"n"_s, name } })
               .toInt()
        > 0;
}

void vollAbgleichen(db::Connection &db)
{
    db.exec(ueberzaehligeLoeschen(db, QString()));
    db.exec(doppelteLoeschen(db));
    for (const QString &anweisung : einfuegenFuer(db, QString()))
        db.exec(anweisung);
}

// The triggers that are missing, with the trigger function on PostgreSQL.
QStringList fehlendeTrigger(db::Connection &connection)
{
    QStringList trigger;
    for (const Ausloeser &a : ausloeser) {
        if (!triggerVorhanden(connection, a.name))
            trigger << connection.pick(sqliteTrigger(connection, a), postgresTrigger(connection, a));
    }
    if (!trigger.isEmpty() && connection.sqldb())
        trigger = postgresFunktionen(connection) + trigger;
    return trigger;
}

// PostgreSQL: an insert trigger made before it ran once per statement is replaced, in one step
// under the lock that dropping a trigger takes, so no new contact is missed. The old one writes
// rightly, only slower: when the lock is not had soon, it stays until the next connect.
QStringList zeilenweiseErsetzen(db::Connection &connection)
{
    const QString name = ausloeser[0].name;
    if (!zaehlertabelle::zeilenweiseTrigger(connection, u"emailadressen"_s).contains(name))
        return {};
    return postgresFunktionen(connection)
        + QStringList { u"DROP TRIGGER %1 ON stamm"_s.arg(name), postgresTrigger(connection, ausloeser[0]) };
}

} // namespace

bool sicherstellen(db::Connection &connection)
{
    const QStringList ersetzen = zeilenweiseErsetzen(connection);
    const QStringList anweisungen = fehlendeTrigger(connection);
    if (anweisungen.isEmpty() && ersetzen.isEmpty())
        return false;
    connection.transaction([&] {
        zaehlertabelle::triggerErsetzen(connection, ersetzen);
        for (const QString &anweisung : anweisungen)
            connection.exec(anweisung);
        // What changed while a trigger was missing is not in the index.
        if (!anweisungen.isEmpty())
            vollAbgleichen(connection);
    });
    return !anweisungen.isEmpty();
}

void abgleichen(db::Connection &connection)
{
    connection.transaction([&] { vollAbgleichen(connection); });
}

void neueKontakteEintragen(db::Connection &connection, const QList<double> &referenzen)
{
    if (referenzen.isEmpty())
        return;
    // Keys are numbers the program holds, written into the statement.
    QStringList liste;
    for (double referenz : referenzen)
        liste << db::formatKey(referenz);
    for (const QString &anweisung : einfuegenFuer(connection, u"s.Referenz IN (%1)"_s.arg(liste.join(u", "_s))))
        connection.exec(anweisung);
}

QString einfuegeausloeser()
{
    return ausloeser[0].name;
}

} // namespace kalvero::schema::emailadressindex
