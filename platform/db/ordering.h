#pragma once

#include "connection.h"

#include <QList>
#include <QString>
#include <QVariantMap>
#include <functional>

namespace kalvero::db {

struct OrderTerm
{
    QString column; // as the catalogue spells it
    bool descending = false;
    bool notNull = false; // lets conditions leave out NULL, which keeps them index ranges
    // How the column's values are compared: as stored, or as text in German order (see
    // germanOrder()), which SQLite orders by a sort key and PostgreSQL by a collation.
    enum class Form {
        Stored,
        GermanText, // before germanOrder(); becomes one of the two below
        SortKey, // SQLite: germanSortKeySql() of the column, compared with the key of the value
        Collated, // PostgreSQL: the column under the German collation
    };
    Form form = Form::Stored;
};

// Reads "Nachname, Vorname DESC"; resolve returns a field's spelling or throws DbError
// for a name the dataset does not have, so nothing unchecked reaches a statement.
QList<OrderTerm> parseSort(const QString &sort, const std::function<QString(const QString &)> &resolve);
QString formatSort(const QList<OrderTerm> &terms);

// The terms as the engine compares them: every GermanText term in German order (DIN 5007-1:
// Ä with A, Ö with O, Ü with U, ß as ss, case ignored at first). SQLite: the sort key term,
// followed by the column itself for ties (the index of a sorted list holds both). PostgreSQL:
// the column under the collation Connection::germanCollation(), a total order of its own.
QList<OrderTerm> germanOrder(const QList<OrderTerm> &terms, const Connection &connection);

// What a term compares in SQL, and the value of a row as that compares it.
QString termExpression(const OrderTerm &term, const Connection &connection);
QVariant termValue(const OrderTerm &term, const QVariant &value);

// "ORDER BY" items of a text expression in German order for statements written by hand
// (germanOrder's terms, ascending): "<key>, expr" on SQLite, "expr COLLATE ..." on PostgreSQL.
QString germanOrderBy(const QString &expr, const Connection &connection);

// "ORDER BY ..." of the terms, or of their reverse. Both engines keep NULL on one end
// of each column's order, so flipping every direction exactly reverses the rows.
QString orderByClause(const QList<OrderTerm> &terms, const Connection &connection, bool reversed = false);

// Binds value as a new parameter and returns "col = :p", or "col IS NULL" for null.
QString equalsCondition(
    const QString &column, const QVariant &value, const Connection &connection, QVariantMap &params);

// The condition "this row comes before the row with these values" under the order;
// with a total order it counts the rows before one row (its position).
// Without leadNulls the rows whose first column is NULL are left out, which keeps the
// condition one index range on SQLite; see nullsBefore().
QString beforeCondition(const QList<OrderTerm> &terms, const QVariantList &values,
    const Connection &connection, QVariantMap &params, bool leadNulls = true);

// The same rows as beforeCondition, as disjoint conditions that are each one index range (equal
// leading columns, then one column below its value or NULL where NULL comes first): counted one
// by one and added, they give a row's position from the index without testing every row before
// it against the whole condition.
QStringList beforeRanges(const QList<OrderTerm> &terms, const QVariantList &values,
    const Connection &connection, QVariantMap &params);

// Whether the engine orders NULL of this column before every value under the term.
bool nullsBefore(const OrderTerm &term, const Connection &connection);

// The order with every direction flipped; "before" under it means "after".
QList<OrderTerm> reversedOrder(QList<OrderTerm> terms);

// Adds value under a new parameter name (kalvero_0, kalvero_1, ...) and returns ":name".
QString addParam(QVariantMap &params, const QVariant &value);

} // namespace kalvero::db
