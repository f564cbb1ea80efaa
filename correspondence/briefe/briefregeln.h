#pragma once

#include <QString>
#include <QStringList>

class QFont;
class QTextDocument;

namespace kalvero {
class IniFile;
}
namespace kalvero::db {
class Dataset;
}

// The rules of a letter (a row of Letter), its named defaults (LetterGlobal) and its text
// templates (LetterVorlagen). Every text block of a letter is formatted text: the program's
// rich text (Qt HTML); letters written by older versions may still hold RTF or plain text.

// The 27 text blocks of a letter, in the order of the page.
const QStringList &brieftextfelder();
// The blocks a named default sets, and those a text template sets.
const QStringList &voreinstellungsfelder();
const QStringList &textvorlagenfelder();

// Names of the sample rows that the letter editor keeps present.
inline const QString mustereinstellung = QStringLiteral("Mustereinstellung");
inline const QString musterTerminbestaetigung = QStringLiteral("MusterTerminbestätigung");

// Appends the sample defaults row to the open LetterGlobal dataset unless a row's Einstellung
// begins with "Mustereinstellung" (any letter case); the adviser's name and address come from
// the settings row sysdat. True when the row was added.
bool mustereinstellungAnlegen(kalvero::db::Dataset &voreinstellungen, const kalvero::db::Dataset &sysdat);
// The same for the sample text template "MusterTerminbestätigung" in LetterVorlagen.
bool mustervorlageAnlegen(kalvero::db::Dataset &vorlagen);

// Copies the named fields of the current row of von into the current row of nach (which must
// be in edit), empty fields included: an empty field of von empties the field of nach.
void felderKopieren(const kalvero::db::Dataset &von, kalvero::db::Dataset &nach, const QStringList &felder);

// "Firmendaten übernehmen": the letterhead, sender line and footers of the settings row into
// the current row of a letter or of a named default (put into edit; not posted).
void firmendatenUebernehmen(const kalvero::db::Dataset &sysdat, kalvero::db::Dataset &ziel);

// Another contact's address block, salutation and fax number into the letter (put into edit;
// not posted). The letter's Referenz stays: the letter still belongs to its contact.
void andereAdresseUebernehmen(const kalvero::db::Dataset &kontakt, kalvero::db::Dataset &brief);

// Loads a stored block into a document: RTF and HTML as formatted text, anything else as plain.
void richTextLaden(QTextDocument &dokument, const QString &gespeichert);
// The stored block as the program's rich text: RTF becomes HTML; HTML and plain text stay.
QString alsRichText(const QString &gespeichert);

// Sets the font of every character of a stored block and gives back the block as the program's
// rich text. Only the family changes when nurFamilie is set, so bold, italic, underline and
// sizes within the block are kept; otherwise size and style come from schrift too. An empty
// block stays empty.
QString mitSchrift(const QString &gespeichert, const QFont &schrift, bool nurFamilie);
// The same for the named fields of the current row of daten (put into edit when a field
// changes; not posted).
void felderMitSchrift(
    kalvero::db::Dataset &daten, const QStringList &felder, const QFont &schrift, bool nurFamilie);

// Turns every block of the current row that still holds RTF into the program's rich text
// (the row is put into edit when one does). The number of blocks changed.
int rtfBloeckeUmwandeln(kalvero::db::Dataset &daten, const QStringList &felder);

// Schrift.INI: the font chosen with a block's "F" button, under the block's section.
void schriftMerken(kalvero::IniFile &ini, const QString &abschnitt, const QFont &schrift);
