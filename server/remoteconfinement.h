#pragma once

#include "platform/db/connection.h"
#include "server/databasetarget.h"
#include "server/remotedbprotocol.h"
#include "server/statementdeadline.h"

#include <QSet>
#include <QString>
#include <memory>

struct sqlite3;

// What keeps the statements of the remote-database endpoint inside the main
// database: one statement per request; on SQLite an authorizer that admits
// only reads and writes of the main database's own tables, harmless functions
// and pragmas, and a cap on the size of any one value; on PostgreSQL a role
// that has no rights beyond the tables.
namespace kalvero::server {

// A connection of the endpoint to the main database, confined while it lives.
class RemoteConnection
{
public:
    // Opens the connection and confines it. Throws db::DbError when it cannot
    // be opened, and with the German reason when PostgreSQL's role may do more
    // than read and write the tables (a superuser, a role that reads or writes
    // the server's files, runs programs, creates roles, owns or creates objects).
    RemoteConnection(const DatabaseTarget &target, int busyTimeoutMs, const ResultLimits &limits);
    ~RemoteConnection();
    RemoteConnection(const RemoteConnection &) = delete;
    RemoteConnection &operator=(const RemoteConnection &) = delete;

    db::Connection &connection();

    // SQLite's authorizer: the answer to one action a statement asks for.
    int authorize(int action, const char *first, const char *second, const char *database) const;

private:
    void confineSqlite(const ResultLimits &limits);

    std::shared_ptr<db::Connection> m_connection;
    sqlite3 *m_handle = nullptr; // SQLite only
    QSet<QString> m_tables; // the main database's tables and views, in lower case
};

// Why the endpoint cannot serve from the target ("" when it can): a
// connection is opened and confined as for a request.
QString remoteEndpointProblem(const DatabaseTarget &target, int busyTimeoutMs, const ResultLimits &limits);

// Throws StatementError unless the text is exactly one statement, checked by
// the engine itself: SQLite's parser must leave no tail, PostgreSQL's extended
// protocol refuses a text with several commands. With parameters the
// placeholders ("?" or ":name") are written for PostgreSQL as its driver
// writes them ($1, $2, ...); without, the text is checked as it is sent.
void requireSingleStatement(db::Connection &connection, const RemoteStatement &statement);

// The statement text with the placeholders "?" and ":name" outside quoted
// text written as PostgreSQL's $1, $2, ...
QString postgresPlaceholders(const QString &sql);

} // namespace kalvero::server
