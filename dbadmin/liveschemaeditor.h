#pragma once

#include "dbadmin/liveschema.h"
#include "dbadmin/schemacatalogue.h"
#include "dbadmin/upgradesteps.h"

#include <QString>
#include <QStringList>

// Carries out the schema steps of the upgrade on either engine. Every step is first checked
// against the live catalogue: one whose change is already in place is reported as such and
// changes nothing, so the outcome never depends on an engine's error text. PostgreSQL alters in
// place; SQLite, whose ALTER TABLE only renames and adds, rebuilds the table inside the caller's
// transaction where it must (type changes, dropped columns, keys and relations added later).
namespace kalvero::schema::upgrade {

// A table of SQLite as its rebuild sees it: each column as its definition, the key, and the
// relations as constraints.
struct SqliteTableShape
{
    QStringList names;
    QStringList definitions;
    QStringList primaryKey;
    bool keyInline = false;
    QStringList constraints;

    qsizetype position(const QString &column) const;
};

class LiveSchemaEditor
{
public:
    LiveSchemaEditor(db::Connection &connection, const SchemaCatalogue &catalogue);

    // Applies a schema action; false when its change was already in place (or its table is
    // missing), which ends the unit. A type change to the type a column has is no change and
    // lets the unit go on. A real failure throws db::DbError.
    bool apply(const Action &action);

    // The schema action's change is in place (or its table missing): applying it would change
    // nothing and end the unit. False for data steps and where only the database knows.
    bool inPlace(const Action &action) const;
    // A type change to the type the column has: no change, and the unit goes on.
    bool keepsType(const Action &action) const;

    // Every name ("Tabelle" or "Tabelle.Spalte") exists.
    bool has(const QStringList &names) const;
    bool hasTable(const QString &table) const;
    bool hasColumn(const QString &table, const QString &column) const;

    // Creates the catalogue's indexes that a database of an older layout lacks.
    void createMissingIndexes();

    // Drops the catalogue table when it is there and creates it anew, empty; for a table whose
    // rows come from elsewhere (the securities list).
    void replaceTable(const QString &table);

    // Reads the live catalogue again, after a unit whose changes were rolled back; gathered
    // rebuilds are forgotten with the changes.
    void refresh();

    // On SQLite the changes that need a table rebuild are gathered per table, and the table is
    // rebuilt once before its rows are next read or written: a run of a dozen type changes to
    // a table of 100 000 rows copies the rows once, not a dozen times. The live catalogue shows
    // the changes at once. Tables with a rebuild to come, in the order of their first change:
    QStringList pendingRebuilds() const;
    // Those of them that a data statement names (as a word, in any case).
    QStringList pendingNamedIn(const QString &statement) const;
    // Rebuilds the table now, when a rebuild is gathered for it.
    void rebuildPending(const QString &table);
    void rebuildAllPending();

    const LiveSchema &live() const;

private:
    bool createTable(const Action &action);
    bool addColumns(const Action &action);
    bool changeType(const Action &action);
    bool dropColumn(const Action &action);
    bool dropTable(const Action &action);
    bool dropIndex(const Action &action);
    bool createView(const Action &action);
    bool dropView(const Action &action);
    bool createRelation(const Action &action);
    bool primaryKey(const Action &action);
    bool indexExists(const QString &index) const;

    const db::TableInfo &catalogueTable(const QString &table) const;
    const Relation &catalogueRelation(const QString &name) const;
    const db::ColumnInfo &catalogueColumn(const QString &table, const QString &column) const;
    QString typeOf(const db::ColumnInfo &column) const;
    bool sqlite() const;

    // The gathered rebuild of the table, read from the database when the first change comes.
    struct PendingRebuild
    {
        QString table;
        SqliteTableShape before; // the table as it is; a dropped column leaves it, so no value is copied
        SqliteTableShape after; // the table as the rebuild makes it
        QList<std::pair<QString, QString>> values; // added column, its value in the rows copied
    };
    PendingRebuild &pendingRebuild(const QString &table);
    void forgetTable(const QString &table); // dropped: nothing of it is to be rebuilt
    bool hasPendingRebuild(const QString &table) const;

    db::Connection &m_connection;
    const SchemaCatalogue &m_catalogue;
    LiveSchema m_live;
    QList<PendingRebuild> m_pending;
};

} // namespace kalvero::schema::upgrade
