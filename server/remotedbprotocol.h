#pragma once

#include "platform/db/connection.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <stdexcept>

// The JSON protocol of the remote-database endpoint (docs/remotedb.md): a
// statement with its bound parameters in, its rows and column types out.
namespace kalvero::server {

// A request the endpoint cannot read (not JSON, a missing statement, a
// parameter of an unknown type). The message is German.
class ProtocolError : public std::runtime_error
{
public:
    explicit ProtocolError(const QString &message);
    QString message() const;
};

// A statement the database refused, with the engine's text.
class StatementError : public std::runtime_error
{
public:
    explicit StatementError(const QString &message);
    QString message() const;
};

// A result beyond the limits of the endpoint.
class ResultTooLarge : public std::runtime_error
{
public:
    ResultTooLarge();
};

// The largest result the endpoint builds in memory and sends.
struct ResultLimits
{
    qsizetype maxRows = 100000;
    qsizetype maxBytes = 32 * 1024 * 1024; // of values, counted as they are sent
    int maxMilliseconds = 30000; // a statement still running then is cancelled
    // The longest text or blob an SQLite statement may make or read: the
    // largest value that fits a request body or an answer.
    qsizetype maxValueBytes = 16 * 1024 * 1024;
};

struct RemoteStatement
{
    QString sql;
    // Either positional values for "?" placeholders or named ones for ":name".
    QVariantList positional;
    QList<QPair<QString, QVariant>> named;
};

// Reads {"sql": ..., "params": [...] | {...}}; throws ProtocolError.
RemoteStatement parseStatement(const QJsonObject &request);

// A parameter value: plain JSON (string, number, true/false, null) or
// {"type": "text|integer|double|boolean|datetime|date|time|blob|null", "value": ...}.
QVariant parameterValue(const QJsonValue &value);

// A value read from the database as JSON (blobs base64, dates ISO 8601,
// numbers that JSON cannot hold as null).
QJsonValue jsonValue(const QVariant &value);

// The protocol's name for the type of a result column.
QString columnTypeName(QMetaType type);

// Runs the statement on the connection, values bound, and answers
// {"columns": [{"name", "type"}], "rows": [[...]]} for a query, or
// {"rowsAffected": n} otherwise, on SQLite with "lastInsertId". Only one
// statement is run. Throws StatementError, and ResultTooLarge for a result
// beyond the limits.
QJsonObject runStatement(
    db::Connection &connection, const RemoteStatement &statement, const ResultLimits &limits);

} // namespace kalvero::server
