#pragma once

#include <QString>

namespace kalvero::db {
class Connection;
}

// The number of contacts the contact list shows (`NichtInListeAnzeigen` false), kept by plain
// triggers on `stamm`, so that the list's footer and grid never count a million contacts.
//
// SQLite: one row of `KontaktlistenZaehler` that row triggers raise and lower (SQL triggers
// without any function of the program, so rows the sqlite3 program writes count too).
// PostgreSQL: statement triggers add one row per statement that changes the number (the sum of
// its transition tables), so workstations that insert contacts at the same time never wait for
// each other on one row; a connect folds the rows into one. On both engines the number is
// `SELECT SUM(Anzahl)`, which sees the same snapshot as the list's own statements.
namespace kalvero::schema::kontaktlistenzaehler {

inline const QString tabelle = QStringLiteral("KontaktlistenZaehler");

// At connect (PostgreSQL: under the search index lock), in the schema check and for a new
// database: creates the table and the triggers that are missing and then counts the contacts
// once; folds PostgreSQL's rows into one. Returns true when it counted afresh.
bool sicherstellen(db::Connection &connection);

// The repair path: counts afresh (the triggers are created when missing).
void neuZaehlen(db::Connection &connection);

// The statement that gives the list's number of contacts from the counter; empty when the
// database has no complete counter (the list then counts itself). Asked once per connection.
QString zaehlSql(db::Connection &connection);

} // namespace kalvero::schema::kontaktlistenzaehler
