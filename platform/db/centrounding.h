#pragma once

#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace kalvero::db {

class Connection;

// Rounding a double to cents exactly as the database's own rounding does it (SQLite's
// round(x, 2); PostgreSQL's round of the decimal value, CAST(round(CAST(x AS NUMERIC), 2) AS
// DOUBLE PRECISION)), but without their decimal conversions where the result is certain:
// both round half away from zero, so for 0.01 <= |x| < 10 000 000 whose hundredfold is not
// within 0.00001 of a half the cents are the nearest whole number k to |x| × 100, and both
// give the double nearest to k / 100 with the sign of x. The errors on the way (|x| × 100 in
// doubles, PostgreSQL's 15 significant digits, SQLite's long-double digits) stay below a
// millionth of a cent in that range. Every other value (near a half, tiny, huge, not a number,
// null, not a number type) goes to the database's own rounding.

// The cents of value where they are certain as above; nullopt where only the database's
// rounding can tell.
std::optional<double> certainCents(double value);

// Registers kalvero_cent(x) on an open SQLite connection: certainCents(x) for an integer or real
// x, null otherwise. Returns false when the handle is not SQLite's.
bool registerSqliteCents(const QSqlDatabase &db);

// The SQL of expr rounded to cents, the same value as the database's round: SQLite
// COALESCE(kalvero_cent(expr), round(expr, 2)); PostgreSQL the same test in SQL, with the
// decimal rounding where it fails. Fastest when expr is a column of a subquery, as PostgreSQL
// evaluates it up to six times.
QString roundedToCentsSql(const Connection &connection, const QString &expr);

} // namespace kalvero::db
