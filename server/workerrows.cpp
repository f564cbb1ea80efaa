/*
 * Runs prepared statements and reads their rows in the same way on SQLite and PostgreSQL. The
 * constructor prepares, bindValue fills parameters by name, run starts, next moves to a row, the
 * column readers take from that row, and finish readies the statement for new values. SQLite works
 * out a row when next asks for it, so an error can still surface while reading; PostgreSQL has the
 * whole result once run returns. Failures are thrown as db::DbError with the statement and the
 * engine's own message.
 */
#include "server/workerrows.h"

#include "platform/db/errors.h"

#include <QLocale>
#include <QVarLengthArray>
#include <atomic>
#include <libpq-fe.h>
#include <sqlite3.h>

namespace kalvero::server {

namespace {

const QString ungueltigeAnweisung = QStringLiteral("Die Datenbankanweisung ist ungültig.");
const QString fehlgeschlageneAnweisung = QStringLiteral("Die Datenbankanweisung ist fehlgeschlagen.");

// The statement with its named parameters (":name", outside quoted text and "::" casts) written
// as PostgreSQL's numbered ones, and the names in the order of their numbers; a name used twice
// keeps its number.
QString numberedParameters(const QString &sql, QStringList &names)
{
    // For "a = :x AND b = :y OR c = :x" the result is "a = $1 AND b = $2 OR c = $1", and names
    // holds x, y.
    QString numbered;
    numbered.reserve(sql.size());
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (!quote.isNull()) {
            // A doubled quote inside quoted text closes it and at once opens it again, so what
            // follows still counts as quoted.
            if (c == quote)
                quote = QChar();
            numbered += c;
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u':' && i + 1 < sql.size() && sql.at(i + 1) == u':') {
            numbered += u"::";
            ++i;
            continue;
        } else if (c == u':') {
            qsizetype end = i + 1;
            while (end < sql.size() && (sql.at(end).isLetterOrNumber() || sql.at(end) == u'_'))
                ++end;
            if (end > i + 1) {
                const QString name = sql.mid(i + 1, end - i - 1);
                qsizetype number = names.indexOf(name);
                if (number < 0) {
                    number = names.size();
                    names << name;
                }
                numbered += u'$' + QString::number(number + 1);
                // The loop's own increment then moves on to the first character after the name.
                i = end - 1;
                continue;
            }
        }
        numbered += c;
    }
    return numbered;
}

PGconn *pg(void *session)
{
    return static_cast<PGconn *>(session);
}

PGresult *pgResult(void *result)
{
    return static_cast<PGresult *>(result);
}

} // namespace

SqliteRows::SqliteRows(sqlite3 *handle, const QString &sql)
    : m_handle(handle)
    , m_sql(sql)
{
    const QByteArray text = sql.toUtf8();
    // Kept for the connection's life, which SQLite is told so that it plans its memory for that.
    if (sqlite3_prepare_v3(
            handle, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &m_statement, nullptr)
        != SQLITE_OK) {
        // After a failed prepare the statement is null and finalizing null does nothing, so the
        // message that fail reads is still the one from the prepare.
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
        fail(ungueltigeAnweisung);
    }
}

SqliteRows::~SqliteRows()
{
    sqlite3_finalize(m_statement);
}

void SqliteRows::fail(const QString &message) const
{
    throw db::DbError(message, m_sql, QString::fromUtf8(sqlite3_errmsg(m_handle)));
}

void SqliteRows::bindValue(const QString &name, const QVariant &value)
{
    const int index = sqlite3_bind_parameter_index(m_statement, (u':' + name).toUtf8().constData());
    // A name the statement does not contain is skipped without an error.
    if (index == 0)
        return;
    int result = SQLITE_OK;
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        result = sqlite3_bind_null(m_statement, index);
        break;
    case QMetaType::Double:
        result = sqlite3_bind_double(m_statement, index, value.toDouble());
        break;
    case QMetaType::Int:
    case QMetaType::LongLong:
        result = sqlite3_bind_int64(m_statement, index, value.toLongLong());
        break;
    default: {
        const QByteArray utf8 = value.toString().toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, since utf8 is gone at the end of this
        // block while the statement is stepped later.
        result = sqlite3_bind_text64(
            m_statement, index, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    }
    if (result != SQLITE_OK)
        fail(fehlgeschlageneAnweisung);
}

void SqliteRows::run()
{
    // SQLite runs a statement step by step as its rows are read.
}

bool SqliteRows::next()
{
    switch (sqlite3_step(m_statement)) {
    case SQLITE_ROW:
        return true;
    case SQLITE_DONE:
        return false;
    default:
        // A statement interrupted by the deadline's progress handler arrives here too. fail
        // throws, so no value is returned.
        fail(fehlgeschlageneAnweisung);
    }
}

void SqliteRows::finish()
{
    // SQLite refuses new values for a statement that was stepped and not reset. The reset alone
    // keeps the old values; clearing them makes a parameter left unbound next time NULL.
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

bool SqliteRows::isNumber(int column) const
{
    const int type = sqlite3_column_type(m_statement, column);
    return type == SQLITE_INTEGER || type == SQLITE_FLOAT;
}

double SqliteRows::number(int column) const
{
    return sqlite3_column_double(m_statement, column);
}

QString SqliteRows::text(int column) const
{
    // The order matters: asking for the text may convert the value to UTF-8, and the byte count
    // afterwards is that of the converted text. NULL gives a null QString.
    const auto *utf8 = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    return utf8 ? QString::fromUtf8(utf8, sqlite3_column_bytes(m_statement, column)) : QString();
}

PostgresRows::PostgresRows(void *session, const QString &sql)
    : m_session(session)
    , m_sql(sql)
{
    // Names of prepared statements must be unique within a session. One counter serves all
    // sessions and is atomic because workers prepare on several threads.
    static std::atomic<quint64> statements { 0 };
    m_name = "kalvero_seite_" + QByteArray::number(++statements);
    const QByteArray text = numberedParameters(sql, m_parameters).toUtf8();
    m_values.resize(m_parameters.size());
    // A parameter counts as NULL until bindValue gives it a value.
    m_null.fill(true, m_parameters.size());
    PGresult *prepared = PQprepare(pg(session), m_name.constData(), text.constData(), 0, nullptr);
    const bool ok = PQresultStatus(prepared) == PGRES_COMMAND_OK;
    // The message belongs to the result, so it is copied before PQclear frees it.
    const QString reason = ok ? QString() : QString::fromUtf8(PQresultErrorMessage(prepared));
    PQclear(prepared);
    if (!ok)
        throw db::DbError(ungueltigeAnweisung, sql, reason);
}

PostgresRows::~PostgresRows()
{
    PQclear(pgResult(m_result));
}

void PostgresRows::bindValue(const QString &name, const QVariant &value)
{
    const qsizetype index = m_parameters.indexOf(name);
    if (index < 0)
        return;
    m_null[index] = value.isNull() || !value.isValid();
    switch (value.typeId()) {
    case QMetaType::Double:
        // The shortest text that reads back as the same number.
        m_values[index] = QByteArray::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
        break;
    case QMetaType::Bool:
        m_values[index] = value.toBool() ? "true" : "false";
        break;
    default:
        m_values[index] = value.toString().toUtf8();
    }
}

void PostgresRows::run()
{
    PQclear(pgResult(m_result));
    // These pointers lead into m_values, which must not change until the call below returns. A
    // null pointer is how libpq is told NULL.
    QVarLengthArray<const char *, 8> values(m_values.size());
    for (qsizetype i = 0; i < m_values.size(); ++i)
        values[i] = m_null.at(i) ? nullptr : m_values.at(i).constData();
    PGresult *result = PQexecPrepared(
        pg(m_session), m_name.constData(), int(values.size()), values.constData(), nullptr, nullptr, 0);
    m_result = result;
    m_row = -1;
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        // libpq may return no result at all, for example when it could not send the command; then
        // the connection holds the message. It is read before finish frees the result.
        const QString reason = QString::fromUtf8(result ? PQresultErrorMessage(result) : PQerrorMessage(pg(m_session)));
        finish();
        throw db::DbError(fehlgeschlageneAnweisung, m_sql, reason);
    }
}

bool PostgresRows::next()
{
    // With two rows m_row goes from -1 to 0 and 1, and the third call reaches 2 and ends the
    // reading.
    return m_result && ++m_row < PQntuples(pgResult(m_result));
}

void PostgresRows::finish()
{
    PQclear(pgResult(m_result));
    m_result = nullptr;
    m_row = -1;
    // The old texts stay in m_values but are sent as NULL until bound again.
    m_null.fill(true);
}

bool PostgresRows::isNumber(int column) const
{
    // NULL is no number whatever the column's type, as on SQLite, where its type is neither
    // integer nor float.
    if (PQgetisnull(pgResult(m_result), m_row, column))
        return false;
    // The types' numbers in PostgreSQL's catalogue (pg_type): int8, int2, int4, float4, float8, numeric.
    switch (PQftype(pgResult(m_result), column)) {
    case 20:
    case 21:
    case 23:
    case 700:
    case 701:
    case 1700:
        return true;
    default:
        return false;
    }
}

double PostgresRows::number(int column) const
{
    // The bytes are wrapped without a copy, which is enough as the result outlives the conversion.
    // NULL has length 0 and reads as 0.
    return QByteArray::fromRawData(PQgetvalue(pgResult(m_result), m_row, column),
        PQgetlength(pgResult(m_result), m_row, column))
        .toDouble();
}

QString PostgresRows::text(int column) const
{
    return QString::fromUtf8(
        PQgetvalue(pgResult(m_result), m_row, column), PQgetlength(pgResult(m_result), m_row, column));
}

} // namespace kalvero::server
