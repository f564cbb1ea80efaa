/*
 * Builds databases with an older table layout, so that upgrades have something to start from. No
 * old layout is stored whole: the code copies the tables and relations of the current catalogue
 * and undoes the upgrade actions on the copies, from the last to the first. What an action does
 * not record, such as the former type of a column or the columns of a dropped table, is filled in
 * by the helper functions. One entry point opens an empty database for the running test, the other
 * creates the older tables in a connection it is given.
 */
#include "altelayouts.h"

#include "dbadmin/catalogbuilders.h"
#include "dbadmin/schemacatalogue.h"
#include "dbadmin/schemaddl.h"
#include "dbadmin/upgradesteps.h"
#include "testenv.h"

#include <QRegularExpression>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace kalvero::test {

namespace {

using schema::upgrade::Action;
using schema::upgrade::ActionKind;
namespace build = schema::build;

// The tables that later versions dropped, as the older layouts had them.
QList<db::TableInfo> droppedTables()
{
    // Undoing a DropTable looks here by exact name and adds nothing if the name is absent.
    // Betriebsstaette is not in the list; undo builds it itself. Tables with an empty key list
    // have no primary key.
    return {
        build::table(u"Termine"_s, { u"UID"_s },
            { build::text(u"UID"_s, 50), build::dateTime(u"Beginn"_s), build::dateTime(u"Ende"_s),
                build::text(u"Betreff"_s, 255), build::memo(u"TerminNotiz"_s), build::text(u"Quelle"_s, 10),
                build::text(u"GUIDOutlook"_s, 50), build::lng(u"Shape"_s), build::lng(u"Color"_s),
                build::text(u"Schreibzeichen"_s, 5), build::dateTime(u"Alarmzeit"_s),
                build::yesNo(u"Alarm"_s), build::dateTime(u"LastModificationTime"_s),
                build::yesNo(u"Geburtstag"_s) }),
        build::table(u"Buchungen"_s, { u"ID"_s }, { build::autoNumber(u"ID"_s), build::text(u"Text"_s, 50) }),
        build::table(u"BetriebsstaettenFeiertage"_s, { u"ID"_s },
            { build::autoNumber(u"ID"_s), build::dateTime(u"Datum"_s) }),
        build::table(u"UpdateInternet"_s, {}, { build::text(u"Datei"_s, 50) }),
        build::table(u"UpdateVerarbeitet"_s, {}, { build::text(u"Datei"_s, 50) }),
        build::table(u"A0B917"_s, {}, { build::text(u"Wert"_s, 50) }),
    };
}

// The type a column had before a step changed it to its catalogue type.
db::ColumnInfo olderType(db::ColumnInfo column)
{
    // The result must differ from the type passed in, or the upgrade step would have nothing to
    // change. A column with several type changes passes through here repeatedly: Double becomes
    // Long, and a second pass makes that Text(50).
    switch (column.type) {
    case db::ColumnType::Memo:
        column.type = db::ColumnType::Text;
        column.size = 255;
        break;
    case db::ColumnType::Text:
        // Halving or adding 5 gives a different length in either case: 50 becomes 25, 21 becomes
        // 10, and 20 becomes 25.
        column.size = column.size > 20 ? column.size / 2 : column.size + 5;
        break;
    case db::ColumnType::Guid:
        column.type = db::ColumnType::Text;
        column.size = 50;
        break;
    case db::ColumnType::Double:
        column.type = db::ColumnType::Long;
        break;
    case db::ColumnType::Bool:
        column.type = db::ColumnType::Long;
        break;
    default:
        column.type = db::ColumnType::Text;
        column.size = 50;
        break;
    }
    // The older column accepts NULL, even where the catalogue forbids it.
    column.notNull = false;
    return column;
}

// Columns that later versions dropped; any other dropped column was Text(50).
db::ColumnInfo droppedColumn(const QString &table, const QString &column)
{
    // The order of the tests matters. An ID is an auto number in Geburtsdaten only, and the table
    // name Personal decides before any column name further down is looked at.
    if (table == u"Geburtsdaten"_s && column == u"ID"_s)
        return build::autoNumber(column);
    if (table == u"Personal"_s || column == u"Monat"_s || column == u"Tag"_s)
        return build::lng(column);
    if (column == u"AblaufStornohaftung"_s || column == u"empfangenUhrzeit"_s)
        return build::dateTime(column);
    if (column == u"StornohaftungManuell"_s || column == u"gelesen"_s || column == u"Entwurf"_s)
        return build::yesNo(column);
    if (column == u"Fuss"_s || column == u"msgparts"_s)
        return build::memo(column);
    return build::text(column, 50);
}

// Returns a pointer into the list, or null if no name matches regardless of case. Adding or
// removing tables can make the pointer invalid.
db::TableInfo *findIn(QList<db::TableInfo> &tables, const QString &name)
{
    for (auto &table : tables) {
        if (table.name.compare(name, Qt::CaseInsensitive) == 0)
            return &table;
    }
    return nullptr;
}

// Takes back one action in the copied layout. It expects the state right after that action, so
// later actions must have been undone already. For changes to columns and keys, a table that is
// not in the list is skipped.
void undo(const Action &action, QList<db::TableInfo> &tables, QList<schema::Relation> &relations)
{
    db::TableInfo *table = findIn(tables, action.table);
    // Uses table without a check, so callers test it first. If the column was part of the primary
    // key, the whole key is cleared, since the remaining columns need not be unique.
    const auto removeColumn = [&](const QString &name) {
        table->columns.removeIf(
            [&](const db::ColumnInfo &c) { return c.name.compare(name, Qt::CaseInsensitive) == 0; });
        if (table->primaryKey.contains(name, Qt::CaseInsensitive))
            table->primaryKey.clear();
    };
    switch (action.kind) {
    case ActionKind::CreateTable:
        tables.removeIf(
            [&](const db::TableInfo &t) { return t.name.compare(action.table, Qt::CaseInsensitive) == 0; });
        // Relations at either end of the table go too, or they would refer to a table that the
        // older layout does not have.
        relations.removeIf([&](const schema::Relation &r) {
            return r.childTable.compare(action.table, Qt::CaseInsensitive) == 0
                || r.parentTable.compare(action.table, Qt::CaseInsensitive) == 0;
        });
        break;
    case ActionKind::AddColumns:
        if (table) {
            for (const auto &column : action.columns)
                removeColumn(column);
        }
        break;
    case ActionKind::ChangeType:
        if (table) {
            for (auto &column : table->columns) {
                // Only the first column of the action is looked at. Columns in the primary key
                // keep their current type.
                if (column.name.compare(action.columns.first(), Qt::CaseInsensitive) != 0
                    || table->primaryKey.contains(column.name))
                    continue;
                // The letter date was a date until it became free text.
                column = table->name == u"Letter"_s && column.name == u"Datum"_s
                    ? build::dateTime(column.name)
                    : olderType(column);
            }
        }
        break;
    case ActionKind::DropColumn:
        if (table) {
            const db::ColumnInfo column = droppedColumn(table->name, action.columns.first());
            // The restored column goes to the front. An auto number also becomes the sole primary
            // key, replacing the current one.
            table->columns.prepend(column);
            if (column.type == db::ColumnType::AutoNumber)
                table->primaryKey = { column.name };
        }
        break;
    case ActionKind::DropTable:
        for (const auto &dropped : droppedTables()) {
            if (dropped.name == action.table)
                tables.append(dropped);
        }
        if (action.table == u"Betriebsstaette"_s)
            tables.append(build::table(u"Betriebsstaette"_s, { u"IDBetriebsstaette"_s },
                { build::autoNumber(u"IDBetriebsstaette"_s), build::text(u"Betriebsstaette"_s, 50) }));
        break;
    case ActionKind::CreateRelation:
        // For this kind, action.table holds the name of the relation, not of a table.
        relations.removeIf([&](const schema::Relation &r) { return r.name == action.table; });
        break;
    case ActionKind::PrimaryKey:
        if (table)
            table->primaryKey.clear();
        break;
    default:
        break;
    }
}

} // namespace

// Must be called from a running test, because the name comes from the test function and data row.
// Two calls in the same row therefore get the same name.
std::shared_ptr<db::Connection> leereDatenbank(bool postgres)
{
    QString name = u"%1_%2"_s
                       .arg(QString::fromLatin1(QTest::currentTestFunction()),
                           QString::fromLatin1(QTest::currentDataTag()))
                       .toLower();
    // Each run of other characters, underscores included, becomes one underscore: "stufen_6.05
    // neu" turns into "stufen_6_05_neu". The result serves as directory or database name and as
    // connection name.
    name.replace(QRegularExpression(u"[^a-z0-9]+"_s), u"_"_s);
    if (!postgres)
        return db::Connection::openSqlite(freshDir(name) + u"/persdat.db"_s, name);
    {
        // The inner block ends the life of this handle before removeDatabase is called; Qt
        // requires that no QSqlDatabase object still uses the connection.
        QSqlDatabase created = openPostgres(name + u"_setup"_s, name);
        created.close();
    }
    QSqlDatabase::removeDatabase(name + u"_setup"_s);
    return db::Connection::openPostgres({ postgresHost(), postgresPort(), name, postgresUser(), {} }, name);
}

void alteTabellenAnlegen(db::Connection &connection, AlterStand stand)
{
    const schema::SchemaCatalogue &current = schema::mainCatalogue();
    // Copies, because undo changes them while the catalogue must stay as it is.
    QList<db::TableInfo> tables = current.tables();
    QList<schema::Relation> relations = current.relations();
    const auto &stages = schema::upgrade::stages();
    // Version 6.05 starts with the stage after "Datenbankcheck Version 6.05 beginnt".
    const qsizetype first = stand == AlterStand::Aelteste ? 0 : 2;
    // Everything runs backwards, through stages, units and actions alike. If a column was added
    // and later changed its type, the change is undone first and then the column is removed. The
    // index must be signed: with first at 0 the loop ends when s reaches -1.
    for (qsizetype s = stages.size() - 1; s >= first; --s) {
        const auto &units = stages[s].units;
        for (auto unit = units.crbegin(); unit != units.crend(); ++unit) {
            for (auto action = unit->actions.crbegin(); action != unit->actions.crend(); ++action)
                undo(*action, tables, relations);
        }
    }
    // Only tables and relations are passed on; the other parts of the catalogue stay empty.
    const schema::SchemaCatalogue older(tables, relations, {}, {}, {});
    connection.transaction([&] {
        for (const auto &statement : schema::createStatements(older, connection.dialect()))
            connection.exec(statement);
    });
}

} // namespace kalvero::test
