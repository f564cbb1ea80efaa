#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <optional>

namespace kalvero::db {
class Connection;
class Dataset;
class QueryDataset;
} // namespace kalvero::db

// The rules of the contract window "Einzelabschluss", without the window: the securities order
// arithmetic, the follow-up suggestion, the product choice, the settlement and liability
// buttons and the close query. The arithmetic works on plain values; the rest on the contract
// row that the window edits, so tests run each rule on a database of either engine.

// ---- Securities order -------------------------------------------------------------------------
// The values of a securities order that the price arithmetic reads and writes. A field that is
// empty in the row counts as 0 here; devisenkursLeer tells an empty exchange rate from a 0.
struct Wertpapierauftrag
{
    double aufschlag = 0; // Ausgabeaufschlag (A), percent
    double kaufkurs = 0; // KursNetto
    double kursBrutto = 0;
    double stueck = 0;
    double devisenkurs = 1;
    bool devisenkursLeer = false;
    double umsatz = 0; // UmsatzEuro
    double fondsBoni = 0;
    bool verkauf = false;
};

// The result of a step of the arithmetic: the new values, or the German message that stopped
// it (the values then stay as they were).
struct Wertpapierergebnis
{
    Wertpapierauftrag werte;
    QString meldung;
    bool ok() const
    {
        return meldung.isEmpty();
    }
};

// FondsBoni: the surcharge as a share of the gross price, A / (A + 100) x 100, unrounded.
double fondsBoniAus(double aufschlag);
// The gross price from the net price when a security is taken over or the gross price is
// filled: net + r2(net x A / 100).
double bruttokursAus(double kaufkurs, double aufschlag);

// "*R": FondsBoni and the gross price anew from A, the whole sum rounded to cents.
Wertpapierergebnis aufschlagNeuBerechnen(const Wertpapierauftrag &auftrag);
// Leaving "KursBrutto:": contract sum from the gross price, net price back from it.
Wertpapierergebnis bruttokursVerlassen(const Wertpapierauftrag &auftrag);
// "Vertragssumme berechnen": units x price / exchange rate; a sale counts at the net price.
Wertpapierergebnis vertragssummeBerechnen(const Wertpapierauftrag &auftrag);
// "Stückzahl berechnen" (five decimals) and "gerundete Stückzahl berechnen" (a whole number,
// a half to the even neighbour); both then work out the contract sum as above.
Wertpapierergebnis stueckzahlBerechnen(const Wertpapierauftrag &auftrag, bool ganzzahlig);

// The order values of the current contract row, and writing them back: only what changed, and
// the row goes into edit only when something did.
Wertpapierauftrag wertpapierauftragAus(const kalvero::db::Dataset &abschl);
void wertpapierauftragSchreiben(
    kalvero::db::Dataset &abschl, const Wertpapierauftrag &vorher, const Wertpapierauftrag &nachher);

// Takes over the current row of a securities list (table WKN) into the contract: identity,
// price factor, a surcharge and a price when the row has them, FondsBoni and, with a surcharge,
// gross price and contract sum. False, with the contract untouched, when the list has no row.
bool wertpapierUebernehmen(kalvero::db::Dataset &abschl, const kalvero::db::Dataset &wertpapiere);

// The securities of the query's list whose column matches the LIKE pattern, ignoring case,
// ordered by WKN; the pattern is bound as a parameter.
void wertpapiereSuchen(kalvero::db::QueryDataset &wertpapiere, const QString &spalte, const QString &muster);
// The local securities search: rows of WKN whose name contains the text, or whose WKN matches
// the text as a LIKE pattern; case and umlauts ignored, the text bound as a parameter.
void wertpapiereNachNameSuchen(kalvero::db::QueryDataset &wertpapiere, const QString &name);
void wertpapiereNachWknSuchen(kalvero::db::QueryDataset &wertpapiere, const QString &wkn);
// A WKN or a name of more than five characters starts a search; a shorter one does not.
bool suchtextLangGenug(const QString &text);

// "Kauf im Depot des Kunden eintragen": the message that stops it, or empty when the contract
// holds a WKN, a number of units and a gross price.
QString depotkaufPruefen(const kalvero::db::Dataset &abschl);
// Fills a new portfolio position from the contract.
void depotkaufFuellen(kalvero::db::Dataset &position, const kalvero::db::Dataset &abschl);

// ---- Follow-up suggestion ---------------------------------------------------------------------
struct Vertragswiedervorlage
{
    QDate datum;
    QString text;
};
// Contract date + months x 30 - 90 days, with the product description; nothing while the
// months field is empty or holds no number.
std::optional<Vertragswiedervorlage> wiedervorlageVorschlagen(
    const QDate &vertragsdatum, const QString &monateText, const QString &beschreibung);
// The months field as a number (German or plain notation).
std::optional<double> zahlAusText(const QString &text);

// ---- Product choice ---------------------------------------------------------------------------
// What the contract takes from a chosen product.
struct Produktwahl
{
    QString produktschluessel;
    QVariant institut;
    QVariant beschreibung;
    QVariant pgText;
    QVariant produktgruppe;
    QVariant berechnungsformel;
    bool focusStatistik = false;
    bool abrechnung = true;
};
Produktwahl produktwahlAus(const kalvero::db::Dataset &produkt);
// Puts the contract into edit and takes the product over; a contract without commission gets
// offeneProvision (vertragsregeln.h).
void produktUebernehmen(kalvero::db::Dataset &abschl, const Produktwahl &produkt);
// The tab a formula code belongs to: securities from 5000 on.
bool wertpapierformel(const QVariant &berechnungsformel);
// The order form preselected for the installation's product-key institute.
QString auftragsformularVorschlag(const QString &institut);

// The product list of the window: the institute's products that have not expired (with those
// of "Sonstige" while the list is first filled), or every product.
enum class Produktumfang { InstitutUndSonstige, NurInstitut, Alle };
void produktlisteFuellen(kalvero::db::QueryDataset &liste, Produktumfang umfang, const QString &institut);

// ---- Settlement and cancellation liability ----------------------------------------------------
// "komplett als bezahlt verbuchen": settled, the commission booked, empty dates set to today.
void alsBezahltVerbuchen(kalvero::db::Dataset &abschl, const QDate &heute);
// "5 Jahre": the liability ends 60 calendar months after it begins.
QDateTime fuenfJahreNach(const QDateTime &von);
// A report printed, previewed or exported marks the contract settled on that moment.
void alsAbgerechnetMarkieren(kalvero::db::Dataset &abschl, const QDateTime &jetzt);

// ---- Close query ------------------------------------------------------------------------------
enum class Schliessen { Verwerfen, Speichern, Offen };
struct Schliessentscheid
{
    Schliessen art;
    QString meldung; // why the window stays open
};
Schliessentscheid schliessenPruefen(const kalvero::db::Dataset &abschl);

// ---- Desktop ----------------------------------------------------------------------------------
// The customer-area page for changing a security, with the ISIN as an encoded query value; an
// empty address when the host is not configured.
QUrl wertpapieraenderungAdresse(const QString &hostBasis, const QString &isin);
// The mail link that reports a missing product key to the support address.
QUrl produktschluesselMeldenAdresse(const QString &supportadresse);
