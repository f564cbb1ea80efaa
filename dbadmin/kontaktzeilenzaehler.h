#pragma once

#include <QString>

namespace kalvero::db {
class Connection;
}

// The number of rows of a table whose contact exists (joined with `stamm` on `Referenz`),
// optionally only those whose one column is empty, kept by plain triggers on the table and on
// `stamm`, so that a list over that join never counts a million rows joined with their contacts.
//
// Triggers on the table count a row that is added, deleted, moved to another contact or (with a
// column) emptied or filled; triggers on `stamm` count the rows of a contact that is added,
// deleted or renumbered. Updates of other columns fire nothing.
// SQLite: one row of the counter table that row triggers raise and lower (SQL triggers without
// any function of the program, so rows the sqlite3 program writes count too).
// PostgreSQL: every change adds a row with its difference, so workstations never wait for each
// other on one row; a connect folds the rows into one. On both engines the number is
// `SELECT SUM(Anzahl)`, which sees the same snapshot as the list's own statements.
namespace kalvero::schema::kontaktzeilenzaehler {

struct Zaehler
{
    QString tabelle; // the counter's table
    QString praefix; // of its triggers, lower case
    const char *merkmal; // remembered on the connection's driver
    QString zeilen; // the table whose rows are counted
    QString leerspalte; // when set, only rows with this column empty count
};

// The number of rows of the contract analysis: every contract whose contact exists, so that
// opening the analysis never counts every contract joined with its contact.
inline const Zaehler abschlussanalyse { QStringLiteral("AbschlussanalyseZaehler"),
    QStringLiteral("abschlussanalysezaehler"), "kalvero_abschlussanalysezaehler", QStringLiteral("abschl"),
    QString() };

// The number of rows of the portfolio evaluation's first page: the open positions (no sale date)
// whose contact exists, so that the page never counts a million positions joined with their
// contacts. The valuation's own updates change neither the sale date nor the contact and fire
// nothing.
inline const Zaehler depotauswertung { QStringLiteral("DepotauswertungZaehler"),
    QStringLiteral("depotauswertungszaehler"), "kalvero_depotauswertungszaehler", QStringLiteral("depot"),
    QStringLiteral("Verkaufdatum") };

// At connect, in the schema check and for a new database: creates the table and the triggers
// when any is missing and then counts once; folds PostgreSQL's rows into one. Returns true when
// it counted afresh.
bool sicherstellen(db::Connection &connection, const Zaehler &zaehler);

// After a repair or an upgrade: counts afresh (the triggers are created when missing).
void neuZaehlen(db::Connection &connection, const Zaehler &zaehler);

// The statement that gives the number from the counter; empty when the database has no complete
// counter (the list then counts itself). Asked once per connection.
QString zaehlSql(db::Connection &connection, const Zaehler &zaehler);

} // namespace kalvero::schema::kontaktzeilenzaehler
