#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace kalvero::db {
class Connection;
}

// The surname search indexes of the contacts.
//
// SQLite: a table beside `stamm` holding each contact's folded surname, its surname, its key, the
// other fields of the main window's first search (as typed, and folded together) and its search
// characteristics (as typed and folded), with an index in that order, a trigram full-text table over
// the folded surname, one over the folded further fields and one over the four phone columns as typed;
// plain triggers on `stamm` keep all four. The table serves a surname prefix as a range and the first
// rows in name order without sorting every match; the trigram tables find a rare text anywhere in the
// name or the further fields without reading every contact. The triggers use only SQLite's built-in
// functions and modules, so the sqlite3 program and any other tool can still read and write `stamm`, and
// their rows are folded the same way (kalvero::db::foldForIndex).
//
// PostgreSQL folds in expression indexes instead: a btree in the catalogue for prefixes, and
// trigram indexes (extension pg_trgm) for a text anywhere in the surname, a phone column, the
// search characteristics or the further fields of the main window's first search, created here
// when the server has the extension.
//
// Both engines: the catalogue's indexes of the contact list (name order under the list's
// condition), which databases made before them get here at connect, and the list's counters
// (kontaktlistenzaehler.h, kontaktlistenbuchstaben.h).
namespace kalvero::schema::kontaktsuchindex {

// PostgreSQL: the advisory lock (two keys) that every start holds while it checks and builds
// the indexes. A start whose program was killed goes on building in its server process until
// the server notices that the program is gone; the next start waits for it, and for another
// workstation's build, instead of building the same index beside it.
inline constexpr int bausperreKlasse = 0x4B414C56; // "KALV"
inline constexpr int bausperreSuchindex = 1;
// A start waits at most this long for the lock (or for the session's own lock_timeout, where
// it has one), then gives up with wartenAbgebrochenText.
inline constexpr int bausperreWarteMs = 5 * 60 * 1000;
inline const QString wartenAbgebrochenText = QStringLiteral(
    "Ein anderer Arbeitsplatz baut gerade die Suchindizes der Kontakte auf und ist nach längerem Warten "
    "noch nicht fertig. Bitte das Programm später erneut starten.");

inline const QString tabelle = QStringLiteral("StammSuche");
inline const QString nummer = QStringLiteral("Nr");
inline const QString gefaltet = QStringLiteral("NachnameGefaltet");
inline const QString nachname = QStringLiteral("Nachname");
inline const QString referenz = QStringLiteral("Referenz");
// The contact's search characteristics as typed and folded: the contact list's filter reads
// them here instead of every contact's wide row.
inline const QString merkmale = QStringLiteral("Suchmerkmale");
inline const QString merkmaleGefaltet = QStringLiteral("SuchmerkmaleGefaltet");
// The customer number and first name as in `stamm`: with key and surname they make a row of the
// server's search list, which is read here without looking up each contact in `stamm`.
inline const QString kundennummer = QStringLiteral("Kundennummer");
inline const QString vorname = QStringLiteral("Vorname");
// SQLite: the second name line and the partner's surname as in `stamm` (with the customer number,
// first name and surname, the fields of the main window's first search, which compares them here
// instead of in every contact's wide row), and the four further fields folded, one after the
// other, each ended by personentrenner, for their trigram table.
inline const QString namenzeile2 = QStringLiteral("Namenzeile2");
inline const QString lebenspartner = QStringLiteral("NachnameLebenspartner");
inline const QString personenGefaltet = QStringLiteral("PersonenGefaltet");
inline constexpr char16_t personentrenner = 0x1F;
// SQLite: the trigram table, whose rowid is the search table's Nr.
inline const QString teiltabelle = QStringLiteral("StammSucheTeile");
// PostgreSQL: the trigram index on the folded surname.
inline const QString teilindex = QStringLiteral("IX_stamm_Nachname_Teile");
// PostgreSQL: the trigram index on the folded search characteristics.
inline const QString merkmalindex = QStringLiteral("IX_stamm_Suchmerkmale_Teile");
// PostgreSQL: the trigram index on the further fields of the main window's first search
// (personenspalten), each folded with lower() as the search compares it.
inline const QString personenindex = QStringLiteral("IX_stamm_Personenfelder_Teile");
// SQLite: the trigram table of the four further fields folded, whose rowid is the search table's Nr.
inline const QString personenteiltabelle = QStringLiteral("StammPersonenTeile");
// SQLite: the trigram table of the phone columns, whose rowid is the search table's Nr.
inline const QString telefontabelle = QStringLiteral("StammTelefonTeile");
// PostgreSQL: the trigram index on the phone columns.
inline const QString telefonindex = QStringLiteral("IX_stamm_Telefon_Teile");
// The contact list's indexes in the catalogue: its name order under its condition (pages, counts
// and positions from the index alone), and, on SQLite, its condition by key (the filter counts
// the contacts that the search table gives from the index alone).
inline const QString listenindex = QStringLiteral("IX_stamm_Kontaktliste");
// PostgreSQL: the surname prefix in name order (folded surname, surname, key).
inline const QString namensindex = QStringLiteral("IX_stamm_Nachname_gefaltet");
inline const QString listenschluesselindex = QStringLiteral("IX_stamm_Referenz_Kontaktliste");
// The listed contacts' characteristics, from which the filter on them counts per distinct text:
// PostgreSQL's by the list's condition and text, SQLite's by text and condition.
inline const QString listenmerkmalindex = QStringLiteral("IX_stamm_Liste_Suchmerkmale");
inline const QString merkmallistenindex = QStringLiteral("IX_stamm_Suchmerkmale_Liste");
// The phone columns of `stamm` that the trigram table or index holds, as typed.
const QStringList &telefonspalten();
// The columns of `stamm` besides the surname that the main window's first search reads by
// default: customer number, first name, second name line, partner's surname.
const QStringList &personenspalten();

using Protokoll = std::function<void(const QString &)>;

// The tables, index and triggers, for a new SQLite main database.
QStringList createStatements();

// At connect and in the schema check. Both engines: creates the contact list's catalogue indexes
// when missing. SQLite: creates and fills the search tables when the database lacks any of them
// or of their columns (an older database, or one that a tool recovered without them); returns
// true when it did. PostgreSQL: creates the trigram index when missing and the server has pg_trgm,
// otherwise writes one line to protokoll (a text anywhere in the surname then reads every
// contact); returns true when it created the index. aufbau gets one text before the first step
// that reads every contact (an older database's first connect), for the status bar.
bool sicherstellen(db::Connection &connection, const Protokoll &protokoll = {}, const Protokoll &aufbau = {});

// PostgreSQL: whether the trigram index of the surname or of the phone columns is there. The
// catalogue is asked once per connection (sicherstellen asks afresh): a search asks at every run.
bool teilindexVorhanden(db::Connection &connection);
bool telefonindexVorhanden(db::Connection &connection);
bool personenindexVorhanden(db::Connection &connection);
// PostgreSQL: the names of all the trigram indexes, one per column of the phone numbers and of
// the further fields (teilindex, telefonindex, personenindex and merkmalindex among them).
QStringList trigrammindexnamen();

// SQLite: the search rows of new contacts written while the insert trigger was held back (a
// bulk import), as the trigger would have written them. referenzen: their keys, whole numbers.
// PostgreSQL keeps its indexes itself: nothing to do.
void neueKontakteEintragen(db::Connection &connection, const QList<double> &referenzen);
// SQLite: the name of the insert trigger on `stamm`.
QString einfuegeausloeser();

// The repair path: drops the SQLite indexes and their triggers and builds them again from `stamm`;
// counts the contact list's contacts afresh on both engines.
void neuAufbauen(db::Connection &connection);

} // namespace kalvero::schema::kontaktsuchindex
