#pragma once

#include <QString>

namespace kalvero::db {
class Connection;
}

// Plain-text columns hold plain text: the rich text that older versions wrote into them (RTF,
// Qt HTML) is turned into its plain text. The upgrade does it as one of its steps; a database
// that already stood at the program's schema version when that step came in gets it once at
// connect, remembered by a row of `Schluesselzaehler`.
namespace kalvero::schema::klartextbereinigung {

// The row of `Schluesselzaehler` that says the cleanup has run.
QString marke();

// Rewrites every rich-text value of a plain-text column of the main catalogue's tables as its
// plain text. Idempotent; a value that is plain already is not touched.
void bereinigen(db::Connection &connection);

// Runs bereinigen() and sets the mark, in one transaction, unless the mark is set. True when it
// ran. Needs `Schluesselzaehler`.
bool nachholen(db::Connection &connection);

// Sets the mark (after the upgrade's own run of the cleanup); nothing without `Schluesselzaehler`.
void vermerken(db::Connection &connection);

} // namespace kalvero::schema::klartextbereinigung
