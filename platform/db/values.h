#pragma once

#include "tableinfo.h"

#include <QDate>
#include <QString>
#include <QTime>
#include <QVariant>
#include <utility>

namespace kalvero::db {

enum class Dialect { Sqlite, Postgres };

// A contact key is a whole number kept in a double; as text it never has decimals.
QString formatKey(double referenz);

// A new GUID in the stored form "{UPPER-CASE}".
QString newGuid();

// Money is rounded to four decimals before it is stored, as Jet did.
double roundCurrency(double value);

// The stored form of a value of the given column type on the engine: Yes/No as 0/1
// (SQLite) or boolean (PostgreSQL), date/time as text "yyyy-MM-dd HH:mm:ss" on both,
// currency rounded, GUIDs upper-case. A null or empty-invalid value stays null.
QVariant toDb(const QVariant &value, ColumnType type, Dialect dialect);

// The stored form of a bound parameter whose column type is unknown: dates and times
// as text, bools per engine, everything else unchanged.
QVariant toDb(const QVariant &value, Dialect dialect);

// The value read from the engine in the Qt type the program sees on both engines:
// Text/Memo/Guid QString, Double/Currency double, Long/Short/AutoNumber qlonglong,
// Bool bool, DateTime QDateTime (local, whole seconds), Blob QByteArray. Null stays a
// null QVariant of that type.
QVariant fromDb(const QVariant &value, ColumnType type);

// The calendar date and wall-clock time (whole seconds) of a stored date value, as
// fromDb() would give them, but without building a local QDateTime, which asks the
// system's time-zone rules on every call: for work over many values that wants only
// these, such as an export. An invalid date when the value is null or no date.
std::pair<QDate, QTime> dateAndTimeOf(const QVariant &value);

// The Qt type of fromDb() for a column type.
QMetaType metaTypeOf(ColumnType type);

} // namespace kalvero::db
