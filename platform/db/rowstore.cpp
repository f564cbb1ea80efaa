#include "rowstore.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <utility>

namespace kalvero::db {

QString RowQuery::whereClause() const
{
    return where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
}

QString RowQuery::select() const
{
    if (where.isEmpty() && order.isEmpty() && !plainStatement.isEmpty())
        return plainStatement;
    return QStringLiteral("SELECT * FROM ") + from + whereClause() + orderByClause(order, *connection);
}

QString RowQuery::select(const QStringList &onlyColumns) const
{
    QStringList quoted;
    for (const QString &column : onlyColumns)
        quoted << connection->quoteIdentifier(column);
    return QStringLiteral("SELECT ") + quoted.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + from
        + whereClause() + orderByClause(order, *connection);
}

namespace {

QList<QVariantList> readAll(QSqlQuery &query)
{
    QList<QVariantList> rows;
    const int columns = query.record().count();
    while (query.next()) {
        QVariantList row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i)
            row << query.value(i);
        rows << row;
    }
    return rows;
}

class PagedStore : public RowStore
{
public:
    PagedStore(RowQuery query, int pageSize)
        : m_query(std::move(query))
        , m_pageSize(std::max(1, pageSize))
    {
        for (const OrderTerm &t : m_query.order)
            m_orderIndexes << int(m_query.columns.indexOf(t.column));
    }

    bool hasRow(int index) override
    {
        if (index < 0)
            return false;
        if (m_count)
            return index < *m_count;
        return index % m_pageSize < page(index / m_pageSize).size();
    }

    // A count kept outside the table (a counter row, a count from before a change elsewhere) can
    // be higher than the rows there are: the missing row reads as empty, the count is corrected
    // and the views are told to read again.
    QVariantList row(int index) override
    {
        const int p = index / m_pageSize;
        const QList<QVariantList> &rows = page(p);
        if (index % m_pageSize < rows.size())
            return rows.at(index % m_pageSize);
        if (m_count) {
            m_count = rows.isEmpty() ? std::min(*m_count, p * m_pageSize) : p * m_pageSize + int(rows.size());
            m_stale = true;
        }
        QVariantList empty;
        empty.resize(m_query.columns.size());
        return empty;
    }

    int count() override
    {
        if (!m_count)
            m_count = m_query.connection
                          ->scalar(m_query.countStatement.isEmpty() ? QStringLiteral("SELECT COUNT(*) FROM ")
                                      + m_query.from + m_query.whereClause()
                                                                    : m_query.countStatement,
                              m_query.params)
                          .toInt();
        return *m_count;
    }

    bool countKnown() const override
    {
        return m_count.has_value();
    }

    std::optional<int> find(const RowMatch &match) override
    {
        RowQuery q = m_query;
        q.where << QLatin1Char('(') + match.sql + QLatin1Char(')');
        q.params.insert(match.params);
        QSqlQuery query = q.connection->exec(q.select() + QStringLiteral(" LIMIT 1"), q.params);
        const QList<QVariantList> rows = readAll(query);
        if (rows.isEmpty())
            return std::nullopt;
        // The rows before it, counted range by range: the whole "comes before" condition made
        // PostgreSQL test it on every row (in parallel workers that cost more than they saved)
        // and SQLite gather the rows of several ranges first.
        QVariantMap params = m_query.params;
        QStringList counts;
        for (const QString &range : match.rowsBefore
                ? QStringList()
                : beforeRanges(m_query.order, orderValues(rows.first()), *m_query.connection, params)) {
            RowQuery counting = m_query;
            counting.where << range;
            counts << QStringLiteral("(SELECT COUNT(*) FROM ") + counting.from + counting.whereClause()
                    + QLatin1Char(')');
        }
        const int index = match.rowsBefore ? *match.rowsBefore
            : counts.isEmpty()
            ? 0
            : m_query.connection
                  ->scalar(QStringLiteral("SELECT ") + counts.join(QStringLiteral(" + ")), params)
                  .toInt();
        placeAround(index, rows.first());
        return index;
    }

    bool takeStale() override
    {
        return std::exchange(m_stale, false);
    }

    void replace(int index, const QVariantList &raw) override
    {
        const int p = index / m_pageSize;
        if (m_pages.contains(p))
            m_pages[p][index % m_pageSize] = raw;
    }

    void removeAt(int) override
    {
        m_pages.clear();
        m_recent.clear();
        if (m_count)
            m_count = std::max(0, *m_count - 1);
    }

    bool insertAt(int, const QVariantList &) override
    {
        return false; // its place follows from the order
    }

    bool rowsMoved(int countChange) override
    {
        m_pages.clear();
        m_recent.clear();
        if (m_count)
            m_count = *m_count + countChange;
        return true;
    }

private:
    static constexpr int maxPages = 8;

    const QList<QVariantList> &page(int p)
    {
        if (auto it = m_pages.constFind(p); it != m_pages.cend()) {
            touch(p);
            return *it;
        }
        return keep(p, fetch(p));
    }

    void touch(int p)
    {
        m_recent.removeOne(p);
        m_recent.prepend(p);
    }

    const QList<QVariantList> &keep(int p, const QList<QVariantList> &rows)
    {
        if (m_recent.size() >= maxPages)
            m_pages.remove(m_recent.takeLast());
        m_recent.prepend(p);
        return *m_pages.insert(p, rows);
    }

    // Makes the row found at index the row cached there. The table may have changed since
    // the pages were read (rows added or deleted elsewhere): then the cached page holds a
    // neighbour at that offset. The page around the row is read by key, with one row more
    // on each side to check the cached pages next to it; any disagreement means the table
    // changed, and nothing cached is trusted any longer.
    void placeAround(int index, const QVariantList &row)
    {
        const int p = index / m_pageSize;
        const int offset = index % m_pageSize;
        if (const auto cached = m_pages.constFind(p); cached != m_pages.cend()) {
            if (offset < cached->size() && cached->at(offset) == row) {
                touch(p);
                return;
            }
            dropAll();
        }
        const int wantedBefore = offset + (p > 0 ? 1 : 0);
        QList<QVariantList> before
            = wantedBefore > 0 ? readBeyond(row, true, wantedBefore) : QList<QVariantList>();
        QList<QVariantList> after = readBeyond(row, false, m_pageSize - offset);
        if (before.size() < offset) {
            // Changed again between counting and reading: the next page read goes by offset.
            dropAll();
            return;
        }
        if (before.size() > offset && !agrees(p - 1, before.takeFirst(), false))
            dropAll();
        // A count from before the change is out of date too.
        const int atLeast = index + 1 + int(after.size());
        const bool lastPage = after.size() < m_pageSize - offset;
        if (m_count && (lastPage ? *m_count != atLeast : *m_count < atLeast))
            dropAll();
        if (lastPage)
            m_count = atLeast;
        else if (!agrees(p + 1, after.takeLast(), true))
            dropAll();
        keep(p, before + QList<QVariantList> { row } + after);
    }

    // Whether a cached page next to page p, if any, has this row at its edge.
    bool agrees(int p, const QVariantList &edgeRow, bool following) const
    {
        const auto cached = m_pages.constFind(p);
        if (cached == m_pages.cend() || cached->isEmpty())
            return true;
        return following ? cached->first() == edgeRow
                         : cached->size() == m_pageSize && cached->last() == edgeRow;
    }

    void dropAll()
    {
        m_pages.clear();
        m_recent.clear();
        m_count.reset();
        m_stale = true;
    }

    QList<QVariantList> fetch(int p)
    {
        const int start = p * m_pageSize;
        if (m_count && start >= *m_count)
            return {};
        // Next to a page already read, continue from its edge row through the index
        // (keyset); OFFSET would step over every row before.
        if (const auto previous = m_pages.constFind(p - 1);
            previous != m_pages.cend() && previous->size() == m_pageSize) {
            QList<QVariantList> rows = readBeyond(previous->last(), false);
            m_count = rows.size() < m_pageSize ? std::optional<int>(start + int(rows.size())) : m_count;
            return rows;
        }
        if (const auto following = m_pages.constFind(p + 1);
            following != m_pages.cend() && !following->isEmpty())
            return readBeyond(following->first(), true);
        // Near the end an OFFSET from the front would step over most of the table;
        // from the back it is short, and the index serves both directions.
        if (m_count && start > *m_count / 2) {
            const int end = std::min(start + m_pageSize, *m_count);
            QList<QVariantList> rows
                = read(true, QStringLiteral(" LIMIT %1 OFFSET %2").arg(end - start).arg(*m_count - end));
            if (rows.size() == end - start) {
                std::reverse(rows.begin(), rows.end());
                return rows;
            }
            // Fewer rows than counted: the count was too high; read from the front instead.
            m_count.reset();
            m_stale = true;
        }
        QList<QVariantList> rows
            = read(false, QStringLiteral(" LIMIT %1 OFFSET %2").arg(m_pageSize).arg(start));
        if (rows.size() < m_pageSize && (!rows.isEmpty() || start == 0))
            m_count = start + int(rows.size());
        return rows;
    }

    QVariantList orderValues(const QVariantList &row) const
    {
        QVariantList values;
        for (int i : m_orderIndexes)
            values << row.at(i);
        return values;
    }

    // The rows after (or, backwards, before) the given row, in order; a page of them by default.
    QList<QVariantList> readBeyond(const QVariantList &edge, bool backwards, int limit = 0)
    {
        const int wanted = limit > 0 ? limit : m_pageSize;
        const QList<OrderTerm> order = backwards ? m_query.order : reversedOrder(m_query.order);
        const QVariantList values = orderValues(edge);
        // Rows whose first column is NULL lie beyond every value on one side. Asked for in the
        // same condition ("IS NULL OR <"), they made SQLite collect and sort every row on that
        // side instead of walking the index; they are read on their own after the others.
        const bool nullsApart = !values.first().isNull() && nullsBefore(order.first(), *m_query.connection);
        RowQuery q = m_query;
        q.where << beforeCondition(order, values, *m_query.connection, q.params, !nullsApart);
        QList<QVariantList> rows = read(backwards, QStringLiteral(" LIMIT %1").arg(wanted), q);
        if (nullsApart && rows.size() < wanted) {
            RowQuery nulls = m_query;
            nulls.where << termExpression(order.first(), *m_query.connection) + QStringLiteral(" IS NULL");
            rows += read(backwards, QStringLiteral(" LIMIT %1").arg(wanted - rows.size()), nulls);
        }
        if (backwards)
            std::reverse(rows.begin(), rows.end());
        return rows;
    }

    QList<QVariantList> read(bool reversed, const QString &limit) const
    {
        return read(reversed, limit, m_query);
    }

    static QList<QVariantList> read(bool reversed, const QString &limit, const RowQuery &q)
    {
        const QString order = orderByClause(q.order, *q.connection, reversed);
        QString sql = QStringLiteral("SELECT * FROM ") + q.from;
        if (q.keyColumns.isEmpty()) {
            sql += q.whereClause() + order + limit;
        } else {
            // The keys of the page under the condition and order, then the rows of those keys
            // sorted again; one statement, so both reads see the same rows.
            QStringList quoted;
            for (const QString &column : q.keyColumns)
                quoted << q.connection->quoteIdentifier(column);
            const QString keys = quoted.join(QStringLiteral(", "));
            sql += QStringLiteral(" WHERE ")
                + (quoted.size() == 1 ? keys : QLatin1Char('(') + keys + QLatin1Char(')'))
                + QStringLiteral(" IN (SELECT ") + keys + QStringLiteral(" FROM ") + q.from + q.whereClause()
                + order + limit + QLatin1Char(')') + order;
        }
        QSqlQuery query = q.connection->exec(sql, q.params);
        return readAll(query);
    }

    RowQuery m_query;
    int m_pageSize;
    QList<int> m_orderIndexes;
    std::optional<int> m_count;
    QHash<int, QList<QVariantList>> m_pages;
    QList<int> m_recent; // most recently used first
    bool m_stale = false;
};

class MemoryStore : public RowStore
{
public:
    MemoryStore(const RowQuery &query, const std::function<bool(const QVariantList &)> &accept)
    {
        QSqlQuery q = query.connection->exec(query.select(), query.params);
        m_rows = readAll(q);
        if (accept)
            m_rows.removeIf([&](const QVariantList &row) { return !accept(row); });
    }

    bool hasRow(int index) override
    {
        return index >= 0 && index < m_rows.size();
    }

    QVariantList row(int index) override
    {
        return m_rows.at(index);
    }

    int count() override
    {
        return int(m_rows.size());
    }

    bool countKnown() const override
    {
        return true;
    }

    std::optional<int> find(const RowMatch &match) override
    {
        for (qsizetype i = 0; i < m_rows.size(); ++i) {
            if (match.test(m_rows.at(i)))
                return int(i);
        }
        return std::nullopt;
    }

    void replace(int index, const QVariantList &raw) override
    {
        m_rows[index] = raw;
    }

    void removeAt(int index) override
    {
        m_rows.removeAt(index);
    }

    bool insertAt(int index, const QVariantList &raw) override
    {
        m_rows.insert(std::clamp<qsizetype>(index, 0, m_rows.size()), raw);
        return true;
    }

    bool takeStale() override
    {
        return false;
    }

    bool rowsMoved(int) override
    {
        return false; // the rows in memory are read again
    }

private:
    QList<QVariantList> m_rows;
};

} // namespace

std::unique_ptr<RowStore> makePagedStore(RowQuery query, int pageSize)
{
    return std::make_unique<PagedStore>(std::move(query), pageSize);
}

std::unique_ptr<RowStore> makeMemoryStore(RowQuery query, std::function<bool(const QVariantList &)> accept)
{
    return std::make_unique<MemoryStore>(query, accept);
}

} // namespace kalvero::db
