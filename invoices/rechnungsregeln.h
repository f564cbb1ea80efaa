#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>
#include <array>
#include <memory>
#include <optional>

namespace kalvero::db {
class Connection;
class Dataset;
} // namespace kalvero::db

// The rules of an invoice (a row of Rechnung) and its positions (rows of PositionenRechnung).
// Amounts are worked in whole cents, so that sums, the open amount and the status never
// depend on a floating-point residue; they are stored as euros rounded to cents.

// ---- Money ----------------------------------------------------------------------------------
qint64 inCent(double euro); // commercially rounded
double inEuro(qint64 cent);

// ---- Invoice numbers ------------------------------------------------------------------------
// "R", the last two digits of the year, ".", and a running number of five digits that starts
// at 00001 in every year: R26.00003.
inline constexpr int hoechsteLaufnummer = 99999;
QString rechnungsnummer(int jahr, int laufnummer);
// The running number of a number of that year; nullopt for any other text (another year,
// letters among the digits), so such a number never blocks the numbering.
std::optional<int> laufnummerAus(const QString &nummer, int jahr);
// The running number after the highest one; refuses, with a German message, to go past 99 999.
int naechsteLaufnummer(int bisherHoechste, int jahr);

// The number a new invoice of the year would get now (shown while it is being entered);
// nothing is reserved. Throws kalvero::Error when the year's numbers are used up.
QString rechnungsnummerVorschlag(kalvero::db::Connection &db, int jahr);
// Takes the next number of the year for good: the year's row of the key counter is raised in
// the running transaction (a second workstation waits for it and counts on), with the highest
// stored number of the year as the floor. Call it inside the transaction that stores the
// invoice, so a failed save gives the number back.
QString rechnungsnummerVergeben(kalvero::db::Connection &db, int jahr);

// ---- Positions ------------------------------------------------------------------------------
struct Positionsbetraege
{
    qint64 endpreis = 0; // net line amount
    qint64 endpreisEK = 0; // purchase line amount
    qint64 posMwst = 0; // line VAT
    qint64 brutto = 0;
};
Positionsbetraege positionsbetraege(double menge, double verkaufspreis, double einkaufspreis, double satz);

// A VAT rate outside 0 to 100 %, or one that is none of the invoice's three rates, cannot be
// summed into the invoice: the German reason, or an empty text when the rate is fine.
QString positionssatzFehler(double satz, const std::array<double, 3> &rechnungssaetze);

// ---- Sums -----------------------------------------------------------------------------------
// The positions of one VAT rate, summed (a row of querySummen).
struct Satzsumme
{
    double satz = 0;
    qint64 netto = 0;
    qint64 mwst = 0;
    qint64 einkauf = 0;
};

struct Rechnungssummen
{
    std::array<qint64, 3> netto {}; // Nettosumme01, Nettosumme02, NettoSumme03
    std::array<qint64, 3> mwst {}; // Mehrwertsteuer01 .. 03
    qint64 nettosumme = 0;
    qint64 mehrwertsteuer = 0;
    qint64 bruttosumme = 0;
    qint64 wareneinsatz = 0;
};

// Every rate's sum counts exactly once: in the first of the invoice's groups whose rate it is
// (rate 1, rate 2, rate 3), and always in the totals.
Rechnungssummen rechnungssummen(const QList<Satzsumme> &saetze, const std::array<double, 3> &rechnungssaetze);

// ---- Before an invoice is saved -------------------------------------------------------------
enum Rechnungsstatus { InBearbeitung = 1, Versandt = 2, Teilbezahlt = 3, Bezahlt = 4 };

struct Abschlusseingaben
{
    qint64 nettosumme = 0;
    qint64 mehrwertsteuer = 0;
    qint64 bruttosumme = 0;
    qint64 kuerzung = 0;
    double skontosatz = 0;
    double satz1 = 0; // reduction and discount carry the standard rate
    qint64 zahlungsbetrag = 0;
    QDate versanddatum; // invalid while not dispatched
    int tageZiel = 0;
};

struct Abschluss
{
    qint64 skonto = 0, skontoMwst = 0, skontoBrutto = 0;
    qint64 kuerzungMwst = 0, kuerzungBrutto = 0;
    qint64 nzNetto = 0, nzMwst = 0, nzBrutto = 0;
    qint64 restbetrag = 0;
    int status = InBearbeitung;
    QDate faelligkeit; // invalid without dispatch date
};

// The status by what is still open: 2 when all of the gross, 4 when nothing, 3 otherwise (a
// discount or a reduction counts as part payment).
int zahlungsstatus(qint64 restbetrag, qint64 bruttosumme);

// Discount, reduction, amounts after both, open amount, status and due date.
Abschluss rechnungsabschluss(const Abschlusseingaben &e);

// ---- Record rules on the datasets -----------------------------------------------------------
// A new invoice: number proposal, dates of `heute`, the two VAT rates of the settings, zero
// sums, status 1, not locked, and the three document texts.
struct Rechnungsvorgaben
{
    QString nummer;
    QDate heute;
    double mwstSatz1 = 0;
    double mwstSatz2 = 0;
    QVariant kopftext, schlussbemerkung, gruss;
};
void rechnungVorbelegen(kalvero::db::Dataset &rechnung, const Rechnungsvorgaben &vorgaben);

// A new position of an invoice that shows VAT (or not).
void positionVorbelegen(kalvero::db::Dataset &position, double rechnungssatz1, bool umsatzsteuerausweis);

// The line amounts of a position being saved; throws kalvero::Error with the German reason
// for a rate that the invoice cannot sum.
void positionVorDemSpeichern(kalvero::db::Dataset &position, const std::array<double, 3> &rechnungssaetze);

// The sums of the invoice's positions grouped by rate (Mehrwertsteuersatz, SummeNetto,
// SummeMWST, SummeEinkaufspreis), written into the invoice being edited.
QList<Satzsumme> satzsummenLesen(kalvero::db::Connection &db, const QString &nummerkomplett);
void summenSetzen(kalvero::db::Dataset &rechnung, const Rechnungssummen &summen);

// The rates of the invoice's three groups.
std::array<double, 3> rechnungssaetze(const kalvero::db::Dataset &rechnung);

// Whether the invoice is stored as locked (a lock ticked but not yet saved does not count).
bool gespeichertGesperrt(kalvero::db::Dataset &rechnung);

// Everything an invoice gets before it is saved; tageZielDerBedingung is the days of the
// invoice's payment term when there is such a term. Throws kalvero::Error for an invoice
// without customer.
void rechnungVorDemSpeichern(kalvero::db::Dataset &rechnung, std::optional<int> tageZielDerBedingung);

// Discount, reduction, the amounts after both, open amount, status and due date from the
// invoice's sums, reduction, discount rate, payment and dispatch date.
void abschlussSetzen(kalvero::db::Dataset &rechnung);
// The inputs of that computation as the invoice row holds them, in cents.
Abschlusseingaben abschlusseingaben(const kalvero::db::Dataset &rechnung);
// The amounts of a computed Abschluss into the invoice row (no status, no due date).
void abschlussbetraegeSetzen(kalvero::db::Dataset &rechnung, const Abschluss &abschluss);

// Brings the stored sums of the invoice, and what derives from them, in line with its stored
// positions; true when they differed and were written. Run inside the transaction that writes
// a position, so a position and the totals are never stored apart. A locked invoice, or a
// number that names none, is left alone.
bool summenAngleichen(const std::shared_ptr<kalvero::db::Connection> &db, const QString &nummerkomplett);

// The days of a payment term, nullopt when there is no such term.
std::optional<int> tageZielDerZahlungsbedingung(
    kalvero::db::Connection &db, const QVariant &zahlungsbedingung);

// The texts of the locked document.
QString belegGesperrtText();
