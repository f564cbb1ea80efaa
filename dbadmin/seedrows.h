#pragma once

#include "platform/db/connection.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariantMap>

// The rows a new main database starts with.
namespace kalvero::schema {

struct SeedRow
{
    QString table;
    QVariantMap values; // column -> QString, int, double, bool or QDateTime
};

// The settings row with the placeholder surname, the reference rows that the program relies on
// and the schema marker carrying the given schema date.
QList<SeedRow> seedRows(const QDate &schemaDate);

// The 29 rows of the commission formula catalogue, as every upgrade rewrites them.
QList<SeedRow> formulaRows();
// The 21 shipped contact kinds, each from 01:00 to the end that gives its usual length.
QList<SeedRow> contactKindRows();

// Inserts the row with its values in the stored form of the connection's engine.
void insertSeedRow(db::Connection &connection, const SeedRow &row);

// Time-of-day values (durations of contact kinds) sit on the zero day of the original's date
// values, so that subtracting two of them still gives the length of an activity.
QDateTime timeOfDay(int hour, int minute);

} // namespace kalvero::schema
