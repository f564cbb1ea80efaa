#pragma once

#include "connection.h"
#include "ordering.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>

namespace kalvero::db {

// Everything needed to read a dataset's rows.
struct RowQuery
{
    Connection *connection = nullptr;
    QString from; // after FROM
    QStringList where; // conditions, joined with AND
    QVariantMap params;
    QList<OrderTerm> order; // a total order for paging; empty = the statement's own order
    QString plainStatement; // read as it stands when there is no condition and no order
    QStringList columns; // result columns in their order
    // Gives the number of rows (one value) where that is faster than counting "from"; only
    // without conditions of the dataset's own in where.
    QString countStatement;
    // When set (a unique key of the result), a page is read as the keys of its rows in order
    // first and the rows of those keys after, in one statement: the engine can then take the
    // order from indexes alone and reads the wide rows of the page only.
    QStringList keyColumns;

    QString whereClause() const;
    QString select() const; // the whole statement without paging
    // Only the given result columns (quoted here), under the condition and order; the
    // plain statement's own order is not kept, so this wants an order.
    QString select(const QStringList &onlyColumns) const;
};

// A condition on rows, in SQL (for rows read in pages) and in C++ (for rows in memory).
struct RowMatch
{
    QString sql;
    QVariantMap params;
    std::function<bool(const QVariantList &raw)> test;
    // The number of rows before the match when the caller knows it (a number the database keeps):
    // a paged store then places the row there without counting them.
    std::optional<int> rowsBefore = {};
};

// The rows of an open dataset, as the engine returned them (raw values), by position.
class RowStore
{
public:
    virtual ~RowStore() = default;
    virtual bool hasRow(int index) = 0; // reads as needed
    virtual QVariantList row(int index) = 0; // requires hasRow(index)
    virtual int count() = 0; // COUNT(*) when not known yet
    virtual bool countKnown() const = 0;
    // The first matching position; its row is then the one read there.
    virtual std::optional<int> find(const RowMatch &match) = 0;
    // True once after find() met rows changed since they were read and read them again.
    virtual bool takeStale() = 0;
    virtual void replace(int index, const QVariantList &raw) = 0; // a posted row that kept its place
    virtual void removeAt(int index) = 0; // a deleted row
    // A posted new row at its place; false when the store must read its rows again to place it.
    virtual bool insertAt(int index, const QVariantList &raw) = 0;
    // A posted row (new: countChange 1) whose place the order decides and that find() looks for
    // later: rows read before may have moved. False when the store must read its rows again.
    virtual bool rowsMoved(int countChange) = 0;
};

// Rows read in pages of pageSize with LIMIT/OFFSET under a total order; only a few
// pages are kept. Pages past the middle are read in reverse order from the end.
std::unique_ptr<RowStore> makePagedStore(RowQuery query, int pageSize);

// All rows read at once (the statement's own order), optionally only those accepted.
std::unique_ptr<RowStore> makeMemoryStore(RowQuery query, std::function<bool(const QVariantList &)> accept);

} // namespace kalvero::db
