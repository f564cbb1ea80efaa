#pragma once

#include "platform/app/error.h"

#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>

namespace kalvero::ical {

// A calendar that cannot be read or written; the message names the file.
class IcalError : public Error
{
public:
    using Error::Error;
};

// One event as a desktop calendar keeps it. Times are local; the end of an all-day event is
// the day after its last day, as iCalendar and the desktop programs count it.
struct CalendarItem
{
    QString id; // the event's UID
    QDateTime start;
    QDateTime end;
    QString subject;
    QString body;
    bool allDay = false;
    bool reminderSet = false;
    int reminderMinutes = 0; // before the start
    QDateTime lastModified; // null when the file gives none
};

// The events of an iCalendar store: one .ics file holding them all, or a folder with one .ics
// file per event (the layout of vdir-style sync tools). Properties and components that this
// class does not know (time zones, attendees, categories of other programs) survive a rewrite.
// Occurrences that override a repeating event (RECURRENCE-ID) are not listed.
class IcsCalendar
{
public:
    explicit IcsCalendar(QString path);
    ~IcsCalendar();
    IcsCalendar(const IcsCalendar &) = delete;
    IcsCalendar &operator=(const IcsCalendar &) = delete;

    // Reads the store. Throws IcalError when the path is missing or a file is no calendar.
    void load();
    int count() const;
    CalendarItem item(int index) const;
    // The event with that UID, ignoring case.
    std::optional<CalendarItem> findById(const QString &id) const;

    // A new event with a new UID; returns the stored item (its id and modification time).
    CalendarItem add(const CalendarItem &item, const QDateTime &now);
    // Replaces the values of the event with the item's id; returns its new modification time.
    // Throws IcalError when there is no such event.
    QDateTime update(const CalendarItem &item, const QDateTime &now);

    // Writes every changed file, each in one rename. Throws IcalError; an unwritten file keeps
    // its previous content.
    void flush();

    // An empty calendar file, for a store the user names that does not exist yet.
    static void createEmptyFile(const QString &path);

private:
    struct Store;
    std::unique_ptr<Store> m_store;
    QString m_path;
};

} // namespace kalvero::ical
