/*
 * Carries out the schema actions of an upgrade on a live database. apply hands an action to the
 * method for its kind, which returns false when there is nothing to do, and otherwise makes the
 * change and keeps m_live in step. PostgreSQL gets its ALTER statements at once. On SQLite,
 * changes that ALTER TABLE cannot make are gathered per table in m_pending, as a shape before and
 * a shape after, and one rebuild carries them all out. Until then m_live already shows the new
 * shape while the table has the old one, so statements that need the new shape must come after
 * rebuildPending or rebuildAllPending.
 */
#include "dbadmin/liveschemaeditor.h"

#include "dbadmin/schemaddl.h"
#include "platform/db/errors.h"

#include <QRegularExpression>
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
    // Undoes the quoting of db::quoteName: the outer quotes are cut off and a doubled quote inside
    // becomes a single one again.
    return quotedName.mid(1, quotedName.size() - 2).replace(u"\"\""_s, u"\""_s);
}

QString quotedColumns(const QStringList &columns)
{
    QStringList result;
    for (const auto &column : columns)
        result.append(db::quoteName(column));
    return result.join(u", "_s);
}

// Describes a table in pieces that rebuildSqliteTable can join into a CREATE TABLE statement:
// column definitions, key and relations. names and definitions run in parallel, so whoever inserts
// or removes an entry in one must do the same in the other.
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
    // Columns arrive in table order, the key needs its own order: the parts (2, a) and (1, b) sort
    // to b, a.
    std::sort(keyParts.begin(), keyParts.end());
    for (const auto &part : keyParts)
        shape.primaryKey.append(part.second);
    // SQLite accepts AUTOINCREMENT only in the definition of a single INTEGER PRIMARY KEY column.
    // The key is therefore written there, and keyInline stops the rebuild from adding a second
    // PRIMARY KEY clause, which SQLite would refuse.
    if (autoIncrement && shape.primaryKey.size() == 1) {
        const qsizetype at = shape.position(shape.primaryKey.first());
        shape.definitions[at] = db::quoteName(shape.names[at]) + u" INTEGER PRIMARY KEY AUTOINCREMENT"_s;
        shape.keyInline = true;
    }
    auto relations = connection.exec(u"SELECT \"table\", \"from\", \"to\", on_update, on_delete "
                                     "FROM pragma_foreign_key_list(:t) ORDER BY id, seq"_s,
        { { u"t"_s, name } });
    while (relations.next()) {
        // dropColumn recognises the relations of a column by the opening words of this text, so a
        // change of the format has to be made there too.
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
    const SqliteTableShape &after, const QList<std::pair<QString, QString>> &values)
{
    const QString name = storedName(table);
    // Read before the drop, because DROP TABLE takes the indexes and triggers along. Entries
    // without SQL are the indexes SQLite makes itself for keys and unique constraints; they come
    // with the new table.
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
    // The columns of an index can only be asked for while the index exists, so this too happens
    // before the drop.
    for (const auto &[index, sql] : dependents) {
        QStringList columns;
        if (!index.isEmpty()) {
            auto info = connection.exec(u"SELECT name FROM pragma_index_info(:i)"_s, { { u"i"_s, index } });
            while (info.next())
                columns.append(info.value(0).toString());
        }
        // Keeps columnsOfIndex parallel to dependents. A trigger gets an empty list, for which the
        // test below is true, so its statement is run again.
        columnsOfIndex.append(columns);
    }

    QStringList parts = after.definitions;
    // An inline key is already part of its column's definition; a table may have only one PRIMARY
    // KEY.
    if (!after.primaryKey.isEmpty() && !after.keyInline)
        parts.append(u"PRIMARY KEY (%1)"_s.arg(quotedColumns(after.primaryKey)));
    parts += after.constraints;
    const QString rebuilt = db::quoteName(table + u"__umbau"_s);
    connection.exec(u"CREATE TABLE %1 (\n    %2\n)"_s.arg(rebuilt, parts.join(u",\n    "_s)));
    // Example: before has a and b, after has a and c, and values holds c with 0. The copy is then
    // INSERT (a, c) SELECT a, 0: a is carried over, b is left behind and c gets 0 in the rows
    // copied. A new column without a value is not named and takes its default or NULL.
    QStringList targets;
    QStringList sources;
    for (const auto &column : after.names) {
        if (before.position(column) >= 0) {
            targets.append(db::quoteName(column));
            sources.append(db::quoteName(column));
        }
    }
    // The value is SQL text and goes into the SELECT list unquoted. A column must not be in both
    // before and values, or the INSERT would name it twice.
    for (const auto &[column, value] : values) {
        targets.append(db::quoteName(column));
        sources.append(value);
    }
    connection.exec(u"INSERT INTO %1 (%2) SELECT %3 FROM %4"_s.arg(
        rebuilt, targets.join(u", "_s), sources.join(u", "_s), db::quoteName(table)));
    // Only after the copy, and before the rename, which needs the name to be free.
    connection.exec(u"DROP TABLE "_s + db::quoteName(table));
    // The views name the table, not the rebuilt copy: the rename must leave them as they are.
    connection.exec(u"PRAGMA legacy_alter_table = ON"_s);
    connection.exec(u"ALTER TABLE %1 RENAME TO %2"_s.arg(rebuilt, db::quoteName(table)));
    connection.exec(u"PRAGMA legacy_alter_table = OFF"_s);
    // The stored statements name the table by its own name, so they can run only after the rename.
    // An index that lost a column is left out.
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
    // The definitions have to be read before the views are dropped. DISTINCT is needed because
    // pg_depend has a row for every column a view reads, and a second DROP VIEW of the same view
    // would fail.
    QList<std::pair<QString, QString>> views;
    auto dependent = connection.exec(u"SELECT DISTINCT v.relname, pg_get_viewdef(v.oid) FROM pg_depend AS d "
                                     "JOIN pg_rewrite AS r ON r.oid = d.objid "
                                     "JOIN pg_class AS v ON v.oid = r.ev_class "
                                     "WHERE d.refobjid = to_regclass(:t) AND v.oid <> d.refobjid"_s,
        { { u"t"_s, db::quoteName(table) } });
    while (dependent.next())
        views.append({ dependent.value(0).toString(), dependent.value(1).toString() });
    // Without CASCADE PostgreSQL refuses to drop a view that another object still uses, instead of
    // taking that object along.
    for (const auto &view : views)
        connection.exec(u"DROP VIEW "_s + db::quoteName(view.first));
    change();
    for (const auto &[name, definition] : views)
        connection.exec(u"CREATE VIEW %1 AS %2"_s.arg(db::quoteName(name), definition));
}

} // namespace

qsizetype SqliteTableShape::position(const QString &column) const
{
    // Compares in quoted form, so that names differing only in ASCII case are the same column, as
    // they are for SQLite. Returns -1 for a missing column; callers that use the result as an
    // index must know beforehand that the column is there.
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (db::quoteName(names[i]) == db::quoteName(column))
            return i;
    }
    return -1;
}

LiveSchemaEditor::LiveSchemaEditor(db::Connection &connection, const SchemaCatalogue &catalogue)
    : m_connection(connection)
    , m_catalogue(catalogue)
    , m_live(LiveSchema::read(connection))
{ }

// Gathered rebuilds are discarded, not carried out: their shapes were read from an earlier state
// of the database. Whoever wants to keep them calls rebuildAllPending first.
void LiveSchemaEditor::refresh()
{
    m_pending.clear();
    m_live = LiveSchema::read(m_connection);
}

QStringList LiveSchemaEditor::pendingRebuilds() const
{
    QStringList tables;
    for (const auto &pending : m_pending)
        tables.append(pending.table);
    return tables;
}

QStringList LiveSchemaEditor::pendingNamedIn(const QString &statement) const
{
    QStringList tables;
    for (const auto &pending : m_pending) {
        // Whole words only: depot is found in FROM "depot" but not in depotauswertung or
        // depot_alt, since letters and the underscore belong to the word. The search is by text,
        // so a column of the same name also counts; that merely brings a rebuild forward.
        const QRegularExpression word(u"\\b%1\\b"_s.arg(QRegularExpression::escape(pending.table)),
            QRegularExpression::CaseInsensitiveOption);
        if (statement.contains(word))
            tables.append(pending.table);
    }
    return tables;
}

bool LiveSchemaEditor::hasPendingRebuild(const QString &table) const
{
    return std::any_of(m_pending.cbegin(), m_pending.cend(),
        [&](const PendingRebuild &pending) { return db::quoteName(pending.table) == db::quoteName(table); });
}

// Gives the one entry of the table, so that several steps share a rebuild: dropping one column and
// changing the type of another copies the rows once. The reference points into m_pending and must
// not be used after an entry has been added or removed.
LiveSchemaEditor::PendingRebuild &LiveSchemaEditor::pendingRebuild(const QString &table)
{
    for (auto &pending : m_pending) {
        if (db::quoteName(pending.table) == db::quoteName(table))
            return pending;
    }
    // Without an entry nothing is outstanding for this table, so the shape read from the database
    // is the current one and serves as the start for both sides.
    PendingRebuild pending { table, readSqliteShape(m_connection, table), {}, {} };
    pending.after = pending.before;
    m_pending.append(pending);
    return m_pending.last();
}

void LiveSchemaEditor::rebuildPending(const QString &table)
{
    for (qsizetype i = 0; i < m_pending.size(); ++i) {
        if (db::quoteName(m_pending[i].table) == db::quoteName(table)) {
            // Taken out of the list by value. The parameter table may refer to the name inside
            // this very entry, as it does from rebuildAllPending, so from here on only
            // pending.table is used.
            const PendingRebuild pending = m_pending.takeAt(i);
            rebuildSqliteTable(m_connection, pending.table, pending.before, pending.after, pending.values);
            return;
        }
    }
}

void LiveSchemaEditor::rebuildAllPending()
{
    // rebuildPending removes the entry it finds, so the list shrinks with every pass and the loop
    // ends.
    while (!m_pending.isEmpty())
        rebuildPending(m_pending.first().table);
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
    // LiveSchema gives an empty type for a column it does not know.
    return !m_live.columnType(table, column).isEmpty();
}

bool LiveSchemaEditor::has(const QStringList &names) const
{
    return std::all_of(names.cbegin(), names.cend(), [this](const QString &name) {
        // A name without a dot is a table; depot.Verkaufdatum asks for the column Verkaufdatum of
        // depot. An empty list is fulfilled.
        const qsizetype dot = name.indexOf(u'.');
        return dot < 0 ? hasTable(name) : hasColumn(name.left(dot), name.mid(dot + 1));
    });
}

const db::TableInfo &LiveSchemaEditor::catalogueTable(const QString &table) const
{
    const db::TableInfo *info = m_catalogue.findTable(table);
    // A logic_error, because the mistake lies in the program's upgrade step and not in the state
    // of the database.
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

// True means that the action took effect or, for a type, was already fulfilled; false means that
// there was nothing to do. Statement and Work are no changes of the schema's shape and end in the
// exception.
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

// True when the action has nothing to do, either because its result is there or because what it
// would change is missing. The methods below ask this first, which lets an upgrade step run again
// on a database that already went through it.
bool LiveSchemaEditor::inPlace(const Action &action) const
{
    switch (action.kind) {
    case ActionKind::CreateTable:
        // A view of that name counts as well, since tables and views share their names in both
        // engines.
        return m_live.hasTable(action.table) || m_live.hasView(action.table);
    case ActionKind::AddColumns:
        // One column that is already there settles the whole action: with a present and b missing,
        // a step for a and b adds neither.
        return !m_live.hasTable(action.table)
            || std::any_of(action.columns.cbegin(), action.columns.cend(),
                [&](const QString &column) { return hasColumn(action.table, column); });
    case ActionKind::ChangeType:
    // Only a missing column counts here. A column that already has the wanted type is recognised
    // by keepsType, because changeType answers true for it and not false.
    case ActionKind::DropColumn:
        return !hasColumn(action.table, action.columns.first());
    case ActionKind::DropTable:
        return !m_live.hasTable(action.table);
    case ActionKind::CreateView:
        return m_live.hasView(action.table);
    case ActionKind::DropView:
        return !m_live.hasView(action.table);
    // For this kind action.table holds the name of the relation. Both tables must exist before it
    // can be made.
    case ActionKind::CreateRelation: {
        const Relation &relation = catalogueRelation(action.table);
        return !m_live.hasTable(relation.childTable) || !m_live.hasTable(relation.parentTable)
            || m_live.hasRelation(
                relation.childTable, relation.childColumn, relation.parentTable, relation.parentColumn);
    }
    case ActionKind::PrimaryKey: {
        const db::TableInfo &table = catalogueTable(action.table);
        // A key can only be made once all its columns exist; until then the action is skipped.
        const bool columnsThere = std::all_of(table.primaryKey.cbegin(), table.primaryKey.cend(),
            [&](const QString &column) { return hasColumn(table.name, column); });
        return !m_live.hasTable(table.name) || !columnsThere
            || m_live.hasPrimaryKey(table.name, table.primaryKey);
    }
    case ActionKind::DropIndex: // only the database knows its indexes
    case ActionKind::Statement:
    case ActionKind::Work:
        break;
    }
    return false;
}

bool LiveSchemaEditor::keepsType(const Action &action) const
{
    // inPlace is false only when the column exists, so the type compared below is not empty.
    if (action.kind != ActionKind::ChangeType || inPlace(action))
        return false;
    const QString &name = action.columns.first();
    // Letter case is ignored because SQLite reports a type as it was declared, so integer and
    // INTEGER are the same type here.
    return m_live.columnType(action.table, name)
               .compare(typeOf(catalogueColumn(action.table, name)), Qt::CaseInsensitive)
        == 0;
}

const Relation &LiveSchemaEditor::catalogueRelation(const QString &name) const
{
    const auto &relations = m_catalogue.relations();
    const auto found = std::find_if(relations.cbegin(), relations.cend(),
        [&](const Relation &relation) { return relation.name == name; });
    if (found == relations.cend())
        throw std::logic_error("upgrade step names a relation outside the catalogue: " + name.toStdString());
    return *found;
}

bool LiveSchemaEditor::createTable(const Action &action)
{
    if (inPlace(action))
        return false;
    db::TableInfo table;
    if (const db::TableInfo *known = m_catalogue.findTable(action.table)) {
        table = *known;
        // A non-empty list narrows the table to the named catalogue columns; an empty one takes
        // them all. Columns in action.extra are added afterwards in both cases.
        if (!action.columns.isEmpty()) {
            table.columns.removeIf([&](const db::ColumnInfo &column) {
                return !action.columns.contains(column.name, Qt::CaseInsensitive);
            });
        }
    } else {
        // A table of older layouts only, keyed by its first column.
        table.name = action.table;
        // A table outside the catalogue must bring at least one column in action.extra, as the
        // first of them becomes the key.
        table.primaryKey = QStringList { action.extra.first().name };
    }
    table.columns += action.extra;
    // SQLite allows NULL in most primary keys unless the column says NOT NULL, so the key columns
    // are marked here.
    for (auto &column : table.columns)
        column.notNull = column.notNull || table.primaryKey.contains(column.name);
    m_connection.exec(schema::createTable(table, {}, m_connection.dialect()));
    // SQLite numbers only a rowid key by itself; other auto-number columns get a trigger.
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
    if (inPlace(action))
        return false;
    const db::TableInfo &table = catalogueTable(action.table);
    QList<db::ColumnInfo> columns;
    // A definition given with the action goes before the catalogue's, so a step can add a column
    // in an older form.
    for (const auto &name : action.columns) {
        const auto given = std::find_if(action.extra.cbegin(), action.extra.cend(),
            [&](const db::ColumnInfo &column) { return column.name == name; });
        columns.append(given != action.extra.cend() ? *given : catalogueColumn(action.table, name));
    }
    // An auto-number key comes with its column; any other key is made by a step of its own.
    const bool addsKey = std::any_of(columns.cbegin(), columns.cend(), [&](const db::ColumnInfo &column) {
        return column.type == db::ColumnType::AutoNumber && table.primaryKey == QStringList { column.name };
    });
    const bool addsAutoNumber = std::any_of(columns.cbegin(), columns.cend(),
        [](const db::ColumnInfo &column) { return column.type == db::ColumnType::AutoNumber; });
    // The column is added directly to the table below. A rebuild gathered earlier does not know it
    // and would leave it out of the new table, so that rebuild has to run first.
    if (sqlite() && addsAutoNumber && !addsKey)
        rebuildPending(action.table); // numbers the rows it holds now
    if (sqlite() && addsKey) {
        // SQLite adds no key column in place.
        SqliteTableShape &after = pendingRebuild(action.table).after;
        // The new key column goes to the front. It is missing from the before shape and gets no
        // value, so the copy does not name it; where it is the rowid key, SQLite numbers the rows
        // while they are inserted.
        for (const auto &column : columns) {
            after.names.prepend(column.name);
            after.definitions.prepend(columnDefinition(table, column, db::Dialect::Sqlite));
        }
        after.primaryKey = table.primaryKey;
        after.keyInline = isRowidKey(table, columns.first());
    } else if (sqlite() && !addsAutoNumber && (hasPendingRebuild(action.table) || !action.value.isEmpty())) {
        // A value for the rows the table holds comes with the rebuild's copy of them.
        PendingRebuild &pending = pendingRebuild(action.table);
        // With a rebuild already gathered, the column must join its after shape: added by ALTER
        // TABLE it would be lost when the rebuild replaces the table.
        for (const auto &column : columns) {
            db::ColumnInfo added = column;
            added.notNull = false; // without a value the rows it holds have none
            pending.after.names.append(column.name);
            pending.after.definitions.append(columnDefinition(table, added, db::Dialect::Sqlite));
            if (!action.value.isEmpty())
                pending.values.append({ column.name, action.value });
        }
    } else if (sqlite()) {
        for (const auto &column : columns) {
            db::ColumnInfo added = column;
            added.notNull = false; // SQLite adds NOT NULL columns only with a default
            m_connection.exec(u"ALTER TABLE %1 ADD COLUMN %2"_s.arg(
                db::quoteName(action.table), columnDefinition(table, added, db::Dialect::Sqlite)));
            // Rows with the rowids 1, 2 and 5 get the numbers 1, 2 and 5. The trigger comes after
            // the update, for the rows inserted from then on.
            if (column.type == db::ColumnType::AutoNumber) {
                // Existing rows get distinct numbers, new ones the next free number.
                m_connection.exec(u"UPDATE %1 SET %2 = rowid"_s.arg(
                    db::quoteName(action.table), db::quoteName(column.name)));
                m_connection.exec(autoNumberTrigger(table, column));
            }
        }
    } else {
        // The columns are added by one ALTER TABLE, and the defaults are reset by a second one,
        // which can only name columns that exist.
        QStringList clauses;
        QStringList defaultsAfterwards;
        for (const auto &column : columns) {
            db::ColumnInfo added = column;
            added.notNull = false; // existing rows have no value yet; a key step makes it NOT NULL
            QString clause = u"ADD COLUMN "_s + columnDefinition(table, added, db::Dialect::Postgres);
            if (addsKey)
                clause += u" PRIMARY KEY"_s;
            // Example: the value 0 for an integer column x gives ADD COLUMN "x" integer DEFAULT 0
            // and then DROP DEFAULT. The rows there keep 0, and a row added later without x gets
            // NULL. A Bool column goes on with FALSE.
            if (!action.value.isEmpty()) {
                // A constant default gives the rows the table holds their value without
                // rewriting them; the column's own default follows.
                clause = u"ADD COLUMN %1 %2 DEFAULT %3"_s.arg(
                    db::quoteName(column.name), typeOf(column), action.value);
                defaultsAfterwards.append(u"ALTER COLUMN %1 %2"_s.arg(db::quoteName(column.name),
                    column.type == db::ColumnType::Bool ? u"SET DEFAULT FALSE"_s : u"DROP DEFAULT"_s));
            }
            clauses.append(clause);
        }
        m_connection.exec(u"ALTER TABLE %1 %2"_s.arg(db::quoteName(action.table), clauses.join(u", "_s)));
        if (!defaultsAfterwards.isEmpty())
            m_connection.exec(
                u"ALTER TABLE %1 %2"_s.arg(db::quoteName(action.table), defaultsAfterwards.join(u", "_s)));
    }
    // On SQLite the change may still be waiting in m_pending; it is noted all the same, so that
    // the following steps build on it.
    for (const auto &column : columns)
        m_live.noteColumn(table.name, column.name, typeOf(column));
    if (addsKey)
        m_live.notePrimaryKey(table.name, table.primaryKey);
    return true;
}

bool LiveSchemaEditor::changeType(const Action &action)
{
    if (inPlace(action))
        return false;
    // A column that already has its type counts as changed, as it always did: the unit goes on.
    if (keepsType(action))
        return true;
    const QString &name = action.columns.first();
    const QString liveType = m_live.columnType(action.table, name);
    const db::ColumnInfo &column = catalogueColumn(action.table, name);
    const QString wanted = typeOf(column);
    if (sqlite()) {
        // The rows are not converted by a statement of their own: SQLite applies the affinity of
        // the new type during the copy, so the text 12 becomes the number 12 in an INTEGER column.
        SqliteTableShape &after = pendingRebuild(action.table).after;
        const qsizetype at = after.position(name);
        db::ColumnInfo changed = column;
        // A key column stays NOT NULL even when the catalogue's column does not say so, since
        // SQLite would otherwise accept NULL in most keys.
        changed.notNull = changed.notNull || after.primaryKey.contains(after.names[at]);
        after.definitions[at] = db::quoteName(after.names[at]) + u' ' + wanted
            + (changed.notNull ? u" NOT NULL"_s : QString())
            + (column.type == db::ColumnType::Bool ? u" DEFAULT FALSE"_s : QString());
    } else {
        // Relies on LiveSchema's short type names; the information schema itself says character
        // varying. Example: from varchar(20) to varchar(10), a value of 15 letters makes the
        // statement fail, whereas CAST would shorten it to 10. A number that becomes text does get
        // the CAST.
        const bool textToText = liveType.startsWith(u"varchar"_s) || liveType == u"text"_s;
        const bool toText = db::isTextType(column.type);
        // Text stays text without an explicit cast, so a value longer than the new size is refused
        // rather than cut.
        const QString cast
            = textToText && toText ? QString() : u" USING CAST(%1 AS %2)"_s.arg(db::quoteName(name), wanted);
        withViewsSetAside(m_connection, action.table, [&] {
            m_connection.exec(u"ALTER TABLE %1 ALTER COLUMN %2 TYPE %3%4"_s.arg(
                db::quoteName(action.table), db::quoteName(name), wanted, cast));
            // The engine refuses this while a row holds NULL in the column, so such rows need
            // their value in an earlier step.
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
    if (inPlace(action))
        return false;
    const QString &name = action.columns.first();
    if (sqlite()) {
        PendingRebuild &pending = pendingRebuild(action.table);
        SqliteTableShape &after = pending.after;
        const qsizetype at = after.position(name);
        // A copy in the table's own spelling, needed for the key and the relations after the entry
        // is removed from the list.
        const QString stored = after.names[at];
        after.names.removeAt(at);
        after.definitions.removeAt(at);
        // The before shape forgets the column too. If a later step adds a column of the same name
        // before the rebuild runs, it starts with its own value and does not take over the old
        // contents, nor is it named twice in the copy.
        if (const qsizetype was = pending.before.position(name); was >= 0) {
            pending.before.names.removeAt(was);
            pending.before.definitions.removeAt(was);
        }
        // A value set by an earlier step would otherwise make the copy name a column that the new
        // table does not have.
        pending.values.removeIf(
            [&](const auto &value) { return db::quoteName(value.first) == db::quoteName(name); });
        if (after.primaryKey.contains(stored)) {
            // The engines drop a key together with one of its columns.
            after.primaryKey.clear();
            after.keyInline = false;
        }
        // A FOREIGN KEY clause on a missing column would make CREATE TABLE fail. PostgreSQL drops
        // the column's own constraints together with it.
        after.constraints.removeIf([&](const QString &constraint) {
            return constraint.startsWith(u"FOREIGN KEY (%1)"_s.arg(db::quoteName(stored)));
        });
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
    // Checked before inPlace, so a wrong step is noticed even on a database that lacks the table.
    if (m_catalogue.findTable(action.table))
        throw std::logic_error("upgrade step drops a table of the catalogue: " + action.table.toStdString());
    if (inPlace(action))
        return false;
    m_connection.exec(u"DROP TABLE "_s + db::quoteName(action.table));
    forgetTable(action.table);
    return true;
}

void LiveSchemaEditor::forgetTable(const QString &table)
{
    // Also drops a gathered rebuild: it would copy from a table that is gone or, after
    // replaceTable, press the old shape on the new table.
    m_live.noteTable(table, false);
    m_pending.removeIf(
        [&](const PendingRebuild &pending) { return db::quoteName(pending.table) == db::quoteName(table); });
}

// The index name is in action.columns, not in action.table. A waiting rebuild need not run first,
// because it reads the indexes only when it is carried out and then no longer finds this one.
bool LiveSchemaEditor::dropIndex(const Action &action)
{
    if (!indexExists(action.columns.first()))
        return false;
    m_connection.exec(u"DROP INDEX "_s + db::quoteName(action.columns.first()));
    return true;
}

bool LiveSchemaEditor::indexExists(const QString &index) const
{
    // Asked from the database each time, since LiveSchema keeps no indexes. The name is bound as a
    // value, hence without quotes.
    const QString sql
        = m_connection.pick(u"SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = :i"_s,
            u"SELECT COUNT(*) FROM pg_indexes WHERE schemaname = current_schema() AND indexname = :i"_s);
    return m_connection.scalar(sql, { { u"i"_s, storedName(index) } }).toInt() > 0;
}

void LiveSchemaEditor::replaceTable(const QString &table)
{
    // Unlike dropTable, this accepts tables of the catalogue, and their rows are lost. forgetTable
    // must come before createTable, which would otherwise still see the table in m_live and do
    // nothing.
    if (m_live.hasTable(table)) {
        m_connection.exec(u"DROP TABLE "_s + db::quoteName(table));
        forgetTable(table);
    }
    createTable({ ActionKind::CreateTable, table });
}

bool LiveSchemaEditor::createView(const Action &action)
{
    if (inPlace(action))
        return false;
    const View *view = m_catalogue.findView(action.table);
    if (!view)
        throw std::logic_error(
            "upgrade step names a view outside the catalogue: " + action.table.toStdString());
    // Made before the rebuilds, because its text tells which tables the view reads. pendingNamedIn
    // returns a list of its own, so rebuildPending can take entries out of m_pending during the
    // loop.
    const QString statement = schema::createView(m_catalogue, *view);
    // The view reads its tables as the catalogue says they are.
    for (const auto &table : pendingNamedIn(statement))
        rebuildPending(table);
    m_connection.exec(statement);
    m_live.noteView(view->name, true);
    return true;
}

bool LiveSchemaEditor::dropView(const Action &action)
{
    // The view need not be in the catalogue, so views of older layouts can be dropped as well.
    if (inPlace(action))
        return false;
    m_connection.exec(u"DROP VIEW "_s + db::quoteName(action.table));
    m_live.noteView(action.table, false);
    return true;
}

bool LiveSchemaEditor::createRelation(const Action &action)
{
    if (inPlace(action))
        return false;
    const Relation &relation = catalogueRelation(action.table);
    if (sqlite()) {
        // SQLite cannot add a constraint to an existing table, so the clause waits for the rebuild
        // of the child table. inPlace has ruled out a relation that is already noted, so the
        // clause is not added twice.
        pendingRebuild(relation.childTable).after.constraints.append(relationClause(relation));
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
    if (inPlace(action))
        return false;
    const db::TableInfo &table = catalogueTable(action.table);
    if (sqlite()) {
        SqliteTableShape &after = pendingRebuild(table.name).after;
        // Refilled in the order of the catalogue but with the names as the table spells them,
        // which dropColumn compares exactly.
        after.primaryKey.clear();
        for (const auto &column : table.primaryKey) {
            const qsizetype at = after.position(column);
            after.primaryKey.append(after.names[at]);
            // A definition "x" INTEGER becomes "x" INTEGER NOT NULL. The type is taken from
            // m_live, which already includes type changes that still wait for the rebuild.
            if (!after.definitions[at].contains(u" NOT NULL"_s))
                after.definitions[at] = db::quoteName(after.names[at]) + u' '
                    + m_live.columnType(table.name, column) + u" NOT NULL"_s;
        }
        // The key is now written as a clause of its own, which also serves a key of several
        // columns.
        after.keyInline = false;
    } else {
        // The constraint's name can differ between databases, so it is looked up. A table has at
        // most one primary key, and the old one must go before the new one is added.
        const QVariant existing = m_connection.scalar(
            u"SELECT conname FROM pg_constraint WHERE contype = 'p' AND conrelid = to_regclass(:t)"_s,
            { { u"t"_s, db::quoteName(table.name) } });
        if (!existing.isNull())
            m_connection.exec(u"ALTER TABLE %1 DROP CONSTRAINT %2"_s.arg(
                db::quoteName(table.name), db::quoteName(existing.toString())));
        // PostgreSQL makes the columns NOT NULL itself and refuses the key when they hold NULL or
        // duplicates.
        m_connection.exec(u"ALTER TABLE %1 ADD PRIMARY KEY (%2)"_s.arg(
            db::quoteName(table.name), quotedColumns(table.primaryKey)));
    }
    m_live.notePrimaryKey(table.name, table.primaryKey);
    return true;
}

void LiveSchemaEditor::createMissingIndexes()
{
    // hasColumn answers from m_live, which already shows columns that still wait for a rebuild; an
    // index on such a column would fail if the table were not rebuilt first.
    rebuildAllPending();
    for (const auto &index : m_catalogue.indexes()) {
        if (!(sqlite() ? index.onSqlite() : index.onPostgres()))
            continue;
        // A column may still be missing at this stage of the upgrade; its index is then skipped
        // and can be made by a later call.
        const bool columnsThere = std::all_of(index.columns.cbegin(), index.columns.cend(),
            [&](const QString &column) { return hasColumn(index.table, column); });
        if (!columnsThere)
            continue;
        // Compared by name alone: an index of this name stays as it is, even with other columns.
        // To change one, drop it first.
        if (!indexExists(index.name))
            m_connection.exec(schema::createIndex(index, m_connection.dialect()));
    }
}

} // namespace kalvero::schema::upgrade
