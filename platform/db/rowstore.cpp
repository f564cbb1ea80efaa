#include "rowstore.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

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

    QVariantList row(int index) override
    {
        return page(index / m_pageSize).at(index % m_pageSize);
    }

    int count() override
    {
        if (!m_count)
            m_count
                = m_query.connection
                      ->scalar(QStringLiteral("SELECT COUNT(*) FROM ") + m_query.from + m_query.whereClause(),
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
        QVariantList orderValues;
        for (int i : m_orderIndexes)
            orderValues << rows.first().at(i);
        QVariantMap params = m_query.params;
        const QString before = beforeCondition(m_query.order, orderValues, *m_query.connection, params);
        RowQuery counting = m_query;
        counting.where << before;
        return m_query.connection
            ->scalar(QStringLiteral("SELECT COUNT(*) FROM ") + counting.from + counting.whereClause(), params)
            .toInt();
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

private:
    static constexpr int maxPages = 8;

    const QList<QVariantList> &page(int p)
    {
        if (auto it = m_pages.constFind(p); it != m_pages.cend()) {
            m_recent.removeOne(p);
            m_recent.prepend(p);
            return *it;
        }
        QList<QVariantList> rows = fetch(p);
        if (m_recent.size() >= maxPages)
            m_pages.remove(m_recent.takeLast());
        m_recent.prepend(p);
        return *m_pages.insert(p, rows);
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
            std::reverse(rows.begin(), rows.end());
            return rows;
        }
        QList<QVariantList> rows
            = read(false, QStringLiteral(" LIMIT %1 OFFSET %2").arg(m_pageSize).arg(start));
        if (rows.size() < m_pageSize && (!rows.isEmpty() || start == 0))
            m_count = start + int(rows.size());
        return rows;
    }

    // The page of rows after (or, backwards, before) the given row.
    QList<QVariantList> readBeyond(const QVariantList &edge, bool backwards)
    {
        QVariantList orderValues;
        for (int i : m_orderIndexes)
            orderValues << edge.at(i);
        RowQuery q = m_query;
        q.where << beforeCondition(backwards ? m_query.order : reversedOrder(m_query.order), orderValues,
            *m_query.connection, q.params);
        QList<QVariantList> rows = read(backwards, QStringLiteral(" LIMIT %1").arg(m_pageSize), q);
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
        const QString sql = QStringLiteral("SELECT * FROM ") + q.from + q.whereClause()
            + orderByClause(q.order, *q.connection, reversed) + limit;
        QSqlQuery query = q.connection->exec(sql, q.params);
        return readAll(query);
    }

    RowQuery m_query;
    int m_pageSize;
    QList<int> m_orderIndexes;
    std::optional<int> m_count;
    QHash<int, QList<QVariantList>> m_pages;
    QList<int> m_recent; // most recently used first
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
