#pragma once

#include <QChar>
#include <QString>
#include <optional>

namespace kalvero::db {
class Connection;
}

// The contact list's contacts per initial letter (kontaktlistenzaehler.h keeps their total), kept
// by plain triggers on `stamm`, so that a letter button places the letter's first contact without
// counting the contacts before it.
//
// Every contact of the list (`NichtInListeAnzeigen` false) counts in one group: group 0 before
// "A", groups 1 to 26 from "A" to "Z" in the list's German name order (the last of the 26 letters
// that its surname reaches), and on PostgreSQL group 27 for a missing surname, which the list puts
// after all others (SQLite puts it first: group 0). The contacts before a letter's first contact
// are then the sum of the groups before the letter's.
//
// SQLite: one row per group that row triggers raise and lower (plain SQL, so rows the sqlite3
// program writes count too). PostgreSQL: statement triggers add one row per group and statement,
// so workstations never wait on one row; a connect folds them.
namespace kalvero::schema::kontaktlistenbuchstaben {

inline const QString tabelle = QStringLiteral("KontaktlistenBuchstaben");

// At connect (PostgreSQL: under the search index lock), in the schema check and for a new
// database: creates the table and the triggers when missing or made for another name order, and
// then counts the contacts once; folds PostgreSQL's rows. Returns true when it counted afresh.
bool sicherstellen(db::Connection &connection);

// The repair path: counts afresh (the triggers are created when missing).
void neuZaehlen(db::Connection &connection);

// Where a letter's contacts begin in the list: the number of its contacts whose surname comes
// before the letter (A to Z, either case), and of all its contacts, which a caller compares with
// the list's number; nothing for another character or when the database has no complete counter.
struct Stelle
{
    int davor;
    int alle;
};
std::optional<Stelle> stelle(db::Connection &connection, QChar buchstabe);

} // namespace kalvero::schema::kontaktlistenbuchstaben
