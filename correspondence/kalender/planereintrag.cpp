#include "correspondence/kalender/planereintrag.h"

#include "platform/db/dataset.h"
#include "platform/db/values.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int planerGeburtstagsart = 6;

Planereintrag eintragGrundwerte(const kalvero::db::Dataset &termin)
{
    Planereintrag e;
    e.uid = termin.value(u"UID"_s).toString();
    e.beginn = termin.value(u"Beginn"_s).toDateTime();
    e.ende = termin.value(u"Ende"_s).toDateTime();
    e.betreff = termin.value(u"Betreff"_s).toString();
    e.notiz = termin.value(u"TerminNotiz"_s).toString();
    e.terminart = termin.value(u"TerminArt"_s).toInt();
    e.shape = termin.value(u"Shape"_s).toInt();
    e.farbe = termin.value(u"Color"_s).toInt();
    e.ganztaegig = termin.value(u"AllDayEventOutlook"_s).toBool();
    e.alarm = termin.value(u"Alarm"_s).toBool();
    const QVariant referenz = termin.value(u"Referenz"_s);
    if (!referenz.isNull())
        e.link = kalvero::db::formatKey(referenz.toDouble());
    return e;
}

} // namespace

Planereintrag planereintragAus(const kalvero::db::Dataset &termin)
{
    Planereintrag e = eintragGrundwerte(termin);
    const int pfarbe = termin.value(u"PFarbe"_s).toInt();
    if (pfarbe > 0)
        e.farbe = pfarbe;
    e.randfarbe = pfarbe;
    if (termin.value(u"Color"_s).toInt() == 0)
        e.farbe = planerGelb;
    e.nurText = e.terminart == planerGeburtstagsart;
    if (!e.nurText)
        e.bild = e.alarm ? planerBildAlarm : planerBildTermin;
    return e;
}

Planereintrag monatseintragAus(const kalvero::db::Dataset &termin)
{
    return eintragGrundwerte(termin);
}

QString planerbeschriftung(const Planereintrag &eintrag, int captionType)
{
    if (captionType == 1 || eintrag.nurText || eintrag.ganztaegig)
        return eintrag.betreff;
    const QString format = u"hh:mm"_s;
    return u"%1-%2 %3"_s.arg(eintrag.beginn.toString(format), eintrag.ende.toString(format), eintrag.betreff);
}

bool kontaktlink(const QString &link)
{
    return !link.isEmpty() && link != u"0"_s;
}
