/*
 * Builds the SELECT statements for the calendar's pages, with the date bounds as parameters. The
 * selections all go through one helper that tests Beginn alone and adds the kinds when there are
 * any. The planner's two selections share the condition on kinds; the list and the month page take
 * every kind.
 */
#include "correspondence/kalender/terminauswahl.h"

#include "correspondence/kalender/planereintrag.h"

#include <QDateTime>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

QDateTime auswahlMitternacht(const QDate &tag)
{
    return QDateTime(tag, QTime(0, 0));
}

// The kinds of the planner as one condition.
QString plannerArten(const Terminfilter &filter, bool erledigteWiedervorlagen)
{
    QStringList arten { u"TerminArt IN (0, 5, 6)"_s };
    if (!filter.anzeigeWiedervorlagen)
        arten << (erledigteWiedervorlagen ? u"TerminArt = 1"_s
                                          : u"(TerminArt = 1 AND TerminErledigt IS NULL)"_s);
    if (filter.aktivitaetenKalender)
        arten << u"TerminArt = 2"_s;
    // The brackets are needed because zwischen appends this after an AND, which binds tighter than
    // OR.
    return u'(' + arten.join(u" OR "_s) + u')';
}

Terminauswahl zwischen(const QString &arten, const QDateTime &von, const QDateTime &bis,
    bool bisEingeschlossen = true, const QString &spalten = u"*"_s)
{
    QString sql = u"SELECT %1 FROM TermineNeu WHERE Beginn >= :von AND Beginn %2 :bis"_s.arg(
        spalten, bisEingeschlossen ? u"<="_s : u"<"_s);
    if (!arten.isEmpty())
        sql += u" AND "_s + arten;
    return { sql, { { u"von"_s, von }, { u"bis"_s, bis } } };
}

} // namespace

Terminauswahl tagesansichtAuswahl(const Terminfilter &filter, const QDate &kalenderdatum)
{
    return zwischen(plannerArten(filter, filter.erledigteAnzeigen),
        auswahlMitternacht(kalenderdatum.addDays(-3)), auswahlMitternacht(kalenderdatum.addDays(10)));
}

Terminauswahl rueckwirkendAuswahl(
    const Terminfilter &filter, bool nur60Tage, const QDate &heute, const QDate &kalenderdatum)
{
    QDate von = kalenderdatum.addDays(-3);
    // The later date wins, so the limit matters only when kalenderdatum lies more than 57 days
    // back. Beyond 70 days back the start passes the end and no row matches.
    if (nur60Tage)
        von = std::max(von, heute.addDays(-60));
    return zwischen(
        plannerArten(filter, false), auswahlMitternacht(von), auswahlMitternacht(kalenderdatum.addDays(10)));
}

Terminauswahl listenAuswahl(const QDate &von, const QDate &bis)
{
    // An entry at exactly 00:00 on `bis` is included, one at 00:01 is not.
    return zwischen({}, auswahlMitternacht(von), auswahlMitternacht(bis));
}

QDate monatsblattBeginn(const QDate &tagImMonat)
{
    const QDate erster(tagImMonat.year(), tagImMonat.month(), 1);
    // dayOfWeek counts Monday as 1: a first on a Thursday goes back 3 days, a first on a Monday
    // stays.
    return erster.addDays(1 - erster.dayOfWeek());
}

Terminauswahl monatsAuswahl(const QDate &tagImMonat)
{
    const QDate beginn = monatsblattBeginn(tagImMonat);
    // The sheet's last day is shown whole: its bound is the midnight after it, excluded. It reads
    // only what its entries show, as a busy sheet holds thousands of rows.
    return zwischen({}, auswahlMitternacht(beginn), auswahlMitternacht(beginn.addDays(monatsblattTage)),
        false, monatsspalten().join(u", "_s));
}
