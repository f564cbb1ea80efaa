#pragma once

#include <QList>
#include <QString>

namespace kalvero::db {
class Connection;
}

// The e-mail address index `EmailAdressen`: one row per non-empty `EMail` and `EMail2` of a
// contact with the contact's names, one per `EMail3` with the partner's names, each with the
// contact's `KeinNewsletter`, `Kundennummer` and `Referenz`.
//
// Plain triggers on `stamm` keep it as contacts are written (SQLite: SQL triggers without any
// function of the program, so rows written by the sqlite3 program are indexed too; PostgreSQL: a
// trigger function), so a connect need not read every contact. Trigger and full reconcile run the
// same statements, the trigger's limited to the one contact it fires for, so they give the same rows.
namespace kalvero::schema::emailadressindex {

// Creates the triggers that are missing and, when it did, reconciles the whole index in the same transaction,
// as rows written without the triggers may be missing. Returns true when it created anything.
bool sicherstellen(db::Connection &connection);

// The full reconcile with every contact: rows no contact gives any more (and second copies of a
// row) go, missing rows come. Rows that are right keep their ID; an unchanged index is not written.
void abgleichen(db::Connection &connection);

// The rows of new contacts written while the insert trigger was held back (a bulk import), as
// the trigger would have written them. referenzen: their keys, whole numbers.
void neueKontakteEintragen(db::Connection &connection, const QList<double> &referenzen);

// The name of the insert trigger on `stamm`.
QString einfuegeausloeser();

} // namespace kalvero::schema::emailadressindex
