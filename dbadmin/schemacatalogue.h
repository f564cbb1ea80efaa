#pragma once

#include "platform/db/tableinfo.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The layout of the main database as data: tables with their columns and keys, the enforced
// relations, the views and the indexes. The DDL of both engines, the length checks of the
// datasets and the checks of a live database are all derived from it.
namespace kalvero::schema {

// A relation that the engine enforces. A changed parent key always carries into the children;
// deleting a parent either deletes its children too or is refused while children exist.
struct Relation
{
    QString name;
    QString childTable;
    QString childColumn;
    QString parentTable;
    QString parentColumn;
    bool deleteCascades = false;
};

struct ViewColumn
{
    QString table;
    QString column; // spelled as the view names it; the source column is found ignoring case
};

// A projection of one table, optionally inner-joined with a second table on a column that both
// tables carry under the same name.
struct View
{
    QString name;
    QString table;
    QString joinTable;
    QString joinColumn;
    QList<ViewColumn> columns;
};

struct Index
{
    QString name;
    QString table;
    QStringList columns;
    // On PostgreSQL the first column is indexed lower-cased, every column in byte order, for
    // case-insensitive prefix ranges in folded order; SQLite gets no such index, since its
    // folding is a function of this program that every other tool writing the file would lack
    // (the contacts' surname has a search table kept by triggers there instead).
    bool foldedPrefix = false;
    // A plain index that only SQLite gets: its byte order serves case-variant prefix ranges
    // there, while PostgreSQL's plain indexes follow the database's collation and its folded
    // indexes serve the same searches.
    bool sqliteOnly = false;
    // A partial index holds only the rows this condition selects (same text on both engines).
    QString where = {};
    // Text columns kept in German order, as the datasets sort texts (db::germanOrder): on SQLite
    // the sort key and the column, on PostgreSQL the column under the German collation.
    QStringList germanColumns = {};
    // An index that only PostgreSQL gets, where SQLite serves the same reads otherwise.
    bool postgresOnly = false;

    bool onSqlite() const
    {
        return !foldedPrefix && !postgresOnly;
    }
    bool onPostgres() const
    {
        return !sqliteOnly;
    }
};

// A table of older databases that a new database never gets and that the program never reads.
struct RetiredTable
{
    QString name;
    QStringList primaryKey;
};

class SchemaCatalogue final : public db::SchemaProvider
{
public:
    // Checks that every key, relation, view and index names columns that exist; a catalogue that
    // contradicts itself is a programming error and throws std::logic_error.
    SchemaCatalogue(QList<db::TableInfo> tables, QList<Relation> relations, QList<View> views,
        QList<Index> indexes, QList<RetiredTable> retiredTables);

    // A table or a view by name, ignoring case, spelled as the catalogue spells it. A view comes
    // with the types and sizes of its source columns and without a key.
    std::optional<db::TableInfo> table(const QString &name) const override;

    const db::TableInfo *findTable(const QString &name) const;
    const View *findView(const QString &name) const;

    const QList<db::TableInfo> &tables() const;
    const QList<Relation> &relations() const;
    const QList<View> &views() const;
    const QList<Index> &indexes() const;
    const QList<RetiredTable> &retiredTables() const;

    // The source column of a view column (its spelling in the source table).
    const db::ColumnInfo &sourceColumn(const ViewColumn &column) const;

private:
    const db::ColumnInfo &requireColumn(const QString &table, const QString &column) const;
    void checkConsistency() const;

    QList<db::TableInfo> m_tables;
    QList<Relation> m_relations;
    QList<View> m_views;
    QList<Index> m_indexes;
    QList<RetiredTable> m_retiredTables;
    QHash<QString, qsizetype> m_tableByName; // folded name -> position in m_tables
    QHash<QString, qsizetype> m_viewByName;
};

// The layout of the main database at the program's schema date.
const SchemaCatalogue &mainCatalogue();

} // namespace kalvero::schema
