#include "server/databasetarget.h"

#include "platform/db/errors.h"

#include <QFileInfo>
#include <atomic>

namespace kalvero::server {

DatabaseTarget DatabaseTarget::sqlite(const QString &file)
{
    DatabaseTarget target;
    target.kind = Kind::Sqlite;
    target.sqliteFile = file;
    return target;
}

DatabaseTarget DatabaseTarget::postgresql(const db::PostgresParams &params)
{
    DatabaseTarget target;
    target.kind = Kind::Postgres;
    target.postgres = params;
    return target;
}

DatabaseTarget DatabaseTarget::unusable(const QString &problem)
{
    DatabaseTarget target;
    target.problem = problem;
    return target;
}

QString DatabaseTarget::key() const
{
    switch (kind) {
    case Kind::Sqlite:
        return QStringLiteral("sqlite:") + sqliteFile;
    case Kind::Postgres:
        return QStringLiteral("postgres:%1:%2/%3/%4")
            .arg(postgres.host)
            .arg(postgres.port)
            .arg(postgres.database, postgres.user);
    case Kind::None:
        break;
    }
    return QStringLiteral("none:") + problem;
}

QString DatabaseTarget::description() const
{
    switch (kind) {
    case Kind::Sqlite:
        return sqliteFile;
    case Kind::Postgres:
        return QStringLiteral("PostgreSQL %1 auf %2:%3")
            .arg(postgres.database, postgres.host)
            .arg(postgres.port);
    case Kind::None:
        break;
    }
    return problem;
}

std::shared_ptr<db::Connection> CreateDatabaseConnection(
    const DatabaseTarget &target, const QString &connectionName, int busyTimeoutMs)
{
    switch (target.kind) {
    case DatabaseTarget::Kind::Sqlite: {
        // Opening a missing file would create an empty database in its place.
        if (!QFileInfo(target.sqliteFile).isFile())
            throw db::DbError(QStringLiteral("Die Datenbank %1 ist nicht vorhanden.").arg(target.sqliteFile));
        auto connection = db::Connection::openSqlite(target.sqliteFile, connectionName);
        connection->exec(QStringLiteral("PRAGMA busy_timeout=%1").arg(busyTimeoutMs));
        // Reads through a mapping of the file instead of a system call per page:
        // a search without an index reads the whole contact table.
        connection->exec(QStringLiteral("PRAGMA mmap_size=268435456"));
        return connection;
    }
    case DatabaseTarget::Kind::Postgres: {
        auto connection = db::Connection::openPostgres(target.postgres, connectionName);
        // As SQLite's busy timeout: a table another program holds locked fails
        // the request after a while instead of holding it forever.
        connection->exec(QStringLiteral("SET lock_timeout = %1").arg(busyTimeoutMs));
        return connection;
    }
    case DatabaseTarget::Kind::None:
        break;
    }
    throw db::DbError(
        target.problem.isEmpty() ? QStringLiteral("Es ist keine Datenbank eingestellt.") : target.problem);
}

QString uniqueConnectionName(const QString &prefix)
{
    static std::atomic<quint64> counter { 0 };
    return prefix + QLatin1Char('-') + QString::number(++counter);
}

} // namespace kalvero::server
