/*
 * Converts values between the form the engines store and the Qt types the program works with.
 * fromDb() and toDb() choose by column type; the toDb() without one goes by the variant's own type
 * and hands dates and bools to the typed one. Dates in text are first read by fixed character
 * positions, and Qt's parsers are tried only when that fails. dateAndTimeOf() shares the quick
 * reader and so mostly avoids building a QDateTime.
 */
#include "values.h"

#include <QDateTime>
#include <QUuid>
#include <cmath>
#include <optional>

namespace kalvero::db {

namespace {

const QString storedDateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QDateTime wholeSeconds(QDateTime dt)
{
    // Setting the time asks the system's time-zone rules (a file read per call in the C
    // library); most values are whole seconds already.
    const QTime t = dt.time();
    if (t.msec() != 0)
        dt.setTime(QTime(t.hour(), t.minute(), t.second()));
    return dt;
}

// The digits of text[from, from + count) as a number, or -1.
int digits(QStringView text, qsizetype from, qsizetype count)
{
    int number = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        number = number * 10 + (c - u'0');
    }
    return number;
}

// The stored form "yyyy-MM-dd HH:mm:ss" (or with a "T", or the date alone) read by hand:
// a contact row carries a dozen dates, read again after every post and scroll, and
// QDateTime::fromString builds a format parser for each of them.
std::optional<std::pair<QDate, QTime>> storedDateAndTime(QStringView text)
{
    // The size is tested first, so the fixed positions exist before they are read; without a time
    // exactly 10 characters are accepted. Whatever follows character 19 is ignored: "2024-03-05
    // 14:07:09.250" gives 14:07:09.
    const bool withTime
        = text.size() >= 19 && (text[10] == u' ' || text[10] == u'T') && text[13] == u':' && text[16] == u':';
    if ((!withTime && text.size() != 10) || text[4] != u'-' || text[7] != u'-')
        return std::nullopt;
    const QDate date(digits(text, 0, 4), digits(text, 5, 2), digits(text, 8, 2));
    const QTime time
        = withTime ? QTime(digits(text, 11, 2), digits(text, 14, 2), digits(text, 17, 2)) : QTime(0, 0);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return std::pair { date, time };
}

std::optional<QDateTime> storedDateTime(QStringView text)
{
    const auto stored = storedDateAndTime(text);
    return stored ? std::optional<QDateTime>(QDateTime(stored->first, stored->second)) : std::nullopt;
}

QDateTime toDateTime(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDateTime: {
        // A local time stays as it is; converting it anew asked the time-zone rules again.
        const QDateTime dt = value.toDateTime();
        return wholeSeconds(dt.timeSpec() == Qt::LocalTime ? dt : dt.toLocalTime());
    }
    case QMetaType::QDate:
        // Where a clock change skips midnight, this is the first moment that exists on that day.
        return value.toDate().startOfDay();
    default:
        break;
    }
    const QString text = value.toString().trimmed();
    if (const std::optional<QDateTime> stored = storedDateTime(text))
        return *stored;
    // Each try cuts the text to the length of its format, so a longer text can still match.
    // "2024-03-05 14:07" has 16 characters, is refused by the quick reader and the formats with
    // seconds, and matches the third as 14:07:00.
    for (const QString &format : { storedDateTimeFormat, QStringLiteral("yyyy-MM-ddTHH:mm:ss"),
             QStringLiteral("yyyy-MM-dd HH:mm"), QStringLiteral("yyyy-MM-dd") }) {
        QDateTime dt = QDateTime::fromString(text.left(format.size()), format);
        if (dt.isValid())
            return dt;
    }
    // The last try may return an invalid value; the callers test isValid() and turn it into their
    // own null.
    return wholeSeconds(QDateTime::fromString(text, Qt::ISODate));
}

} // namespace

std::pair<QDate, QTime> dateAndTimeOf(const QVariant &value)
{
    if (value.isNull())
        return {};
    if (value.typeId() == QMetaType::QString) {
        // The view points into a temporary string that lives until the call has returned; the
        // result holds only a date and a time, no part of the text.
        if (const auto stored = storedDateAndTime(QStringView(value.toString()).trimmed()))
            return *stored;
    } else if (value.typeId() == QMetaType::QDate) {
        // Answered without toDateTime(), so the time is 00:00 even on a day whose local midnight
        // does not exist.
        return { value.toDate(), QTime(0, 0) };
    }
    const QDateTime dt = toDateTime(value);
    return dt.isValid() ? std::pair { dt.date(), dt.time() } : std::pair<QDate, QTime> {};
}

QString formatKey(double referenz)
{
    // Rounds to the nearest whole number instead of cutting off, so a key held as 41.9999999 still
    // becomes "42".
    return QString::number(std::llround(referenz));
}

QString newGuid()
{
    // Upper case is also what toDb() makes of a Guid column, so a new GUID compares equal to its
    // stored text.
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

double roundCurrency(double value)
{
    // For example 12.34567 becomes 123456.7, is rounded to 123457 and returns as 12.3457. Halves
    // are rounded away from zero.
    return std::round(value * 10000.0) / 10000.0;
}

QMetaType metaTypeOf(ColumnType type)
{
    switch (type) {
    case ColumnType::Text:
    case ColumnType::Memo:
    case ColumnType::Guid:
        return QMetaType(QMetaType::QString);
    case ColumnType::Double:
    case ColumnType::Currency:
        return QMetaType(QMetaType::Double);
    case ColumnType::Long:
    case ColumnType::Short:
    case ColumnType::AutoNumber:
        return QMetaType(QMetaType::LongLong);
    case ColumnType::Bool:
        return QMetaType(QMetaType::Bool);
    case ColumnType::DateTime:
        return QMetaType(QMetaType::QDateTime);
    case ColumnType::Blob:
        return QMetaType(QMetaType::QByteArray);
    }
    // The switch names every enumerator, so this is reached only by a number outside the enum.
    return QMetaType(QMetaType::QString);
}

QVariant fromDb(const QVariant &value, ColumnType type)
{
    // The null keeps the column's type, so callers can still ask the variant for its type.
    if (value.isNull())
        return QVariant(metaTypeOf(type));
    switch (type) {
    case ColumnType::Text:
    case ColumnType::Memo:
    case ColumnType::Guid:
        return value.toString();
    case ColumnType::Double:
    case ColumnType::Currency:
        return value.toDouble();
    case ColumnType::Long:
    case ColumnType::Short:
    case ColumnType::AutoNumber:
        return value.toLongLong();
    case ColumnType::Bool:
        // A bool that arrives as text needs its own reading, because QVariant::toBool() takes any
        // text except an empty one, "0" and "false" as true, and "f" would count as true. Here
        // "t", "true" and non-zero numbers are true; "f" and "false" convert to the number 0 and
        // are false.
        if (value.typeId() == QMetaType::QString)
            return value.toString() == QLatin1String("t") || value.toString() == QLatin1String("true")
                || (value.toString().toLongLong() != 0);
        return value.toBool();
    case ColumnType::DateTime: {
        const QDateTime dt = toDateTime(value);
        // A text that is no date is read as null, not as an error.
        return dt.isValid() ? QVariant(dt) : QVariant(QMetaType(QMetaType::QDateTime));
    }
    case ColumnType::Blob:
        return value.toByteArray();
    }
    return value;
}

QVariant toDb(const QVariant &value, ColumnType type, Dialect dialect)
{
    // This null carries no type, unlike the one from fromDb().
    if (value.isNull() || !value.isValid())
        return QVariant();
    switch (type) {
    case ColumnType::Text:
    case ColumnType::Memo:
        return value.toString();
    case ColumnType::Guid:
        return value.toString().toUpper();
    case ColumnType::Double:
        return value.toDouble();
    case ColumnType::Currency:
        return roundCurrency(value.toDouble());
    case ColumnType::Long:
    case ColumnType::Short:
    case ColumnType::AutoNumber:
        return value.toLongLong();
    case ColumnType::Bool: {
        // Goes through fromDb() so that text such as "t" or "0" means the same when written as
        // when read.
        const bool b = fromDb(value, ColumnType::Bool).toBool();
        return dialect == Dialect::Sqlite ? QVariant(b ? 1 : 0) : QVariant(b);
    }
    case ColumnType::DateTime: {
        const QDateTime dt = toDateTime(value);
        // A value that cannot be read as a date is stored as null.
        return dt.isValid() ? QVariant(dt.toString(storedDateTimeFormat)) : QVariant();
    }
    case ColumnType::Blob:
        return value.toByteArray();
    }
    return value;
}

// Without a column type nothing tells money or a GUID from other numbers and texts, so neither
// rounding nor upper case is applied here; a caller that needs them has to use the typed overload.
QVariant toDb(const QVariant &value, Dialect dialect)
{
    switch (value.typeId()) {
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return toDb(value, ColumnType::DateTime, dialect);
    case QMetaType::QTime:
        // The format leaves out milliseconds: 08:05:30.500 becomes "08:05:30".
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::Bool:
        return toDb(value, ColumnType::Bool, dialect);
    default:
        return value;
    }
}

} // namespace kalvero::db
