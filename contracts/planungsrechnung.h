#pragma once

#include "core/records/auswertungsfelder.h"

#include <QDate>
#include <QString>
#include <optional>

namespace kalvero::db {
class Connection;
} // namespace kalvero::db

// The target planning without a window: the year context, the recomputation of the actual
// figures of Planung from the contracts, and the rules of the dashboard's goal figures.
namespace planung {

// The year of the day, its number of days and the day's number in it (1 on 1 January).
Planjahr jahreskontext(const QDate &heute);
// Sets the program-wide year context (pw().planjahr, planjahrtage, planjahrtag).
void jahreskontextSetzen(const QDate &heute);

// Rebuilds PlanungIst from the contracts (year of the statistics date, group of the product found
// by key and institute) and carries its figures into Planung: every row's actual figures are
// replaced (0 where the year and group have no contracts), a year and group with contracts but
// no planning row gets one, and ratios and achievements are recomputed, empty where the divisor
// is not above 0. One transaction: a failure leaves the tables as they were.
void istZahlenNeuBerechnen(kalvero::db::Connection &db);

// The statement of the yearly sums (tablePJahr); with nurJahr restricted to the parameter :jahr.
QString jahressummenSql(bool nurJahr);

// The smiley image (0 to 3) of a figure: 0 without a plan (below 1), 1 below 90 % or no number,
// 2 from 90 % to below 100 %, 3 from 100 %.
int smileybild(double plansumme, const std::optional<double> &zielerreichung);

// "Zielerreichung  zuletzt aktualisiert: " and the moment.
QString panelTitel(const QDateTime &jetzt);

// The day label of the planning window.
QString tagestext(const Planjahr &jahr);

} // namespace planung
