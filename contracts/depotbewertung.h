#pragma once

#include <QDate>
#include <memory>

namespace kalvero::db {
class Connection;
}

// Valuation of the securities positions (table depot): prices and rates from the price tables
// WKN and Devisen, the amounts in euro, result, holding days, development and yield per year.
// Set-based statements in the database; amounts are rounded by the database's round to cents,
// which gives the same cents on SQLite and PostgreSQL. A row is written only when one of its
// values changes, so a second run of the day writes nothing.
//
// Guards beyond the plain formulas: purchase and sale rates that are empty or not positive
// count as 1; an empty valuation rate takes the purchase rate; a rate from Devisen that is
// empty or not positive counts as 1; a price factor below 1 or empty counts as 1. A position
// whose purchase amount is 0 gets an empty development and yield, and every other position is
// valued as usual.
namespace depotbewertung {

// Every position. One transaction (a savepoint inside the caller's).
void kalkdepotwerte(kalvero::db::Connection &db, const QDate &heute);

// One position, exactly as kalkdepotwerte would leave it.
void positionBewerten(kalvero::db::Connection &db, qlonglong nummer, const QDate &heute);

// The other income of positions that have none in ErtraegeDepot: a position whose
// SonstigerErtrag is not 0 gets one row "übernommen" with that amount, dated its sale date or
// heute. One transaction.
void kalkdepotwerte2(kalvero::db::Connection &db, const QDate &heute);

// Whether the whole valuation must run again, or the saved position alone gives the same
// result: the other positions change only with the day and with the price tables.
class Bewertungsstand
{
public:
    // A full run on the connection for heute has just ended.
    void vollstaendig(const std::shared_ptr<kalvero::db::Connection> &db, const QDate &heute);
    // Prices or exchange rates were changed in this program: the next change values everything.
    void preiseGeaendert();
    bool aktuell(const std::shared_ptr<kalvero::db::Connection> &db, const QDate &heute) const;

    // After a position was saved (nummer) or deleted (0): values what changed, or everything
    // when the stand is not current.
    void nachAenderung(const std::shared_ptr<kalvero::db::Connection> &db, qlonglong nummer, const QDate &heute);

private:
    std::weak_ptr<kalvero::db::Connection> m_verbindung;
    QDate m_tag;
};

Bewertungsstand &bewertungsstand();

// Assigns the connect's and the data module's valuation steps.
void verdrahten();

} // namespace depotbewertung
