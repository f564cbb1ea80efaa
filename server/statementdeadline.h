#pragma once

#include "platform/db/connection.h"

struct sqlite3;

namespace kalvero::server {

// Interrupts an SQLite statement that runs past the deadline, through a progress handler
// installed while the guard lives; nothing on PostgreSQL.
class SqliteDeadline
{
public:
    SqliteDeadline(db::Connection &connection, int milliseconds);
    ~SqliteDeadline();
    SqliteDeadline(const SqliteDeadline &) = delete;
    SqliteDeadline &operator=(const SqliteDeadline &) = delete;

private:
    sqlite3 *m_handle = nullptr;
    qint64 m_ende = 0; // steady clock, milliseconds
};

// Sets PostgreSQL's statement_timeout for the connection's later statements; nothing on SQLite.
void setPostgresStatementTimeout(db::Connection &connection, int milliseconds);

// Cancels the statements run while it lives once they take longer than the time limit, so that
// no request holds a worker (and its locks) for good: on SQLite through a progress handler,
// on PostgreSQL through statement_timeout.
class StatementDeadline
{
public:
    StatementDeadline(db::Connection &connection, int milliseconds);

private:
    SqliteDeadline m_sqlite;
};

} // namespace kalvero::server
