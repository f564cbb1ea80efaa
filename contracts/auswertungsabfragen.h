#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

namespace kalvero::db {
class Connection;
class QueryDataset;
} // namespace kalvero::db

// The statements of the contract evaluations, built so that each reads the contracts once through
// an index that holds what it needs (the indexes IX_abschl_Auswertung, IX_abschl_Kontakt,
// IX_abschl_Statistikdatum, IX_abschl_Vertragsdatum, IX_abschl_Mitarbeit and
// IX_stamm_Geschaeftsstelle of the catalogue).
namespace auswertungen {

enum class Basis { Statistikdatum, Vertragsdatum };

// The parameters PVON and PBIS: the first day's midnight and the last day plus 0.999 of a day
// (23:58:33.6), so a contract stamped later on the last day falls out.
struct Grenzen
{
    QDateTime von;
    QDateTime bis;
};
Grenzen periodengrenzen(const QDate &erster, const QDate &letzter);

// The contract column that must lie in the period.
QString basisspalte(Basis basis);

// The period's sums per product group, group text, product key and description, with the number
// of contracts with a staff member, in the temporary table that the totals, the group sums and the
// key sums read, and the office sums in a second one; both tables are emptied and refilled in one
// transaction. SQLite walks IX_abschl_Auswertung in the order of the groups (nothing is sorted)
// and then the offices' contacts; PostgreSQL reads the period's contracts once, with their
// contacts' offices, into a small table of finer sums from which both tables are grouped.
void grundlageFuellen(kalvero::db::Connection &db, Basis basis, const Grenzen &grenzen);
// SQLite's statement that gives those sums (parameters PVON and PBIS).
QString grundlageSql(Basis basis);
// PostgreSQL's one pass, with the period's bounds written in: grundlageFuellen puts its rows into
// a temporary table of their own (CREATE TEMP TABLE AS) and sums them per group and key and per
// office and group. When ohneParallelleser holds, it runs with max_parallel_workers_per_gather = 0.
QString einDurchgangSql(Basis basis, const Grenzen &grenzen);
bool ohneParallelleser(const Grenzen &grenzen);

// The statements over that table: the totals (tablequAbschlussSumme), the sums per product group
// (tablequabschlussgruppiert) and per product key (tableabschlgruppiertPSchl), with the columns
// and rows the data module's statements give.
QString summeSql();
QString gruppenSql();
QString schluesselSql();
// The number of contracts of the period with a staff member (the staff list's row count).
QString mitarbeitZaehlungSql();

// SQLite's rows of the sums per branch office and product group, which grundlageFuellen adds up
// into a second temporary table: the contacts' offices from IX_stamm_Geschaeftsstelle and each
// contact's contracts of the period from IX_abschl_Kontakt, instead of fetching the contact row
// of every contract (parameters PVON and PBIS). PostgreSQL takes these sums from einDurchgangSql.
QString stellenQuelleSql(Basis basis);
// The office sums from that table (tablequabschlG), and the number of the period's contracts that
// have a contact (the contract list's row count).
QString stellenSql();
QString vertragsZaehlungSql();

// The staff statistic (queryMAVertrieb) and the monthly statistic (queryMTSummen).
void mitarbeitSetzen(kalvero::db::QueryDataset &daten, Basis basis, const Grenzen &grenzen);
void monatsstatistikSetzen(kalvero::db::QueryDataset &daten, const QDate &von, const QDate &bis);
// The monthly statistic's statement (parameters von and bis), SQLite and PostgreSQL form.
QString monatsSql(bool postgres);
// The staff statistic's statement (parameters PVON and PBIS), SQLite or PostgreSQL form.
QString mitarbeitSql(bool postgres, Basis basis);

} // namespace auswertungen
