#pragma once

#include "tableinfo.h"

#include <QString>
#include <QVariant>

namespace kalvero::db {

// A value as German text the way the original program showed it without a format:
// "1234" or "1234,5" for numbers, "dd.MM.yyyy" (with " HH:mm:ss" when the time is not
// midnight) for dates, "True"/"False" for Yes/No; empty for null.
QString plainText(const QVariant &value, ColumnType type);

// The value as a grid, an edit field or a report shows it. With a display format in the
// original notation: numbers like "#,##0.00", "0.0 %" (text around the digits is literal;
// quoted text too), dates and times like "ddd, dd.mm.yyyy hh:nn" (mm after hh and nn are
// minutes, ddd the German weekday "Sa", dddd "Samstag"). Without one, per kind of field:
// money "1.234,50", other numbers to twelve significant digits, a time of day without a
// date "07:00", yes/no "Ja"/"Nein", the rest as plainText().
QString formatDisplay(const QVariant &value, ColumnType type, const QString &format);

// Reads German or ISO notation into the column type's value; nullopt when it cannot.
// An empty text is null for every type but text.
std::optional<QVariant> parseText(const QString &text, ColumnType type);

} // namespace kalvero::db
