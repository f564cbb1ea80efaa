#pragma once

#include <QString>

namespace kalvero::db {
class Connection;
}

// The number of rows of the portfolio evaluation's first page (the open positions whose contact
// exists), kept by plain triggers on `depot` and `stamm` (kontaktzeilenzaehler), so that the
// page never counts a million positions joined with their contacts. The valuation's own updates
// change neither the sale date nor the contact and fire nothing.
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
