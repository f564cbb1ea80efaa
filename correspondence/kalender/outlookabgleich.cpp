/*
 * Keeps plain appointments in TermineNeu and events of an iCalendar store in step, in bulk or one
 * at a time. A row and its event are linked by the event id in GUIDOutlook, and their modification
 * times decide which side is newer. After a transfer the row therefore takes over the event's
 * time; otherwise the next run would see a difference and copy again. The bulk run loads the
 * calendar, imports and then exports, and the calendar is flushed before new links are stored in
 * the database.
 */
#include "correspondence/kalender/outlookabgleich.h"

#include "platform/app/clock.h"
#include "platform/db/dataset.h"
#include "platform/db/values.h"
#include "platform/ical/icalendar.h"

#include <QHash>

using namespace Qt::StringLiterals;
using kalvero::db::ColumnType;
using kalvero::db::Connection;
using kalvero::db::Dataset;
using kalvero::db::QueryDataset;
using kalvero::ical::CalendarItem;
using kalvero::ical::IcsCalendar;

namespace {

constexpr int abgleichGelb = 65535;
constexpr int abgleichBlock = 200;

struct Verknuepfung
{
    QString uid;
    QDateTime geaendert;
};

void abgleichMelden(const std::function<void(const QString &)> &an, const QString &text)
{
    if (an)
        an(text);
}

// The linked plain appointments by their folded EntryID.
QHash<QString, Verknuepfung> abgleichVerknuepfungen(Connection &db)
{
    // Ids are compared without regard to case, so each lookup in this table must fold its key in
    // the same way. If two rows carry the same id, the one read last wins.
    QHash<QString, Verknuepfung> links;
    QSqlQuery q = db.exec(u"SELECT UID, GUIDOutlook, LastModificationTime FROM TermineNeu"
                          " WHERE TerminArt = 0 AND GUIDOutlook IS NOT NULL"_s);
    while (q.next()) {
        links.insert(q.value(1).toString().toCaseFolded(),
            { q.value(0).toString(), kalvero::db::fromDb(q.value(2), ColumnType::DateTime).toDateTime() });
    }
    return links;
}

void aenderungszeitSetzen(Connection &db, const QString &uid, const QDateTime &zeit)
{
    // Goes past the dataset on purpose: a post would run the save rule, which puts the present
    // time in place of the given one.
    db.exec(u"UPDATE TermineNeu SET LastModificationTime = :zeit WHERE UID = :uid"_s,
        { { u"zeit"_s, zeit }, { u"uid"_s, uid } });
}

void outlookwerteSetzen(Dataset &termin, const CalendarItem &item)
{
    termin.setValue(u"Beginn"_s, item.start);
    termin.setValue(u"Ende"_s, item.end);
    termin.setValue(u"Betreff"_s, item.subject.left(255));
    termin.setValue(u"TerminNotiz"_s, item.body);
    termin.setValue(u"AllDayEventOutlook"_s, item.allDay);
    termin.setValue(u"Alarm"_s, item.reminderSet);
    termin.setValue(u"AlarmBefore"_s, item.reminderMinutes);
}

CalendarItem outlookitemAus(const Dataset &termin)
{
    CalendarItem item;
    item.id = termin.value(u"GUIDOutlook"_s).toString();
    item.start = termin.value(u"Beginn"_s).toDateTime();
    item.end = termin.value(u"Ende"_s).toDateTime();
    item.subject = termin.value(u"Betreff"_s).toString();
    item.body = termin.value(u"TerminNotiz"_s).toString();
    item.allDay = termin.value(u"AllDayEventOutlook"_s).toBool();
    item.reminderSet = termin.value(u"Alarm"_s).toBool();
    item.reminderMinutes = termin.value(u"AlarmBefore"_s).toInt();
    return item;
}

// Posts the row through its rules and gives it the event's modification time, which the save
// rule replaced with the present one.
void abgleichSpeichern(QueryDataset &termine, const QDateTime &geaendert)
{
    Connection &db = *termine.connection();
    // Post and time belong in one transaction. If the post alone were kept, the row would carry
    // the present time, look newer than its event and be exported back without a change. An
    // invalid time leaves the one from the save rule.
    db.transaction([&] {
        const QString uid = termine.value(u"UID"_s).toString();
        termine.post();
        if (geaendert.isValid())
            aenderungszeitSetzen(db, uid, geaendert);
    });
}

// The dataset on the one row that the import writes: a linked row, or none for a new one. Over
// all plain appointments every post would reread a large result.
void abgleichZeileOeffnen(QueryDataset &termine, const QString &uid)
{
    // Closes the dataset and replaces its statement, so whatever it showed before is gone.
    termine.close();
    termine.clearParams();
    termine.setSql(u"SELECT * FROM TermineNeu WHERE UID = :uid"_s);
    termine.setParam(u"uid"_s, uid);
    termine.setSort({});
    termine.open();
}

void importiereEreignis(QueryDataset &termine, const CalendarItem &item, const QDateTime &ab,
    QHash<QString, Verknuepfung> &links, Abgleichsergebnis &ergebnis, const Abgleichsanzeige &anzeige)
{
    if (item.start >= ab) {
        // A missing link means a new row. With a link, the event overwrites the row only if it is
        // newer: event 10:00 and row 09:00 copies, equal times do nothing. An event without a
        // modification time does not overwrite a linked row, while a row without one gives way to
        // an event that has one.
        const auto link = links.constFind(item.id.toCaseFolded());
        if (link == links.cend()) {
            abgleichZeileOeffnen(termine, {});
            termine.append();
            termine.setValue(u"GUIDOutlook"_s, item.id.left(250));
            outlookwerteSetzen(termine, item);
            termine.setValue(u"Shape"_s, 0);
            termine.setValue(u"Color"_s, abgleichGelb);
            const QString uid = termine.value(u"UID"_s).toString();
            abgleichSpeichern(termine, item.lastModified);
            // Recorded at once, so that a second event with this id in the same run meets the link
            // instead of adding another row.
            links.insert(item.id.toCaseFolded(), { uid, item.lastModified });
            ++ergebnis.neuImportiert;
        } else if (item.lastModified.isValid()
            && (!link->geaendert.isValid() || item.lastModified > link->geaendert)) {
            abgleichZeileOeffnen(termine, link->uid);
            // The row may have gone since the links were read; then nothing is written or counted.
            if (!termine.isEmpty()) {
                termine.edit();
                outlookwerteSetzen(termine, item);
                abgleichSpeichern(termine, item.lastModified);
                ++ergebnis.importiertGeaendert;
            }
        }
    }
    // Events before the start date are reported too, because the progress total was set to the
    // count of all events.
    if (anzeige.fortschrittWeiter)
        anzeige.fortschrittWeiter(item.subject);
}

void importieren(QueryDataset &termine, IcsCalendar &kalender, const QDateTime &ab,
    const Abgleichsanzeige &anzeige, Abgleichsergebnis &ergebnis)
{
    QHash<QString, Verknuepfung> links = abgleichVerknuepfungen(*termine.connection());
    if (kalender.count() == 0)
        return;
    if (anzeige.fortschrittBeginnen)
        anzeige.fortschrittBeginnen(kalender.count());
    // Rows are committed in blocks, as each commit waits for the disk. A block that fails is
    // rolled back whole; the next run finds its events unchanged and imports them again.
    for (int block = 0; block < kalender.count(); block += abgleichBlock) {
        // With 450 events the blocks cover 0 to 199, 200 to 399 and 400 to 449.
        termine.connection()->transaction([&] {
            for (int i = block; i < std::min(block + abgleichBlock, kalender.count()); ++i)
                importiereEreignis(termine, kalender.item(i), ab, links, ergebnis, anzeige);
        });
    }
}

void exportieren(QueryDataset &termine, IcsCalendar &kalender, const QDateTime &ab,
    const Abgleichsanzeige &anzeige, Abgleichsergebnis &ergebnis)
{
    struct Rueckschrieb
    {
        QString uid;
        QString neueId; // empty: the link stays
        QDateTime geaendert;
    };
    termine.close();
    termine.setSql(u"SELECT * FROM TermineNeu WHERE TerminArt = 0 AND Beginn >= :ab"_s);
    termine.setParam(u"ab"_s, ab);
    termine.setSort(u"Beginn"_s);
    termine.open();
    // Changes to the rows are collected here and written after the loop, so the result is not
    // altered while it is being walked through.
    QList<Rueckschrieb> rueckschriebe;
    if (!termine.isEmpty()) {
        if (anzeige.fortschrittBeginnen)
            anzeige.fortschrittBeginnen(termine.recordCount());
        const QDateTime jetzt = kalvero::Clock::now();
        for (termine.first(); !termine.eof(); termine.next()) {
            CalendarItem item = outlookitemAus(termine);
            const QString uid = termine.value(u"UID"_s).toString();
            // An id of fewer than three characters counts as no link, so the appointment is added
            // as a new event.
            if (item.id.size() < 3) {
                const CalendarItem neu = kalender.add(item, jetzt);
                rueckschriebe.append({ uid, neu.id, neu.lastModified });
                ++ergebnis.neuExportiert;
            } else if (const std::optional<CalendarItem> vorhanden = kalender.findById(item.id); !vorhanden) {
                // The event is gone from the calendar. This is just counted: the row is kept and
                // no new event is made.
                ++ergebnis.imKalenderGeloescht;
            } else {
                const QDateTime zeile = termine.value(u"LastModificationTime"_s).toDateTime();
                // A row that was just imported has the same time as its event and so is not sent
                // back. Only a strictly newer row, or an event without a time, leads to an update.
                if (zeile.isValid()
                    && (!vorhanden->lastModified.isValid() || zeile > vorhanden->lastModified)) {
                    item.id = vorhanden->id;
                    rueckschriebe.append({ uid, {}, kalender.update(item, jetzt) });
                    ++ergebnis.exportiertGeaendert;
                }
            }
            if (anzeige.fortschrittWeiter)
                anzeige.fortschrittWeiter(item.subject);
        }
    }
    // The calendar is written first. If that fails with an exception, no row has been given a link
    // to an event that was not saved.
    kalender.flush();
    Connection &db = *termine.connection();
    termine.close();
    db.transaction([&] {
        for (const Rueckschrieb &r : rueckschriebe) {
            if (!r.neueId.isEmpty())
                db.exec(u"UPDATE TermineNeu SET GUIDOutlook = :id WHERE UID = :uid"_s,
                    { { u"id"_s, r.neueId }, { u"uid"_s, r.uid } });
            aenderungszeitSetzen(db, r.uid, r.geaendert);
        }
    });
}

} // namespace

Abgleichsergebnis outlookAbgleichen(
    QueryDataset &termine, IcsCalendar &kalender, const QDate &ab, const Abgleichsanzeige &anzeige)
{
    // Afterwards termine is closed and still holds the export's statement, so a caller that shows
    // appointments with it must set its own statement and open it again.
    Abgleichsergebnis ergebnis;
    const QDateTime abMitternacht(ab, QTime(0, 0));
    abgleichMelden(anzeige.status, u"Import von Terminen wird gestartet"_s);
    kalender.load();
    abgleichMelden(anzeige.status, u"Verbindung zu Outlook hergestellt"_s);
    importieren(termine, kalender, abMitternacht, anzeige, ergebnis);
    abgleichMelden(anzeige.status, u"Import von Terminen ist abgeschlossen"_s);
    abgleichMelden(anzeige.status, u"Export von Terminen beginnt"_s);
    exportieren(termine, kalender, abMitternacht, anzeige, ergebnis);
    abgleichMelden(anzeige.status, u"Export von Terminen ist abgeschlossen"_s);
    return ergebnis;
}

void outlookEinzelnUebertragen(QueryDataset &termine, IcsCalendar &kalender)
{
    // Pending input is posted first, so the calendar gets the values the user has just entered.
    if (termine.state() != kalvero::db::DatasetState::Browse)
        termine.post();
    kalender.load();
    CalendarItem item = outlookitemAus(termine);
    const QDateTime jetzt = kalvero::Clock::now();
    const std::optional<CalendarItem> vorhanden
        = item.id.size() < 3 ? std::nullopt : kalender.findById(item.id);
    if (vorhanden) {
        item.id = vorhanden->id;
        const QDateTime geaendert = kalender.update(item, jetzt);
        kalender.flush();
        aenderungszeitSetzen(*termine.connection(), termine.value(u"UID"_s).toString(), geaendert);
        return;
    }
    // Reached without a link and also when the linked event is gone. Unlike the bulk export, this
    // adds the event again and replaces the old id in the row.
    const CalendarItem neu = kalender.add(item, jetzt);
    kalender.flush();
    termine.edit();
    termine.setValue(u"Quelle"_s, u"MSOutlook"_s);
    termine.setValue(u"GUIDOutlook"_s, neu.id.left(250));
    abgleichSpeichern(termine, neu.lastModified);
}

QString outlookKalenderFehltText()
{
    return u"Bitte wählen Sie zuerst in den Einstellungen des Terminkalenders den Outlook-Kalender "
           "(iCalendar-Datei oder Ordner)."_s;
}

// The path is kept as a function and asked for at each transfer, so a changed setting takes effect
// without a new object.
IcsOutlookkalender::IcsOutlookkalender(std::function<QString()> pfad)
    : m_pfad(std::move(pfad))
{ }

QString IcsOutlookkalender::terminUebertragen(const QString &entryId, const Outlooktermin &termin)
{
    // An empty path stops the transfer before a calendar is opened, and the exception carries the
    // text for the user.
    const QString pfad = m_pfad();
    if (pfad.isEmpty())
        throw kalvero::Error(outlookKalenderFehltText());
    IcsCalendar kalender(pfad);
    kalender.load();
    CalendarItem item;
    item.start = termin.beginn;
    item.end = termin.ende;
    item.subject = termin.betreff;
    item.body = termin.notiz;
    item.allDay = termin.ganztaegig;
    item.reminderSet = termin.erinnerung;
    item.reminderMinutes = termin.erinnerungMinuten;
    const QDateTime jetzt = kalvero::Clock::now();
    QString id;
    // An empty or unknown entryId leads to a new event. The returned id can thus differ from the
    // one passed in, and the caller has to store it, as no database row is written here.
    if (const auto vorhanden = entryId.isEmpty() ? std::nullopt : kalender.findById(entryId)) {
        item.id = vorhanden->id;
        kalender.update(item, jetzt);
        id = vorhanden->id;
    } else {
        id = kalender.add(item, jetzt).id;
    }
    kalender.flush();
    return id;
}
