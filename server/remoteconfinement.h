#pragma once

#include "platform/db/connection.h"
#include "server/remotedbprotocol.h"
#include "server/statementdeadline.h"

#include <QString>

// What keeps the statements of the remote-database endpoint inside the main
// database: one statement per request, and on SQLite no other database file
// (ATTACH, DETACH, VACUUM INTO) and no extension.
namespace kalvero::server {

// Installs the SQLite authorizer and limits on a connection of the endpoint;
// nothing to do on PostgreSQL. Throws db::DbError when the connection has no
// SQLite handle to guard.
void confineRemoteConnection(db::Connection &connection);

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
