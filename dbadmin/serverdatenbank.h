#pragma once

#include "platform/db/connection.h"

#include <QString>
#include <functional>
#include <memory>

// A new PostgreSQL database for the main program: the server's administrator, typed by the user
// and never stored, creates the program's login role and its database. The role owns the
// database and has no further rights on the server (no superuser, no CREATEROLE, no CREATEDB);
// its password reaches the server only as a SCRAM verifier built here.
namespace kalvero::schema::serverdatenbank {

// A login on the server, typed by the user.
struct Zugang
{
    QString server; // host name, address or socket folder, optionally "host:port"
    QString benutzer;
    QString passwort;
};

// Opens a connection with the driver's setters (never a connection string); throws db::DbError.
std::shared_ptr<db::Connection> verbinden(
    const Zugang &zugang, const QString &datenbank, const QString &name);
// True when the login works on the database; the reason of a failure is not shown.
bool verbindungTesten(const Zugang &zugang, const QString &datenbank);

// A name as a PostgreSQL identifier in double quotes, case and every character kept.
QString bezeichner(const QString &name);

// The work of one run. What it created is recorded, so that a failed run removes exactly that.
class Neuanlage
{
public:
    using Protokoll = std::function<void(const QString &zeile)>;

    Neuanlage(
        Zugang administrator, QString datenbank, QString rolle, QString rollenpasswort, Protokoll protokoll);
    ~Neuanlage();

    // True when a database of exactly this name exists (name bound as a parameter).
    bool datenbankVorhanden();
    // Creates the role when it does not exist (an existing one keeps its password, but is refused
    // when it holds server rights), then the database owned by it, and checks the role's login.
    // Throws kalvero::Error with a German message; the caller then calls rueckgaengig().
    void anlegen();
    // Drops what this run created: the database, then the role. Errors are reported, not thrown.
    void rueckgaengig();

    bool rolleAngelegt() const;
    bool datenbankAngelegt() const;

private:
    db::Connection &administrator();

    Zugang m_admin;
    QString m_datenbank;
    QString m_rolle;
    QString m_rollenpasswort;
    Protokoll m_protokoll;
    std::shared_ptr<db::Connection> m_verbindung;
    bool m_rolleAngelegt = false;
    bool m_datenbankAngelegt = false;
};

// The maintenance database that every PostgreSQL server has.
inline const QString wartungsdatenbank = QStringLiteral("postgres");

} // namespace kalvero::schema::serverdatenbank
