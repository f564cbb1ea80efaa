#include "server/remoteconfinement.h"

#include "platform/db/errors.h"
#include "platform/db/sqlitefold.h"
#include "server/remotedbprotocol.h"

#include <QSqlDriver>
#include <QSqlQuery>
#include <climits>
#include <iterator>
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

// The functions a statement of the endpoint may call: SQLite's own for text,
// numbers, dates, aggregates and windows, the search tables' MATCH with its
// ranking, and the program's own case folding (kfold, with which the program
// compares names and a client may too). Left out: load_extension,
// fts3_tokenizer, the JSON functions (their aggregates build text past the
// length limit), and the functions that tell how the library was built or
// where a row lies in the file.
const QSet<QByteArray> &harmlessFunctions()
{
    // clang-format off
    static const QSet<QByteArray> names = {
        // text and values
        "abs", "changes", "char", "coalesce", "format", "glob", "hex", "ifnull", "iif", "instr",
        "last_insert_rowid", "length", "like", "likelihood", "likely", "lower", "ltrim", "max", "min",
        "nullif", "octet_length", "printf", "quote", "random", "randomblob", "replace", "round", "rtrim",
        "sign", "soundex", "sqlite_version", "substr", "substring", "total_changes", "trim", "typeof",
        "unicode", "unlikely", "upper", "zeroblob",
        // dates and times
        "date", "time", "datetime", "julianday", "unixepoch", "strftime", "current_date", "current_time",
        "current_timestamp",
        // aggregates and windows
        "avg", "count", "group_concat", "sum", "total", "row_number", "rank", "dense_rank", "percent_rank",
        "cume_dist", "ntile", "lag", "lead", "first_value", "last_value", "nth_value",
        // mathematics
        "acos", "acosh", "asin", "asinh", "atan", "atan2", "atanh", "ceil", "ceiling", "cos", "cosh",
        "degrees", "exp", "floor", "ln", "log", "log10", "log2", "mod", "pi", "pow", "power", "radians",
        "sin", "sinh", "sqrt", "tan", "tanh", "trunc",
        // the search tables
        "match", "bm25", "highlight", "snippet",
        // the program's own
        "kfold",
    };
    // clang-format on
    return names;
}

// Pragmas that only describe the main database. Those that take a table or
// index name take it as their value; the others are only read, never set.
bool harmlessPragma(const char *name, const char *value)
{
    static const QSet<QByteArray> describing = { "table_info", "table_xinfo", "index_list", "index_info",
        "index_xinfo", "foreign_key_list", "foreign_key_check" };
    static const QSet<QByteArray> readOnly
        = { "user_version", "schema_version", "data_version", "application_id", "encoding" };
    const QByteArray pragma = QByteArray(name).toLower();
    return describing.contains(pragma) || (!value && readOnly.contains(pragma));
}

int authorizeRemote(
    void *confinement, int action, const char *first, const char *second, const char *database, const char *)
{
    return static_cast<const RemoteConnection *>(confinement)->authorize(action, first, second, database);
}

// The role's name, then one column for each way the role could reach beyond
// the rows of the main database's tables, in the order of the reasons below. A
// member of a role may take that role's rights with SET ROLE, so memberships
// count as the role itself.
const char *const roleCheck = R"(
SELECT current_user,
  EXISTS (SELECT 1 FROM pg_roles r WHERE r.rolsuper AND pg_has_role(r.oid, 'MEMBER')),
  pg_has_role('pg_read_server_files', 'MEMBER'),
  pg_has_role('pg_write_server_files', 'MEMBER'),
  pg_has_role('pg_execute_server_program', 'MEMBER'),
  EXISTS (SELECT 1 FROM pg_roles r WHERE r.rolcreaterole AND pg_has_role(r.oid, 'MEMBER')),
  EXISTS (SELECT 1 FROM pg_database d WHERE d.datname = current_database() AND pg_has_role(d.datdba, 'MEMBER'))
    OR EXISTS (SELECT 1 FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
               WHERE n.nspname NOT LIKE 'pg\_%' AND n.nspname <> 'information_schema'
                 AND pg_has_role(c.relowner, 'MEMBER'))
    OR EXISTS (SELECT 1 FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
               WHERE n.nspname NOT LIKE 'pg\_%' AND n.nspname <> 'information_schema'
                 AND pg_has_role(p.proowner, 'MEMBER')),
  has_database_privilege(current_database(), 'CREATE')
    OR EXISTS (SELECT 1 FROM pg_namespace n WHERE n.nspname NOT LIKE 'pg\_%'
                 AND n.nspname <> 'information_schema' AND has_schema_privilege(n.oid, 'CREATE'))
)";

void requireTablesOnlyRole(db::Connection &connection)
{
    QSqlQuery check = connection.exec(QString::fromLatin1(roleCheck));
    if (!check.next())
        throw db::DbError(QStringLiteral("Die Rechte der Datenbankrolle können nicht geprüft werden."));
    static const char *const reasons[] = {
        "ist ein Superuser oder darf einer werden",
        "darf Dateien des Datenbankservers lesen (pg_read_server_files)",
        "darf Dateien des Datenbankservers schreiben (pg_write_server_files)",
        "darf Programme auf dem Datenbankserver ausführen (pg_execute_server_program)",
        "darf Rollen anlegen (CREATEROLE)",
        "besitzt die Hauptdatenbank, eine ihrer Tabellen oder Funktionen",
        "darf in der Hauptdatenbank Schemas, Tabellen oder Funktionen anlegen (CREATE)",
    };
    for (int i = 0; i < int(std::size(reasons)); ++i) {
        if (check.value(i + 1).toBool())
            throw db::DbError(
                QStringLiteral("Der RemoteDB-Zugang wird nicht bedient: Die Datenbankrolle \"%1\" %2. Bitte "
                               "eine eigene Rolle nur mit Rechten auf die Tabellen der Hauptdatenbank "
                               "einrichten (siehe Anleitung zum RemoteDB-Zugang).")
                    .arg(check.value(0).toString(), QString::fromUtf8(reasons[i])));
    }
}

bool isNameCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

} // namespace

RemoteConnection::RemoteConnection(
    const DatabaseTarget &target, int busyTimeoutMs, const ResultLimits &limits)
    : m_connection(
        CreateDatabaseConnection(target, uniqueConnectionName(QStringLiteral("remotedb")), busyTimeoutMs))
{
    if (m_connection->dialect() == db::Dialect::Sqlite)
        confineSqlite(limits);
    else
        requireTablesOnlyRole(*m_connection);
}

RemoteConnection::~RemoteConnection()
{
    if (m_handle)
        sqlite3_set_authorizer(m_handle, nullptr, nullptr);
}

db::Connection &RemoteConnection::connection()
{
    return *m_connection;
}

void RemoteConnection::confineSqlite(const ResultLimits &limits)
{
    m_handle = sqliteHandleOf(*m_connection);
    if (!m_handle)
        throw db::DbError(QStringLiteral("Die Verbindung zur Hauptdatenbank ist nicht geöffnet."));
    QSqlQuery tables = m_connection->exec(QStringLiteral(
        "SELECT name, sql LIKE 'CREATE VIRTUAL TABLE%' FROM sqlite_schema WHERE type IN ('table', 'view')"));
    QStringList virtualTables;
    while (tables.next()) {
        m_tables.insert(tables.value(0).toString().toLower());
        if (tables.value(1).toBool())
            virtualTables.append(tables.value(0).toString());
    }
    // A search table's module declares its columns when the connection first
    // uses it, which SQLite puts to the authorizer as a change of the schema
    // table: each is connected here, before the authorizer is in place.
    for (const QString &table : virtualTables)
        m_connection->exec(QStringLiteral("SELECT * FROM %1 LIMIT 0").arg(db::quoteName(table)));
    // The two-argument fts3_tokenizer() registers a tokenizer at any address
    // and the one-argument form tells one: together a known way to run code.
    sqlite3_db_config(m_handle, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
    sqlite3_db_config(m_handle, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    // No writable schema, no writes to the search tables' shadow tables, no
    // journal switched off: nothing that damages the file on purpose.
    sqlite3_db_config(m_handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    // VACUUM INTO attaches its target inside SQLite, past the authorizer; with
    // no database allowed besides the main one it fails as well.
    sqlite3_limit(m_handle, SQLITE_LIMIT_ATTACHED, 0);
    // The heap limit of SQLite holds for the whole process, and would fail the
    // web pages' statements as well; the cap on every text or blob a statement
    // makes keeps a single request from taking memory without bound.
    sqlite3_limit(m_handle, SQLITE_LIMIT_LENGTH, int(std::min<qsizetype>(limits.maxValueBytes, INT_MAX)));
    sqlite3_set_authorizer(m_handle, authorizeRemote, this);
}

int RemoteConnection::authorize(int action, const char *first, const char *second, const char *database) const
{
    const auto isMain = [&] { return !database || sqlite3_stricmp(database, "main") == 0; };
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE:
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
        return SQLITE_OK;
    case SQLITE_READ: {
        // The schema table may be read, so a client can see the tables there are.
        const QString table = QString::fromUtf8(first).toLower();
        const bool schema = table == u"sqlite_schema" || table == u"sqlite_master";
        return isMain() && (schema || m_tables.contains(table)) ? SQLITE_OK : SQLITE_DENY;
    }
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE: {
        // sqlite_sequence is SQLite's own: its counters are not the client's to set.
        const QString table = QString::fromUtf8(first).toLower();
        return isMain() && m_tables.contains(table) && !table.startsWith(u"sqlite_") ? SQLITE_OK
                                                                                     : SQLITE_DENY;
    }
    case SQLITE_FUNCTION:
        // For a function call the name comes second; the first is always null.
        return second && harmlessFunctions().contains(QByteArray(second).toLower()) ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_PRAGMA:
        return isMain() && harmlessPragma(first, second) ? SQLITE_OK : SQLITE_DENY;
    default:
        // Every change of the layout (CREATE, DROP, ALTER, virtual tables,
        // triggers, views, indexes), ATTACH, DETACH, ANALYZE, REINDEX.
        return SQLITE_DENY;
    }
}

QString remoteEndpointProblem(const DatabaseTarget &target, int busyTimeoutMs, const ResultLimits &limits)
{
    try {
        const RemoteConnection probe(target, busyTimeoutMs, limits);
        return QString();
    } catch (const db::DbError &error) {
        return error.engineText().isEmpty() ? error.message()
                                            : error.message() + QLatin1Char(' ') + error.engineText();
    }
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
