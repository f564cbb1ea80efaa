#include "server/workerrows.h"

#include "platform/db/errors.h"

#include <QSqlError>
#include <sqlite3.h>

namespace kalvero::server {

namespace {

const QString ungueltigeAnweisung = QStringLiteral("Die Datenbankanweisung ist ungültig.");
const QString fehlgeschlageneAnweisung = QStringLiteral("Die Datenbankanweisung ist fehlgeschlagen.");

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
        fail(fehlgeschlageneAnweisung);
    }
}

void SqliteRows::finish()
{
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
    const auto *utf8 = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    return utf8 ? QString::fromUtf8(utf8, sqlite3_column_bytes(m_statement, column)) : QString();
}

QtSqlRows::QtSqlRows(const QSqlDatabase &database, const QString &sql)
    : m_query(database)
    , m_sql(sql)
{
    m_query.setForwardOnly(true);
    if (!m_query.prepare(sql))
        throw db::DbError(ungueltigeAnweisung, sql, m_query.lastError().text());
}

void QtSqlRows::bindValue(const QString &name, const QVariant &value)
{
    m_query.bindValue(u':' + name, value);
}

void QtSqlRows::run()
{
    if (!m_query.exec())
        throw db::DbError(fehlgeschlageneAnweisung, m_sql, m_query.lastError().text());
}

bool QtSqlRows::next()
{
    return m_query.next();
}

void QtSqlRows::finish()
{
    m_query.finish();
}

bool QtSqlRows::isNumber(int column) const
{
    const QVariant value = m_query.value(column);
    bool ok = false;
    value.toDouble(&ok);
    return !value.isNull() && ok;
}

double QtSqlRows::number(int column) const
{
    return m_query.value(column).toDouble();
}

QString QtSqlRows::text(int column) const
{
    return m_query.value(column).toString();
}

} // namespace kalvero::server
