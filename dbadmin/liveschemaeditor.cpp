#include "dbadmin/liveschemaeditor.h"

#include "dbadmin/schemaddl.h"
#include "platform/db/errors.h"

#include <algorithm>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace kalvero::schema::upgrade {

namespace {

// The name as the engine stores it, without quotes, for the catalogue functions that take it as
// a value.
QString storedName(const QString &name)
{
    const QString quotedName = db::quoteName(name);
    return quotedName.mid(1, quotedName.size() - 2).replace(u"\"\""_s, u"\""_s);
}

QString quotedColumns(const QStringList &columns)
{
    QStringList result;
    for (const auto &column : columns)
        result.append(db::quoteName(column));
    return result.join(u", "_s);
}

// A table of SQLite as its rebuild sees it: each column as its definition, the key, and the
// relations as constraints.
struct SqliteTableShape
{
    QStringList names;
    QStringList definitions;
    QStringList primaryKey;
    bool keyInline = false;
    QStringList constraints;

    qsizetype position(const QString &column) const
    {
        for (qsizetype i = 0; i < names.size(); ++i) {
            if (db::quoteName(names[i]) == db::quoteName(column))
                return i;
        }
        return -1;
    }
};

SqliteTableShape readSqliteShape(db::Connection &connection, const QString &table)
{
    SqliteTableShape shape;
    const QString name = storedName(table);
    const bool autoIncrement
        = connection
              .scalar(
                  u"SELECT sql FROM sqlite_master WHERE type = 'table' AND name = :t"_s, { { u"t"_s, name } })
              .toString()
              .contains(u"AUTOINCREMENT"_s, Qt::CaseInsensitive);
    auto columns = connection.exec(
        u"SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(:t) ORDER BY cid"_s,
        { { u"t"_s, name } });
    QList<std::pair<int, QString>> keyParts;
    while (columns.next()) {
        const QString column = columns.value(0).toString();
        QString definition = db::quoteName(column) + u' ' + columns.value(1).toString();
        if (columns.value(2).toInt() != 0)
            definition += u" NOT NULL"_s;
        if (!columns.value(3).isNull())
            definition += u" DEFAULT "_s + columns.value(3).toString();
        shape.names.append(column);
        shape.definitions.append(definition);
        if (columns.value(4).toInt() > 0)
            keyParts.append({ columns.value(4).toInt(), column });
    }
    std::sort(keyParts.begin(), keyParts.end());
    for (const auto &part : keyParts)
        shape.primaryKey.append(part.second);
    if (autoIncrement && shape.primaryKey.size() == 1) {
        const qsizetype at = shape.position(shape.primaryKey.first());
        shape.definitions[at] = db::quoteName(shape.names[at]) + u" INTEGER PRIMARY KEY AUTOINCREMENT"_s;
        shape.keyInline = true;
    }
    auto relations = connection.exec(u"SELECT \"table\", \"from\", \"to\", on_update, on_delete "
                                     "FROM pragma_foreign_key_list(:t) ORDER BY id, seq"_s,
        { { u"t"_s, name } });
    while (relations.next()) {
        shape.constraints.append(u"FOREIGN KEY (%1) REFERENCES %2 (%3) ON UPDATE %4 ON DELETE %5"_s.arg(
            db::quoteName(relations.value(1).toString()), db::quoteName(relations.value(0).toString()),
            db::quoteName(relations.value(2).toString()), relations.value(3).toString(),
            relations.value(4).toString()));
    }
    return shape;
}

// SQLite's way to change what ALTER TABLE cannot: a new table of the wanted shape, the rows
// copied, the old table dropped and the new one renamed. The caller's transaction makes it one
// change; the relations are off for the run, so dropping a parent carries nothing into its
// children. Indexes and triggers of the table come back where their columns still exist.
void rebuildSqliteTable(db::Connection &connection, const QString &table, const SqliteTableShape &before,
    const SqliteTableShape &after)
{
    const QString name = storedName(table);
    QList<std::pair<QString, QString>> dependents; // index name (empty for a trigger), statement
    auto stored = connection.exec(u"SELECT type, name, sql FROM sqlite_master WHERE tbl_name = :t "
                                  "AND type IN ('index', 'trigger') AND sql IS NOT NULL"_s,
        { { u"t"_s, name } });
    while (stored.next()) {
        dependents.append({ stored.value(0).toString() == u"index"_s ? stored.value(1).toString() : QString(),
            stored.value(2).toString() });
    }
    QStringList indexColumns;
    QList<QStringList> columnsOfIndex;
    for (const auto &[index, sql] : dependents) {
        QStringList columns;
        if (!index.isEmpty()) {
            auto info = connection.exec(u"SELECT name FROM pragma_index_info(:i)"_s, { { u"i"_s, index } });
            while (info.next())
                columns.append(info.value(0).toString());
        }
        columnsOfIndex.append(columns);
    }

    QStringList parts = after.definitions;
    if (!after.primaryKey.isEmpty() && !after.keyInline)
        parts.append(u"PRIMARY KEY (%1)"_s.arg(quotedColumns(after.primaryKey)));
    parts += after.constraints;
    const QString rebuilt = db::quoteName(table + u"__umbau"_s);
    connection.exec(u"CREATE TABLE %1 (\n    %2\n)"_s.arg(rebuilt, parts.join(u",\n    "_s)));
    QStringList common;
    for (const auto &column : after.names) {
        if (before.position(column) >= 0)
            common.append(db::quoteName(column));
    }
    connection.exec(
        u"INSERT INTO %1 (%2) SELECT %2 FROM %3"_s.arg(rebuilt, common.join(u", "_s), db::quoteName(table)));
    connection.exec(u"DROP TABLE "_s + db::quoteName(table));
    // The views name the table, not the rebuilt copy: the rename must leave them as they are.
    connection.exec(u"PRAGMA legacy_alter_table = ON"_s);
    connection.exec(u"ALTER TABLE %1 RENAME TO %2"_s.arg(rebuilt, db::quoteName(table)));
    connection.exec(u"PRAGMA legacy_alter_table = OFF"_s);
    for (qsizetype i = 0; i < dependents.size(); ++i) {
        const bool columnsKept = std::all_of(columnsOfIndex[i].cbegin(), columnsOfIndex[i].cend(),
            [&](const QString &column) { return after.position(column) >= 0; });
        if (columnsKept)
            connection.exec(dependents[i].second);
    }
}

// PostgreSQL refuses to change a column that a view reads; the views of the table are set aside
// for the change and come back as they were.
void withViewsSetAside(db::Connection &connection, const QString &table, const std::function<void()> &change)
{
    QList<std::pair<QString, QString>> views;
    auto dependent = connection.exec(u"SELECT DISTINCT v.relname, pg_get_viewdef(v.oid) FROM pg_depend AS d "
                                     "JOIN pg_rewrite AS r ON r.oid = d.objid "
                                     "JOIN pg_class AS v ON v.oid = r.ev_class "
                                     "WHERE d.refobjid = to_regclass(:t) AND v.oid <> d.refobjid"_s,
        { { u"t"_s, db::quoteName(table) } });
    while (dependent.next())
        views.append({ dependent.value(0).toString(), dependent.value(1).toString() });
    for (const auto &view : views)
        connection.exec(u"DROP VIEW "_s + db::quoteName(view.first));
    change();
    for (const auto &[name, definition] : views)
        connection.exec(u"CREATE VIEW %1 AS %2"_s.arg(db::quoteName(name), definition));
}

} // namespace

LiveSchemaEditor::LiveSchemaEditor(db::Connection &connection, const SchemaCatalogue &catalogue)
    : m_connection(connection)
    , m_catalogue(catalogue)
    , m_live(LiveSchema::read(connection))
{ }

void LiveSchemaEditor::refresh()
{
    m_live = LiveSchema::read(m_connection);
}

const LiveSchema &LiveSchemaEditor::live() const
{
    return m_live;
}

bool LiveSchemaEditor::sqlite() const
{
    return m_connection.dialect() == db::Dialect::Sqlite;
}

bool LiveSchemaEditor::hasTable(const QString &table) const
{
    return m_live.hasTable(table);
}

bool LiveSchemaEditor::hasColumn(const QString &table, const QString &column) const
{
    return !m_live.columnType(table, column).isEmpty();
}

bool LiveSchemaEditor::has(const QStringList &names) const
{
    return std::all_of(names.cbegin(), names.cend(), [this](const QString &name) {
        const qsizetype dot = name.indexOf(u'.');
        return dot < 0 ? hasTable(name) : hasColumn(name.left(dot), name.mid(dot + 1));
    });
}

const db::TableInfo &LiveSchemaEditor::catalogueTable(const QString &table) const
{
    const db::TableInfo *info = m_catalogue.findTable(table);
    if (!info)
        throw std::logic_error("upgrade step names a table outside the catalogue: " + table.toStdString());
    return *info;
}

const db::ColumnInfo &LiveSchemaEditor::catalogueColumn(const QString &table, const QString &column) const
{
    const db::ColumnInfo *info = catalogueTable(table).column(column);
    if (!info) {
        throw std::logic_error(
            "upgrade step names a column outside the catalogue: " + (table + u'.' + column).toStdString());
    }
    return *info;
}

QString LiveSchemaEditor::typeOf(const db::ColumnInfo &column) const
{
    return engineType(column, m_connection.dialect());
}

bool LiveSchemaEditor::apply(const Action &action)
{
    switch (action.kind) {
    case ActionKind::CreateTable:
        return createTable(action);
    case ActionKind::AddColumns:
        return addColumns(action);
    case ActionKind::ChangeType:
        return changeType(action);
    case ActionKind::DropColumn:
        return dropColumn(action);
    case ActionKind::DropTable:
        return dropTable(action);
    case ActionKind::DropIndex:
        return dropIndex(action);
    case ActionKind::CreateView:
        return createView(action);
    case ActionKind::DropView:
        return dropView(action);
    case ActionKind::CreateRelation:
        return createRelation(action);
    case ActionKind::PrimaryKey:
        return primaryKey(action);
    case ActionKind::Statement:
    case ActionKind::Work:
        break;
    }
    throw std::logic_error("not a schema action");
}

bool LiveSchemaEditor::createTable(const Action &action)
{
    if (m_live.hasTable(action.table) || m_live.hasView(action.table))
        return false;
    db::TableInfo table;
    if (const db::TableInfo *known = m_catalogue.findTable(action.table)) {
        table = *known;
        if (!action.columns.isEmpty()) {
            table.columns.removeIf([&](const db::ColumnInfo &column) {
                return !action.columns.contains(column.name, Qt::CaseInsensitive);
            });
        }
    } else {
        // A table of older layouts only, keyed by its first column.
        table.name = action.table;
        table.primaryKey = QStringList { action.extra.first().name };
    }
    table.columns += action.extra;
    for (auto &column : table.columns)
        column.notNull = column.notNull || table.primaryKey.contains(column.name);
    m_connection.exec(schema::createTable(table, {}, m_connection.dialect()));
    if (sqlite()) {
        for (const auto &column : table.columns) {
            if (column.type == db::ColumnType::AutoNumber && !isRowidKey(table, column))
                m_connection.exec(autoNumberTrigger(table, column));
        }
    }
    m_live.noteTable(table.name, true);
    for (const auto &column : table.columns)
        m_live.noteColumn(table.name, column.name, typeOf(column));
    m_live.notePrimaryKey(table.name, table.primaryKey);
    return true;
}

bool LiveSchemaEditor::addColumns(const Action &action)
{
    if (!m_live.hasTable(action.table))
        return false;
    for (const auto &name : action.columns) {
        if (hasColumn(action.table, name))
            return false;
    }
    const db::TableInfo &table = catalogueTable(action.table);
    QList<db::ColumnInfo> columns;
    for (const auto &name : action.columns) {
        const auto given = std::find_if(action.extra.cbegin(), action.extra.cend(),
            [&](const db::ColumnInfo &column) { return column.name == name; });
        columns.append(given != action.extra.cend() ? *given : catalogueColumn(action.table, name));
    }
    // An auto-number key comes with its column; any other key is made by a step of its own.
    const bool addsKey = std::any_of(columns.cbegin(), columns.cend(), [&](const db::ColumnInfo &column) {
        return column.type == db::ColumnType::AutoNumber && table.primaryKey == QStringList { column.name };
    });
    if (sqlite() && addsKey) {
        // SQLite adds no key column in place.
        const SqliteTableShape before = readSqliteShape(m_connection, action.table);
        SqliteTableShape after = before;
        for (const auto &column : columns) {
            after.names.prepend(column.name);
            after.definitions.prepend(columnDefinition(table, column, db::Dialect::Sqlite));
        }
        after.primaryKey = table.primaryKey;
        after.keyInline = isRowidKey(table, columns.first());
        rebuildSqliteTable(m_connection, action.table, before, after);
    } else if (sqlite()) {
        for (const auto &column : columns) {
            db::ColumnInfo added = column;
            added.notNull = false; // SQLite adds NOT NULL columns only with a default
            m_connection.exec(u"ALTER TABLE %1 ADD COLUMN %2"_s.arg(
                db::quoteName(action.table), columnDefinition(table, added, db::Dialect::Sqlite)));
            if (column.type == db::ColumnType::AutoNumber) {
                // Existing rows get distinct numbers, new ones the next free number.
                m_connection.exec(u"UPDATE %1 SET %2 = rowid"_s.arg(
                    db::quoteName(action.table), db::quoteName(column.name)));
                m_connection.exec(autoNumberTrigger(table, column));
            }
        }
    } else {
        QStringList clauses;
        for (const auto &column : columns) {
            db::ColumnInfo added = column;
            added.notNull = false; // existing rows have no value yet; a key step makes it NOT NULL
            QString clause = u"ADD COLUMN "_s + columnDefinition(table, added, db::Dialect::Postgres);
            if (addsKey)
                clause += u" PRIMARY KEY"_s;
            clauses.append(clause);
        }
        m_connection.exec(u"ALTER TABLE %1 %2"_s.arg(db::quoteName(action.table), clauses.join(u", "_s)));
    }
    for (const auto &column : columns)
        m_live.noteColumn(table.name, column.name, typeOf(column));
    if (addsKey)
        m_live.notePrimaryKey(table.name, table.primaryKey);
    return true;
}

bool LiveSchemaEditor::changeType(const Action &action)
{
    const QString &name = action.columns.first();
    const QString liveType = m_live.columnType(action.table, name);
    const db::ColumnInfo &column = catalogueColumn(action.table, name);
    const QString wanted = typeOf(column);
    if (liveType.isEmpty())
        return false;
    // A column that already has its type counts as changed, as it always did: the unit goes on.
    if (liveType.compare(wanted, Qt::CaseInsensitive) == 0)
        return true;
    if (sqlite()) {
        const SqliteTableShape before = readSqliteShape(m_connection, action.table);
        SqliteTableShape after = before;
        const qsizetype at = after.position(name);
        db::ColumnInfo changed = column;
        changed.notNull = changed.notNull || after.primaryKey.contains(after.names[at]);
        after.definitions[at] = db::quoteName(after.names[at]) + u' ' + wanted
            + (changed.notNull ? u" NOT NULL"_s : QString())
            + (column.type == db::ColumnType::Bool ? u" DEFAULT FALSE"_s : QString());
        rebuildSqliteTable(m_connection, action.table, before, after);
    } else {
        const bool textToText = liveType.startsWith(u"varchar"_s) || liveType == u"text"_s;
        const bool toText = db::isTextType(column.type);
        // Text stays text without an explicit cast, so a value longer than the new size is refused
        // rather than cut.
        const QString cast
            = textToText && toText ? QString() : u" USING CAST(%1 AS %2)"_s.arg(db::quoteName(name), wanted);
        withViewsSetAside(m_connection, action.table, [&] {
            m_connection.exec(u"ALTER TABLE %1 ALTER COLUMN %2 TYPE %3%4"_s.arg(
                db::quoteName(action.table), db::quoteName(name), wanted, cast));
            if (column.notNull)
                m_connection.exec(u"ALTER TABLE %1 ALTER COLUMN %2 SET NOT NULL"_s.arg(
                    db::quoteName(action.table), db::quoteName(name)));
        });
    }
    m_live.noteColumn(action.table, name, wanted);
    return true;
}

bool LiveSchemaEditor::dropColumn(const Action &action)
{
    const QString &name = action.columns.first();
    if (!hasColumn(action.table, name))
        return false;
    if (sqlite()) {
        const SqliteTableShape before = readSqliteShape(m_connection, action.table);
        SqliteTableShape after = before;
        const qsizetype at = after.position(name);
        const QString stored = after.names[at];
        after.names.removeAt(at);
        after.definitions.removeAt(at);
        if (after.primaryKey.contains(stored)) {
            // The engines drop a key together with one of its columns.
            after.primaryKey.clear();
            after.keyInline = false;
        }
        after.constraints.removeIf([&](const QString &constraint) {
            return constraint.startsWith(u"FOREIGN KEY (%1)"_s.arg(db::quoteName(stored)));
        });
        rebuildSqliteTable(m_connection, action.table, before, after);
    } else {
        withViewsSetAside(m_connection, action.table, [&] {
            m_connection.exec(
                u"ALTER TABLE %1 DROP COLUMN %2"_s.arg(db::quoteName(action.table), db::quoteName(name)));
        });
    }
    m_live.noteColumn(action.table, name, {});
    return true;
}

bool LiveSchemaEditor::dropTable(const Action &action)
{
    if (m_catalogue.findTable(action.table))
        throw std::logic_error("upgrade step drops a table of the catalogue: " + action.table.toStdString());
    if (!m_live.hasTable(action.table))
        return false;
    m_connection.exec(u"DROP TABLE "_s + db::quoteName(action.table));
    m_live.noteTable(action.table, false);
    return true;
}

bool LiveSchemaEditor::dropIndex(const Action &action)
{
    if (!indexExists(action.columns.first()))
        return false;
    m_connection.exec(u"DROP INDEX "_s + db::quoteName(action.columns.first()));
    return true;
}

bool LiveSchemaEditor::indexExists(const QString &index) const
{
    const QString sql
        = m_connection.pick(u"SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = :i"_s,
            u"SELECT COUNT(*) FROM pg_indexes WHERE schemaname = current_schema() AND indexname = :i"_s);
    return m_connection.scalar(sql, { { u"i"_s, storedName(index) } }).toInt() > 0;
}

void LiveSchemaEditor::replaceTable(const QString &table)
{
    if (m_live.hasTable(table)) {
        m_connection.exec(u"DROP TABLE "_s + db::quoteName(table));
        m_live.noteTable(table, false);
    }
    createTable({ ActionKind::CreateTable, table });
}

bool LiveSchemaEditor::createView(const Action &action)
{
    if (m_live.hasView(action.table))
        return false;
    const View *view = m_catalogue.findView(action.table);
    if (!view)
        throw std::logic_error(
            "upgrade step names a view outside the catalogue: " + action.table.toStdString());
    m_connection.exec(schema::createView(m_catalogue, *view));
    m_live.noteView(view->name, true);
    return true;
}

bool LiveSchemaEditor::dropView(const Action &action)
{
    if (!m_live.hasView(action.table))
        return false;
    m_connection.exec(u"DROP VIEW "_s + db::quoteName(action.table));
    m_live.noteView(action.table, false);
    return true;
}

bool LiveSchemaEditor::createRelation(const Action &action)
{
    const auto &relations = m_catalogue.relations();
    const auto found = std::find_if(relations.cbegin(), relations.cend(),
        [&](const Relation &relation) { return relation.name == action.table; });
    if (found == relations.cend())
        throw std::logic_error(
            "upgrade step names a relation outside the catalogue: " + action.table.toStdString());
    const Relation &relation = *found;
    if (!m_live.hasTable(relation.childTable) || !m_live.hasTable(relation.parentTable)
        || m_live.hasRelation(
            relation.childTable, relation.childColumn, relation.parentTable, relation.parentColumn))
        return false;
    if (sqlite()) {
        const SqliteTableShape before = readSqliteShape(m_connection, relation.childTable);
        SqliteTableShape after = before;
        after.constraints.append(relationClause(relation));
        rebuildSqliteTable(m_connection, relation.childTable, before, after);
    } else {
        m_connection.exec(
            u"ALTER TABLE %1 ADD %2"_s.arg(db::quoteName(relation.childTable), relationClause(relation)));
    }
    m_live.noteRelation(
        relation.childTable, relation.childColumn, relation.parentTable, relation.parentColumn);
    return true;
}

bool LiveSchemaEditor::primaryKey(const Action &action)
{
    const db::TableInfo &table = catalogueTable(action.table);
    const bool columnsThere = std::all_of(table.primaryKey.cbegin(), table.primaryKey.cend(),
        [&](const QString &column) { return hasColumn(table.name, column); });
    if (!m_live.hasTable(table.name) || !columnsThere || m_live.hasPrimaryKey(table.name, table.primaryKey))
        return false;
    if (sqlite()) {
        const SqliteTableShape before = readSqliteShape(m_connection, table.name);
        SqliteTableShape after = before;
        after.primaryKey.clear();
        for (const auto &column : table.primaryKey) {
            const qsizetype at = after.position(column);
            after.primaryKey.append(after.names[at]);
            if (!after.definitions[at].contains(u" NOT NULL"_s))
                after.definitions[at] = db::quoteName(after.names[at]) + u' '
                    + m_live.columnType(table.name, column) + u" NOT NULL"_s;
        }
        after.keyInline = false;
        rebuildSqliteTable(m_connection, table.name, before, after);
    } else {
        const QVariant existing = m_connection.scalar(
            u"SELECT conname FROM pg_constraint WHERE contype = 'p' AND conrelid = to_regclass(:t)"_s,
            { { u"t"_s, db::quoteName(table.name) } });
        if (!existing.isNull())
            m_connection.exec(u"ALTER TABLE %1 DROP CONSTRAINT %2"_s.arg(
                db::quoteName(table.name), db::quoteName(existing.toString())));
        m_connection.exec(u"ALTER TABLE %1 ADD PRIMARY KEY (%2)"_s.arg(
            db::quoteName(table.name), quotedColumns(table.primaryKey)));
    }
    m_live.notePrimaryKey(table.name, table.primaryKey);
    return true;
}

void LiveSchemaEditor::createMissingIndexes()
{
    for (const auto &index : m_catalogue.indexes()) {
        if (!(sqlite() ? index.onSqlite() : index.onPostgres()))
            continue;
        const bool columnsThere = std::all_of(index.columns.cbegin(), index.columns.cend(),
            [&](const QString &column) { return hasColumn(index.table, column); });
        if (!columnsThere)
            continue;
        if (!indexExists(index.name))
            m_connection.exec(schema::createIndex(index));
    }
}

} // namespace kalvero::schema::upgrade
