/*
 * Defines the exceptions of the database layer and turns them into text for the user. DbError and
 * ValidationError keep their message as a QString besides the what() text, and userMessage() picks
 * that message by the exception's dynamic type. causeOf() sorts the native code of an engine into
 * the few causes of DbCause, with Other for whatever it does not know.
 */
#include "errors.h"

#include "platform/app/error.h"
#include "values.h"

#include <QSqlError>

namespace kalvero::db {

namespace {

std::string describe(const QString &message, const QString &statement, const QString &engineText)
{
    QString text = message;
    if (!engineText.isEmpty())
        text += QStringLiteral(" (") + engineText + QLatin1Char(')');
    if (!statement.isEmpty())
        text += QStringLiteral(" [") + statement + QLatin1Char(']');
    return text.toStdString();
}

} // namespace

DbCause causeOf(const QSqlError &error, Dialect dialect)
{
    const QString code = error.nativeErrorCode();
    // SQLSTATE codes may contain letters, so they are compared as text; SQLite's codes are numbers
    // and are parsed below.
    if (dialect == Dialect::Postgres) {
        if (code == QLatin1String("53100"))
            return DbCause::DiskFull;
        if (code == QLatin1String("XX001") || code == QLatin1String("XX002"))
            return DbCause::Damaged;
        if (code == QLatin1String("55P03") || code == QLatin1String("40P01"))
            return DbCause::Held;
        return DbCause::Other;
    }
    bool ok = false;
    // An extended code such as 261 is 256 + 5; the mask below leaves 5, so the cause is Held.
    const int result = code.toInt(&ok);
    if (!ok)
        return DbCause::Other;
    // The low byte is the primary result code also when extended codes are reported.
    switch (result & 0xff) {
    case 5: // SQLITE_BUSY
    case 6: // SQLITE_LOCKED
        return DbCause::Held;
    case 11: // SQLITE_CORRUPT
    case 26: // SQLITE_NOTADB
        return DbCause::Damaged;
    case 13: // SQLITE_FULL
        return DbCause::DiskFull;
    default:
        return DbCause::Other;
    }
}

// The base class is initialised first, so describe() still reads the arguments before the members
// take them over by move.
DbError::DbError(QString message, QString statement, QString engineText, DbCause cause)
    : std::runtime_error(describe(message, statement, engineText))
    , m_message(std::move(message))
    , m_statement(std::move(statement))
    , m_engineText(std::move(engineText))
    , m_cause(cause)
{ }

DbCause DbError::cause() const
{
    return m_cause;
}

QString DbError::message() const
{
    return m_message;
}

QString DbError::statement() const
{
    return m_statement;
}

QString DbError::engineText() const
{
    return m_engineText;
}

const char *Abort::what() const noexcept
{
    return "Abort";
}

// Inside this namespace an unqualified abort() finds this function, not the C library's, which
// would end the process.
void abort()
{
    throw Abort();
}

ValidationError::ValidationError(QString germanMessage)
    : std::runtime_error(germanMessage.toStdString())
    , m_message(std::move(germanMessage))
{ }

QString ValidationError::message() const
{
    return m_message;
}

QString userMessage(const std::exception &error)
{
    if (const auto *db = dynamic_cast<const DbError *>(&error))
        return db->message();
    if (const auto *input = dynamic_cast<const ValidationError *>(&error))
        return input->message();
    if (const auto *own = dynamic_cast<const kalvero::Error *>(&error))
        return own->message();
    return QString::fromUtf8(error.what());
}

} // namespace kalvero::db
