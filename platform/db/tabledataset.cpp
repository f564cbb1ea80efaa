/*
 * Presents one whole table, optionally narrowed by a condition, to the base dataset as a source it
 * can page through. The setters only store the name, condition and parameters; describe() looks
 * the name up through the connection on each call, so a wrong name shows up there and not in
 * setTableName().
 */
#include "dataset.h"
#include "errors.h"

namespace kalvero::db {

TableDataset::TableDataset(std::shared_ptr<Connection> connection, QObject *parent)
    : Dataset(std::move(connection), parent)
{ }

void TableDataset::setTableName(const QString &table)
{
    if (table == m_table)
        return;
    // Closed while m_table still holds the old name. Setting the same name again returns above and
    // leaves an open dataset open.
    close();
    m_table = table;
}

QString TableDataset::tableName() const
{
    return m_table;
}

void TableDataset::setWhere(const QString &sqlCondition, const QVariantMap &params)
{
    m_where = sqlCondition;
    m_params = params;
}

Dataset::Source TableDataset::describe()
{
    if (m_table.isEmpty())
        throw DbError(QStringLiteral("Der Datenmenge ist keine Tabelle zugeordnet."));
    // The name is checked against the catalogue and used in the catalogue's spelling.
    const TableInfo table = connection()->resolveTable(m_table);
    Source source;
    source.from = connection()->quoteIdentifier(table.name);
    source.columns = probeColumns(source.from, {}, { table });
    source.keyFields = table.primaryKey;
    source.updateTable = table.name;
    source.paged = true;
    source.wholeTable = true;
    return source;
}

QString TableDataset::condition() const
{
    return m_where;
}

QVariantMap TableDataset::parameters() const
{
    return m_params;
}

} // namespace kalvero::db
