/*
 * Holds the database layout in memory and answers lookups by name, ignoring case. The constructor
 * takes over the lists, builds name-to-position maps and then cross-checks all references, so a
 * catalogue that exists has passed those checks and later lookups can rely on them. Nothing
 * changes after construction, and the returned references and pointers belong to the catalogue.
 * The main catalogue is assembled once, on first use, from groups of table definitions.
 */
#include "dbadmin/schemacatalogue.h"

#include "dbadmin/maintables.h"

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace kalvero::schema {

namespace {

// Names are matched without regard to case, as the program has always spelled some of them in
// more than one way (PRODUKT, Produkt, produkt).
QString folded(const QString &name)
{
    return name.toCaseFolded();
}

// Being noreturn, it lets callers dereference a pointer right after the null check that leads
// here.
[[noreturn]] void inconsistent(const QString &what)
{
    throw std::logic_error(("schema catalogue: " + what).toStdString());
}

} // namespace

SchemaCatalogue::SchemaCatalogue(QList<db::TableInfo> tables, QList<Relation> relations, QList<View> views,
    QList<Index> indexes, QList<RetiredTable> retiredTables)
    : m_tables(std::move(tables))
    , m_relations(std::move(relations))
    , m_views(std::move(views))
    , m_indexes(std::move(indexes))
    , m_retiredTables(std::move(retiredTables))
{
    // The maps store positions, not pointers, so they remain correct in a copied catalogue.
    for (qsizetype i = 0; i < m_tables.size(); ++i) {
        if (m_tableByName.contains(folded(m_tables[i].name)))
            inconsistent(u"table %1 twice"_s.arg(m_tables[i].name));
        m_tableByName.insert(folded(m_tables[i].name), i);
    }
    for (qsizetype i = 0; i < m_views.size(); ++i) {
        // Tables and views share one set of names, because table() looks among the tables first
        // and a view of the same name could never be found.
        if (m_tableByName.contains(folded(m_views[i].name)) || m_viewByName.contains(folded(m_views[i].name)))
            inconsistent(u"view %1 clashes with another name"_s.arg(m_views[i].name));
        m_viewByName.insert(folded(m_views[i].name), i);
    }
    // Must follow both loops: the checks find their tables through m_tableByName.
    checkConsistency();
}

// Gives nullptr for an unknown name, and also for a view, which only findView and table() know.
const db::TableInfo *SchemaCatalogue::findTable(const QString &name) const
{
    const auto it = m_tableByName.constFind(folded(name));
    return it == m_tableByName.cend() ? nullptr : &m_tables[*it];
}

const View *SchemaCatalogue::findView(const QString &name) const
{
    const auto it = m_viewByName.constFind(folded(name));
    return it == m_viewByName.cend() ? nullptr : &m_views[*it];
}

std::optional<db::TableInfo> SchemaCatalogue::table(const QString &name) const
{
    if (const auto *info = findTable(name))
        return *info;
    const auto *view = findView(name);
    if (!view)
        return std::nullopt;
    db::TableInfo info;
    info.name = view->name;
    for (const auto &column : view->columns) {
        // Works on a copy, so the adjustments below leave the source table's description
        // untouched. The name is replaced by the view's own spelling.
        db::ColumnInfo source = sourceColumn(column);
        source.name = column.column;
        // A view has no key, so the source's key column is an ordinary, nullable column here;
        // an auto number is just a number once it is read through a view.
        source.notNull = false;
        if (source.type == db::ColumnType::AutoNumber)
            source.type = db::ColumnType::Long;
        info.columns.append(source);
    }
    return info;
}

const QList<db::TableInfo> &SchemaCatalogue::tables() const
{
    return m_tables;
}

const QList<Relation> &SchemaCatalogue::relations() const
{
    return m_relations;
}

const QList<View> &SchemaCatalogue::views() const
{
    return m_views;
}

const QList<Index> &SchemaCatalogue::indexes() const
{
    return m_indexes;
}

const QList<RetiredTable> &SchemaCatalogue::retiredTables() const
{
    return m_retiredTables;
}

const db::ColumnInfo &SchemaCatalogue::sourceColumn(const ViewColumn &column) const
{
    return requireColumn(column.table, column.column);
}

// Throws on an unknown table or column and never returns a placeholder. Several checks call it
// only for that effect and ignore the result.
const db::ColumnInfo &SchemaCatalogue::requireColumn(const QString &table, const QString &column) const
{
    const auto *info = findTable(table);
    if (!info)
        inconsistent(u"unknown table %1"_s.arg(table));
    const auto *columnInfo = info->column(column);
    if (!columnInfo)
        inconsistent(u"unknown column %1.%2"_s.arg(table, column));
    return *columnInfo;
}

void SchemaCatalogue::checkConsistency() const
{
    for (const auto &table : m_tables) {
        QHash<QString, bool> seen;
        for (const auto &column : table.columns) {
            // Compared in folded form, so "Name" and "NAME" in one table count as the same column.
            if (seen.contains(folded(column.name)))
                inconsistent(u"column %1.%2 twice"_s.arg(table.name, column.name));
            seen.insert(folded(column.name), true);
            // A text column without a size would slip through length checks that treat zero as
            // unlimited, as the reference data import does.
            if (column.type == db::ColumnType::Text && column.size <= 0)
                inconsistent(u"text column %1.%2 without size"_s.arg(table.name, column.name));
        }
        for (const auto &key : table.primaryKey)
            requireColumn(table.name, key);
    }
    for (const auto &relation : m_relations) {
        requireColumn(relation.childTable, relation.childColumn);
        requireColumn(relation.parentTable, relation.parentColumn);
        // The table lookup cannot be null here, since requireColumn has just found the parent. The
        // parent's key must consist of exactly this one column in the same spelling; a key of two
        // columns fails even if it contains the column.
        if (findTable(relation.parentTable)->primaryKey != QStringList { relation.parentColumn })
            inconsistent(u"relation %1 does not point at a key"_s.arg(relation.name));
    }
    for (const auto &view : m_views) {
        // A view without a join table has no join column to check. Otherwise the same column name
        // must exist on both sides.
        if (!view.joinTable.isEmpty()) {
            requireColumn(view.table, view.joinColumn);
            requireColumn(view.joinTable, view.joinColumn);
        }
        for (const auto &column : view.columns)
            sourceColumn(column);
    }
    for (const auto &index : m_indexes) {
        for (const auto &column : index.columns)
            requireColumn(index.table, column);
    }
}

const SchemaCatalogue &mainCatalogue()
{
    // Initialising a local static is thread-safe and happens on the first call. If the consistency
    // check throws, the exception reaches that caller and the next call tries again.
    static const SchemaCatalogue catalogue = [] {
        using namespace maintables;
        QList<db::TableInfo> tables;
        // The groups are joined into one list before the check, so a table defined in two groups
        // is reported, and relations may link tables of different groups.
        tables << contactTables() << settingsTables() << staffTables() << contractTables()
               << portfolioTables() << billingTables() << calendarTables() << correspondenceTables()
               << oldCalendarTables();
        return SchemaCatalogue(std::move(tables), relations(), views(), indexes(), retiredTables());
    }();
    return catalogue;
}

} // namespace kalvero::schema
