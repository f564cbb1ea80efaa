/*
 * Computes a contract's commission from a fixed table of formulas and holds the arithmetic for
 * share, discount and surcharge. A calculation looks up the entry with formelZuCode, runs its
 * checks through formelPruefen, and calls the entry's function with the share that anteilholen
 * chose; rabattierung and the surcharge functions then work on the resulting amounts. Each formula
 * returns just the outputs it sets, so an empty output means that the contract's value stays. The
 * functions keep no state between calls, and the table is constant and sorted by code, which the
 * lookup depends on.
 */
#include "contracts/provisionsformeln.h"

#include "core/common/roundkfm.h"

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace {

// Formulas read their inputs through this, so an input that no check covers counts as 0: 1110 with
// an empty margeBank gives a bank commission of 0.
double wertOderNull(const std::optional<double> &wert)
{
    return wert.value_or(0.0);
}

// The checks: "not 0" reads an empty value as 0, "at least 1" refuses an empty value, and
// "not empty" takes 0.
bool provBankGesetzt(const Vertragswerte &w)
{
    // A negative amount passes; empty and 0 fail alike.
    return wertOderNull(w.provBank) != 0.0;
}
bool zahlungsweiseGesetzt(const Vertragswerte &w)
{
    return !w.zahlungsweise.isEmpty();
}
bool laufzeitMindestensEins(const Vertragswerte &w)
{
    // The test for a value must stay first, because dereferencing an empty optional is undefined.
    return w.laufzeit && *w.laufzeit >= 1.0;
}
bool rateMindestensEins(const Vertragswerte &w)
{
    return w.rate && *w.rate >= 1.0;
}
bool nominalmargeGesetzt(const Vertragswerte &w)
{
    return wertOderNull(w.nominalmarge) != 0.0;
}
bool gebuehrEingetragen(const Vertragswerte &w)
{
    // A fee of 0 is a valid entry, so presence is tested and not the amount.
    return w.bearbeitungsgebuehr.has_value();
}
bool margeBankGesetzt(const Vertragswerte &w)
{
    return wertOderNull(w.margeBank) != 0.0;
}
bool ausgabeaufschlagGesetzt(const Vertragswerte &w)
{
    return wertOderNull(w.ausgabeaufschlag) != 0.0;
}

constexpr Formelpruefung m1 { provBankGesetzt, u"Sie haben noch keine ProvisionBank eingetragen." };
constexpr Formelpruefung m2 { zahlungsweiseGesetzt, u"Sie haben noch keine Zahlungsweise eingetragen." };
constexpr Formelpruefung m3 { laufzeitMindestensEins, u"Sie müssen erst die Laufzeit eintragen" };
constexpr Formelpruefung m4 { rateMindestensEins, u"Sie müssen erst die monatliche Rate eintragen." };
constexpr Formelpruefung m5 { nominalmargeGesetzt, u"Sie müssen erst die Nominalmarge eintragen." };
constexpr Formelpruefung m6 { gebuehrEingetragen,
    u"Sie müssen erst die Bearbeitungsgebühr (auch 0) eintragen." };
constexpr Formelpruefung m7 { margeBankGesetzt, u"Sie müssen erst die MargeBank eintragen." };
// Same test as m3; just the message differs.
constexpr Formelpruefung m8 { laufzeitMindestensEins,
    u"Sie müssen erst die Laufzeitmonate (mindestens 1) eintragen." };
constexpr Formelpruefung m9 { ausgabeaufschlagGesetzt,
    u"Sie haben noch keinen Ausgabeaufschlag eingetragen." };

// A catalogue entry holds a span onto one of these arrays, not a copy, so they must live as long
// as the catalogue. The order inside an array decides which message appears first.
constexpr std::array<Formelpruefung, 0> keinePruefung {};
constexpr std::array pruefungProvBank { m1 };
constexpr std::array pruefungZahlungsweise { m2 };
constexpr std::array pruefungRateLaufzeit { m3, m4 };
constexpr std::array pruefungMargeGebuehr { m5, m6 };
constexpr std::array pruefungMargeBankLaufzeit { m7, m8 };
constexpr std::array pruefungMargeGebuehrLaufzeit { m5, m6, m8 };
constexpr std::array pruefungAusgabeaufschlag { m9 };

using W = Vertragswerte;
using Pr = Produktwerte;
using E = Formelergebnis;

double u(const W &w)
{
    return wertOderNull(w.umsatz);
}

// P from the bank's commission; the formulas 1050, 1060, 5050, 5060.
E ausProvBank(const W &w, const Pr &, double s)
{
    // provBank stays empty in the result: it is an input here and is not rewritten.
    return { .provision = r2(wertOderNull(w.provBank) * s / 100) };
}

// P from the contract sum; 1140.
E ausUmsatz(const W &w, const Pr &, double s)
{
    return { .provision = r2(u(w) * s / 100) };
}

// Fee plus margin on the volume gives PB, and P is a share of the rounded PB, so the two stored
// amounts agree. Fee 100, volume 10000, margin 2 and share 40 give PB 300 and P 120.
E ausMarge(const W &w, const Pr &, double s)
{
    const double pb = r2(wertOderNull(w.bearbeitungsgebuehr) + u(w) * wertOderNull(w.nominalmarge) / 100);
    return { .provBank = pb, .provision = r2(pb * s / 100) };
}

// The surcharge comes on top of the volume: 10000 at 5 percent gives PB 500, and a share of 50
// gives P 250.
E ausAufschlag(const W &w, const Pr &, double s)
{
    const double pb = r2(u(w) * wertOderNull(w.ausgabeaufschlag) / 100);
    return { .provBank = pb, .provision = r2(pb * s / 100) };
}

// Here the volume already contains the surcharge, so it is taken out of the total: 10500 at 5
// percent is 10500 * 5 / 105 = 500.
E ausAufschlagImPreis(const W &w, const Pr &, double s)
{
    const double a = wertOderNull(w.ausgabeaufschlag);
    const double pb = r2(u(w) * a / (a + 100));
    return { .provBank = pb, .provision = r2(pb * s / 100) };
}

// Adds W := PB to a formula's result.
template <E (*formel)(const W &, const Pr &, double)>
E mitBewertungProvBank(const W &w, const Pr &p, double s)
{
    // The formula is a template argument, so each instance is a plain function that fits the
    // pointer in Provisionsformel. A formula that leaves provBank empty, as ausProvBank does,
    // makes the rating fall back to the contract's own value.
    E ergebnis = formel(w, p, s);
    ergebnis.bewertung = ergebnis.provBank ? ergebnis.provBank : w.provBank.value_or(0.0);
    return ergebnis;
}

// The divisor of formula 1130: the payment frequency text is compared exactly.
double zahlungsweiseFaktor(const QString &zahlungsweise)
{
    if (zahlungsweise == u"halbjährlich"_s || zahlungsweise == u"quartalsweise"_s)
        return 1.03;
    if (zahlungsweise == u"jährlich"_s || zahlungsweise == u"einmalig"_s)
        return 1.0;
    // Any other text lands here, including a known word in different letter case. Empty text is
    // stopped earlier by the check of 1130.
    return 1.05;
}

// Keep the entries in ascending code order and put a new one in its place, since formelZuCode
// searches by halves. The lambdas must not capture anything, or they no longer convert to the
// function pointer.
constexpr std::array katalog {
    Provisionsformel { 1050, Anteilpaar::Einstellungen, pruefungProvBank, ausProvBank },
    Provisionsformel { 1060, Anteilpaar::Produkt, pruefungProvBank, ausProvBank },
    Provisionsformel { 1070, Anteilpaar::ProduktFix, keinePruefung,
        [](const W &, const Pr &p, double fixbetrag) {
            // The third argument is a euro amount here, not a percentage, so it is passed on
            // without scaling.
            return E { .provBank = p.bankProvisionFix, .provision = fixbetrag };
        } },
    Provisionsformel { 1080, Anteilpaar::Produkt, keinePruefung,
        [](const W &w, const Pr &, double s) { return E { .provision = r2(u(w) * s / 1000) }; } },
    Provisionsformel { 1081, Anteilpaar::Produkt, keinePruefung,
        [](const W &w, const Pr &, double s) {
            // The margin is a percentage but the share is per thousand, and both apply to the
            // volume: 20000 with margin 2 and share 5 gives PB 400 and P 100.
            const double pb = r2(u(w) * wertOderNull(w.margeBank) / 100);
            return E { .provBank = pb, .provision = r2(u(w) * s / 1000), .bewertung = pb };
        } },
    Provisionsformel { 1090, Anteilpaar::Produkt, keinePruefung,
        [](const W &w, const Pr &p, double s) {
            // Both amounts come from the volume independently; P is not a share of PB.
            return E { .provBank = r2(u(w) * p.bankProvisionProzent / 100), .provision = r2(u(w) * s / 100) };
        } },
    Provisionsformel { 1100, Anteilpaar::Produkt, keinePruefung,
        [](const W &w, const Pr &, double s) {
            // The fee itself becomes PB. With no check on this entry, an empty fee writes 0
            // instead of leaving PB alone.
            const double bg = wertOderNull(w.bearbeitungsgebuehr);
            return E { .provBank = bg, .provision = r2(bg * s / 100) };
        } },
    Provisionsformel { 1110, Anteilpaar::Produkt, keinePruefung,
        [](const W &w, const Pr &, double s) {
            const double pb = r2(u(w) * wertOderNull(w.margeBank) / 100);
            return E { .provBank = pb, .provision = r2(pb * s / 100) };
        } },
    Provisionsformel { 1120, Anteilpaar::Produkt, keinePruefung,
        [](const W &w, const Pr &, double s) {
            // The rating doubles the rounded commission, so it is exactly twice the stored P.
            const double p = r2(u(w) * s / 100);
            return E { .provision = p, .bewertung = p * 2 };
        } },
    Provisionsformel { 1130, Anteilpaar::Produkt, pruefungZahlungsweise,
        [](const W &w, const Pr &p, double s) {
            // The basis stays unrounded and rounding happens on the results. A volume of 1030 paid
            // "halbjährlich" has the basis 1000; a share of 5 then gives P 50 and a rating of 100.
            const double basis = u(w) / zahlungsweiseFaktor(w.zahlungsweise);
            const double provision = r2(basis * s / 100);
            return E { .provBank = r2(p.bankProvisionProzent * basis / 100),
                .provision = provision,
                .bewertung = provision * 2 };
        } },
    Provisionsformel { 1140, Anteilpaar::Produkt, keinePruefung, ausUmsatz },
    Provisionsformel { 1150, Anteilpaar::Produkt, pruefungRateLaufzeit,
        [](const W &w, const Pr &, double s) {
            // The volume is an output here: rate times months replaces what the contract held. 100
            // a month over 120 months gives 12000, and a share of 4 gives P 480.
            const double umsatz = wertOderNull(w.rate) * wertOderNull(w.laufzeit);
            return E { .umsatz = umsatz, .provision = r2(umsatz * s / 100) };
        } },
    Provisionsformel { 1160, Anteilpaar::Produkt, pruefungMargeGebuehr, ausMarge },
    Provisionsformel { 1170, Anteilpaar::Produkt, pruefungMargeBankLaufzeit,
        [](const W &w, const Pr &, double s) {
            // The margin counts per twelve months of term: 12000 at 1 percent is 120 for a year,
            // so 6 months give PB 60.
            const double pb = r2(wertOderNull(w.laufzeit) * (u(w) * wertOderNull(w.margeBank) / 100) / 12);
            return E { .provBank = pb, .provision = r2(pb * s / 100) };
        } },
    Provisionsformel { 1180, Anteilpaar::Produkt, pruefungMargeGebuehrLaufzeit,
        [](const W &w, const Pr &, double s) {
            // Terms below 36 months count at 80 percent; 36 itself counts in full. A fee of 100
            // plus 2 percent of 10000 gives PB 240 at 35 months and 300 at 36.
            const double faktor = wertOderNull(w.laufzeit) < 36 ? 0.8 : 1.0;
            const double pb = r2(
                (wertOderNull(w.bearbeitungsgebuehr) + u(w) * wertOderNull(w.nominalmarge) / 100) * faktor);
            return E { .provBank = pb, .provision = r2(pb * s / 100) };
        } },
    Provisionsformel { 1190, Anteilpaar::Produkt, keinePruefung,
        [](const W &w, const Pr &p, double s) {
            // P is worked out from the contract's volume before the output is set to 0. The 0.0 is
            // a value to write, unlike an empty output.
            E ergebnis = ausUmsatz(w, p, s);
            ergebnis.umsatz = 0.0;
            return ergebnis;
        } },
    Provisionsformel { 1200, Anteilpaar::Produkt, pruefungMargeGebuehr,
        [](const W &w, const Pr &p, double s) {
            // As in 1190, the volume is used first and then written as 0.
            E ergebnis = ausMarge(w, p, s);
            ergebnis.umsatz = 0.0;
            return ergebnis;
        } },
    Provisionsformel { 5010, Anteilpaar::Einstellungen, pruefungAusgabeaufschlag, ausAufschlag },
    Provisionsformel { 5020, Anteilpaar::Einstellungen, pruefungAusgabeaufschlag, ausAufschlagImPreis },
    Provisionsformel { 5030, Anteilpaar::Produkt, pruefungAusgabeaufschlag, ausAufschlag },
    Provisionsformel { 5040, Anteilpaar::Produkt, pruefungAusgabeaufschlag, ausAufschlagImPreis },
    Provisionsformel {
        5041, Anteilpaar::Produkt, pruefungAusgabeaufschlag, mitBewertungProvBank<ausAufschlagImPreis> },
    Provisionsformel { 5050, Anteilpaar::Einstellungen, pruefungProvBank, ausProvBank },
    Provisionsformel { 5060, Anteilpaar::Produkt, pruefungProvBank, ausProvBank },
    Provisionsformel { 5061, Anteilpaar::Produkt, pruefungProvBank, mitBewertungProvBank<ausProvBank> },
    Provisionsformel {
        5070, Anteilpaar::Produkt, pruefungAusgabeaufschlag, mitBewertungProvBank<ausAufschlag> },
    Provisionsformel { 5080, Anteilpaar::Produkt, keinePruefung,
        [](const W &w, const Pr &p, double s) {
            // The amounts of 1090, with PB also written as the rating.
            const double pb = r2(u(w) * p.bankProvisionProzent / 100);
            return E { .provBank = pb, .provision = r2(u(w) * s / 100), .bewertung = pb };
        } },
};

// Stops the build when an entry is out of order, which would make the search miss codes. Two equal
// codes would pass, and the lookup would return the first.
static_assert(std::is_sorted(katalog.begin(), katalog.end(),
    [](const Provisionsformel &a, const Provisionsformel &b) { return a.code < b.code; }));

} // namespace

// The span points into static storage and stays valid for the whole run.
std::span<const Provisionsformel> formelkatalog()
{
    return katalog;
}

const Provisionsformel *formelZuCode(int code)
{
    // Finds the first entry whose code is not below the one sought, so a code between two entries
    // lands on the next: 1055 stops at 1060 and the equality test turns it into nullptr. The end
    // is tested before the entry is read.
    const auto gefunden = std::lower_bound(katalog.begin(), katalog.end(), code,
        [](const Provisionsformel &formel, int gesucht) { return formel.code < gesucht; });
    return gefunden != katalog.end() && gefunden->code == code ? &*gefunden : nullptr;
}

QString formelPruefen(const Provisionsformel &formel, const Vertragswerte &werte)
{
    // Stops at the first failure: 1150 with neither term nor rate reports just the term.
    for (const Formelpruefung &pruefung : formel.pruefungen)
        if (!pruefung.erfuellt(werte))
            return QString::fromUtf16(pruefung.meldung);
    return {};
}

QDateTime stichtagZuschlag()
{
    // Midnight at the start of 31 December 2011, in local time. With a strict comparison, a
    // contract dated that day at 00:00 is not yet after it, while one dated 1 January 2012 is.
    return QDateTime(QDate(2011, 12, 31), QTime(0, 0));
}

double anteilholen(bool neugeschaeft, const QDateTime &vertragsdatum, double anteilNeugeschaeft,
    double anteilNormal, const Anteilumgebung &umgebung)
{
    // An undated contract skips this exception and follows the general rule. Both texts must match
    // exactly. With shares 40 normal and 60 new, new business dated 1 January 2012 gets 40 here
    // and 60 elsewhere.
    if (vertragsdatum.isValid() && vertragsdatum > stichtagZuschlag()
        && umgebung.produktschluesselInstitut == u"DB"_s && umgebung.bereich == u"Stationär"_s)
        return anteilNormal;
    return neugeschaeft ? anteilNeugeschaeft : anteilNormal;
}

Rabattergebnis rabattierung(double rabattsatz, double provBank, double provision)
{
    // 0 and 100 are both allowed. A rate outside leaves the amounts unchanged and comes back as 0.
    if (rabattsatz > 100 || rabattsatz < 0)
        return { 0.0, provBank, provision };
    // The deduction is rounded, not the remainder. A rate of 10 on 200 and 100 takes off 20 and
    // 10, leaving 180 and 90.
    const double bankabzug = r2(provBank * rabattsatz / 100);
    const double eigenabzug = r2(provision * rabattsatz / 100);
    return { rabattsatz, provBank - bankabzug, provision - eigenabzug };
}

double zuschlagsatz(int modus, double experte, double karriere)
{
    // The mode arrives as a plain number; one without a case falls through to 0. Mode 3 with rates
    // 5 and 2 gives 7.
    switch (static_cast<Zuschlagsmodus>(modus)) {
    case Zuschlagsmodus::NurExperte:
        return experte;
    case Zuschlagsmodus::NurKarriere:
        return karriere;
    case Zuschlagsmodus::ExperteUndKarriere:
        return experte + karriere;
    case Zuschlagsmodus::Keine:
        break;
    }
    return 0.0;
}

double zuschlagberechnen(double provision, double satz)
{
    // The sum is rounded once, so even a rate of 0 returns a rounded amount. 200 at 7 percent
    // gives 214.
    return r2(provision + provision * satz / 100);
}
