/*
 * Computes cents in plain double arithmetic where the result is beyond doubt and leaves the rest
 * to the database. certainCents() serves SQLite through the registered function, while PostgreSQL
 * gets the same test written out in SQL. Both take their limits from the same constants, so the
 * two engines keep the same range.
 */
#include "centrounding.h"

#include "connection.h"
#include "sqlitefold.h"

#include <cmath>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace kalvero::db {

namespace {

// The range where the rounding is certain, in hundredths, and the distance from a half.
constexpr double smallestHundredfold = 1.0;
constexpr double largestHundredfold = 1e9;
constexpr double nearHalf = 1e-5;

void kalveroCent(sqlite3_context *context, int, sqlite3_value **argv)
{
    // Returning without a result gives SQL null, on which the COALESCE of roundedToCentsSql()
    // falls back to round().
    const int type = sqlite3_value_type(argv[0]);
    if (type != SQLITE_FLOAT && type != SQLITE_INTEGER)
        return;
    if (const std::optional<double> cents = certainCents(sqlite3_value_double(argv[0])))
        sqlite3_result_double(context, *cents);
}

} // namespace

std::optional<double> certainCents(double value)
{
    const double hundredfold = std::fabs(value) * 100.0;
    // Written so that a value that is not a number fails too.
    if (!(hundredfold >= smallestHundredfold && hundredfold < largestHundredfold))
        return std::nullopt;
    // 12.344 gives 1234.4, which rounds to 1234 and so to 12.34; 12.345 lies at 1234.5, a half,
    // and is left open. The sign is put back at the end, so -12.344 gives -12.34.
    const double whole = std::floor(hundredfold);
    if (std::fabs(hundredfold - whole - 0.5) < nearHalf)
        return std::nullopt;
    return std::copysign(std::floor(hundredfold + 0.5) / 100.0, value);
}

bool registerSqliteCents(const QSqlDatabase &db)
{
    sqlite3 *sqlite = sqliteHandle(db);
    return sqlite
        && sqlite3_create_function_v2(sqlite, "kalvero_cent", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
               kalveroCent, nullptr, nullptr, nullptr)
        == SQLITE_OK;
}

QString roundedToCentsSql(const Connection &connection, const QString &expr)
{
    if (!connection.sqldb())
        return u"COALESCE(kalvero_cent(%1), round(%1, 2))"_s.arg(expr);
    const QString hundredfold = u"(abs(%1) * 100)"_s.arg(expr);
    // Null makes the conditions unknown, and PostgreSQL counts NaN as larger than other numbers,
    // so both take the ELSE branch.
    return u"CASE WHEN %2 >= %3 AND %2 < %4 AND abs(%2 - floor(%2) - 0.5) >= %5"
           " THEN sign(%1) * (floor(%2 + 0.5) / 100)"
           " ELSE CAST(round(CAST(%1 AS NUMERIC), 2) AS DOUBLE PRECISION) END"_s.arg(expr, hundredfold,
               QString::number(smallestHundredfold), QString::number(largestHundredfold, 'f', 0),
               QString::number(nearHalf, 'g'));
}

} // namespace kalvero::db
