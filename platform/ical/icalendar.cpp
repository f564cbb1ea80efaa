/*
 * Keeps the events of one .ics file or of a folder as parsed libical trees and edits those trees
 * in place, so that what it does not touch is written back. load() parses the files into a fresh
 * store and indexes the events by UID; item() and findById() translate an event anew on each call.
 * add() and update() change only the trees in memory and mark the file concerned as dirty. Nothing
 * reaches the disk before flush(), which writes the marked files.
 */
#include "icalendar.h"

#include "platform/app/savefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QUuid>
#include <libical/ical.h>
#include <vector>

namespace kalvero::ical {

// Lets a unique_ptr own a root component. Freeing the root frees the whole tree below it,
// including the events that Store::entries points to.
struct IcsComponentFree
{
    void operator()(icalcomponent *c) const
    {
        icalcomponent_free(c);
    }
};
using IcsComponentPtr = std::unique_ptr<icalcomponent, IcsComponentFree>;

namespace {

QString icsText(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

QDateTime icsToLocal(icaltimetype t)
{
    if (icaltime_is_null_time(t) || !icaltime_is_valid_time(t))
        return {};
    // A date without a time is not moved between zones, so an all-day event stays on its calendar
    // day for every reader.
    if (t.is_date)
        return QDateTime(QDate(t.year, t.month, t.day), QTime(0, 0));
    // A time in a named zone is first brought to UTC, from where Qt converts it to local time.
    // With a zone one hour ahead of UTC, 09:00 becomes 08:00 UTC and then the reader's time.
    if (t.zone && !icaltime_is_utc(t))
        t = icaltime_convert_to_zone(t, icaltimezone_get_utc_timezone());
    const QDate date(t.year, t.month, t.day);
    const QTime time(t.hour, t.minute, t.second);
    if (icaltime_is_utc(t))
        return QDateTime(date, time, Qt::UTC).toLocalTime();
    return QDateTime(date, time); // floating: the reader's local time
}

icaltimetype icsUtc(const QDateTime &moment)
{
    return icaltime_from_timet_with_zone(
        static_cast<time_t>(moment.toSecsSinceEpoch()), 0, icaltimezone_get_utc_timezone());
}

icaltimetype icsDate(const QDate &date)
{
    icaltimetype t = icaltime_null_time();
    t.year = date.year();
    t.month = date.month();
    t.day = date.day();
    t.is_date = 1;
    return t;
}

void icsRemoveAll(icalcomponent *event, icalproperty_kind kind)
{
    // The search starts at the first property again on each round, because the one just found has
    // left the list. Removing only detaches a property; it has to be freed separately.
    while (icalproperty *p = icalcomponent_get_first_property(event, kind)) {
        icalcomponent_remove_property(event, p);
        icalproperty_free(p);
    }
}

QDateTime icsLastModified(icalcomponent *event)
{
    // LAST-MODIFIED is preferred and DTSTAMP stands in for it; an event with neither gives a null
    // time.
    if (icalproperty *p = icalcomponent_get_first_property(event, ICAL_LASTMODIFIED_PROPERTY))
        return icsToLocal(icalproperty_get_lastmodified(p));
    if (icalproperty *p = icalcomponent_get_first_property(event, ICAL_DTSTAMP_PROPERTY))
        return icsToLocal(icalproperty_get_dtstamp(p));
    return {};
}

CalendarItem icsItemOf(icalcomponent *event)
{
    CalendarItem item;
    item.id = icsText(icalcomponent_get_uid(event));
    const icaltimetype start = icalcomponent_get_dtstart(event);
    item.allDay = start.is_date != 0;
    item.start = icsToLocal(start);
    // get_dtend derives the end from DURATION when there is no DTEND.
    item.end = icsToLocal(icalcomponent_get_dtend(event));
    // Without a usable end, an all-day event lasts one day, from 5 March to 6 March for example,
    // and a timed one ends when it starts.
    if (!item.end.isValid())
        item.end = item.allDay ? item.start.addDays(1) : item.start;
    item.subject = icsText(icalcomponent_get_summary(event));
    item.body = icsText(icalcomponent_get_description(event));
    // Only the first alarm is read. One without a trigger still sets the reminder, at 0 minutes.
    if (icalcomponent *alarm = icalcomponent_get_first_component(event, ICAL_VALARM_COMPONENT)) {
        item.reminderSet = true;
        if (icalproperty *trigger = icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY)) {
            const icaltriggertype t = icalproperty_get_trigger(trigger);
            // A null time marks a trigger relative to the event, negative when it lies before it:
            // -900 seconds gives 15 minutes. A trigger at a fixed time is measured against the
            // start, so 08:45 for an event at 09:00 also gives 15.
            if (icaltime_is_null_time(t.time))
                item.reminderMinutes = -icaldurationtype_as_int(t.duration) / 60;
            else if (item.start.isValid())
                item.reminderMinutes = int(icsToLocal(t.time).secsTo(item.start) / 60);
        }
    }
    item.lastModified = icsLastModified(event);
    return item;
}

// Replaces the properties that CalendarItem covers by removing them and adding them anew; all
// others, the UID among them, stay. It works for a parsed event as well as for the bare one from
// add(). DURATION has to go too, since an event may not carry both it and DTEND.
void icsWriteItem(icalcomponent *event, const CalendarItem &item, const QDateTime &now)
{
    for (icalproperty_kind kind :
        { ICAL_DTSTART_PROPERTY, ICAL_DTEND_PROPERTY, ICAL_DURATION_PROPERTY, ICAL_SUMMARY_PROPERTY,
            ICAL_DESCRIPTION_PROPERTY, ICAL_LASTMODIFIED_PROPERTY, ICAL_DTSTAMP_PROPERTY })
        icsRemoveAll(event, kind);
    // Every alarm goes, also those beyond the first that icsItemOf() does not read; at most one is
    // added back below.
    while (icalcomponent *alarm = icalcomponent_get_first_component(event, ICAL_VALARM_COMPONENT)) {
        icalcomponent_remove_component(event, alarm);
        icalcomponent_free(alarm);
    }
    if (item.allDay) {
        // The end is exclusive, so start and end both on 5 March are written with 6 March as the
        // end.
        const QDate first = item.start.date();
        // An all-day event ends after its start day at the earliest.
        const QDate after = item.end.date() > first ? item.end.date() : first.addDays(1);
        icalcomponent_add_property(event, icalproperty_new_dtstart(icsDate(first)));
        icalcomponent_add_property(event, icalproperty_new_dtend(icsDate(after)));
    } else {
        icalcomponent_add_property(event, icalproperty_new_dtstart(icsUtc(item.start)));
        // An end before the start is raised to the start, which gives an event of zero length.
        const QDateTime end = item.end < item.start ? item.start : item.end;
        icalcomponent_add_property(event, icalproperty_new_dtend(icsUtc(end)));
    }
    const QByteArray subject = item.subject.toUtf8();
    icalcomponent_add_property(event, icalproperty_new_summary(subject.constData()));
    // The old description is already gone, so an empty body clears it. The summary is written even
    // when empty.
    if (!item.body.isEmpty()) {
        const QByteArray body = item.body.toUtf8();
        icalcomponent_add_property(event, icalproperty_new_description(body.constData()));
    }
    // Both properties get the same moment in whole seconds, so icsLastModified() returns this
    // stamp and not the milliseconds of now.
    const icaltimetype stamp = icsUtc(now);
    icalcomponent_add_property(event, icalproperty_new_dtstamp(stamp));
    icalcomponent_add_property(event, icalproperty_new_lastmodified(stamp));
    if (item.reminderSet) {
        icalcomponent *alarm = icalcomponent_new(ICAL_VALARM_COMPONENT);
        icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
        icaltriggertype trigger {};
        // The null time makes the trigger relative. 15 minutes are written as -900 seconds, the
        // sign that icsItemOf() turns back.
        trigger.time = icaltime_null_time();
        trigger.duration = icaldurationtype_from_int(-item.reminderMinutes * 60);
        icalcomponent_add_property(alarm, icalproperty_new_trigger(trigger));
        // iCalendar requires a description in a display alarm, so the subject serves as one.
        icalcomponent_add_property(alarm, icalproperty_new_description(subject.constData()));
        icalcomponent_add_component(event, alarm);
    }
}

IcsComponentPtr icsNewCalendar()
{
    IcsComponentPtr root(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
    // iCalendar requires both VERSION and PRODID in every calendar.
    icalcomponent_add_property(root.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(root.get(), icalproperty_new_prodid("-//Kalvero//Kalvero50//DE"));
    return root;
}

QString icsUnreadable(const QString &file, const QString &reason)
{
    return QStringLiteral("Der Kalender „%1“ kann nicht gelesen werden: %2")
        .arg(QDir::toNativeSeparators(file), reason);
}

} // namespace

// The files own the trees, and the entries point into them. Growing the vector of files moves only
// the owning pointers, not the components, so the event pointers stay valid; the file is kept as
// an index because the File objects themselves do move.
struct IcsCalendar::Store
{
    struct File
    {
        QString path;
        IcsComponentPtr root;
        bool dirty = false;
    };
    struct Entry
    {
        icalcomponent *event;
        int file;
    };

    bool folder = false;
    std::vector<File> files;
    std::vector<Entry> entries;
    QHash<QString, int> byId; // case-folded UID -> index into entries

    void index(icalcomponent *root, int file)
    {
        for (icalcomponent *c = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT); c;
             c = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT)) {
            // An override shares the UID of its repeating event and would take that event's place
            // in byId.
            if (icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY))
                continue;
            const QString id = icsText(icalcomponent_get_uid(c));
            // Without a UID an event could not be found again for an update, so it is not counted
            // or listed either.
            if (id.isEmpty())
                continue;
            // The size before push_back() is the index of the new entry. When a UID occurs twice,
            // both events are listed, but byId leads to the later one.
            byId.insert(id.toCaseFolded(), int(entries.size()));
            entries.push_back({ c, file });
        }
    }
};

IcsCalendar::IcsCalendar(QString path)
    : m_store(std::make_unique<Store>())
    , m_path(std::move(path))
{ }

IcsCalendar::~IcsCalendar() = default;

void IcsCalendar::load()
{
    // Built apart from m_store and swapped in at the end, so a throw on the way leaves the loaded
    // events as they were. A successful load drops changes that were not flushed.
    auto store = std::make_unique<Store>();
    const QFileInfo info(m_path);
    if (!info.exists())
        throw IcalError(icsUnreadable(m_path, QStringLiteral("Datei oder Ordner gibt es nicht.")));
    QStringList paths;
    if (info.isDir()) {
        store->folder = true;
        const QDir dir(m_path);
        // Sorted by name, so the indexes of item() follow the file names. An empty folder is a
        // valid store with no events.
        for (const QString &name : dir.entryList({ QStringLiteral("*.ics") }, QDir::Files, QDir::Name))
            paths << dir.filePath(name);
    } else {
        paths << m_path;
    }
    for (const QString &path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw IcalError(icsUnreadable(path, file.errorString()));
        const QByteArray text = file.readAll();
        // An empty file is not handed to the parser and is refused below like any other text that
        // is no calendar.
        IcsComponentPtr root(text.trimmed().isEmpty() ? nullptr : icalparser_parse_string(text.constData()));
        if (!root || icalcomponent_isa(root.get()) != ICAL_VCALENDAR_COMPONENT)
            throw IcalError(icsUnreadable(path, QStringLiteral("keine iCalendar-Datei.")));
        // Called before the file is added, when the size is still the index it is about to get.
        store->index(root.get(), int(store->files.size()));
        store->files.push_back({ path, std::move(root), false });
    }
    m_store = std::move(store);
}

int IcsCalendar::count() const
{
    return int(m_store->entries.size());
}

CalendarItem IcsCalendar::item(int index) const
{
    // A negative index becomes a huge size_t, so at() throws std::out_of_range for it as for one
    // past the end.
    return icsItemOf(m_store->entries.at(size_t(index)).event);
}

std::optional<CalendarItem> IcsCalendar::findById(const QString &id) const
{
    const auto it = m_store->byId.constFind(id.toCaseFolded());
    if (it == m_store->byId.cend())
        return std::nullopt;
    return item(*it);
}

CalendarItem IcsCalendar::add(const CalendarItem &item, const QDateTime &now)
{
    CalendarItem stored = item;
    // An id passed in by the caller is replaced; the UID to keep is the one in the returned item.
    stored.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    int file = 0;
    // A folder gets a new file named after the UID, while a single file takes the event into its
    // existing calendar. With no file loaded, a new calendar is begun at m_path, and flush() would
    // put it in place of a file already there, so load() has to come first.
    if (m_store->folder || m_store->files.empty()) {
        const QString path
            = m_store->folder ? QDir(m_path).filePath(stored.id + QStringLiteral(".ics")) : m_path;
        m_store->files.push_back({ path, icsNewCalendar(), true });
        file = int(m_store->files.size()) - 1;
    }
    Store::File &target = m_store->files[size_t(file)];
    icalcomponent *event = icalcomponent_new(ICAL_VEVENT_COMPONENT);
    const QByteArray uid = stored.id.toUtf8();
    icalcomponent_add_property(event, icalproperty_new_uid(uid.constData()));
    icsWriteItem(event, stored, now);
    // From here the root owns the event and frees it.
    icalcomponent_add_component(target.root.get(), event);
    target.dirty = true;
    m_store->byId.insert(stored.id.toCaseFolded(), int(m_store->entries.size()));
    m_store->entries.push_back({ event, file });
    // Read back from the event, so the caller gets the values as a later item() would give them,
    // with times in whole seconds.
    return icsItemOf(event);
}

QDateTime IcsCalendar::update(const CalendarItem &item, const QDateTime &now)
{
    const auto it = m_store->byId.constFind(item.id.toCaseFolded());
    if (it == m_store->byId.cend())
        throw IcalError(QStringLiteral("Im Kalender „%1“ gibt es keinen Termin „%2“.")
                            .arg(QDir::toNativeSeparators(m_path), item.id));
    const Store::Entry &entry = m_store->entries.at(size_t(*it));
    icsWriteItem(entry.event, item, now);
    m_store->files[size_t(entry.file)].dirty = true;
    return icsLastModified(entry.event);
}

void IcsCalendar::flush()
{
    for (Store::File &file : m_store->files) {
        if (!file.dirty)
            continue;
        // The _r variant returns a buffer that belongs to the caller. It is freed below before
        // anything can throw.
        char *text = icalcomponent_as_ical_string_r(file.root.get());
        QSaveFile out(file.path);
        QString reason;
        if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            reason = out.errorString();
        else
            reason = writeFully(out, text, qint64(qstrlen(text)));
        icalmemory_free_buffer(text);
        // An empty reason means that the write succeeded, and only then is the new file put in
        // place. Without commit() QSaveFile discards what was written and leaves the old file
        // alone.
        if (reason.isEmpty() && !out.commit())
            reason = out.errorString();
        // Files written earlier in the loop stay written and are no longer dirty. The failed one
        // and those after it keep their mark, so another flush() continues with them.
        if (!reason.isEmpty())
            throw IcalError(QStringLiteral("Der Kalender „%1“ kann nicht geschrieben werden: %2")
                                .arg(QDir::toNativeSeparators(file.path), reason));
        file.dirty = false;
    }
}

void IcsCalendar::createEmptyFile(const QString &path)
{
    IcsCalendar calendar(path);
    // load() is left out because it would throw for a path that does not exist yet. A file already
    // at the path is replaced.
    calendar.m_store->files.push_back({ path, icsNewCalendar(), true });
    calendar.flush();
}

} // namespace kalvero::ical
