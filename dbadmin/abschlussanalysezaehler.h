#pragma once

#include <QString>

namespace kalvero::db {
class Connection;
}

// The number of rows of the contract analysis (every contract whose contact exists), kept by
// plain triggers on `abschl` and `stamm` (kontaktzeilenzaehler), so that opening the analysis
// never counts every contract joined with its contact.
namespace kalvero::schema::abschlussanalysezaehler {

inline const QString tabelle = QStringLiteral("AbschlussanalyseZaehler");

// At connect, in the schema check and for a new database: creates the table and the triggers
// when any is missing and then counts once; folds PostgreSQL's rows into one. Returns true when
// it counted afresh.
bool sicherstellen(db::Connection &connection);

// After a repair or an upgrade: counts afresh (the triggers are created when missing).
void neuZaehlen(db::Connection &connection);

// The statement that gives the analysis's number of rows from the counter; empty when the
// database has no complete counter (the analysis then counts itself). Asked once per connection.
QString zaehlSql(db::Connection &connection);

} // namespace kalvero::schema::abschlussanalysezaehler
