#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

namespace kalvero::db {
class Connection;
}

// What the portfolio valuation needs to value only what can have changed since its last run:
// - `DepotNeuBewerten`: the positions written since they were last valued. Plain triggers on
//   `depot` put a position there when it is added or when a column the valuation reads or writes
//   changes (SQLite: SQL triggers without any function of the program, so rows written by the
//   sqlite3 program count too; PostgreSQL: a trigger function);
// - `DepotBewertetWKN` and `DepotBewertetDevisen`: the price and rate rows as the last valuation
//   read them, so a changed, added or deleted row of `WKN` or `Devisen` is found by comparing
//   those small tables, whoever wrote them;
// - the day of the last valuation in `Schluesselzaehler`: a missing day asks for a full run.
namespace kalvero::schema::depotbewertungsstand {

inline const QString neuBewerten = QStringLiteral("DepotNeuBewerten");
inline const QString bewertetePreise = QStringLiteral("DepotBewertetWKN");
inline const QString bewerteteDevisen = QStringLiteral("DepotBewertetDevisen");

// The columns the valuation writes, and those with the ones it only reads.
const QStringList &bewerteteSpalten();
const QStringList &beteiligteSpalten();

// The row of `Schluesselzaehler` that holds the day of the last valuation (its Julian day).
QString zaehler();

// Creates the tables and triggers that are missing and removes a stored mark of a running
// valuation. When it did either, the next valuation values every position (what changed before
// was not recorded). Returns true then.
bool sicherstellen(db::Connection &connection);

// Whether the tables and triggers are all there, so that the record of changes can be trusted.
bool bereit(db::Connection &connection);

// The day of the last valuation; invalid when the next one must value every position.
QDate bewertetAm(db::Connection &connection);

// Whether price rows (WKN) or rate rows (Devisen) differ from the ones the last valuation read,
// counting added and deleted rows.
struct Preisaenderungen
{
    bool wertpapiere = false;
    bool devisen = false;
};
Preisaenderungen preisaenderungen(db::Connection &connection);

// After a valuation of heute that valued every position the record names and those of the
// changed price and rate rows: the record is emptied and the copies follow the price tables.
void vermerken(db::Connection &connection, const QDate &heute, const Preisaenderungen &geaendert);

// Asks the next valuation to value every position.
void allesNeuBewerten(db::Connection &connection);

// The keys of those rows: selects of one column, the ISIN and the DWKN.
QString geaenderteWertpapiere(const db::Connection &connection);
QString geaenderteDevisen(const db::Connection &connection);

// Sets whether the writes of the valuation itself are left unrecorded, from now until it is
// set back or the transaction (savepoint) ends; set back at the end of the valuation, so that
// later writes of a caller's transaction are recorded.
void eigeneSchreibvorgaengeAuslassen(db::Connection &connection, bool auslassen);

} // namespace kalvero::schema::depotbewertungsstand
