#pragma once

#include <QString>

namespace kalvero::db {
class Connection;
}

// The number of rows of the portfolio evaluation's first page (the open positions whose contact
// exists), kept by plain triggers on `depot` and `stamm`, so that the page never counts a
// million positions joined with their contacts.
//
// Triggers on `depot` count a position that is added, deleted, sold, reopened or moved to another
// contact; triggers on `stamm` count the open positions of a contact that is added, deleted or
// renumbered. The valuation's own updates change neither column and fire nothing.
// SQLite: one row of `DepotauswertungZaehler` that row triggers raise and lower (SQL triggers
// without any function of the program, so rows the sqlite3 program writes count too).
// PostgreSQL: every change adds a row with its difference, so workstations never wait for each
// other on one row; a connect folds the rows into one. On both engines the number is
// `SELECT SUM(Anzahl)`, which sees the same snapshot as the page's own statements.
namespace kalvero::schema::depotauswertungszaehler {

inline const QString tabelle = QStringLiteral("DepotauswertungZaehler");

// At connect, in the schema check and for a new database: creates the table and the triggers
// when any is missing and then counts once; folds PostgreSQL's rows into one. Returns true when
// it counted afresh.
bool sicherstellen(db::Connection &connection);

// After a repair or an upgrade: counts afresh (the triggers are created when missing).
void neuZaehlen(db::Connection &connection);

// The statement that gives the page's number of rows from the counter; empty when the database
// has no complete counter (the page then counts itself). Asked once per connection.
QString zaehlSql(db::Connection &connection);

} // namespace kalvero::schema::depotauswertungszaehler
