#pragma once

#include "connection.h"
#include "tableinfo.h"

#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace kalvero::db {

// Translates a filter expression of the simple form the program uses into an SQL
// condition with bound values:
//   Nachname = 'Mül*' AND (PLZ >= '80000' OR Ort <> 'München') AND NOT Aktiv = FALSE
// Comparisons of a field with a literal ('text', numbers, TRUE/FALSE, NULL, #date#),
// LIKE with % _ (or * ?) wildcards, IS [NOT] NULL, AND/OR/NOT and parentheses. Text
// comparisons ignore case and umlauts; a trailing * or % after = (or <>) matches a
// prefix. Field names go through resolve, which returns the column or nothing.
class FilterExpression
{
public:
    using Resolver = std::function<std::optional<ColumnInfo>(const QString &)>;

    // Throws DbError with a German message naming the problem.
    static QString toSql(const QString &expression, const Resolver &resolve, const Connection &connection,
        QVariantMap &params);
    // Checks the syntax alone (field names unchecked); throws like toSql.
    static void checkSyntax(const QString &expression);
};

} // namespace kalvero::db
