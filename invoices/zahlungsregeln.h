#pragma once

#include "invoices/rechnungsregeln.h"

#include <QDate>
#include <QString>
#include <optional>

namespace kalvero::db {
class Connection;
class Dataset;
} // namespace kalvero::db

// What the open-items and overdue-items dialogs do to an invoice row of their own lists. The
// data module's invoice rules do not run there, so the dialogs compute amounts and status
// themselves; every amount is compared in whole cents.
namespace zahlungsregeln {

// Discount, the VAT of discount and reduction at the invoice's standard rate, the amounts after
// both, the open amount and the status (2 nothing paid, 4 nothing open, 3 otherwise). The due
// date stays. Puts the row into edit when it is not; the caller saves.
void neuBerechnen(kalvero::db::Dataset &rechnung);

// The reduction that explains a payment short of the invoice: the payment's net at the standard
// rate, grossed up over the discount, taken from the net sum; the cent left by the rounding goes
// into the reduction. Throws kalvero::Error with the German reason when no payment is entered
// or the discount rate leaves nothing to gross up (100 % or more).
qint64 automatischeKuerzung(const Abschlusseingaben &e);
// The same on the row: reduction set and recalculated; the caller saves. Throws as above with
// the row unchanged.
void kuerzungAutomatisch(kalvero::db::Dataset &rechnung);

// "Zahlungsbetrag eintragen >": the full gross as paid (with the payment date first when one is
// given), recalculated; the caller saves.
void vollzahlungEintragen(kalvero::db::Dataset &rechnung, const QDate &zahlungsdatum = {});

QString ohneZahlungsbetragText();
QString skontoVollText();

// ---- The lists ------------------------------------------------------------------------------
// Invoices with an amount still open (all invoices with alle); sorted by listensortierung().
QString offenePostenSql(bool alle);
// Open invoices due before :morgen (so due today counts), with the dunning days of their
// payment term (empty without one).
QString ueberfaelligePostenSql();
QString listensortierung();
// Open amounts are those of at least one cent either way.
QString offenBedingung(const QString &tabelle = {});

struct Fusssummen
{
    double netto = 0;
    double brutto = 0;
    double rest = 0;
};
// Over every open invoice, due before morgen when given.
Fusssummen fusssummen(kalvero::db::Connection &db, const std::optional<QDate> &morgen = std::nullopt);

// ---- Dunning --------------------------------------------------------------------------------
// The dunning level of a report name ("Mahnung1" … "Mahnung3"), 0 for any other report.
int mahnstufe(const QString &berichtsname);
// Marks the level with the date when it is not marked yet (a level keeps its first date); true
// when the row was changed (and is in edit), false when it stays as it was.
bool mahnstufeMarkieren(kalvero::db::Dataset &rechnung, int stufe, const QDate &heute);

} // namespace zahlungsregeln
