#pragma once

#include "platform/db/connection.h"

// The two pieces of reference data that every schema upgrade brings to the program's contents.
namespace kalvero::schema {

// Formelpruefung: the formula catalogue Formeln holds exactly the 29 shipped rows afterwards,
// whatever the user changed or added; one transaction, so a failure keeps the old rows.
void Formelpruefung(db::Connection &connection);

// SetKontaktArten: adds each shipped contact kind that has no row of exactly its name, starting
// at 01:00 and ending at its usual length; kinds the user added, renamed or timed stay as they are.
// Returns the number of kinds added.
int SetKontaktArten(db::Connection &connection);

} // namespace kalvero::schema
