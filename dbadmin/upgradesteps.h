#pragma once

#include "platform/db/connection.h"
#include "platform/db/tableinfo.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// The schema history of the main database as data: every step that one program version needed,
// in the order in which they were introduced. An upgrade walks the whole list; a step whose
// change is already in place ends its unit quietly, so the same list serves a database of any age.
namespace kalvero::schema::upgrade {

class LiveSchemaEditor;

// What a data step written in C++ gets to work with.
struct StepContext
{
    db::Connection &connection;
    LiveSchemaEditor &editor;
    QString programmpfad; // folder of the shipped reference files, with trailing '/'
    std::function<void(const QString &)> log;
};

enum class ActionKind {
    // The catalogue's table, with only `columns` when given (later steps add the others) and with
    // the `extra` columns of older layouts; a table of older layouts only is `extra`, keyed by its
    // first column.
    CreateTable,
    // All `columns` in one change, typed as the catalogue types them or, for columns the layout
    // no longer lists, as `extra` gives them; the unit ends when any of them exists.
    AddColumns,
    ChangeType, // `columns[0]` to its catalogue type; ends the unit when the column is missing
    DropColumn, // `columns[0]`; ends the unit when missing
    DropTable, // a table of older layouts, never one of the catalogue
    DropIndex, // index `columns[0]` of older layouts
    CreateView, // the catalogue's view `table`
    DropView,
    CreateRelation, // the catalogue's relation `table`
    PrimaryKey, // the catalogue's key of `table`; ends the unit when in place
    Statement, // data statement of each engine; runs only when every name in `needs` exists
    Work, // data step in C++; runs only when every name in `needs` exists
};

struct Action
{
    ActionKind kind = ActionKind::Statement;
    QString table = {};
    QStringList columns = {};
    QList<db::ColumnInfo> extra = {};
    QString sqlite = {};
    QString postgres = {};
    // "Tabelle" or "Tabelle.Spalte" that must exist for a data step; a missing one ends the unit
    // as the original statement's failure did.
    QStringList needs = {};
    // AddColumns: the value, an SQL constant, that the added columns get in the rows the table
    // holds; empty leaves them empty (a Yes/No column No).
    QString value = {};
    std::function<void(StepContext &)> work = {};

    // How the step reads in the status bar and the log.
    QString text() const;
};

// Actions run in order; the first one that finds its change in place (or its source missing)
// ends the unit, and what ran before stays. A unit runs in one transaction, so a real failure
// leaves nothing of it behind.
struct Unit
{
    QString name = {}; // "C17" and so on: list letter and position, for the log
    QList<Action> actions = {};
    // A failure of an unguarded unit ends the whole upgrade.
    bool guarded = true;
};

// A run of units followed by the step text that the status bar shows once they are through.
struct Stage
{
    QList<Unit> units;
    QString stepText;
};

// The whole history, oldest first.
const QList<Stage> &stages();

} // namespace kalvero::schema::upgrade
