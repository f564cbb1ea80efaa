#pragma once

#include "dbadmin/schemacatalogue.h"
#include "platform/db/connection.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <stdexcept>

// Creating a new main database and checking a live one against the catalogue.
namespace kalvero::schema {

// The schema date of this program: a main database whose marker DBVERSION.DVersion holds this
// date (at midnight) has the current layout.
QDate schemaDate();

// What a live database lacks compared with the catalogue. Names are spelled as the catalogue
// spells them; columns as "Tabelle.Spalte".
struct LayoutReport
{
    bool empty = false; // no table and no view at all
    QStringList missingTables;
    QStringList missingColumns;
    QStringList wrongColumnTypes; // "Tabelle.Spalte: varchar(40) statt varchar(50)"
    QStringList wrongKeys; // tables whose primary key is missing or differs
    QStringList missingRelations;
    QStringList missingViews;

    bool complete() const;
    // A German account of what is missing, for the message the connect shows.
    QString description() const;
};

LayoutReport checkLayout(db::Connection &connection, const SchemaCatalogue &catalogue);
LayoutReport checkLayout(db::Connection &connection);

// A main database cannot be created or used as asked; the message is German.
class LayoutError : public std::runtime_error
{
public:
    explicit LayoutError(const QString &message);
    QString message() const;

private:
    QString m_message;
};

// Creates the current layout with its seed rows, the countries (see laenderaktuell; programmpfad
// with trailing '/', empty for the ISO list) and the schema marker in one transaction.
// Only an empty database is touched: one that holds any table or view raises LayoutError and
// stays as it was. A failing statement rolls everything back and raises db::DbError.
void createMainDatabase(db::Connection &connection, const QString &programmpfad = {});

} // namespace kalvero::schema
