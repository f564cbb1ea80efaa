/*
 * Turns a row of TermineNeu, given as a function from column name to value, into the entry that
 * the planner or the month page draws. Both rules start from the same basic values; the day view
 * then adds the staff colour, the edge and the image. The Dataset overloads only wrap the current
 * row in such a function. The two column lists serve callers that fetch many rows at once.
 */
#include "correspondence/kalender/planereintrag.h"

#include "platform/db/dataset.h"
#include "platform/db/values.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int planerGeburtstagsart = 6;

Planereintrag eintragGrundwerte(const Terminwerte &wert)
{
    Planereintrag e;
    e.uid = wert(u"UID"_s).toString();
    e.beginn = wert(u"Beginn"_s).toDateTime();
    e.ende = wert(u"Ende"_s).toDateTime();
    e.betreff = wert(u"Betreff"_s).toString();
    e.notiz = wert(u"TerminNotiz"_s).toString();
    e.terminart = wert(u"TerminArt"_s).toInt();
    e.shape = wert(u"Shape"_s).toInt();
    e.farbe = wert(u"Color"_s).toInt();
    e.ganztaegig = wert(u"AllDayEventOutlook"_s).toBool();
    e.alarm = wert(u"Alarm"_s).toBool();
    const QVariant referenz = wert(u"Referenz"_s);
    if (!referenz.isNull())
        e.link = kalvero::db::formatKey(referenz.toDouble());
    return e;
}

} // namespace

Planereintrag planereintragAus(const Terminwerte &wert)
{
    Planereintrag e = eintragGrundwerte(wert);
    const int pfarbe = wert(u"PFarbe"_s).toInt();
    if (pfarbe > 0)
        e.farbe = pfarbe;
    e.randfarbe = pfarbe;
    // Tested last, so a missing colour wins over the staff colour: Color 0 with PFarbe 255 gives a
    // yellow entry with edge 255, while Color 100 with PFarbe 255 gives 255 for both.
    if (wert(u"Color"_s).toInt() == 0)
        e.farbe = planerGelb;
    e.nurText = e.terminart == planerGeburtstagsart;
    if (!e.nurText)
        e.bild = e.alarm ? planerBildAlarm : planerBildTermin;
    return e;
}

Planereintrag monatseintragAus(const Terminwerte &wert)
{
    return eintragGrundwerte(wert);
}

Planereintrag planereintragAus(const kalvero::db::Dataset &termin)
{
    return planereintragAus([&termin](const QString &spalte) { return termin.value(spalte); });
}

Planereintrag monatseintragAus(const kalvero::db::Dataset &termin)
{
    return monatseintragAus([&termin](const QString &spalte) { return termin.value(spalte); });
}

const QStringList &monatsspalten()
{
    static const QStringList spalten { u"UID"_s, u"Beginn"_s, u"Ende"_s, u"Betreff"_s, u"TerminNotiz"_s,
        u"TerminArt"_s, u"Shape"_s, u"Color"_s, u"AllDayEventOutlook"_s, u"Alarm"_s, u"Referenz"_s };
    return spalten;
}

// Has to name each column that planereintragAus reads, as a bulk reader finds the values by this
// list.
const QStringList &planerspalten()
{
    static const QStringList spalten = monatsspalten() + QStringList { u"PFarbe"_s };
    return spalten;
}

QString planerbeschriftung(const Planereintrag &eintrag, int captionType)
{
    if (captionType == 1 || eintrag.nurText || eintrag.ganztaegig)
        return eintrag.betreff;
    const QString format = u"hh:mm"_s;
    // The three texts go in at once, so a "%1" inside the subject stays as it is.
    return u"%1-%2 %3"_s.arg(eintrag.beginn.toString(format), eintrag.ende.toString(format), eintrag.betreff);
}

bool kontaktlink(const QString &link)
{
    return !link.isEmpty() && link != u"0"_s;
}
