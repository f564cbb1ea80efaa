#pragma once

#include "correspondence/einzelterminregeln.h"

#include <QDate>
#include <QString>
#include <functional>

namespace kalvero::db {
class QueryDataset;
}
namespace kalvero::ical {
class IcsCalendar;
struct CalendarItem;
} // namespace kalvero::ical

// The exchange of plain appointments (kind 0) with the desktop calendar in both directions.
// Follow-ups, activities, service follow-ups and birthdays never leave the program; an event
// deleted in the calendar stays in the table and a row deleted in the table stays in the calendar.

// What the window shows while the exchange runs; each part may stay empty.
struct Abgleichsanzeige
{
    std::function<void(const QString &text)> status;
    std::function<void(int maximum)> fortschrittBeginnen;
    // One step done; the window lets its messages run here.
    std::function<void(const QString &betreff)> fortschrittWeiter;
};

struct Abgleichsergebnis
{
    int neuImportiert = 0;
    int importiertGeaendert = 0;
    int neuExportiert = 0;
    int exportiertGeaendert = 0;
    int imKalenderGeloescht = 0; // linked rows whose event is gone; left as they are
};

// Import: every event that starts on or after `ab` updates the row linked to it (its EntryID in
// GUIDOutlook, ignoring case) when the event was changed later than the row, or becomes a new
// yellow row. Export: every row from `ab` on without a link (fewer than 3 characters) becomes a new
// event; a linked row changed later than its event overwrites the event. After each write both
// sides carry the same modification time, so a second run changes nothing.
//
// `termine` is the calendar's dataset with the appointment rules of the data module; it is left
// closed. The calendar is written before the rows that point at it, so a calendar that cannot be
// written leaves no row linked to an event that is not there. Throws the errors of the database
// and of the calendar; what was written before stays.
Abgleichsergebnis outlookAbgleichen(kalvero::db::QueryDataset &termine, kalvero::ical::IcsCalendar &kalender,
    const QDate &ab, const Abgleichsanzeige &anzeige = {});

// The single push of one saved row: a linked row updates its event, another one gets a new event
// and its link (Quelle "MSOutlook"). The calendar is written at once.
void outlookEinzelnUebertragen(kalvero::db::QueryDataset &termine, kalvero::ical::IcsCalendar &kalender);

// The desktop calendar behind the appointment dialog's Outlook button: the store named by the
// calendar settings at the time of the push. Without one it says so in German.
class IcsOutlookkalender : public Outlookkalender
{
public:
    explicit IcsOutlookkalender(std::function<QString()> pfad);
    QString terminUebertragen(const QString &entryId, const Outlooktermin &termin) override;

private:
    std::function<QString()> m_pfad;
};

// The text shown when no calendar store is chosen in the settings.
QString outlookKalenderFehltText();
