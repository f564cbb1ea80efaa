/*
 * Holds the datasets and text variables that a window hands to a report verb. Callers count from
 * 1, and each access checks the number before it is turned into an index from 0.
 */
#include "core/report/berichtskontext.h"

#include "platform/db/dataset.h"

#include <stdexcept>

namespace {

void pruefeNummer(int nummer, int hoechste)
{
    // Number 0 and numbers above the limit throw instead of being ignored.
    if (nummer < 1 || nummer > hoechste)
        throw std::out_of_range("report context slot out of range");
}

} // namespace

void Berichtskontext::setBerichtsdaten(int slot, kalvero::db::Dataset *dataset)
{
    pruefeNummer(slot, Datenplaetze);
    m_daten.at(slot - 1) = dataset;
}

kalvero::db::Dataset *Berichtskontext::berichtsdaten(int slot) const
{
    pruefeNummer(slot, Datenplaetze);
    return m_daten.at(slot - 1);
}

void Berichtskontext::setBerichtsvariable(int nummer, const QString &wert)
{
    pruefeNummer(nummer, Variablen);
    m_variablen.at(nummer - 1) = wert;
}

QString Berichtskontext::berichtsvariable(int nummer) const
{
    pruefeNummer(nummer, Variablen);
    return m_variablen.at(nummer - 1);
}

void Berichtskontext::leeren()
{
    *this = Berichtskontext {};
}
