/*
 * Fills calculated fields of evaluation rows in place, reading numbers from the given row and
 * writing the result back to it. prozentVon reports a missing base as nullopt, and the functions
 * that write the fields decide whether that becomes an empty field or 100.
 */
#include "core/records/auswertungsfelder.h"

#include "platform/db/dataset.h"

#include <QVariant>

using namespace Qt::StringLiterals;
using kalvero::db::Dataset;

namespace {

// An empty sum counts as 0, as the evaluations have always shown it.
double auswertungszahl(const Dataset &zeile, const QString &feld)
{
    return zeile.value(feld).toDouble();
}

// No percentage clears the field with an invalid QVariant, which keeps "not computable" apart from
// 0.
void prozentSetzen(Dataset &zeile, const QString &feld, const std::optional<double> &prozent)
{
    zeile.setValue(feld, prozent ? QVariant(*prozent) : QVariant());
}

} // namespace

std::optional<double> prozentVon(double teil, double ganzes)
{
    if (ganzes == 0)
        return std::nullopt;
    return teil / ganzes * 100;
}

// Compares with the part of the plan due by the given day: a plan of 1200 over 360 days makes 300
// by day 90, so an actual value of 150 gives 50 percent.
std::optional<double> prozentVonPlanAnteil(double ist, double plan, const Planjahr &planjahr)
{
    if (plan == 0 || planjahr.tage <= 0 || planjahr.tag <= 0)
        return std::nullopt;
    return prozentVon(ist, plan / planjahr.tage * planjahr.tag);
}

void planjahrFelderBerechnen(Dataset &jahr, const Planjahr &planjahr)
{
    const bool istPlanjahr = jahr.value(u"Jahr"_s).toInt() == planjahr.jahr;
    // Field names are put together: Umsatz reads JPlanUmsatz and JIstUmsatz and fills ZEUmsatz and
    // ZEUmsatzPRT. The PRT field stays empty in rows of other years.
    for (const QString &wert : { u"Umsatz"_s, u"Provision"_s, u"Bewertung"_s }) {
        const double plan = auswertungszahl(jahr, u"JPlan"_s + wert);
        const double ist = auswertungszahl(jahr, u"JIst"_s + wert);
        prozentSetzen(jahr, u"ZE"_s + wert, plan > 0 ? prozentVon(ist, plan) : std::nullopt);
        prozentSetzen(jahr, u"ZE"_s + wert + u"PRT"_s,
            istPlanjahr ? prozentVonPlanAnteil(ist, plan, planjahr) : std::nullopt);
    }
}

void abschlussRatioBerechnen(Dataset &abschluss)
{
    prozentSetzen(abschluss, u"Ratio"_s,
        prozentVon(auswertungszahl(abschluss, u"ProvEuro"_s), auswertungszahl(abschluss, u"UmsatzEuro"_s))
            .value_or(100));
}

void neugeschaeftsanteilBerechnen(Dataset &gruppe)
{
    prozentSetzen(gruppe, u"AnteilNG"_s,
        prozentVon(auswertungszahl(gruppe, u"UmsatzNG"_s), auswertungszahl(gruppe, u"Umsatz"_s)));
}

// Without turnover both fields become 100, whereas neugeschaeftsanteilBerechnen leaves AnteilNG
// empty.
void gruppenanteileBerechnen(Dataset &gruppe)
{
    const double umsatz = auswertungszahl(gruppe, u"Umsatz"_s);
    prozentSetzen(
        gruppe, u"Ratio"_s, prozentVon(auswertungszahl(gruppe, u"Provision"_s), umsatz).value_or(100));
    prozentSetzen(
        gruppe, u"AnteilNG"_s, prozentVon(auswertungszahl(gruppe, u"UmsatzNG"_s), umsatz).value_or(100));
}

void laufendeNummerBerechnen(Dataset &liste, const QString &feld)
{
    liste.setValue(feld, liste.recNo());
}
