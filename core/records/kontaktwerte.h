#pragma once

#include <QString>

namespace kalvero::db {
class Connection;
}

// Values of one contact that windows and invoices ask for by the contact's key
// (the key as text, as the windows pass it).

// The contact's archive reference, the name of its folder below archivpfad;
// empty when no contact has that key. A contact without one gets it now, built
// as a save of the contact builds it: it is stored with the contact and its
// folder is created. When storing fails the (still empty) stored value is the
// result. Throws db::DbError when the contact cannot be read.
QString archivreferenzholen(
    kalvero::db::Connection &db, const QString &archivpfad, const QString &Kundennummer);

// The contact's hourly fee; 0 when it has none or no contact has that key.
double stundensatzholen(kalvero::db::Connection &db, const QString &Kundennummer);
