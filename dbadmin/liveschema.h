#pragma once

#include "platform/db/connection.h"

#include <QHash>
#include <QString>
#include <QStringList>

// What a live database holds: its tables and views, the engine type of every column, the
// primary keys and the relations. Read in a few statements, whatever the number of tables.
namespace kalvero::schema {

struct LiveRelation // names in the form of db::quoteName
{
    QString childTable;
    QString childColumn;
    QString parentTable;
    QString parentColumn;
};

class LiveSchema
{
public:
    static LiveSchema read(db::Connection &connection);

    // No table and no view at all.
    bool isEmpty() const;
    bool hasTable(const QString &table) const;
    bool hasView(const QString &view) const;
    // The engine's type of the column, as the DDL would write it; empty when the column is missing.
    QString columnType(const QString &table, const QString &column) const;
    // The table's primary key consists of exactly these columns, in this order.
    bool hasPrimaryKey(const QString &table, const QStringList &columns) const;
    bool hasRelation(const QString &childTable, const QString &childColumn, const QString &parentTable,
        const QString &parentColumn) const;

    // Keep the picture current after a change the program made itself, so that a long run of
    // changes reads the catalogue once. Names as the catalogue spells them.
    void noteTable(const QString &table, bool exists);
    void noteView(const QString &view, bool exists);
    void noteColumn(const QString &table, const QString &column, const QString &type); // empty: gone
    void notePrimaryKey(const QString &table, const QStringList &columns);
    void noteRelation(const QString &childTable, const QString &childColumn, const QString &parentTable,
        const QString &parentColumn);

private:
    explicit LiveSchema(db::Dialect dialect);
    // Names are kept in the form in which the program's statements name them (db::quoteName:
    // quoted, ASCII lower case). SQLite matches names without regard to ASCII case, so its names
    // are brought into that form; on PostgreSQL only a name stored in exactly that form is
    // reached, so its names are kept as they are.
    QString liveName(const QString &name) const;
    static QString columnKey(const QString &table, const QString &column);

    // Child table, child column, parent table, parent column of one relation.
    void addRelation(const QSqlQuery &row);
    void readSqlite(db::Connection &connection);
    void readPostgres(db::Connection &connection);

    db::Dialect m_dialect;
    QHash<QString, bool> m_tables;
    QHash<QString, bool> m_views;
    QHash<QString, QString> m_columnTypes; // table.column -> type
    QHash<QString, QStringList> m_primaryKeys;
    QList<LiveRelation> m_relations;
};

} // namespace kalvero::schema
