/*
 * Translates between the JSON protocol and Qt's SQL values, and runs the statements.
 * parseStatement reads a request into a RemoteStatement, with parameterValue converting each
 * parameter. runStatement checks the statement, binds the values, executes it and builds the
 * answer, using columnTypeName for the columns and jsonValue for the cells. Bad input, refused
 * statements and oversized results leave as three different exceptions, so the caller can tell
 * them apart. The functions share no state; what they need comes in as arguments.
 */
#include "server/remotedbprotocol.h"

#include "server/remoteconfinement.h"

#include <QJsonArray>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cmath>

namespace kalvero::server {

// The text is stored as UTF-8 and message() decodes it as UTF-8, so umlauts survive the way
// through std::runtime_error.
ProtocolError::ProtocolError(const QString &message)
    : std::runtime_error(message.toStdString())
{ }

QString ProtocolError::message() const
{
    return QString::fromStdString(what());
}

StatementError::StatementError(const QString &message)
    : std::runtime_error(message.toStdString())
{ }

QString StatementError::message() const
{
    return QString::fromStdString(what());
}

ResultTooLarge::ResultTooLarge()
    : std::runtime_error("result too large")
{ }

namespace {

// About the bytes a value takes in the answer.
qsizetype sentSize(const QJsonValue &value)
{
    // An estimate: a string counts its UTF-16 units and two quotes, so "abc" counts 5; numbers,
    // booleans and null count a flat 8.
    return value.isString() ? value.toString().size() + 2 : 8;
}

// Each branch returns only if the value fits its type. Anything else, an unreadable date for
// example, falls through to the exception at the end.
QVariant typedValue(const QString &type, const QJsonValue &value)
{
    if (type == u"null")
        return QVariant();
    if (value.isNull())
        return QVariant();
    if (type == u"text" && value.isString())
        return value.toString();
    if (type == u"integer" && value.isDouble())
        return QVariant(qlonglong(value.toInteger()));
    if (type == u"double" && value.isDouble())
        return value.toDouble();
    if (type == u"boolean" && value.isBool())
        return value.toBool();
    if (type == u"datetime") {
        // A value that is no string becomes an empty one here, which gives an invalid date and so
        // ends in the exception. The date and time branches work the same way.
        const QDateTime moment = QDateTime::fromString(value.toString(), Qt::ISODate);
        if (moment.isValid())
            return moment;
    }
    if (type == u"date") {
        const QDate date = QDate::fromString(value.toString(), Qt::ISODate);
        if (date.isValid())
            return date;
    }
    if (type == u"time") {
        const QTime time = QTime::fromString(value.toString(), Qt::ISODate);
        if (time.isValid())
            return time;
    }
    if (type == u"blob" && value.isString()) {
        // Without the abort flag Qt skips characters outside the Base64 alphabet, and a damaged
        // blob would be stored as different bytes without an error.
        const auto decoded = QByteArray::fromBase64Encoding(
            value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (decoded)
            return decoded.decoded;
    }
    throw ProtocolError(QStringLiteral("Der Parameterwert passt nicht zum Typ \"%1\".").arg(type));
}

} // namespace

QVariant parameterValue(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QVariant();
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double: {
        // The bound lies just under 2^53 (about 9.007e15), up to which a double holds every whole
        // number exactly. So 5.0 is bound as the integer 5, while 2.5 and 1e16 stay doubles;
        // larger integers need the typed form.
        const double number = value.toDouble();
        // Whole numbers are bound as integers, so they compare exactly with integer columns.
        if (std::trunc(number) == number && std::abs(number) < 9.0e15)
            return QVariant(qlonglong(value.toInteger()));
        return number;
    }
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Object: {
        const QJsonObject typed = value.toObject();
        return typedValue(
            typed.value(QStringLiteral("type")).toString(), typed.value(QStringLiteral("value")));
    }
    case QJsonValue::Array:
    case QJsonValue::Undefined:
        break;
    }
    throw ProtocolError(QStringLiteral("Ein Parameter hat keinen gültigen Wert."));
}

RemoteStatement parseStatement(const QJsonObject &request)
{
    RemoteStatement statement;
    statement.sql = request.value(QStringLiteral("sql")).toString();
    if (statement.sql.trimmed().isEmpty())
        throw ProtocolError(QStringLiteral("Die Anfrage enthält keine Anweisung (\"sql\")."));
    // Missing or null "params" mean a statement without parameters; a bare string or number is
    // refused.
    const QJsonValue params = request.value(QStringLiteral("params"));
    if (params.isArray()) {
        for (const QJsonValue &value : params.toArray())
            statement.positional.append(parameterValue(value));
    } else if (params.isObject()) {
        const QJsonObject named = params.toObject();
        for (auto it = named.begin(); it != named.end(); ++it) {
            // The client may write "id" or ":id"; both are bound as ":id", the form the
            // placeholder has in the SQL text.
            QString name = it.key();
            if (!name.startsWith(QLatin1Char(':')))
                name.prepend(QLatin1Char(':'));
            statement.named.append({ name, parameterValue(it.value()) });
        }
    } else if (!params.isUndefined() && !params.isNull()) {
        throw ProtocolError(QStringLiteral("\"params\" muss eine Liste oder ein Objekt sein."));
    }
    return statement;
}

QJsonValue jsonValue(const QVariant &value)
{
    // This must come before the switch: a NULL cell can still carry its column's type, and would
    // otherwise be sent as an empty string or 0.
    if (value.isNull())
        return QJsonValue::Null;
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return QJsonValue(value.toLongLong());
    case QMetaType::ULongLong:
        return QJsonValue(qint64(value.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        return std::isfinite(number) ? QJsonValue(number) : QJsonValue(QJsonValue::Null);
    }
    case QMetaType::QByteArray:
        return QString::fromLatin1(value.toByteArray().toBase64());
    case QMetaType::QDateTime:
        return value.toDateTime().toString(Qt::ISODate);
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::QTime:
        return value.toTime().toString(Qt::ISODate);
    // Types without a case of their own go out as text, and columnTypeName calls them "text" as
    // well.
    default:
        return value.toString();
    }
}

// The groups mirror the switch in jsonValue; a type added to one needs its counterpart in the
// other, or clients decode the cells wrongly.
QString columnTypeName(QMetaType type)
{
    switch (type.id()) {
    case QMetaType::Bool:
        return QStringLiteral("boolean");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return QStringLiteral("integer");
    case QMetaType::Double:
    case QMetaType::Float:
        return QStringLiteral("double");
    case QMetaType::QByteArray:
        return QStringLiteral("blob");
    case QMetaType::QDateTime:
        return QStringLiteral("datetime");
    case QMetaType::QDate:
        return QStringLiteral("date");
    case QMetaType::QTime:
        return QStringLiteral("time");
    default:
        return QStringLiteral("text");
    }
}

QJsonObject runStatement(
    db::Connection &connection, const RemoteStatement &statement, const ResultLimits &limits)
{
    requireSingleStatement(connection, statement);
    // The deadline object lives until the function returns, so reading the rows falls into its
    // time as well as executing.
    const StatementDeadline deadline(connection, limits.maxMilliseconds);
    QSqlQuery query(connection.database());
    // This has to be set before the query is executed. It spares the driver from keeping rows
    // already read, which would add to the memory that the limits are meant to bound.
    query.setForwardOnly(true);
    bool ok = false;
    if (statement.positional.isEmpty() && statement.named.isEmpty()) {
        // Without parameters the text goes to the engine as it is, so a colon
        // inside it (a PostgreSQL cast, a time literal) is never taken for a placeholder.
        ok = query.exec(statement.sql);
    } else if (query.prepare(statement.sql)) {
        // parseStatement fills at most one of the two lists, so only one of these loops binds
        // anything. Positional values must be added in the order of the placeholders.
        for (const QVariant &value : statement.positional)
            query.addBindValue(connection.toDb(value));
        for (const auto &[name, value] : statement.named)
            query.bindValue(name, connection.toDb(value));
        ok = query.exec();
    }
    // Catches a failed prepare as well, since ok is then still false.
    if (!ok)
        throw StatementError(query.lastError().text());

    QJsonObject answer;
    if (query.isSelect()) {
        // The columns are described before the first row is read, so an empty result still names
        // them. The type comes from the column, whereas jsonValue goes by each value's own type.
        const QSqlRecord record = query.record();
        QJsonArray columns;
        for (int i = 0; i < record.count(); ++i)
            columns.append(QJsonObject { { QStringLiteral("name"), record.fieldName(i) },
                { QStringLiteral("type"), columnTypeName(record.field(i).metaType()) } });
        QJsonArray rows;
        qsizetype bytes = 0;
        while (query.next()) {
            // Tested with a further row already in hand: with a limit of 100000, exactly 100000
            // rows pass and the next one throws. No shortened result is ever sent.
            if (rows.size() >= limits.maxRows)
                throw ResultTooLarge();
            QJsonArray row;
            for (int i = 0; i < record.count(); ++i) {
                // The size is taken after conversion, so a blob counts in its Base64 form: 300
                // bytes become 400 characters and count 402.
                const QJsonValue value = jsonValue(query.value(i));
                // Checked at every value: a row of many large values stops at the first one too many.
                bytes += sentSize(value);
                if (bytes > limits.maxBytes)
                    throw ResultTooLarge();
                row.append(value);
            }
            rows.append(row);
        }
        // next() returns false at the end of the rows and on an error alike. Without this check a
        // statement that broke off midway would look like a complete, shorter result.
        if (query.lastError().isValid())
            throw StatementError(query.lastError().text());
        answer.insert(QStringLiteral("columns"), columns);
        answer.insert(QStringLiteral("rows"), rows);
    } else {
        answer.insert(QStringLiteral("rowsAffected"), query.numRowsAffected());
        // PostgreSQL's driver asks lastval(), which fails without a sequence and
        // so would abort the client's transaction; there RETURNING gives the key.
        if (connection.dialect() == db::Dialect::Sqlite)
            answer.insert(QStringLiteral("lastInsertId"), jsonValue(query.lastInsertId()));
    }
    return answer;
}

} // namespace kalvero::server
