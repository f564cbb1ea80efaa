#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace kalvero::db {
class Connection;
}

// The surname search indexes of the contacts.
//
// SQLite: a table beside `stamm` holding each contact's folded surname, its surname and its key,
// with an index in that order, a trigram full-text table over the folded surname and one over
// the four phone columns as typed; plain triggers on `stamm` keep all three. The table serves a surname
// prefix as a range and the first rows in name order without sorting every match; the trigram table finds a
// rare text anywhere in the name without reading every contact. The triggers use only SQLite's built-in
// functions and modules, so the sqlite3 program and any other tool can still read and write `stamm`, and
// their rows are folded the same way (kalvero::db::foldForIndex).
//
// PostgreSQL folds in expression indexes instead: a btree in the catalogue for prefixes, and
// trigram indexes (extension pg_trgm) for a text anywhere in the surname or a phone column,
// created here when the server has the extension.
namespace kalvero::schema::kontaktsuchindex {

inline const QString tabelle = QStringLiteral("StammSuche");
inline const QString nummer = QStringLiteral("Nr");
inline const QString gefaltet = QStringLiteral("NachnameGefaltet");
inline const QString nachname = QStringLiteral("Nachname");
inline const QString referenz = QStringLiteral("Referenz");
// SQLite: the trigram table, whose rowid is the search table's Nr.
inline const QString teiltabelle = QStringLiteral("StammSucheTeile");
// PostgreSQL: the trigram index on the folded surname.
inline const QString teilindex = QStringLiteral("IX_stamm_Nachname_Teile");
// SQLite: the trigram table of the phone columns, whose rowid is the search table's Nr.
inline const QString telefontabelle = QStringLiteral("StammTelefonTeile");
// PostgreSQL: the trigram index on the phone columns.
inline const QString telefonindex = QStringLiteral("IX_stamm_Telefon_Teile");
// The phone columns of `stamm` that the trigram table or index holds, as typed.
const QStringList &telefonspalten();

using Protokoll = std::function<void(const QString &)>;

// The tables, index and triggers, for a new SQLite main database.
QStringList createStatements();

// At connect and in the schema check. SQLite: creates and fills the indexes when the database
// lacks any of them (an older database, or one that a tool recovered without them); returns true
// when it did. PostgreSQL: creates the trigram index when missing and the server has pg_trgm,
// otherwise writes one line to protokoll (a text anywhere in the surname then reads every
// contact); returns true when it created the index.
bool sicherstellen(db::Connection &connection, const Protokoll &protokoll = {});

// PostgreSQL: whether the trigram index of the surname or of the phone columns is there. The
// catalogue is asked once per connection (sicherstellen asks afresh): a search asks at every run.
bool teilindexVorhanden(db::Connection &connection);
bool telefonindexVorhanden(db::Connection &connection);

// The repair path: drops the SQLite indexes and their triggers and builds them again from `stamm`.
void neuAufbauen(db::Connection &connection);

} // namespace kalvero::schema::kontaktsuchindex
