#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

namespace kalvero::db {
class Connection;
}

// A count of the changes to what the birthday appointments are made from: the birthday register
// `Geburtsdaten`, the staff rows `Personal` (names and colour) and the display option
// `sysdat.AnzeigeGeburtstage`. Plain triggers raise it (SQLite: SQL triggers without any
// function of the program, so rows written by the sqlite3 program count too), so a connect can
// tell that nothing changed since the calendar was last built without reading the register.
namespace kalvero::schema::geburtstagskalenderstand {

// The row of `Schluesselzaehler` that holds the count.
QString zaehler();

// Creates the count's row and the triggers that are missing. Returns true when it created a
// trigger: changes made before may not have been counted.
bool sicherstellen(db::Connection &connection);

// The count; null when its row is missing.
QVariant stand(db::Connection &connection);

// The count at which the birthday appointments were last built with every age (alleAlter) or
// the milestone ages only; null when they were not, or when a rebuild was asked for since.
QVariant gebautBei(db::Connection &connection, bool alleAlter);
void gebautVermerken(db::Connection &connection, bool alleAlter, const QVariant &stand);

// Asks the next rewrite to read everything, whatever the count says.
void neuBauen(db::Connection &connection);

// The triggers that count rows added to and deleted from the register: a bulk write may hold
// them back and count its rows with aenderungenZaehlen, as they would have.
QStringList registerausloeser();
void aenderungenZaehlen(db::Connection &connection, qint64 anzahl);

} // namespace kalvero::schema::geburtstagskalenderstand
