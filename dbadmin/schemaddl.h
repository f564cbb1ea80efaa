#pragma once

#include "dbadmin/schemacatalogue.h"
#include "platform/db/values.h"

#include <QString>
#include <QStringList>

// The DDL of the main database for each engine, generated from the catalogue.
namespace kalvero::schema {

// An identifier as the layout stores it: in double quotes (names with umlauts or hyphens and
// reserved words such as Limit, DO, Alter need them) and in ASCII lower case, the form to which
// PostgreSQL folds an unquoted name, so statements may name tables and columns without quotes
// and in any letter case on both engines.
QString quoted(const QString &identifier);

// The engine's type of a column, without key, NOT NULL or default.
QString engineType(const db::ColumnInfo &column, db::Dialect dialect);

// One column as CREATE TABLE and ADD COLUMN write it: name, type, identity, NOT NULL, default.
QString columnDefinition(const db::TableInfo &table, const db::ColumnInfo &column, db::Dialect dialect);
// The relation as a table constraint, named, with its update and delete rules.
QString relationClause(const Relation &relation);
// CREATE TABLE with the key; on SQLite also with those of the relations whose child it is.
QString createTable(const db::TableInfo &table, const QList<Relation> &relations, db::Dialect dialect);
QString createView(const SchemaCatalogue &catalogue, const View &view);
QString createIndex(const Index &index, db::Dialect dialect);
// SQLite: the next free number for an auto-number column outside the key, like the key counter
// does; only for rows that bring no number along.
QString autoNumberTrigger(const db::TableInfo &table, const db::ColumnInfo &column);
// SQLite numbers an auto-number key itself only when the column is the whole key.
bool isRowidKey(const db::TableInfo &table, const db::ColumnInfo &column);

// Every statement that creates the layout in an empty database, in this order: tables with their
// keys (and on SQLite their relations, which it only takes inside CREATE TABLE), relations,
// views, indexes, and on SQLite the triggers that number auto-number columns outside the key.
QStringList createStatements(const SchemaCatalogue &catalogue, db::Dialect dialect);
// The main database: its catalogue, and on SQLite the contacts' surname search index; on
// PostgreSQL first the German collation that its sorted indexes use.
QStringList createStatements(db::Dialect dialect);

} // namespace kalvero::schema
