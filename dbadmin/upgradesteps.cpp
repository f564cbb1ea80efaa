/*
 * Describes the upgrade history as data and runs none of it. Small builder functions each fill an
 * Action with the fields its kind needs, ListBuilder gathers actions into units named by letter
 * and position, and stages() joins the lists A to G into the order of the upgrade. Action::text()
 * turns an action back into a readable line. The order of units within a list is the order of the
 * upgrade, so it is part of the data.
 */
#include "dbadmin/upgradelists.h"

using namespace Qt::StringLiterals;

namespace kalvero::schema::upgrade {

// The wording is for people and is not the statement that runs. Which field holds the name depends
// on the kind: an index is read from columns, a relation and the description of a work step from
// table.
QString Action::text() const
{
    const QString column = columns.isEmpty() ? QString() : table + u'.' + columns.first();
    switch (kind) {
    case ActionKind::CreateTable:
        return u"CREATE TABLE "_s + table;
    // With a value the line ends in it: addWithValue for sysdat, TAPIaktiv and TRUE reads "ALTER
    // TABLE sysdat ADD TAPIaktiv = TRUE".
    case ActionKind::AddColumns:
        return u"ALTER TABLE %1 ADD %2"_s.arg(table, columns.join(u", "_s))
            + (value.isEmpty() ? QString() : u" = "_s + value);
    case ActionKind::ChangeType:
        return u"ALTER TABLE %1 ALTER COLUMN %2"_s.arg(table, columns.first());
    case ActionKind::DropColumn:
        return u"ALTER TABLE %1 DROP COLUMN %2"_s.arg(table, columns.first());
    case ActionKind::DropTable:
        return u"DROP TABLE "_s + table;
    case ActionKind::DropIndex:
        return u"DROP INDEX "_s + columns.first();
    case ActionKind::CreateView:
        return u"CREATE VIEW "_s + table;
    case ActionKind::DropView:
        return u"DROP VIEW "_s + table;
    case ActionKind::CreateRelation:
        return u"ADD CONSTRAINT "_s + table;
    case ActionKind::PrimaryKey:
        return u"ADD PRIMARY KEY "_s + table;
    case ActionKind::Statement:
        // The SQLite wording is shown on both engines; simplified() folds its line breaks and runs
        // of spaces into single spaces.
        return sqlite.simplified();
    case ActionKind::Work:
        return table;
    }
    return {};
}

const QList<Stage> &stages()
{
    // Built on the first call and kept for the rest of the run, so the reference stays valid.
    // Lists A and B share one stage and thus one step text.
    static const QList<Stage> history {
        { lists::listA() + lists::listB(), u"DatenbankcheckAlt ist ausgeführt"_s },
        { lists::listC(), u"Datenbankcheck Version 6.05 beginnt"_s },
        { lists::listD(), u"Datenbankcheck Version 6.05 beendet"_s },
        { lists::listE(), u"Datenbankcheck Version 6.15 beendet"_s },
        { lists::listF(), u"Datenbankcheck Version 6.16 beendet"_s },
        { lists::listG(), QString() },
    };
    return history;
}

namespace lists {

namespace {

Action schemaAction(ActionKind kind, const QString &table, const QStringList &columns = {})
{
    Action action { kind, table };
    action.columns = columns;
    return action;
}

} // namespace

Action createTable(const QString &table, const QStringList &onlyColumns, const QList<db::ColumnInfo> &extra)
{
    Action action = schemaAction(ActionKind::CreateTable, table, onlyColumns);
    action.extra = extra;
    return action;
}

Action add(const QString &table, const QStringList &columns)
{
    return schemaAction(ActionKind::AddColumns, table, columns);
}

// The name goes into columns and the full description into extra, as the catalogue has no type for
// this column.
Action addUnlisted(const QString &table, const db::ColumnInfo &column)
{
    Action action = schemaAction(ActionKind::AddColumns, table, { column.name });
    action.extra = { column };
    return action;
}

Action change(const QString &table, const QString &column)
{
    return schemaAction(ActionKind::ChangeType, table, { column });
}

Action dropColumn(const QString &table, const QString &column)
{
    return schemaAction(ActionKind::DropColumn, table, { column });
}

Action dropTable(const QString &table)
{
    return schemaAction(ActionKind::DropTable, table);
}

// The index name travels in columns and the table stays empty; text() reads it from there too.
Action dropIndex(const QString &index)
{
    return schemaAction(ActionKind::DropIndex, {}, { index });
}

Action createView(const QString &view)
{
    return schemaAction(ActionKind::CreateView, view);
}

Action dropView(const QString &view)
{
    return schemaAction(ActionKind::DropView, view);
}

Action relation(const QString &name)
{
    return schemaAction(ActionKind::CreateRelation, name);
}

Action primaryKey(const QString &table)
{
    return schemaAction(ActionKind::PrimaryKey, table);
}

Action sql(const QString &statement, const QStringList &needs)
{
    return sql(statement, statement, needs);
}

// SQLite comes first, PostgreSQL second. needs has no default here, so a caller with nothing to
// require passes {}.
Action sql(const QString &sqlite, const QString &postgres, const QStringList &needs)
{
    Action action { ActionKind::Statement };
    action.sqlite = sqlite;
    action.postgres = postgres;
    action.needs = needs;
    return action;
}

Action work(const QString &description, std::function<void(StepContext &)> step, const QStringList &needs)
{
    Action action { ActionKind::Work, description };
    action.work = std::move(step);
    action.needs = needs;
    return action;
}

ListBuilder::ListBuilder(QString letter)
    : m_letter(std::move(letter))
{ }

// The number is the count before the append plus one, so the 17th unit of list C is "C17". A unit
// inserted in the middle renames all units after it.
void ListBuilder::unit(QList<Action> actions)
{
    m_units.append({ m_letter + QString::number(m_units.size() + 1), std::move(actions) });
}

void ListBuilder::unguarded(QList<Action> actions)
{
    unit(std::move(actions));
    m_units.last().guarded = false;
}

// One unit per column, because a column that exists ends its unit: in a shared unit it would keep
// the others from being added.
void ListBuilder::eachAdd(const QString &table, const QStringList &columns)
{
    for (const auto &column : columns)
        unit({ add(table, { column }) });
}

void ListBuilder::eachChange(const QString &table, const QStringList &columns)
{
    for (const auto &column : columns)
        unit({ change(table, column) });
}

void ListBuilder::eachDrop(const QString &table, const QStringList &columns)
{
    for (const auto &column : columns)
        unit({ dropColumn(table, column) });
}

// The add must stand first: where the column exists it ends the unit, so the fill cannot overwrite
// values entered since.
void ListBuilder::addAndFill(const QString &table, const QString &column, const QString &fill)
{
    unit({ add(table, { column }), sql(fill) });
}

// The value is SQL text, so a string brings its own quotes: '[-]' with them, TRUE without.
void ListBuilder::addWithValue(const QString &table, const QString &column, const QString &value)
{
    Action action = add(table, { column });
    action.value = value;
    unit({ action });
}

QList<Unit> ListBuilder::units() const
{
    return m_units;
}

} // namespace lists

} // namespace kalvero::schema::upgrade
