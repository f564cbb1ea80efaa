/*
 * Creates a login role and a database owned by it on a PostgreSQL server, and takes both back if
 * the run fails. anlegen() works through one administrator connection, opened at first use: it
 * checks the database name, creates or accepts the role, creates the database, limits who may
 * connect and finally logs in as the role. Two flags record what was really created, and
 * rueckgaengig() drops by them alone. Names go through bezeichner() wherever they enter a
 * statement as text.
 */
#include "dbadmin/serverdatenbank.h"

#include "core/start/datenbankverbindung.h"
#include "platform/app/error.h"
#include "platform/crypto/scram.h"
#include "platform/db/errors.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

using namespace Qt::StringLiterals;
using kalvero::db::Connection;
using kalvero::db::DbError;

namespace kalvero::schema::serverdatenbank {

namespace {

// A statement that takes no parameters (CREATE ROLE, CREATE DATABASE): its names are quoted here
// and its one literal is a verifier of base64 characters.
void ausfuehren(Connection &verbindung, const QString &sql)
{
    // PostgreSQL takes no bound parameters in such statements, so the finished text is run
    // directly. The error leaves the statement's field empty, because the text can contain the
    // password verifier.
    QSqlQuery query(verbindung.database());
    if (!query.exec(sql))
        throw DbError(u"Die Anweisung wurde vom Server abgewiesen."_s, {}, query.lastError().text());
}

// Doubles each single quote, so that O'Hara becomes 'O''Hara' and the text cannot end the literal
// early.
QString literal(const QString &text)
{
    QString inhalt = text;
    return u'\'' + inhalt.replace(u'\'', u"''"_s) + u'\'';
}

} // namespace

std::shared_ptr<Connection> verbinden(const Zugang &zugang, const QString &datenbank, const QString &name)
{
    db::PostgresParams parameter;
    teileServerAdresse(zugang.server, parameter.host, parameter.port);
    parameter.database = datenbank;
    parameter.user = zugang.benutzer;
    parameter.password = zugang.passwort;
    return Connection::openPostgres(parameter, name);
}

// The connection is not kept: the returned pointer is dropped at once. Only a DbError counts as a
// failed login; other exceptions pass through to the caller.
bool verbindungTesten(const Zugang &zugang, const QString &datenbank)
{
    try {
        verbinden(zugang, datenbank, u"Verbindungstest_"_s + QUuid::createUuid().toString(QUuid::Id128));
        return true;
    } catch (const DbError &) {
        return false;
    }
}

// Doubles each double quote inside the name, so a"b becomes "a""b". The quotes also stop
// PostgreSQL from folding capitals to lower case.
QString bezeichner(const QString &name)
{
    QString inhalt = name;
    return u'"' + inhalt.replace(u'"', u"\"\""_s) + u'"';
}

// Stores the values and contacts no server yet. The protocol function must be callable, since the
// steps call it without asking.
Neuanlage::Neuanlage(
    Zugang administrator, QString datenbank, QString rolle, QString rollenpasswort, Protokoll protokoll)
    : m_admin(std::move(administrator))
    , m_datenbank(std::move(datenbank))
    , m_rolle(std::move(rolle))
    , m_rollenpasswort(std::move(rollenpasswort))
    , m_protokoll(std::move(protokoll))
{ }

Neuanlage::~Neuanlage() = default;

// Connects to the maintenance database, because the new one does not exist at first and PostgreSQL
// cannot drop the database a session is connected to. If opening throws, the pointer stays empty
// and the next call tries again.
Connection &Neuanlage::administrator()
{
    if (!m_verbindung)
        m_verbindung = verbinden(
            m_admin, wartungsdatenbank, u"Neuanlage_"_s + QUuid::createUuid().toString(QUuid::Id128));
    return *m_verbindung;
}

// The comparison is exact in case, which fits the quoted name that CREATE DATABASE receives.
bool Neuanlage::datenbankVorhanden()
{
    return administrator()
               .scalar(u"SELECT count(*) FROM pg_database WHERE datname = :n"_s, { { u"n"_s, m_datenbank } })
               .toInt()
        > 0;
}

// CREATE DATABASE cannot run in a transaction, so no rollback covers these steps. After an
// exception, what was already created remains until rueckgaengig() is called.
void Neuanlage::anlegen()
{
    Connection &admin = administrator();
    if (datenbankVorhanden())
        throw Error(u"Datenbank ist bereits vorhanden, bitte einen anderen Datenbanknamen vergeben"_s);

    QSqlQuery rolle
        = admin.exec(u"SELECT rolsuper, rolcreaterole, rolcreatedb FROM pg_roles WHERE rolname = :n"_s,
            { { u"n"_s, m_rolle } });
    // An existing role keeps its password and its flag stays false, so undoing never drops it.
    // Whether the given password fits shows in the login check at the end.
    if (rolle.next()) {
        // The program's login must not be able to do more than work in its own database.
        if (rolle.value(0).toBool() || rolle.value(1).toBool() || rolle.value(2).toBool())
            throw Error(
                u"Der Benutzer %1 hat Verwaltungsrechte auf dem Server und kann nicht als Benutzer des "
                "Programms dienen. Bitte einen anderen Benutzernamen vergeben."_s.arg(m_rolle));
        m_protokoll(u"Benutzer existiert bereits und wird nicht angelegt"_s);
    } else {
        ausfuehren(admin,
            u"CREATE ROLE %1 LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOREPLICATION PASSWORD %2"_s.arg(
                bezeichner(m_rolle), literal(scramSha256Verifier(m_rollenpasswort))));
        // Set right after the statement succeeded, so that any later failure removes the role.
        m_rolleAngelegt = true;
        m_protokoll(u"Benutzer wurde angelegt"_s);
    }

    m_protokoll(u"erstelle neue Datenbank"_s);
    // The role must exist by now, as it becomes the owner. template0 is the template that permits
    // an encoding other than that of the server's default template.
    ausfuehren(admin,
        u"CREATE DATABASE %1 OWNER %2 TEMPLATE template0 ENCODING 'UTF8'"_s.arg(
            bezeichner(m_datenbank), bezeichner(m_rolle)));
    m_datenbankAngelegt = true;
    if (!datenbankVorhanden())
        throw Error(u"Datenbank konnte nicht erstellt werden"_s);
    m_protokoll(u"Datenbank erstellt"_s);
    // Only the program's login may connect; the owner has every right inside its database.
    ausfuehren(admin, u"REVOKE ALL ON DATABASE %1 FROM PUBLIC"_s.arg(bezeichner(m_datenbank)));
    ausfuehren(admin,
        u"GRANT CONNECT, TEMPORARY ON DATABASE %1 TO %2"_s.arg(bezeichner(m_datenbank), bezeichner(m_rolle)));

    m_protokoll(u"Verbindungsprüfung für neuen SQL-Benutzer..."_s);
    // Logs in with the role's own data, not the administrator's, and so also finds a wrong
    // password of an existing role or a server rule that keeps it out.
    if (!verbindungTesten({ m_admin.server, m_rolle, m_rollenpasswort }, m_datenbank)) {
        m_protokoll(u"Verbindungsprüfung für neuen SQL-Benutzer...gescheitert"_s);
        throw Error(
            u"Datenbankverbindung mit neuen Benutzerdaten nicht erfolgreich, Vorgang wird abgebrochen"_s);
    }
    m_protokoll(u"Verbindungsprüfung für neuen SQL-Benutzer...erfolgreich abgeschlossen"_s);
}

// The database goes first, since PostgreSQL refuses to drop a role that still owns one. Each flag
// is cleared after its drop, so a repeated call tries just what is left.
void Neuanlage::rueckgaengig()
{
    try {
        Connection &admin = administrator();
        if (m_datenbankAngelegt) {
            // Sessions the failed run left open would keep the database alive.
            admin.exec(
                u"SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = :n AND pid <> pg_backend_pid()"_s,
                { { u"n"_s, m_datenbank } });
            ausfuehren(admin, u"DROP DATABASE IF EXISTS %1"_s.arg(bezeichner(m_datenbank)));
            m_datenbankAngelegt = false;
            m_protokoll(u"Datenbank wieder entfernt"_s);
        }
        // Not reached when dropping the database threw; the role then stays with its flag set.
        if (m_rolleAngelegt) {
            ausfuehren(admin, u"DROP ROLE IF EXISTS %1"_s.arg(bezeichner(m_rolle)));
            m_rolleAngelegt = false;
            m_protokoll(u"Benutzer wieder entfernt"_s);
        }
    } catch (const DbError &e) {
        m_protokoll(u"Aufräumen gescheitert: "_s + e.engineText());
    }
}

// False for a role that was there before, and again once rueckgaengig() has dropped it.
bool Neuanlage::rolleAngelegt() const
{
    return m_rolleAngelegt;
}

bool Neuanlage::datenbankAngelegt() const
{
    return m_datenbankAngelegt;
}

} // namespace kalvero::schema::serverdatenbank
