/*
 * Streams rows into a PostgreSQL table by driving libpq's COPY protocol on the connection that
 * Qt's driver already holds. The constructor puts the session into copy mode, the add methods
 * append escaped values to a buffer, endRow closes a line and sends the buffer once it is large
 * enough, and finish or abort ends the COPY. While the COPY is open, the session cannot run other
 * statements. Each failure path reads the remaining results before it throws, so that the session
 * leaves copy mode.
 */
#include "platform/db/pgcopy.h"

#include "platform/db/connection.h"
#include "platform/db/errors.h"

#include <QSqlDriver>
#include <algorithm>
#include <cstring>
#include <libpq-fe.h>

namespace kalvero::db {

namespace {

// Checked at the end of a row, so a sent block holds whole rows and may exceed this size by part
// of one.
constexpr qsizetype blockSize = 256 * 1024;

PGconn *pg(void *conn)
{
    return static_cast<PGconn *>(conn);
}

QString serverText(PGconn *conn)
{
    return QString::fromUtf8(PQerrorMessage(conn)).trimmed();
}

// Reads every result the server still has for this session; the text of the first error.
QString drain(PGconn *conn, qint64 *rows = nullptr)
{
    // libpq accepts the next command only after PQgetResult has returned null, so the loop goes on
    // after an error. Later errors are dropped in favour of the first.
    QString error;
    while (PGresult *result = PQgetResult(conn)) {
        const ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_COMMAND_OK) {
            if (rows)
                *rows = QByteArray(PQcmdTuples(result)).toLongLong();
        } else if (error.isEmpty()) {
            error = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
        }
        PQclear(result);
    }
    return error;
}

} // namespace

void *postgresSession(Connection &connection)
{
    if (!connection.sqldb())
        throw DbError(QStringLiteral("COPY ist nur mit PostgreSQL möglich."));
    const QVariant handle = connection.database().driver()->handle();
    // Qt 6 names the type as the compiler spells it, behind libpq's typedef.
    if (!handle.isValid()
        || (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        throw DbError(QStringLiteral("Die PostgreSQL-Verbindung bietet keinen COPY-Zugang."));
    // The variant holds the pointer itself, hence the double indirection. The session still
    // belongs to the driver and must not be closed here.
    PGconn *conn = *static_cast<PGconn *const *>(handle.data());
    if (!conn || PQstatus(conn) != CONNECTION_OK)
        throw DbError(QStringLiteral("Die PostgreSQL-Verbindung ist nicht geöffnet."));
    return conn;
}

PgCopyWriter::PgCopyWriter(Connection &connection, const QString &table, const QStringList &columns)
    : m_conn(postgresSession(connection))
    , m_table(table)
    , m_columns(columns.size())
{
    QStringList quoted;
    for (const QString &column : columns)
        quoted.append(connection.quoteIdentifier(column));
    const QString sql = QStringLiteral("COPY %1 (%2) FROM STDIN")
                            .arg(connection.quoteIdentifier(table), quoted.join(QStringLiteral(", ")));
    PGresult *result = PQexec(pg(m_conn), sql.toUtf8().constData());
    const bool started = PQresultStatus(result) == PGRES_COPY_IN;
    // The message is copied before PQclear frees the result it lives in.
    const QString text = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
    PQclear(result);
    if (!started) {
        drain(pg(m_conn));
        throw DbError(QStringLiteral("Die Tabelle %1 kann nicht geladen werden.").arg(table), sql, text);
    }
    // Set only once the server is in copy mode, as it tells the destructor and abort that there is
    // a COPY to end.
    m_open = true;
    m_buffer.resize(blockSize + 4096);
}

PgCopyWriter::~PgCopyWriter()
{
    if (m_open)
        abort();
}

// Reserves space without advancing m_used; the caller does that after writing. The pointer is
// valid only until the next call, which may move the buffer. Growth at least doubles the size, so
// one large value does not cause many small reallocations.
char *PgCopyWriter::room(qsizetype bytes)
{
    if (m_used + bytes > m_buffer.size())
        m_buffer.resize(std::max(2 * m_buffer.size(), m_used + bytes));
    return m_buffer.data() + m_used;
}

void PgCopyWriter::put(const char *data, qsizetype size)
{
    std::memcpy(room(size), data, size_t(size));
    m_used += size;
}

// Starts a value: a tab goes before all but the first of the row. The count kept here is what
// endRow checks.
void PgCopyWriter::field()
{
    if (m_inRow++ > 0)
        put("\t", 1);
}

// Written unescaped, so it differs from a text consisting of \N, whose backslash addUtf8 doubles.
void PgCopyWriter::addNull()
{
    field();
    put("\\N", 2);
}

void PgCopyWriter::addText(QStringView text)
{
    const QByteArray utf8 = text.toUtf8();
    addUtf8(utf8.constData(), utf8.size());
}

// Escapes byte by byte, which works for UTF-8 because the bytes of multi-byte characters never
// equal these ASCII ones. A text of a, tab, b takes four bytes: a, backslash, t, b.
void PgCopyWriter::addUtf8(const char *utf8, qsizetype size)
{
    field();
    // Each byte takes at most two.
    char *const start = room(2 * size);
    char *out = start;
    for (const char *in = utf8, *end = utf8 + size; in != end; ++in) {
        switch (*in) {
        case '\\':
            *out++ = '\\';
            *out++ = '\\';
            break;
        case '\t':
            *out++ = '\\';
            *out++ = 't';
            break;
        case '\n':
            *out++ = '\\';
            *out++ = 'n';
            break;
        case '\r':
            *out++ = '\\';
            *out++ = 'r';
            break;
        default:
            *out++ = *in;
        }
    }
    m_used += out - start;
}

void PgCopyWriter::addPlain(const QByteArray &latin)
{
    addPlain(latin.constData(), latin.size());
}

void PgCopyWriter::addPlain(const char *latin, qsizetype size)
{
    field();
    put(latin, size);
}

// The bytes 01 FF are sent as \\x01ff; COPY turns the double backslash into one before bytea reads
// the value.
void PgCopyWriter::addBytes(const QByteArray &bytes)
{
    field();
    // bytea's hex input "\x..." with the backslash escaped for the COPY text format.
    put("\\\\x", 3);
    const QByteArray hex = bytes.toHex();
    put(hex.constData(), hex.size());
}

void PgCopyWriter::addValue(const QVariant &value)
{
    if (value.isNull()) {
        addNull();
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        addPlain(value.toBool() ? "t" : "f");
        return;
    case QMetaType::Double:
        // 17 significant digits are enough for a double to be read back as exactly the same value.
        addPlain(QByteArray::number(value.toDouble(), 'g', 17));
        return;
    case QMetaType::Int:
    case QMetaType::LongLong:
        addPlain(QByteArray::number(value.toLongLong()));
        return;
    case QMetaType::QByteArray:
        addBytes(value.toByteArray());
        return;
    default:
        addText(value.toString());
        return;
    }
}

// A wrong number of values aborts the whole COPY, since the rows already sent cannot be taken back
// singly.
void PgCopyWriter::endRow()
{
    if (m_inRow != m_columns)
        fail(QStringLiteral("Eine Zeile für %1 hat %2 statt %3 Werte.")
                 .arg(m_table)
                 .arg(m_inRow)
                 .arg(m_columns));
    put("\n", 1);
    m_inRow = 0;
    if (m_used >= blockSize)
        send();
}

void PgCopyWriter::send()
{
    if (m_used == 0)
        return;
    // On success libpq has taken over the data, so the buffer can be refilled from its start.
    if (PQputCopyData(pg(m_conn), m_buffer.constData(), int(m_used)) != 1)
        fail(serverText(pg(m_conn)));
    m_used = 0;
}

qint64 PgCopyWriter::finish()
{
    // Must come while m_open is still set: if sending fails, abort does nothing on a closed writer
    // and the session would stay in copy mode.
    send();
    m_open = false;
    if (PQputCopyEnd(pg(m_conn), nullptr) != 1) {
        const QString text = serverText(pg(m_conn));
        drain(pg(m_conn));
        throw DbError(QStringLiteral("Die Tabelle %1 konnte nicht geladen werden.").arg(m_table), {}, text);
    }
    qint64 rows = 0;
    // The server reports a bad row at the latest here, so the load counts as done only after this
    // result.
    const QString error = drain(pg(m_conn), &rows);
    if (!error.isEmpty())
        throw DbError(QStringLiteral("Die Tabelle %1 konnte nicht geladen werden.").arg(m_table), {}, error);
    return rows;
}

// Passing a message to PQputCopyEnd makes the server fail the COPY. The resulting error is
// expected and is discarded. A second call has no effect. In an open transaction, PostgreSQL then
// demands a rollback before further statements.
void PgCopyWriter::abort()
{
    if (!m_open)
        return;
    m_open = false;
    m_used = 0;
    PQputCopyEnd(pg(m_conn), "abgebrochen");
    drain(pg(m_conn));
}

// Aborts first, so the session has left copy mode when the caller receives the error.
void PgCopyWriter::fail(const QString &message)
{
    const QString text = message;
    abort();
    throw DbError(QStringLiteral("Die Tabelle %1 konnte nicht geladen werden.").arg(m_table), {}, text);
}

} // namespace kalvero::db
