#pragma once

#include <QDate>
#include <QString>

namespace kalvero::db {
class Connection;
}

// The birthday of someone born on `geburt` in the year `jahr`: the same month and day; a
// 29 February birthday falls on 1 March in a year without that day, so it is never kept
// before the person has actually completed the year.
QDate geburtstagImJahr(const QDate &geburt, int jahr);

// The same rule as an SQL expression over the column Geburtsdatum, for the statements that
// bring many rows forward at once. The year comes from the named parameter jahrParameter, and
// schaltParameter says (1 or 0) whether that year is a leap year.
QString geburtstagImJahrSql(
    kalvero::db::Connection &db, const QString &jahrParameter, const QString &schaltParameter);

// Brings the next birthday GebDatLfd and the age Alter of every row of Geburtsdaten forward to
// `heute`: this year's birthday, or next year's for the rows whose birthday lies before
// yesterday, and the age reached on that day. One statement, which writes only the rows it changes.
void naechsteGeburtstage(kalvero::db::Connection &db, const QDate &heute);
