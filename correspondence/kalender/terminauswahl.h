#pragma once

#include <QDate>
#include <QString>
#include <QVariantMap>

// Which rows of TermineNeu the pages of the calendar window load. Every selection is bounded by
// dates, so a page reads the days it shows and never the whole table.

struct Terminfilter
{
    bool anzeigeWiedervorlagen = false; // sysdat: follow-ups are NOT shown
    bool erledigteAnzeigen = false; // "Erledigte Wiedervorlagen anzeigen"
    bool aktivitaetenKalender = false; // sysdat: activities are shown
};

// A statement over TermineNeu with its bound values; sort by Beginn.
struct Terminauswahl
{
    QString sql;
    QVariantMap parameter;
};

// The planner: appointments, service follow-ups and birthdays; follow-ups unless switched off
// (open ones only unless done ones are asked for); activities when switched on; Beginn from
// kalenderdatum − 3 days to kalenderdatum + 10 days, both included.
Terminauswahl tagesansichtAuswahl(const Terminfilter &filter, const QDate &kalenderdatum);

// "Termine nur für 60 Tage rückwirkend anzeigen": the kinds of the planner with open follow-ups
// only; ticked, nothing that begins before today − 60 days. The planner's days bound it as well.
Terminauswahl rueckwirkendAuswahl(
    const Terminfilter &filter, bool nur60Tage, const QDate &heute, const QDate &kalenderdatum);

// The list: every kind, Beginn from the start of `von` to the start (00:00) of `bis`.
Terminauswahl listenAuswahl(const QDate &von, const QDate &bis);

// The month page: every kind on the days of the shown sheet (six weeks from the Monday on or
// before the first of the month).
Terminauswahl monatsAuswahl(const QDate &tagImMonat);
QDate monatsblattBeginn(const QDate &tagImMonat);
inline constexpr int monatsblattTage = 42;
