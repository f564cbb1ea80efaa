#pragma once

#include <QString>
#include <optional>

namespace kalvero::db {
class Dataset;
} // namespace kalvero::db

// The calculated fields of the planning year table, the contract evaluations and the newsletter
// list. The data module's calculation events call them for every row read or changed; what they
// read besides the row comes as an argument.

// The year the planning window shows, its length in days and today's day of that year from 1.
struct Planjahr
{
    int jahr = 0;
    int tage = 0;
    int tag = 0;
};

// teil as a percentage of ganzes; nothing when ganzes is 0.
std::optional<double> prozentVon(double teil, double ganzes);
// ist as a percentage of the share of plan that falls on the days elapsed; nothing when plan is
// 0 or the year has no elapsed days to spread it over.
std::optional<double> prozentVonPlanAnteil(double ist, double plan, const Planjahr &planjahr);

// tablePJahr: ZEUmsatz, ZEProvision, ZEBewertung for every year with a positive plan; the
// pro-rata shares ZE...PRT only for the planning year.
void planjahrFelderBerechnen(kalvero::db::Dataset &jahr, const Planjahr &planjahr);
// tablequAbschluss: Ratio, the commission as a share of the turnover (100 without turnover).
void abschlussRatioBerechnen(kalvero::db::Dataset &abschluss);
// tablequabschlG: AnteilNG, the new business's share of the turnover (empty without turnover).
void neugeschaeftsanteilBerechnen(kalvero::db::Dataset &gruppe);
// tablequabschlussgruppiert: Ratio and AnteilNG (both 100 without turnover).
void gruppenanteileBerechnen(kalvero::db::Dataset &gruppe);
// A running number: the row's position in the result, from 1.
void laufendeNummerBerechnen(kalvero::db::Dataset &liste, const QString &feld);
