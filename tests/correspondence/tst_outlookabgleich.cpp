/*
 * Runs the exchange between the appointment table and an iCalendar file and checks both sides
 * afterwards. Each test builds a fresh database and a fresh copy of the calendar, in which every
 * row stands for one rule of the exchange. The tests then run the full exchange or push a single
 * row, and read the result back through SQL and a newly opened calendar. Change times decide which
 * side wins in the full exchange, so the fixed clock and the time stamps of the rows belong
 * together. Most of this runs on both database engines.
 */
#include "../core/programmfixturen.h"
#include "core/common/messagesink.h"
#include "correspondence/kalender/outlookabgleich.h"
#include "platform/db/dataset.h"
#include "platform/db/values.h"
#include "platform/ical/icalendar.h"
#include "termintabelle.h"

#include <QFile>
#include <QtTest>

using namespace Qt::StringLiterals;
using kalvero::db::Connection;
using kalvero::ical::CalendarItem;
using kalvero::ical::IcsCalendar;

namespace {

QDateTime abgleichUm(int monat, int tag, int stunde, int minute = 0)
{
    return QDateTime(QDate(2026, monat, tag), QTime(stunde, minute));
}

// For time stamps that the calendar file holds in UTC. Converting them to local time keeps the
// comparison independent of the time zone of the machine.
QDateTime abgleichUtc(int monat, int tag, int stunde)
{
    return QDateTime(QDate(2026, monat, tag), QTime(stunde, 0), Qt::UTC).toLocalTime();
}

// Every row as text, to see that a run changed nothing.
QStringList abgleichStand(Connection &db)
{
    // ORDER BY UID makes two snapshots comparable, since SQL promises no order without it. The
    // loop bound of 8 must match the number of selected columns; a change in a column that is not
    // listed goes unnoticed.
    QStringList zeilen;
    QSqlQuery q
        = db.exec(u"SELECT UID, GUIDOutlook, Beginn, Ende, Betreff, LastModificationTime, Alarm, AlarmBefore"
                  " FROM TermineNeu ORDER BY UID"_s);
    while (q.next()) {
        QStringList z;
        for (int i = 0; i < 8; ++i)
            z << q.value(i).toString();
        zeilen << z.join(u'|');
    }
    return zeilen;
}

QByteArray abgleichDatei(const QString &pfad)
{
    // Raw bytes, so that even a rewrite with the same events but another layout counts as a
    // change. A file that cannot be opened gives an empty array.
    QFile f(pfad);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The data module on a main database of the engine, the clock on 15 March 2026 10:00 and a copy of
// the calendar fixture; the rows around the fixture's events.
struct Abgleichsfixture
{
    explicit Abgleichsfixture(bool postgres)
        : modul(postgres)
        , uhr(abgleichUm(3, 15, 10))
        , sink(meldungen)
    {
        pfad = kalvero::test::freshDir(u"outlook"_s) + u"/kalender.ics"_s;
        // QFile::copy does not overwrite and would fail on a file that is already there.
        QFile::remove(pfad);
        if (!QFile::copy(kalvero::test::sourceDir() + u"/tests/correspondence/fixtures/outlook.ics"_s, pfad))
            qFatal("cannot copy the calendar fixture");
        // The copy takes over the permissions of its source. If that is read-only, the exchange
        // could not write its result without this line.
        QFile::setPermissions(pfad, QFile::ReadOwner | QFile::WriteOwner);
        Connection &db = modul.db();
        // Linked to an event whose id differs only in case. The row's change time of 11 March is
        // the older one, so the event's values have to replace "Alt".
        verknuepft = terminAnlegen(db,
            { { u"TerminArt"_s, 0 }, { u"GUIDOutlook"_s, u"ABCDEF-LINK"_s },
                { u"Beginn"_s, abgleichUm(3, 21, 14) }, { u"Ende"_s, abgleichUm(3, 21, 15) },
                { u"Betreff"_s, u"Alt"_s }, { u"LastModificationTime"_s, abgleichUm(3, 11, 0) } });
        // The old change time would let the event win. Only its start in February, before the
        // exchange start of 1 March, keeps the row as it is.
        frueh = terminAnlegen(db,
            { { u"TerminArt"_s, 0 }, { u"GUIDOutlook"_s, u"FRUEH-0003"_s },
                { u"Beginn"_s, abgleichUm(2, 10, 9) }, { u"Ende"_s, abgleichUm(2, 10, 10) },
                { u"Betreff"_s, u"Alt früh"_s }, { u"LastModificationTime"_s, abgleichUm(1, 1, 0) } });
        // A link of two characters does not count as a link, so this row has to be treated like
        // one that was never exported. The alarm shows that the reminder goes along.
        zweiZeichen = terminAnlegen(db,
            { { u"TerminArt"_s, 0 }, { u"GUIDOutlook"_s, u"xy"_s }, { u"Beginn"_s, abgleichUm(3, 22, 11) },
                { u"Ende"_s, abgleichUm(3, 22, 12) }, { u"Betreff"_s, u"Nur im Programm"_s },
                { u"Alarm"_s, true }, { u"AlarmBefore"_s, 10 },
                { u"LastModificationTime"_s, abgleichUm(3, 14, 0) } });
        // Lies within the exchange period and has no link, so TerminArt 1 is the one thing that
        // keeps it out of the calendar.
        wiedervorlage = terminAnlegen(db,
            { { u"TerminArt"_s, 1 }, { u"Beginn"_s, abgleichUm(3, 23, 7, 30) },
                { u"Ende"_s, abgleichUm(3, 23, 7, 45) }, { u"Betreff"_s, u"WV: Müller"_s },
                { u"LastModificationTime"_s, abgleichUm(3, 14, 0) } });
        // Carries a full link, but the calendar has no event with this id. The exchange counts
        // such a row, and neither deletes it nor exports it again.
        geloescht = terminAnlegen(db,
            { { u"TerminArt"_s, 0 }, { u"GUIDOutlook"_s, u"WEG-0005"_s },
                { u"Beginn"_s, abgleichUm(3, 24, 9) }, { u"Ende"_s, abgleichUm(3, 24, 10) },
                { u"Betreff"_s, u"In Outlook gelöscht"_s },
                { u"LastModificationTime"_s, abgleichUm(3, 14, 0) } });
        // A plain appointment without a link that is held back only by its date.
        // einzelnUebertragen uses it again to show that a single push has no such limit.
        vorDemStart = terminAnlegen(db,
            { { u"TerminArt"_s, 0 }, { u"Beginn"_s, abgleichUm(2, 1, 9) },
                { u"Ende"_s, abgleichUm(2, 1, 10) }, { u"Betreff"_s, u"Vor dem Start"_s },
                { u"LastModificationTime"_s, abgleichUm(3, 14, 0) } });
    }

    Abgleichsergebnis abgleichen()
    {
        // A new calendar object for each run, so a second run sees what the first one saved to the
        // file and nothing kept in memory.
        IcsCalendar kalender(pfad);
        return outlookAbgleichen(*modul.dm.tableTermine, kalender, QDate(2026, 3, 1));
    }

    Datenmodul modul;
    FesteUhr uhr;
    RecordingMessageSink meldungen;
    // Members are built in the order of declaration, so meldungen exists before sink takes it, and
    // it outlives sink on the way down. Keep this order.
    ScopedMessageSink sink;
    QString pfad;
    QString verknuepft, frueh, zweiZeichen, wiedervorlage, geloescht, vorDemStart;
};

} // namespace

class TestOutlookabgleich : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    void engines_data()
    {
        // The shared table for tests that run on both engines. KALVERO_ENGINE_ROW brings the name
        // postgres into scope in those tests, so the column has to keep it.
        QTest::addColumn<bool>("postgres");
        QTest::newRow("sqlite") << false;
        QTest::newRow("postgres") << true;
    }

    void abgleich_data()
    {
        engines_data();
    }
    void abgleich()
    {
        KALVERO_ENGINE_ROW();
        Abgleichsfixture f(postgres);
        Connection &db = f.modul.db();
        const Abgleichsergebnis e = f.abgleichen();
        // The four events of the fixture add up: two are new, one updates its row, and one starts
        // too early and is skipped.
        QCOMPARE(e.neuImportiert, 2); // NEU-0001 and the all-day event
        QCOMPARE(e.importiertGeaendert, 1);
        QCOMPARE(e.neuExportiert, 1);
        QCOMPARE(e.exportiertGeaendert, 0);
        QCOMPARE(e.imKalenderGeloescht, 1);
        // The exchange leaves the dataset closed, so code that reads through it afterwards has to
        // open it first.
        QVERIFY(!f.modul.dm.tableTermine->active());

        // A new event becomes a yellow plain appointment with the event's values and time.
        const QString neu
            = db.scalar(u"SELECT UID FROM TermineNeu WHERE GUIDOutlook = 'NEU-0001'"_s).toString();
        QVERIFY(!neu.isEmpty());
        QCOMPARE(terminWert(db, neu, u"TerminArt"_s).toInt(), 0);
        // 65535 is 255 + 255 * 256: full red in the lowest byte and full green in the next, which
        // together give yellow.
        QCOMPARE(terminWert(db, neu, u"Color"_s).toInt(), 65535);
        QCOMPARE(terminWert(db, neu, u"Shape"_s).toInt(), 0);
        QCOMPARE(terminWert(db, neu, u"Betreff"_s).toString(), u"Neuer Termin aus Outlook"_s);
        QCOMPARE(terminWert(db, neu, u"TerminNotiz"_s).toString(), u"Notiz A"_s);
        QCOMPARE(terminZeit(db, neu, u"Beginn"_s), abgleichUm(3, 20, 9));
        QCOMPARE(terminZeit(db, neu, u"Ende"_s), abgleichUm(3, 20, 10));
        // The date of the start is kept in a column of its own, as midnight of that day, and the
        // import must fill both.
        QCOMPARE(terminZeit(db, neu, u"BeginnDatum"_s), abgleichUm(3, 20, 0));
        // The engines need not return a truth value in the same form, so it goes through fromDb
        // before the comparison.
        QVERIFY(kalvero::db::fromDb(terminWert(db, neu, u"Alarm"_s), kalvero::db::ColumnType::Bool).toBool());
        QCOMPARE(terminWert(db, neu, u"AlarmBefore"_s).toInt(), 30);
        // The row takes the change time of the event, not the clock's 15 March 10:00. With equal
        // times neither side is newer, and the next run has nothing to do.
        QCOMPARE(terminZeit(db, neu, u"LastModificationTime"_s), abgleichUtc(3, 10, 12));
        const QString ganz
            = db.scalar(u"SELECT UID FROM TermineNeu WHERE GUIDOutlook = 'ALLDAY-4'"_s).toString();
        QVERIFY(
            kalvero::db::fromDb(terminWert(db, ganz, u"AllDayEventOutlook"_s), kalvero::db::ColumnType::Bool)
                .toBool());

        // The id in another case updates its row.
        QCOMPARE(terminWert(db, f.verknuepft, u"Betreff"_s).toString(), u"Geändert in Outlook"_s);
        QCOMPARE(terminZeit(db, f.verknuepft, u"Ende"_s), abgleichUm(3, 21, 15, 30));
        // Neither a second row was added nor the link rewritten in the event's spelling.
        QCOMPARE(
            db.scalar(u"SELECT COUNT(*) FROM TermineNeu WHERE GUIDOutlook = 'abcdef-link'"_s).toInt(), 0);

        // An event that starts before the exchange start is left alone.
        QCOMPARE(terminWert(db, f.frueh, u"Betreff"_s).toString(), u"Alt früh"_s);

        // A row with a two-character link is exported as a new event and linked to it.
        const QString id = terminWert(db, f.zweiZeichen, u"GUIDOutlook"_s).toString();
        QVERIFY(id.size() > 3);
        // Opened after the exchange, so the checks see what reached the file. The four events of
        // the fixture and the exported one make five.
        IcsCalendar kalender(f.pfad);
        kalender.load();
        QCOMPARE(kalender.count(), 5);
        const std::optional<CalendarItem> item = kalender.findById(id);
        QVERIFY(item);
        QCOMPARE(item->subject, u"Nur im Programm"_s);
        QCOMPARE(item->start, abgleichUm(3, 22, 11));
        QVERIFY(item->reminderSet);
        QCOMPARE(item->reminderMinutes, 10);
        // Export has to bring the two times together just as import does; otherwise the same row
        // would count as changed in the next run.
        QCOMPARE(terminZeit(db, f.zweiZeichen, u"LastModificationTime"_s), item->lastModified);

        // Follow-ups, rows before the start and rows whose event is gone stay out of the calendar.
        for (const QString &uid : { f.wiedervorlage, f.vorDemStart })
            QVERIFY(terminWert(db, uid, u"GUIDOutlook"_s).toString().isEmpty());
        QCOMPARE(terminWert(db, f.geloescht, u"Betreff"_s).toString(), u"In Outlook gelöscht"_s);
        // Exporting the row again would bring back an event that was deleted in the calendar.
        QVERIFY(!kalender.findById(u"WEG-0005"_s));
    }

    // The exchange converges: a second run writes nothing on either side.
    void zweiterLaufAendertNichts_data()
    {
        engines_data();
    }
    void zweiterLaufAendertNichts()
    {
        KALVERO_ENGINE_ROW();
        Abgleichsfixture f(postgres);
        f.abgleichen();
        const QStringList zeilen = abgleichStand(f.modul.db());
        const QByteArray datei = abgleichDatei(f.pfad);
        // Moves the clock forward for the rest of the test. If the second run stamped a row with
        // the current time, the snapshots would differ.
        const FesteUhr spaeter(abgleichUm(3, 16, 8));
        const Abgleichsergebnis e = f.abgleichen();
        // imKalenderGeloescht is left out of the sum, as it counts rows whose event is gone and
        // not writes.
        QCOMPARE(e.neuImportiert + e.importiertGeaendert + e.neuExportiert + e.exportiertGeaendert, 0);
        QCOMPARE(abgleichStand(f.modul.db()), zeilen);
        QCOMPARE(abgleichDatei(f.pfad), datei);
    }

    // A row changed in the program after the last exchange overwrites its event, and the next run
    // stays quiet.
    void geaenderteZeileWirdExportiert_data()
    {
        engines_data();
    }
    void geaenderteZeileWirdExportiert()
    {
        KALVERO_ENGINE_ROW();
        Abgleichsfixture f(postgres);
        f.abgleichen();
        Connection &db = f.modul.db();
        const FesteUhr spaeter(abgleichUm(3, 16, 8));
        // Sets the change time by hand, because plain SQL bypasses the dataset. 07:00 on 16 March
        // is later than the time the first run left in the row, and so makes the row the newer
        // side.
        db.exec(
            u"UPDATE TermineNeu SET Betreff = 'Im Programm geändert', LastModificationTime = :t WHERE UID = :u"_s,
            { { u"t"_s, abgleichUm(3, 16, 7) }, { u"u"_s, f.verknuepft } });
        const Abgleichsergebnis e = f.abgleichen();
        QCOMPARE(e.exportiertGeaendert, 1);
        QCOMPARE(e.importiertGeaendert, 0);
        IcsCalendar kalender(f.pfad);
        kalender.load();
        QCOMPARE(kalender.findById(u"abcdef-link"_s)->subject, u"Im Programm geändert"_s);
        // A third run shows that the export has also evened out the change times: the event just
        // written does not come back as an import.
        const Abgleichsergebnis danach = f.abgleichen();
        QCOMPARE(danach.importiertGeaendert + danach.exportiertGeaendert, 0);
    }

    // A calendar that cannot be read stops before anything is written.
    void kaputterKalender()
    {
        Abgleichsfixture f(false);
        QFile datei(f.pfad);
        // Truncate removes the old events, so the file holds nothing but text that is no calendar.
        QVERIFY(datei.open(QIODevice::WriteOnly | QIODevice::Truncate));
        datei.write("kein Kalender");
        datei.close();
        const QStringList vorher = abgleichStand(f.modul.db());
        // The error has to reach the caller, and it has to come before the first row is written,
        // which the snapshot then confirms.
        QVERIFY_THROWS_EXCEPTION(kalvero::ical::IcalError, f.abgleichen());
        QCOMPARE(abgleichStand(f.modul.db()), vorher);
    }

    // The single push of a linked row updates its event instead of adding a second one.
    void einzelnUebertragen_data()
    {
        engines_data();
    }
    void einzelnUebertragen()
    {
        KALVERO_ENGINE_ROW();
        Abgleichsfixture f(postgres);
        Connection &db = f.modul.db();
        kalvero::db::QueryDataset &t = *f.modul.dm.tableTermine;
        t.open();
        // The push takes no UID and works on the current row of the dataset, so locate has to
        // succeed first.
        QVERIFY(t.locate(u"UID"_s, f.verknuepft));
        IcsCalendar kalender(f.pfad);
        outlookEinzelnUebertragen(t, kalender);
        IcsCalendar danach(f.pfad);
        danach.load();
        QCOMPARE(danach.count(), 4);
        // In the full exchange the newer event wins over this row. A single push does not compare
        // times: "Alt" from the row replaces the subject of the event.
        QCOMPARE(danach.findById(u"ABCDEF-LINK"_s)->subject, u"Alt"_s);

        // The second case is a row without a link. The push adds an event, writes its id back to
        // the row and marks the source, which takes the calendar from four events to five.
        QVERIFY(t.locate(u"UID"_s, f.vorDemStart));
        outlookEinzelnUebertragen(t, kalender);
        const QString id = terminWert(db, f.vorDemStart, u"GUIDOutlook"_s).toString();
        QCOMPARE(terminWert(db, f.vorDemStart, u"Quelle"_s).toString(), u"MSOutlook"_s);
        IcsCalendar neu(f.pfad);
        neu.load();
        QCOMPARE(neu.count(), 5);
        QCOMPARE(neu.findById(id)->subject, u"Vor dem Start"_s);
    }

    // The appointment dialog's Outlook button: without a chosen store it says so.
    void ohneKalenderDatei()
    {
        // The path comes from a function, so it is asked for when needed and not fixed when the
        // object is built.
        IcsOutlookkalender kalender([] { return QString(); });
        try {
            // Empty arguments are enough here, since the missing file has to be reported before
            // the appointment matters.
            kalender.terminUebertragen({}, {});
            QFAIL("no error");
        } catch (const kalvero::Error &fehler) {
            // Compares with the function that supplies the text, so a new wording does not break
            // the test.
            QCOMPARE(fehler.message(), outlookKalenderFehltText());
        }
    }
};

QTEST_MAIN(TestOutlookabgleich)
#include "tst_outlookabgleich.moc"
