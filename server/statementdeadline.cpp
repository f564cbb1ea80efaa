/*
 * Limits how long a database statement may run. On SQLite a progress handler compares the steady
 * clock with an end time fixed when the guard is built; on PostgreSQL the server enforces a
 * session setting. StatementDeadline uses both, and each half does nothing on the other engine.
 */
#include "server/statementdeadline.h"

#include "platform/db/sqlitefold.h"

#include <QString>
#include <chrono>
#include <sqlite3.h>

namespace kalvero::server {

namespace {

qint64 steadyMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int interruptAfterDeadline(void *ende)
{
    return steadyMilliseconds() > *static_cast<const qint64 *>(ende) ? 1 : 0;
}

} // namespace

SqliteDeadline::SqliteDeadline(db::Connection &connection, int milliseconds)
    : m_handle(
        connection.dialect() == db::Dialect::Sqlite ? db::sqliteHandle(connection.database()) : nullptr)
    , m_ende(steadyMilliseconds() + milliseconds)
{
    // SQLite calls the handler about every 1000 virtual machine steps and keeps the address of
    // m_ende, which therefore must stay valid until the destructor removes the handler.
    if (m_handle)
        sqlite3_progress_handler(m_handle, 1000, interruptAfterDeadline, &m_ende);
}

SqliteDeadline::~SqliteDeadline()
{
    if (m_handle)
        sqlite3_progress_handler(m_handle, 0, nullptr, nullptr);
}

void setPostgresStatementTimeout(db::Connection &connection, int milliseconds)
{
    if (connection.dialect() != db::Dialect::Sqlite)
        connection.exec(QStringLiteral("SET statement_timeout = %1").arg(milliseconds));
}

StatementDeadline::StatementDeadline(db::Connection &connection, int milliseconds)
    : m_sqlite(connection, milliseconds)
{
    setPostgresStatementTimeout(connection, milliseconds);
}

} // namespace kalvero::server
