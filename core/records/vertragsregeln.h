#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace kalvero::db {
class Dataset;
} // namespace kalvero::db

// The rules of a contract record (a row of abschl), of the booking-control list, of a new
// product and of a new portfolio position. The data module's events call them; each takes what
// it reads besides the row as an argument, so tests run them on a fixed date.

// ---- Money ----------------------------------------------------------------------------------
// Every euro amount that a rule or a calculation writes goes through here: commercially rounded
// to cents, so a floating-point residue can never make an amount look open.
void betragSetzen(kalvero::db::Dataset &daten, const QString &feld, double betrag);

// ---- New contract ---------------------------------------------------------------------------
// The customer-age flags of a new contract from the contact's "customer since" date.
struct Kundenalter
{
    bool ab1Jahr = false;
    bool bis1Jahr = false;
    bool neugeschaeft = false;
};
Kundenalter kundenalter(const QDate &kundeSeit, const QDate &heute);

// What a new contract takes from its contact.
struct Vertragskontakt
{
    QVariant referenz;
    QVariant nachname;
    QVariant vorname;
    QVariant filialnummer;
    QVariant kundennummer;
    QVariant betreuer;
    QVariant blz;
    QVariant depotKontonummer;
    QVariant anlageKontonummer;
    QDate kundeSeit;
};
// The current contact of a dataset over stamm.
Vertragskontakt vertragskontaktAus(const kalvero::db::Dataset &stamm);

// The contact's values, the defaults and the customer-age flags of a contract being appended.
// With betreuerUebernehmen the contact's adviser becomes the contract's staff member.
void vertragVorbelegen(kalvero::db::Dataset &abschl, const Vertragskontakt &kontakt, bool betreuerUebernehmen,
    const QDate &heute);

// ---- Before every contract save -------------------------------------------------------------
// The commission that choosing a product gives a contract that has none yet: an amount plainly
// still open, so the contract shows in the booking control. It is no commission anyone is liable
// for, so the liable amount keeps following the commission while it holds this amount.
inline constexpr double offeneProvision = 0.01;
// True while the liable amount has not been set on its own: it then follows the commission.
inline bool haftungsbetragFolgtProvision(const QVariant &haftungsbetrag)
{
    const double betrag = haftungsbetrag.toDouble();
    return betrag == 0.0 || betrag == offeneProvision;
}

// Whole average months (30.4375 days) between two moments, as the cancellation reserve counts them.
qint64 monateZwischen(const QDateTime &a, const QDateTime &b);
// The end of the cancellation liability of a product-group-1 contract without one.
QDateTime haftungsende(const QDateTime &vertragsdatum, const QString &zahlungsweise);
// The cancellation reserve on `heute` of a commission liable from `von` to `bis`; 0 when the
// liability has ended or the period is shorter than one average month.
double stornoreserve(const QDateTime &von, const QDateTime &bis, double haftungsbetrag, const QDate &heute);

// The steps before a contract is saved, in their order: rounded commissions, open commission,
// year, liability period and amount, cancellation reserve.
void vertragVorDemSpeichern(kalvero::db::Dataset &abschl, const QDate &heute);
// The booking-control list: rounded commissions and the open commission.
void buchungskontrolleVorDemSpeichern(kalvero::db::Dataset &verbkontr);

// ---- Products and surcharge levels ----------------------------------------------------------
void produktVorbelegen(kalvero::db::Dataset &produkt);
void zuschlagsstufeVorbelegen(kalvero::db::Dataset &stufe);

// ---- Portfolio positions --------------------------------------------------------------------
void positionVorbelegen(kalvero::db::Dataset &depot, const QVariant &kontaktReferenz);
