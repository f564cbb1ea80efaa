#pragma once

#include <QDateTime>
#include <QString>
#include <optional>
#include <span>

// The commission formulas of the contract window, as data: every formula code of the closed
// catalogue is one entry with the pair of shares it draws on, the checks of its inputs and its
// computation. Nothing here touches a database, so the whole catalogue is tested directly.

// The contract's inputs. An empty column is std::nullopt: some checks tell empty from 0.
struct Vertragswerte
{
    std::optional<double> umsatz; // U, UmsatzEuro
    std::optional<double> provBank; // PB, ProvBankEUR
    std::optional<double> provision; // P, ProvEuro
    std::optional<double> bewertung; // W, Bewertung
    std::optional<double> ausgabeaufschlag; // A
    std::optional<double> bearbeitungsgebuehr; // BG, BGEUR
    std::optional<double> nominalmarge; // NM
    std::optional<double> margeBank; // MB
    std::optional<double> laufzeit; // L, months
    std::optional<double> rate; // R, RateEUR
    QString zahlungsweise; // Z
};

// The product values that formulas read.
struct Produktwerte
{
    double bankProvisionProzent = 0; // BPP
    double bankProvisionFix = 0; // BPF
};

// Which pair of shares (normal, new business) a formula takes its share s from.
enum class Anteilpaar {
    Einstellungen, // Provisionsanteil / ProvisionsanteilNeugeschaeft of the settings
    Produkt, // Provisionsanteil / ProvisionsanteilNeu of the product
    ProduktFix, // ProvisionFixEUR / ProvisionFixEURNeu of the product: s is a euro amount
};

// What a formula writes; an output it leaves alone stays empty.
struct Formelergebnis
{
    std::optional<double> umsatz {};
    std::optional<double> provBank {};
    std::optional<double> provision {};
    std::optional<double> bewertung {};
};

struct Formelpruefung
{
    bool (*erfuellt)(const Vertragswerte &);
    const char16_t *meldung;
};

struct Provisionsformel
{
    int code;
    Anteilpaar anteilpaar;
    std::span<const Formelpruefung> pruefungen; // in the order they are made
    Formelergebnis (*rechnen)(const Vertragswerte &, const Produktwerte &, double anteil);

    // Whether the formula reads the product row (its values or its share pair).
    bool brauchtProdukt() const
    {
        return anteilpaar != Anteilpaar::Einstellungen;
    }
};

// Every formula of the catalogue, in code order.
std::span<const Provisionsformel> formelkatalog();
// The formula of a code; nullptr for a code that the catalogue does not hold (0 and 5000 among them).
const Provisionsformel *formelZuCode(int code);

// The message of the first check that the contract fails; empty when all pass.
QString formelPruefen(const Provisionsformel &formel, const Vertragswerte &werte);

// ---- Share, discount and surcharge ----------------------------------------------------------

// The installation's values that decide the share.
struct Anteilumgebung
{
    QString produktschluesselInstitut; // PruduktschluesselInstitut of the settings
    QString bereich; // BereichDB of the settings
};

// Discount and surcharge apply to contracts dated after this moment.
QDateTime stichtagZuschlag();

// The share to apply: the one for new business for new business, else the normal one; for
// contracts after the cut-off date of the stationary branch business of institute "DB" always
// the normal one.
double anteilholen(bool neugeschaeft, const QDateTime &vertragsdatum, double anteilNeugeschaeft,
    double anteilNormal, const Anteilumgebung &umgebung);

struct Rabattergebnis
{
    double rabattsatz; // the rate as stored afterwards (a rate outside 0..100 becomes 0)
    double provBank;
    double provision;
};

// The discount of a rate (percent) on the two commissions; both deductions are taken from the
// values before either changes and rounded to cents.
Rabattergebnis rabattierung(double rabattsatz, double provBank, double provision);

// Surcharge mode of a product (ExperteBerechnung).
enum class Zuschlagsmodus { Keine = 0, NurExperte = 1, NurKarriere = 2, ExperteUndKarriere = 3 };

// The surcharge rate in percent of a mode from the expert rate E and the career rate K.
double zuschlagsatz(int modus, double experte, double karriere);
// The commission raised by the rate, rounded to cents.
double zuschlagberechnen(double provision, double satz);
