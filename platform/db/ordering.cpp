/*
 * Turns a sort description into the SQL that orders rows and that finds the rows in front of a
 * given one. Field names pass through a resolver into OrderTerm values. germanOrder then settles
 * how each text column is compared, and the clause and condition builders work on the resulting
 * list. ORDER BY and the "before" conditions both take their expression from termExpression, so a
 * position counted with a condition agrees with the order shown. Values go into the caller's
 * parameter map through addParam, and the returned text holds their placeholders, so the two must
 * be used together.
 */
#include "ordering.h"

#include "errors.h"
#include "sqlitefold.h"

namespace kalvero::db {

// Splits at commas, then takes a direction off the end of each part: "Nachname, Vorname DESC"
// gives Nachname ascending and Vorname descending. Empty parts are skipped, so an empty string
// gives no terms. The form and notNull of the terms keep their defaults.
QList<OrderTerm> parseSort(const QString &sort, const std::function<QString(const QString &)> &resolve)
{
    QList<OrderTerm> terms;
    for (const QString &part : sort.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        QStringList words = part.simplified().split(QLatin1Char(' '));
        OrderTerm term;
        // A single word is taken as a field name, even if it reads DESC. With several words the
        // last one must be a direction, and the rest, joined by single spaces, is the name.
        if (words.size() > 1) {
            const QString direction = words.takeLast().toUpper();
            if (direction != QLatin1String("ASC") && direction != QLatin1String("DESC"))
                throw DbError(QStringLiteral("Die Sortierung \"%1\" ist ungültig.").arg(sort));
            term.descending = direction == QLatin1String("DESC");
        }
        term.column = resolve(words.join(QLatin1Char(' ')));
        terms << term;
    }
    return terms;
}

// Ascending terms carry no keyword, which parseSort reads back as ascending. Form and notNull are
// not part of the text.
QString formatSort(const QList<OrderTerm> &terms)
{
    QStringList parts;
    for (const OrderTerm &t : terms)
        parts << (t.descending ? t.column + QStringLiteral(" DESC") : t.column);
    return parts.join(QStringLiteral(", "));
}

// On SQLite one GermanText term becomes two, so the result can be longer than the input. Row
// values given to beforeCondition or beforeRanges must match this longer list, with the column's
// value repeated for the key term and the stored term.
QList<OrderTerm> germanOrder(const QList<OrderTerm> &terms, const Connection &connection)
{
    QList<OrderTerm> result;
    for (OrderTerm term : terms) {
        if (term.form != OrderTerm::Form::GermanText) {
            result << term;
        } else if (connection.dialect() == Dialect::Sqlite) {
            // The loop variable is a copy, appended once as the key and once as stored. Column,
            // direction and notNull are the same in both.
            term.form = OrderTerm::Form::SortKey;
            result << term;
            term.form = OrderTerm::Form::Stored;
            result << term;
        } else {
            term.form = connection.germanCollation().isEmpty() ? OrderTerm::Form::Stored
                                                               : OrderTerm::Form::Collated;
            result << term;
        }
    }
    return result;
}

// A GermanText term that did not go through germanOrder is compared like a stored column.
QString termExpression(const OrderTerm &term, const Connection &connection)
{
    const QString quoted = connection.quoteIdentifier(term.column);
    switch (term.form) {
    case OrderTerm::Form::SortKey:
        return germanSortKeySql(quoted);
    case OrderTerm::Form::Collated:
        return QStringLiteral("%1 COLLATE %2").arg(quoted, connection.germanCollation());
    case OrderTerm::Form::Stored:
    case OrderTerm::Form::GermanText:
        break;
    }
    return quoted;
}

// The key is computed here just as germanSortKeySql computes it for the column, because a raw
// string compared with a key would sort wrongly. Null and non-text values pass through unchanged.
QVariant termValue(const OrderTerm &term, const QVariant &value)
{
    if (term.form != OrderTerm::Form::SortKey || value.typeId() != QMetaType::QString)
        return value;
    return germanSortKey(value.toString());
}

QString germanOrderBy(const QString &expr, const Connection &connection)
{
    if (connection.dialect() == Dialect::Sqlite)
        return germanSortKeySql(expr) + QStringLiteral(", ") + expr;
    const QString collation = connection.germanCollation();
    return collation.isEmpty() ? expr : QStringLiteral("%1 COLLATE %2").arg(expr, collation);
}

// The leading space lets the clause be appended directly to a statement. With reversed set, a term
// gets DESC exactly when it was ascending.
QString orderByClause(const QList<OrderTerm> &terms, const Connection &connection, bool reversed)
{
    if (terms.isEmpty())
        return {};
    QStringList parts;
    for (const OrderTerm &t : terms)
        parts << termExpression(t, connection)
                + (t.descending != reversed ? QStringLiteral(" DESC") : QString());
    return QStringLiteral(" ORDER BY ") + parts.join(QStringLiteral(", "));
}

QString addParam(QVariantMap &params, const QVariant &value)
{
    // Counting starts at the map's size, which is normally a free number. If the caller's own
    // names make it collide, the loop moves on, so no existing value is overwritten.
    qsizetype n = params.size();
    QString name = QStringLiteral("kalvero_%1").arg(n);
    while (params.contains(name))
        name = QStringLiteral("kalvero_%1").arg(++n);
    params.insert(name, value);
    return QLatin1Char(':') + name;
}

QString equalsCondition(
    const QString &column, const QVariant &value, const Connection &connection, QVariantMap &params)
{
    const QString quoted = connection.quoteIdentifier(column);
    // "= NULL" is never true in SQL, so null needs its own form and binds nothing.
    if (value.isNull())
        return quoted + QStringLiteral(" IS NULL");
    return quoted + QStringLiteral(" = ") + addParam(params, value);
}

namespace {

// The term's "equal to the row's value"; NULL compares with IS NULL.
QString termEquals(
    const OrderTerm &term, const QVariant &value, const Connection &connection, QVariantMap &params)
{
    const QString expression = termExpression(term, connection);
    if (value.isNull())
        return expression + QStringLiteral(" IS NULL");
    return expression + QStringLiteral(" = ") + addParam(params, termValue(term, value));
}

} // namespace

// A nullable ascending column gives true on SQLite and false on PostgreSQL; descending swaps the
// two.
bool nullsBefore(const OrderTerm &term, const Connection &connection)
{
    // SQLite sorts NULL first in ascending order, PostgreSQL last.
    return !term.notNull && (connection.dialect() == Dialect::Sqlite) != term.descending;
}

namespace {

// One column's "comes before".
QString columnBefore(const OrderTerm &term, const QVariant &value, const Connection &connection,
    QVariantMap &params, bool withNulls = true)
{
    const QString quoted = termExpression(term, connection);
    const bool nullsFirst = withNulls && nullsBefore(term, connection);
    // For a null value, nothing comes before it where NULL sorts first, and every non-null value
    // does where NULL sorts last.
    if (value.isNull())
        return nullsFirst ? QStringLiteral("1 = 0") : quoted + QStringLiteral(" IS NOT NULL");
    const QString compare = quoted + (term.descending ? QStringLiteral(" > ") : QStringLiteral(" < "))
        + addParam(params, termValue(term, value));
    return nullsFirst ? QStringLiteral("(%1 IS NULL OR %2)").arg(quoted, compare) : compare;
}

} // namespace

// Builds one alternative per column: all earlier columns equal, this one before its value. For a,
// b ascending and not null with values 5 and 7 this gives a <= 5 AND ((a < 5) OR (a = 5 AND b <
// 7)), with placeholders for the numbers. values needs at least one entry per term. Without terms
// no row comes before another, hence "1 = 0".
QString beforeCondition(const QList<OrderTerm> &terms, const QVariantList &values,
    const Connection &connection, QVariantMap &params, bool leadNulls)
{
    QStringList alternatives;
    QStringList equalSoFar;
    for (qsizetype i = 0; i < terms.size(); ++i) {
        QStringList parts = equalSoFar;
        // leadNulls concerns the first column alone; NULL in later columns is counted regardless.
        parts << columnBefore(terms.at(i), values.at(i), connection, params, leadNulls || i > 0);
        alternatives << QLatin1Char('(') + parts.join(QStringLiteral(" AND ")) + QLatin1Char(')');
        equalSoFar << termEquals(terms.at(i), values.at(i), connection, params);
    }
    if (alternatives.isEmpty())
        return QStringLiteral("1 = 0");
    QString condition = QLatin1Char('(') + alternatives.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    // The same rows once more as a plain range on the first column, which lets both
    // engines walk the index instead of testing every row.
    const OrderTerm &lead = terms.first();
    // The range includes equality, since rows equal in the first column may still come before by a
    // later one.
    if (!values.first().isNull()) {
        const QString quoted = termExpression(lead, connection);
        const bool nullsFirst = leadNulls && nullsBefore(lead, connection);
        const QString range = quoted + (lead.descending ? QStringLiteral(" >= ") : QStringLiteral(" <= "))
            + addParam(params, termValue(lead, values.first()));
        condition = (nullsFirst ? QStringLiteral("(%1 IS NULL OR %2)").arg(quoted, range) : range)
            + QStringLiteral(" AND ") + condition;
    }
    return condition;
}

// For a nullable Ort and a not-null ID, both ascending on SQLite, with values 'Ulm' and 7, the
// ranges are: Ort IS NULL; Ort < 'Ulm'; Ort = 'Ulm' AND ID < 7. No row meets two of them, so their
// counts may be added. Without terms the list is empty and the sum is 0.
QStringList beforeRanges(const QList<OrderTerm> &terms, const QVariantList &values,
    const Connection &connection, QVariantMap &params)
{
    QStringList ranges;
    QStringList equalSoFar;
    for (qsizetype i = 0; i < terms.size(); ++i) {
        const OrderTerm &term = terms.at(i);
        const QVariant &value = values.at(i);
        const QString quoted = termExpression(term, connection);
        const bool nullsFirst = nullsBefore(term, connection);
        QStringList own;
        // A null value where NULL sorts first adds no range, as nothing precedes it in this
        // column.
        if (value.isNull()) {
            if (!nullsFirst)
                own << quoted + QStringLiteral(" IS NOT NULL");
        } else {
            if (nullsFirst)
                own << quoted + QStringLiteral(" IS NULL");
            own << quoted + (term.descending ? QStringLiteral(" > ") : QStringLiteral(" < "))
                    + addParam(params, termValue(term, value));
        }
        for (const QString &condition : std::as_const(own))
            ranges << (equalSoFar + QStringList { condition }).join(QStringLiteral(" AND "));
        equalSoFar << termEquals(term, value, connection, params);
    }
    return ranges;
}

// Works on its own copy, so the caller's list keeps its directions.
QList<OrderTerm> reversedOrder(QList<OrderTerm> terms)
{
    for (OrderTerm &t : terms)
        t.descending = !t.descending;
    return terms;
}

} // namespace kalvero::db
