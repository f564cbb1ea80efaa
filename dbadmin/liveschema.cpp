/*
 * Loads the tables, views, column types, primary keys and relations of a connected database into
 * memory and answers questions about them from there. read chooses one of two readers by dialect;
 * both bring catalogue names through liveName into the form that the lookups produce with
 * db::quoteName, so that the two sides compare equal. The note methods change the same containers
 * and send nothing to the database. A caller therefore makes its change in the database and notes
 * it here as well, or the answers drift from what the database holds.
 */
#include "dbadmin/liveschema.h"

#include <QSqlQuery>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace kalvero::schema {

LiveSchema::LiveSchema(db::Dialect dialect)
    : m_dialect(dialect)
{ }

LiveSchema LiveSchema::read(db::Connection &connection)
{
    LiveSchema schema(connection.dialect());
    if (connection.dialect() == db::Dialect::Sqlite)
        schema.readSqlite(connection);
    else
        schema.readPostgres(connection);
    return schema;
}

// A table stored as Depot becomes "depot" on SQLite and is found by a lookup for Depot. On
// PostgreSQL it stays "Depot", which the lookup's "depot" does not match, so it counts as missing.
// Quotes inside a name are doubled, as in a quoted identifier.
QString LiveSchema::liveName(const QString &name) const
{
    if (m_dialect == db::Dialect::Sqlite)
        return db::quoteName(name);
    QString verbatim = name;
    return u'"' + verbatim.replace(u'"', u"\"\""_s) + u'"';
}

QString LiveSchema::columnKey(const QString &table, const QString &column)
{
    // Both parts arrive quoted. With an empty column the result is the common start of the keys of
    // one table, which noteTable uses to remove them together.
    return table + u'\n' + column;
}

void LiveSchema::readSqlite(db::Connection &connection)
{
    // The underscore is a wildcard in LIKE, hence the escape: without it a table named sqlitex
    // would be left out too. SQLite's own tables, such as sqlite_sequence, must not count, or
    // isEmpty would be false for a database without tables of the program.
    auto objects = connection.exec(
        u"SELECT name, type FROM sqlite_master WHERE type IN ('table', 'view') AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"_s);
    while (objects.next()) {
        auto &target = objects.value(1).toString() == u"view"_s ? m_views : m_tables;
        target.insert(liveName(objects.value(0).toString()), true);
    }
    // pk holds the position of the column within the primary key, 0 for other columns.
    auto columns = connection.exec(
        u"SELECT m.name, p.name, p.type, p.pk FROM sqlite_master AS m JOIN pragma_table_info(m.name) AS p "
        "WHERE m.type = 'table' ORDER BY m.name, p.pk"_s);
    while (columns.next()) {
        const QString table = liveName(columns.value(0).toString());
        const QString column = liveName(columns.value(1).toString());
        m_columnTypes.insert(columnKey(table, column), columns.value(2).toString());
        // Rows come ordered by pk, so the key is collected in key order: for PRIMARY KEY (b, a)
        // the column b has pk 1 and a has pk 2, and the list becomes b, a whatever their order in
        // the table.
        if (columns.value(3).toInt() > 0)
            m_primaryKeys[table].append(column);
    }
    auto relations
        = connection.exec(u"SELECT m.name, f.\"from\", f.\"table\", f.\"to\" FROM sqlite_master AS m "
                          "JOIN pragma_foreign_key_list(m.name) AS f WHERE m.type = 'table'"_s);
    while (relations.next()) {
        addRelation(relations);
    }
}

namespace {

// The information schema names types in words; the DDL writes them in their short form.
QString postgresType(const QString &dataType, const QVariant &length, const QVariant &precision)
{
    // A length of 40 gives varchar(40), no length gives plain varchar, and a timestamp of
    // precision 3 gives timestamp(3). Other types pass unchanged. The result is compared with the
    // wanted type as text, so the spelling matters.
    if (dataType == u"character varying"_s)
        return length.isNull() ? u"varchar"_s : u"varchar(%1)"_s.arg(length.toInt());
    if (dataType == u"timestamp without time zone"_s)
        return u"timestamp(%1)"_s.arg(precision.toInt());
    return dataType;
}

} // namespace

void LiveSchema::readPostgres(db::Connection &connection)
{
    auto objects = connection.exec(u"SELECT table_name, table_type FROM information_schema.tables "
                                   "WHERE table_schema = current_schema()"_s);
    while (objects.next()) {
        auto &target = objects.value(1).toString() == u"VIEW"_s ? m_views : m_tables;
        target.insert(liveName(objects.value(0).toString()), true);
    }
    auto columns = connection.exec(
        u"SELECT table_name, column_name, data_type, character_maximum_length, datetime_precision "
        "FROM information_schema.columns WHERE table_schema = current_schema()"_s);
    while (columns.next()) {
        m_columnTypes.insert(
            columnKey(liveName(columns.value(0).toString()), liveName(columns.value(1).toString())),
            postgresType(columns.value(2).toString(), columns.value(3), columns.value(4)));
    }
    // indkey lists the column numbers in key order; the ordinality keeps that order through the
    // join, which hasPrimaryKey relies on.
    auto keys = connection.exec(
        u"SELECT c.relname, a.attname FROM pg_index AS i "
        "JOIN pg_class AS c ON c.oid = i.indrelid "
        "JOIN pg_namespace AS n ON n.oid = c.relnamespace "
        "CROSS JOIN LATERAL unnest(i.indkey::int2[]) WITH ORDINALITY AS k(attnum, position) "
        "JOIN pg_attribute AS a ON a.attrelid = c.oid AND a.attnum = k.attnum "
        "WHERE i.indisprimary AND n.nspname = current_schema() ORDER BY c.relname, k.position"_s);
    while (keys.next())
        m_primaryKeys[liveName(keys.value(0).toString())].append(liveName(keys.value(1).toString()));
    // A LiveRelation has one column on either side, so the first pair of conkey and confkey is
    // read.
    auto relations = connection.exec(
        u"SELECT child.relname, ca.attname, parent.relname, pa.attname FROM pg_constraint AS f "
        "JOIN pg_class AS child ON child.oid = f.conrelid "
        "JOIN pg_class AS parent ON parent.oid = f.confrelid "
        "JOIN pg_namespace AS n ON n.oid = child.relnamespace "
        "JOIN pg_attribute AS ca ON ca.attrelid = f.conrelid AND ca.attnum = f.conkey[1] "
        "JOIN pg_attribute AS pa ON pa.attrelid = f.confrelid AND pa.attnum = f.confkey[1] "
        "WHERE f.contype = 'f' AND n.nspname = current_schema()"_s);
    while (relations.next()) {
        addRelation(relations);
    }
}

void LiveSchema::addRelation(const QSqlQuery &row)
{
    m_relations.append({ liveName(row.value(0).toString()), liveName(row.value(1).toString()),
        liveName(row.value(2).toString()), liveName(row.value(3).toString()) });
}

bool LiveSchema::isEmpty() const
{
    return m_tables.isEmpty() && m_views.isEmpty();
}

bool LiveSchema::hasTable(const QString &table) const
{
    return m_tables.contains(db::quoteName(table));
}

bool LiveSchema::hasView(const QString &view) const
{
    return m_views.contains(db::quoteName(view));
}

QString LiveSchema::columnType(const QString &table, const QString &column) const
{
    return m_columnTypes.value(columnKey(db::quoteName(table), db::quoteName(column)));
}

bool LiveSchema::hasPrimaryKey(const QString &table, const QStringList &columns) const
{
    QStringList stored;
    for (const auto &column : columns)
        stored.append(db::quoteName(column));
    // A table without an entry yields an empty list, so asking with no columns is true for a table
    // that has no key.
    return m_primaryKeys.value(db::quoteName(table)) == stored;
}

bool LiveSchema::hasRelation(const QString &childTable, const QString &childColumn,
    const QString &parentTable, const QString &parentColumn) const
{
    return std::any_of(m_relations.cbegin(), m_relations.cend(), [&](const LiveRelation &relation) {
        return relation.childTable == db::quoteName(childTable)
            && relation.childColumn == db::quoteName(childColumn)
            && relation.parentTable == db::quoteName(parentTable)
            && relation.parentColumn == db::quoteName(parentColumn);
    });
}

void LiveSchema::noteTable(const QString &table, bool exists)
{
    const QString name = db::quoteName(table);
    if (exists) {
        m_tables.insert(name, true);
        return;
    }
    // Key, column types and outgoing relations go with the table, so that a new table of the same
    // name starts without them. Relations in which it is the parent stay, as they belong to the
    // child.
    m_tables.remove(name);
    m_primaryKeys.remove(name);
    // The prefix ends with the closing quote and the line break, so "depot" does not also match
    // the columns of "depot2".
    const QString prefix = columnKey(name, {});
    m_columnTypes.removeIf([&](const auto &entry) { return entry.key().startsWith(prefix); });
    m_relations.removeIf([&](const LiveRelation &relation) { return relation.childTable == name; });
}

void LiveSchema::noteView(const QString &view, bool exists)
{
    if (exists)
        m_views.insert(db::quoteName(view), true);
    else
        m_views.remove(db::quoteName(view));
}

void LiveSchema::noteColumn(const QString &table, const QString &column, const QString &type)
{
    const QString key = columnKey(db::quoteName(table), db::quoteName(column));
    if (type.isEmpty()) {
        m_columnTypes.remove(key);
        // The index operator may add an empty list for a table without a key; hasPrimaryKey treats
        // that like no entry.
        QStringList &primaryKey = m_primaryKeys[db::quoteName(table)];
        if (primaryKey.contains(db::quoteName(column)))
            primaryKey.clear(); // the engines drop a key together with one of its columns
    } else {
        m_columnTypes.insert(key, type);
    }
}

void LiveSchema::notePrimaryKey(const QString &table, const QStringList &columns)
{
    QStringList stored;
    for (const auto &column : columns)
        stored.append(db::quoteName(column));
    // Replaces an earlier key of the table instead of adding to it.
    m_primaryKeys.insert(db::quoteName(table), stored);
}

void LiveSchema::noteRelation(const QString &childTable, const QString &childColumn,
    const QString &parentTable, const QString &parentColumn)
{
    m_relations.append({ db::quoteName(childTable), db::quoteName(childColumn), db::quoteName(parentTable),
        db::quoteName(parentColumn) });
}

} // namespace kalvero::schema
