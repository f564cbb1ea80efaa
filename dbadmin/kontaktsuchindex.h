#pragma once

#include <QString>
#include <QStringList>

namespace kalvero::db {
class Connection;
}

// The surname search index of the contacts on SQLite: a table beside `stamm` holding each
// contact's folded surname, its surname and its key, ordered by them, kept by plain triggers on
// `stamm`. It serves a surname prefix as a range and the first rows in name order without
// sorting every match. The triggers use only SQLite's built-in functions, so the sqlite3
// program and any other tool can still read and write `stamm`, and their rows are folded the
// same way (kalvero::db::foldForIndex). PostgreSQL folds in an expression index instead.
namespace kalvero::schema::kontaktsuchindex {

inline const QString tabelle = QStringLiteral("StammSuche");
inline const QString gefaltet = QStringLiteral("NachnameGefaltet");
inline const QString nachname = QStringLiteral("Nachname");
inline const QString referenz = QStringLiteral("Referenz");

// The table, its key index and the three triggers, for a new SQLite main database.
QStringList createStatements();

// At connect: creates and fills the index when the database has none yet (an older database,
// or one that a tool recovered without it). Returns true when it did. Nothing on PostgreSQL.
bool sicherstellen(db::Connection &connection);

// The repair path: drops the index and its triggers and builds them again from `stamm`.
void neuAufbauen(db::Connection &connection);

} // namespace kalvero::schema::kontaktsuchindex
