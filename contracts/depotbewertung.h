#pragma once

#include <QDate>

namespace kalvero::db {
class Connection;
}

// Valuation of the securities positions (table depot): prices and rates from the price tables
// WKN and Devisen, the amounts in euro, result, holding days, development and yield per year.
// Set-based statements in the database; amounts are rounded by the database's round to cents,
// which gives the same cents on SQLite and PostgreSQL. A row is written only when one of its
// values changes, so a second run of the day writes nothing.
//
// Guards beyond the plain formulas: purchase and sale rates that are empty or not positive
// count as 1; an empty valuation rate takes the purchase rate; a rate from Devisen that is
// empty or not positive counts as 1; a price factor below 1 or empty counts as 1. A position
// whose purchase amount is 0 gets an empty development and yield, and every other position is
// valued as usual.
namespace depotbewertung {

// Every position whose values can have changed since the last valuation (all of them when the
// database has no record of the changes, see dbadmin/depotbewertungsstand.h); it leaves every
// position as a run over all would. One transaction (a savepoint inside the caller's).
void kalkdepotwerte(kalvero::db::Connection &db, const QDate &heute);

// After a save: the positions the record names (written since they were last valued) with the
// prices and rates as they are, no others. The copies of the price tables and the day of the
// last valuation stay, so the next connect still values the positions of prices changed
// meanwhile and those the day changes. Only the record rows of the valued positions go. One
// transaction (a savepoint inside the caller's).
void gespeicherteBewerten(kalvero::db::Connection &db, const QDate &heute);

// The other income of positions that have none in ErtraegeDepot: a position whose
// SonstigerErtrag is not 0 gets one row "übernommen" with that amount, dated its sale date or
// heute. One transaction.
void kalkdepotwerte2(kalvero::db::Connection &db, const QDate &heute);

// Assigns the connect's valuation step and the data module's one after a save.
void verdrahten();

} // namespace depotbewertung
