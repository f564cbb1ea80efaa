/*
 * Small helpers for the evaluations: they label and format dataset fields, write numbers the
 * German way and open a contact at its letters page.
 */
#include "contracts/auswertungshilfen.h"

#include "contacts/kontakte.h"
#include "contacts/lists/listenfenster.h"
#include "platform/db/dataset.h"

#include <QLocale>
#include <QTabWidget>

using namespace Qt::StringLiterals;

namespace auswertung {

void spaltentitel(kalvero::db::Dataset &daten, const QStringList &namen)
{
    // Names the dataset does not have are skipped.
    for (const QString &name : namen)
        if (kalvero::db::Field *feld = daten.findField(name))
            feld->setDisplayLabel(name);
}

void anzeigeformat(kalvero::db::Dataset &daten, const QStringList &felder, const QString &format)
{
    for (const QString &name : felder)
        if (kalvero::db::Field *feld = daten.findField(name))
            feld->setDisplayFormat(format);
}

QString zahl(const QVariant &wert, int stellen)
{
    // An empty value converts to 0 and is shown as zero; 1234.5 with two places gives 1.234,50.
    return QLocale(QLocale::German, QLocale::Germany).toString(wert.toDouble(), 'f', stellen);
}

QString euro(const QVariant &wert)
{
    return zahl(wert) + u" €"_s;
}

QString prozent(const QVariant &wert)
{
    // The value must already be in percent, as nothing is multiplied by 100.
    return zahl(wert) + u" %"_s;
}

void kontaktBriefeOeffnen(const QVariant &referenz)
{
    kontaktOeffnen(referenz, false);
    // If either pointer is null, the page stays as it is.
    if (Kontakte && Kontakte->AdvBriefe)
        Kontakte->AdvOfficePager1->setCurrentWidget(Kontakte->AdvBriefe);
}

} // namespace auswertung
