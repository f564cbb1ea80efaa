#pragma once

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

// Time-of-day values (durations of contact kinds) sit on the zero day of the original's date
// values, so that subtracting two of them still gives the length of an activity.
QDateTime timeOfDay(int hour, int minute);

} // namespace kalvero::schema
