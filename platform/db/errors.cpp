#include "errors.h"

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

DbError::DbError(QString message, QString statement, QString engineText)
    : std::runtime_error(describe(message, statement, engineText))
    , m_message(std::move(message))
    , m_statement(std::move(statement))
    , m_engineText(std::move(engineText))
{ }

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

} // namespace kalvero::db
