#include "server/workercontext.h"

#include "platform/db/errors.h"
#include "platform/db/pgcopy.h"
#include "platform/db/sqlitefold.h"

#include <QFile>
#include <optional>
#include <sqlite3.h>
#include <sys/stat.h>

namespace kalvero::server {

namespace {

thread_local WorkerContext *currentContext = nullptr;

// Device and inode tell a file apart from another one put in its place.
struct FileIdentity
{
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity &) const = default;
};

std::optional<FileIdentity> identityOf(const QString &file)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(file).constData(), &status) != 0)
        return std::nullopt;
    return FileIdentity { status.st_dev, status.st_ino };
}

// A worker runs the same few statements with new values on every request; how each engine
// plans them matters more than the statements themselves. SQLite re-prepares a statement
// whenever a value bound to a LIKE changes (it might serve a prefix through an index), which
// costs more than the search: its plans are kept stable, as the pages' patterns start with a
// wildcard and never can. PostgreSQL, after five runs, keeps one plan for every value, and
// that plan reads all matches of a frequent text through the trigram index (40 ms instead of
// 0.3 ms for the first 25 in table order): its statements are planned for their values each time.
void setPlanning(db::Connection &connection)
{
    if (connection.sqldb()) {
        connection.exec(QStringLiteral("SET plan_cache_mode = force_custom_plan"));
        setPostgresStatementTimeout(connection, WorkerConnection::statementDeadlineMs);
        return;
    }
    if (sqlite3 *handle = db::sqliteHandle(connection.database()))
        sqlite3_db_config(handle, SQLITE_DBCONFIG_ENABLE_QPSG, 1, nullptr);
}

} // namespace

WorkerConnection::WorkerConnection(std::shared_ptr<db::Connection> connection)
    : m_connection(std::move(connection))
{ }

WorkerConnection::~WorkerConnection() = default;

db::Connection &WorkerConnection::connection()
{
    return *m_connection;
}

Suchtrefferspeicher &WorkerConnection::suchtreffer()
{
    return m_suchtreffer;
}

WorkerRows &WorkerConnection::run(const QString &sql, const QVariantMap &params)
{
    std::shared_ptr<WorkerRows> &rows = m_statements[sql];
    if (!rows) {
        try {
            sqlite3 *handle = db::sqliteHandle(m_connection->database());
            rows = handle ? std::shared_ptr<WorkerRows>(std::make_shared<SqliteRows>(handle, sql))
                          : std::make_shared<PostgresRows>(db::postgresSession(*m_connection), sql);
        } catch (...) {
            m_statements.remove(sql);
            throw;
        }
    }
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        rows->bindValue(it.key(), m_connection->toDb(it.value()));
    rows->run();
    return *rows;
}

struct WorkerContext::Entry
{
    Entry(std::optional<FileIdentity> identity, std::shared_ptr<db::Connection> connection)
        : identity(identity)
        , connection(std::move(connection))
    { }

    std::optional<FileIdentity> identity;
    WorkerConnection connection;
};

WorkerContext::WorkerContext() = default;

WorkerContext::~WorkerContext() = default;

WorkerContext &WorkerContext::current()
{
    if (!currentContext)
        throw db::DbError(QStringLiteral("Diese Anfrage läuft ohne Datenbankverbindungen."));
    return *currentContext;
}

WorkerContext::Scope::Scope(WorkerContext &context)
    : m_previous(currentContext)
{
    currentContext = &context;
}

WorkerContext::Scope::~Scope()
{
    currentContext = m_previous;
}

WorkerConnection &WorkerContext::open(const DatabaseTarget &target, int busyTimeoutMs)
{
    const QString key = target.key();
    std::optional<FileIdentity> identity;
    if (target.kind == DatabaseTarget::Kind::Sqlite) {
        identity = identityOf(target.sqliteFile);
        if (!identity) {
            m_entries.remove(key);
            throw db::DbError(QStringLiteral("Die Datenbank %1 ist nicht vorhanden.").arg(target.sqliteFile));
        }
    }
    auto found = m_entries.constFind(key);
    if (found != m_entries.constEnd() && (*found)->identity == identity)
        return (*found)->connection;
    m_entries.remove(key);
    std::shared_ptr<db::Connection> connection
        = CreateDatabaseConnection(target, uniqueConnectionName(QStringLiteral("worker")), busyTimeoutMs);
    setPlanning(*connection);
    auto entry = std::make_shared<Entry>(identity, std::move(connection));
    m_entries.insert(key, entry);
    return entry->connection;
}

void WorkerContext::discard(const DatabaseTarget &target)
{
    m_entries.remove(target.key());
}

} // namespace kalvero::server
