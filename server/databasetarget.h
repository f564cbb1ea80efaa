#pragma once

#include "platform/db/connection.h"

#include <QString>
#include <memory>

namespace kalvero::server {

// Where a database of the server lies: an SQLite file that must already exist
// (the server never creates the main database), or a PostgreSQL database. A
// target may also be unusable, carrying the German reason, so that every
// attempt to connect reports why.
struct DatabaseTarget
{
    enum class Kind { None, Sqlite, Postgres };

    Kind kind = Kind::None;
    QString sqliteFile;
    db::PostgresParams postgres;
    QString problem;

    static DatabaseTarget sqlite(const QString &file);
    static DatabaseTarget postgresql(const db::PostgresParams &params);
    static DatabaseTarget unusable(const QString &problem);

    // Identifies the database (without the password): equal keys, same database.
    QString key() const;
    // "persdat.db in /x/daten" or "PostgreSQL kalvero auf host:5432", for messages.
    QString description() const;
};

// Opens a new connection to the target under the given connection name, for
// use on the calling thread. A statement waits at most busyTimeoutMs for a
// lock that another connection holds.
// Throws db::DbError with a German message (also for a missing SQLite file
// and for an unusable target).
std::shared_ptr<db::Connection> CreateDatabaseConnection(
    const DatabaseTarget &target, const QString &connectionName, int busyTimeoutMs);

// A connection name not used before in this process.
QString uniqueConnectionName(const QString &prefix);

} // namespace kalvero::server
