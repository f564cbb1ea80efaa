#pragma once

#include "dbadmin/dateianalyse.h"
#include "dbadmin/serverdatenbank.h"
#include "platform/db/connection.h"

#include <QString>
#include <functional>

// The takeover of the SQLite main database into a new, empty PostgreSQL database: the statements
// the analysis stored in the work tables build the tables, keys and relations; then every listed
// table is copied, started in sort-key order over several connections at once (a table after the
// tables its relations refer to), each in one transaction through COPY, its rows streamed; auto
// numbers continue after the copied keys, and the layout's views and indexes follow.
namespace kalvero::schema::datenuebernahme {

struct Rueckmeldung
{
    std::function<void(const QString &)> bericht; // one line of the report
    std::function<void(const QString &)> befehl; // what runs now (lblcommand)
    std::function<void(int position, int maximum)> fortschritt;
    // After each table's row in VBTabellen has been saved (grid refresh, a test's pause).
    std::function<void(const QString &tabelle)> tabelleFertig;
    // A message the user must see (the end of an automatic run because of analysis findings).
    std::function<void(const QString &)> meldung;
};

// Runs the takeover and returns the number of failures (`fehlerzaehler`): failed statements that
// build the layout and tables whose copy failed. Tables outside the reference list are reported
// and not copied; old clear-text passwords are not copied as they are (login passwords arrive as
// hashes, the others protected). Throws db::DbError when the work or main database cannot be read.
int uebernehmen(db::Connection &arbeit, db::Connection &hauptdatenbank, db::Connection &ziel,
    const Rueckmeldung &rueckmeldung);

// The automatic run after a new server database was made: the analysis, and when it finds
// nothing wrong the takeover into `datenbank` as the program's login `zugang`. Returns the abort
// flag (`datenuebernahmeabgebrochen`): it is 1 from the start and becomes 0 only when the
// takeover ended without a single failure, so no early end, error or finding can switch the
// workstation to an empty or half-filled database.
int automatischeUebernahme(db::Connection &hauptdatenbank, const QString &datenbankpfad,
    dateianalyse::Arbeitsdatenbank &arbeit, const QString &listenordner,
    const serverdatenbank::Zugang &zugang, const QString &datenbank,
    const dateianalyse::Rueckmeldung &analyse, const Rueckmeldung &uebernahme);

} // namespace kalvero::schema::datenuebernahme
