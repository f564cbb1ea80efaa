#pragma once

#include "tableinfo.h"

#include <QString>
#include <QVariant>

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

// The Qt type of fromDb() for a column type.
QMetaType metaTypeOf(ColumnType type);

} // namespace kalvero::db
