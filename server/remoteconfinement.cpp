#include "server/remoteconfinement.h"

#include "platform/db/errors.h"
#include "platform/db/sqlitefold.h"
#include "server/remotedbprotocol.h"

#include <QSqlDriver>
#include <libpq-fe.h>
#include <memory>
#include <sqlite3.h>

namespace kalvero::server {

namespace {

sqlite3 *sqliteHandleOf(db::Connection &connection)
{
    return db::sqliteHandle(connection.database());
}

PGconn *postgresHandleOf(db::Connection &connection)
{
    const QVariant handle = connection.database().driver()->handle();
    // Qt names the type after the struct behind libpq's typedef.
    if (!handle.isValid()
        || (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn *const *>(handle.data());
}

// Another database file reached from a statement of the endpoint could be the
// server's own settings with the live web sessions, or any file the server
// user may write.
int refuseOtherDatabases(void *, int action, const char *, const char *second, const char *, const char *)
{
    switch (action) {
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
        return SQLITE_DENY;
    case SQLITE_FUNCTION:
        // For a function call the name comes second; the first is always null.
        return second && sqlite3_stricmp(second, "load_extension") == 0 ? SQLITE_DENY : SQLITE_OK;
    default:
        return SQLITE_OK;
    }
}

// True when nothing but blanks and semicolons follows the first statement. A comment
// there counts as more: the driver refuses to run such a text as well.
bool isBlank(const char *tail)
{
    while (*tail == ' ' || *tail == '\t' || *tail == '\r' || *tail == '\n' || *tail == ';')
        ++tail;
    return *tail == '\0';
}

const QString onlyOneStatement = QStringLiteral("Es ist nur eine Anweisung je Anfrage erlaubt.");

void requireSingleSqlite(db::Connection &connection, const QString &sql)
{
    sqlite3 *handle = sqliteHandleOf(connection);
    if (!handle)
        throw db::DbError(QStringLiteral("Die Verbindung zur Hauptdatenbank ist nicht geöffnet."));
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *statement = nullptr;
    const char *tail = nullptr;
    const int result = sqlite3_prepare_v2(handle, text.constData(), int(text.size()), &statement, &tail);
    sqlite3_finalize(statement);
    if (result != SQLITE_OK)
        throw StatementError(QString::fromUtf8(sqlite3_errmsg(handle)));
    if (tail && !isBlank(tail))
        throw StatementError(onlyOneStatement);
}

void requireSinglePostgres(db::Connection &connection, const QString &sql)
{
    PGconn *handle = postgresHandleOf(connection);
    if (!handle)
        throw db::DbError(QStringLiteral("Die Verbindung zur Hauptdatenbank ist nicht geöffnet."));
    // The unnamed statement is only parsed here, never run; the extended
    // protocol's parse refuses a text with several commands.
    const QByteArray text = sql.toUtf8();
    const std::unique_ptr<PGresult, decltype(&PQclear)> result(
        PQprepare(handle, "", text.constData(), 0, nullptr), PQclear);
    if (PQresultStatus(result.get()) == PGRES_COMMAND_OK)
        return;
    const char *state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
    // 42601: syntax error, which is also how several commands are refused.
    const QString engineText = QString::fromUtf8(PQresultErrorMessage(result.get())).trimmed();
    if (state && qstrcmp(state, "42601") == 0
        && engineText.contains(QLatin1String("multiple commands"), Qt::CaseInsensitive))
        throw StatementError(onlyOneStatement);
    throw StatementError(engineText);
}

bool isNameCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

} // namespace

void confineRemoteConnection(db::Connection &connection)
{
    if (connection.dialect() != db::Dialect::Sqlite)
        return;
    sqlite3 *handle = sqliteHandleOf(connection);
    if (!handle)
        throw db::DbError(QStringLiteral("Die Verbindung zur Hauptdatenbank ist nicht geöffnet."));
    sqlite3_set_authorizer(handle, refuseOtherDatabases, nullptr);
    // VACUUM INTO attaches its target inside SQLite, past the authorizer; with
    // no database allowed besides the main one it fails as well.
    sqlite3_limit(handle, SQLITE_LIMIT_ATTACHED, 0);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
}

void requireSingleStatement(db::Connection &connection, const RemoteStatement &statement)
{
    if (connection.dialect() == db::Dialect::Sqlite) {
        requireSingleSqlite(connection, statement.sql);
        return;
    }
    const bool bound = !statement.positional.isEmpty() || !statement.named.isEmpty();
    requireSinglePostgres(connection, bound ? postgresPlaceholders(statement.sql) : statement.sql);
}

QString postgresPlaceholders(const QString &sql)
{
    QString written;
    written.reserve(sql.size() + 8);
    int number = 0;
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            written += c;
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            written += c;
        } else if (c == QLatin1Char('?')) {
            written += QLatin1Char('$') + QString::number(++number);
        } else if (c == QLatin1Char(':') && i + 1 < sql.size() && isNameCharacter(sql.at(i + 1))
            && (i == 0 || sql.at(i - 1) != QLatin1Char(':'))) {
            written += QLatin1Char('$') + QString::number(++number);
            while (i + 1 < sql.size() && isNameCharacter(sql.at(i + 1)))
                ++i;
        } else {
            written += c;
        }
    }
    return written;
}

} // namespace kalvero::server
