#pragma once

#include <QString>
#include <QStringList>

// The statement, month filter and milestone ages of the birthday list, without a window.
namespace geburtstagsliste {

// Every register row of an existing contact with the year and month of the next birthday and
// the contact's group, salutation and address block. Monat is the month of the birth date,
// so a 29 February birthday stays in February in every year. A month 1 to 12 keeps only the
// birthdays of that month; 0 ("ALLE") keeps all.
QString abfrage(int monat);

// The month filter's items: "ALLE" (0), then "Januar" (1) to "Dezember" (12).
const QStringList &monatsauswahl();

// The ages shown highlighted (75 and 80 are not among them).
const QStringList &meilensteine();
bool istMeilenstein(const QString &alterText);

} // namespace geburtstagsliste
