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

// Every statement that creates the layout in an empty database, in this order: tables with their
// keys (and on SQLite their relations, which it only takes inside CREATE TABLE), relations,
// views, indexes, and on SQLite the triggers that number auto-number columns outside the key.
QStringList createStatements(const SchemaCatalogue &catalogue, db::Dialect dialect);
// The main database: its catalogue, and on SQLite the contacts' surname search index.
QStringList createStatements(db::Dialect dialect);

} // namespace kalvero::schema
