#pragma once

#include <QString>
#include <exception>
#include <stdexcept>

class QSqlError;

namespace kalvero::db {

enum class Dialect;

// What lies behind an engine error, where the user can do something about it.
enum class DbCause {
    Other,
    Damaged, // the file is not a database or one of its pages is broken
    DiskFull, // no space left for the database or its journal
    Held, // another connection or program holds a lock
};

// The cause of an engine error: SQLite's result code, PostgreSQL's SQLSTATE.
DbCause causeOf(const QSqlError &error, Dialect dialect);

// An error of the database engine (or of the dataset layer's own checks), with the
// statement that failed and the engine's text. The window that started the action
// turns it into its German message.
class DbError : public std::runtime_error
{
public:
    DbError(QString message, QString statement = {}, QString engineText = {}, DbCause cause = DbCause::Other);
    QString message() const;
    QString statement() const;
    QString engineText() const;
    DbCause cause() const;

private:
    QString m_message;
    QString m_statement;
    QString m_engineText;
    DbCause m_cause;
};

// The silent abort: an event handler throws it to stop the call that raised the event
// without a message; the dataset stays in the state it had before that call.
class Abort : public std::exception
{
public:
    const char *what() const noexcept override;
};

[[noreturn]] void abort();

// The German text for the user of any error: the message of the program's own errors
// (engine, input check, platform), otherwise what the exception says.
QString userMessage(const std::exception &error);

// A value the user entered that cannot be stored; the message is German and meant
// for the user as it stands.
class ValidationError : public std::runtime_error
{
public:
    explicit ValidationError(QString germanMessage);
    QString message() const;

private:
    QString m_message;
};

} // namespace kalvero::db
