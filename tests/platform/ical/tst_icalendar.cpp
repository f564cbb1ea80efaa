/*
 * Checks that IcsCalendar reads, adds and updates calendar events, with either a single .ics file
 * or a folder as its store. A calendar is loaded first, then queried or changed, and flush()
 * writes the changes out. The tests that write therefore open a second IcsCalendar on the same
 * path and compare what it reads. Tests that change a file work on a copy of the fixture, so the
 * fixture stays as it is for the others.
 */
#include "platform/ical/icalendar.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using kalvero::ical::CalendarItem;
using kalvero::ical::IcalError;
using kalvero::ical::IcsCalendar;
using namespace Qt::StringLiterals;

namespace {

QString icsFixture()
{
    return kalvero::test::sourceDir() + u"/tests/correspondence/fixtures/outlook.ics"_s;
}

// QFile::copy() does not overwrite, so the target lies in a fresh folder. A failed copy ends the
// whole run, as the tests using it would have nothing to work on.
QString icsCopy(const QString &name)
{
    const QString target = kalvero::test::freshDir(name) + u"/kalender.ics"_s;
    if (!QFile::copy(icsFixture(), target))
        qFatal("cannot copy the calendar fixture");
    // The copy takes over the fixture's permissions. From a read-only source tree it would be
    // unwritable, and flush() could not store anything.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return target;
}

// A file that cannot be opened gives an empty array, which looks the same as an empty file.
QByteArray icsBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Takes the parts in UTC and returns local time, so the expected value holds in whatever time zone
// the test runs.
QDateTime icsUtc(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC).toLocalTime();
}

// The semicolon, commas and line break have a meaning of their own in iCalendar text and must be
// escaped when written. The id stays empty, since add() gives one.
CalendarItem icsBeispiel()
{
    CalendarItem item;
    item.start = QDateTime(QDate(2026, 4, 2), QTime(8, 30));
    item.end = QDateTime(QDate(2026, 4, 2), QTime(9, 45));
    item.subject = u"Beratung Müller; Ä, Ö, Ü"_s;
    item.body = u"Zeile 1\nZeile 2, mit Komma"_s;
    item.reminderSet = true;
    item.reminderMinutes = 15;
    return item;
}

} // namespace

class TestIcalendar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    void liestDieEreignisse()
    {
        IcsCalendar kalender(icsFixture());
        kalender.load();
        QCOMPARE(kalender.count(), 4);
        const CalendarItem a = kalender.item(0);
        QCOMPARE(a.id, u"NEU-0001"_s);
        QCOMPARE(a.start, QDateTime(QDate(2026, 3, 20), QTime(9, 0)));
        QCOMPARE(a.end, QDateTime(QDate(2026, 3, 20), QTime(10, 0)));
        QCOMPARE(a.subject, u"Neuer Termin aus Outlook"_s);
        QCOMPARE(a.body, u"Notiz A"_s);
        QVERIFY(a.reminderSet);
        QCOMPARE(a.reminderMinutes, 30);
        QCOMPARE(a.lastModified, icsUtc(2026, 3, 10, 12, 0));
        const CalendarItem ganz = kalender.item(3);
        QVERIFY(ganz.allDay);
        QCOMPARE(ganz.start, QDateTime(QDate(2026, 3, 25), QTime(0, 0)));
        // The end of an all-day event is exclusive: one day on 25 March ends at midnight of the
        // 26th.
        QCOMPARE(ganz.end, QDateTime(QDate(2026, 3, 26), QTime(0, 0)));
        QVERIFY(!ganz.reminderSet);
    }

    void findetDieIdOhneRuecksichtAufGrossschreibung()
    {
        IcsCalendar kalender(icsFixture());
        kalender.load();
        QVERIFY(kalender.findById(u"ABCDEF-LINK"_s));
        QCOMPARE(kalender.findById(u"ABCDEF-LINK"_s)->subject, u"Geändert in Outlook"_s);
        // An unknown id gives an empty result here, whereas update() with an unknown id throws.
        QVERIFY(!kalender.findById(u"gibt-es-nicht"_s));
    }

    // A written event reads back with every value, text with commas, umlauts and line breaks
    // included, in the file store and in the folder store.
    void neuesEreignisRundreise_data()
    {
        QTest::addColumn<bool>("ordner");
        QTest::newRow("file") << false;
        QTest::newRow("folder") << true;
    }
    void neuesEreignisRundreise()
    {
        QFETCH(bool, ordner);
        // The file store starts with the events of the fixture, the folder store with none. That
        // is why the count is compared with the one from before.
        const QString pfad = ordner ? kalvero::test::freshDir(u"ordner"_s) : icsCopy(u"rundreise"_s);
        // The 5 seconds make sure that the time of change is not cut to whole minutes when stored.
        const QDateTime jetzt(QDate(2026, 3, 30), QTime(12, 0, 5));
        IcsCalendar kalender(pfad);
        kalender.load();
        const int vorher = kalender.count();
        const CalendarItem neu = kalender.add(icsBeispiel(), jetzt);
        QVERIFY(neu.id.size() > 3);
        QCOMPARE(neu.lastModified, jetzt);
        kalender.flush();

        // A new object knows nothing of the event added above, so what it finds has come from the
        // disk.
        IcsCalendar wieder(pfad);
        wieder.load();
        QCOMPARE(wieder.count(), vorher + 1);
        const std::optional<CalendarItem> gelesen = wieder.findById(neu.id);
        QVERIFY(gelesen);
        const CalendarItem erwartet = icsBeispiel();
        QCOMPARE(gelesen->start, erwartet.start);
        QCOMPARE(gelesen->end, erwartet.end);
        QCOMPARE(gelesen->subject, erwartet.subject);
        QCOMPARE(gelesen->body, erwartet.body);
        QCOMPARE(gelesen->reminderSet, true);
        QCOMPARE(gelesen->reminderMinutes, 15);
        QCOMPARE(gelesen->lastModified, jetzt);
        // The folder was empty at the start, so exactly one file shows that the event went into a
        // file of its own.
        if (ordner)
            QCOMPARE(QDir(pfad).entryList({ u"*.ics"_s }, QDir::Files).size(), 1);
    }

    // What the program does not know of an event (here its category) is kept by an update.
    void aenderungBehaeltFremdeEigenschaften()
    {
        const QString pfad = icsCopy(u"fremd"_s);
        IcsCalendar kalender(pfad);
        kalender.load();
        // A copy of the stored event: the changes below reach the calendar only through update().
        CalendarItem a = *kalender.findById(u"NEU-0001"_s);
        a.subject = u"Neu benannt"_s;
        a.reminderSet = false;
        const QDateTime jetzt(QDate(2026, 3, 30), QTime(12, 0));
        // update() returns the time of change it has set, which is the one passed in.
        QCOMPARE(kalender.update(a, jetzt), jetzt);
        kalender.flush();
        const QByteArray text = icsBytes(pfad);
        QVERIFY(text.contains("CATEGORIES:Kunden"));
        // Switching the reminder off must take the whole alarm block out of the file. The lines
        // are searched with CRLF, the line end that iCalendar prescribes.
        QVERIFY(!text.contains("BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Erinnerung"));
        IcsCalendar wieder(pfad);
        wieder.load();
        QCOMPARE(wieder.findById(u"NEU-0001"_s)->subject, u"Neu benannt"_s);
        QVERIFY(!wieder.findById(u"NEU-0001"_s)->reminderSet);
    }

    void unbekannteIdIstEinFehler()
    {
        IcsCalendar kalender(icsCopy(u"unbekannt"_s));
        kalender.load();
        CalendarItem x = icsBeispiel();
        // Only the id is wrong, the rest is a valid event. update() must not add it as a new one
        // instead.
        x.id = u"fehlt"_s;
        QVERIFY_THROWS_EXCEPTION(IcalError, kalender.update(x, QDateTime::currentDateTime()));
    }

    void ungueltigeQuelle_data()
    {
        QTest::addColumn<QByteArray>("inhalt");
        // Tells a missing file from an empty one, as both rows have the same empty content.
        QTest::addColumn<bool>("anlegen");
        QTest::newRow("missing file") << QByteArray() << false;
        QTest::newRow("empty file") << QByteArray() << true;
        QTest::newRow("vcard instead")
            << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:X\r\nEND:VCARD\r\n") << true;
    }
    void ungueltigeQuelle()
    {
        QFETCH(QByteArray, inhalt);
        QFETCH(bool, anlegen);
        const QString pfad = kalvero::test::freshDir(u"kaputt"_s) + u"/k.ics"_s;
        if (anlegen) {
            // The file object ends with this block, which closes it and writes its buffer out
            // before load() reads the path.
            QFile f(pfad);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(inhalt);
        }
        IcsCalendar kalender(pfad);
        try {
            kalender.load();
            QFAIL("no error");
        } catch (const IcalError &fehler) {
            // The message has to name the file, so that the user can tell which calendar could not
            // be read.
            QVERIFY(fehler.message().contains(u"k.ics"_s));
        }
    }

    void leereDateiAnlegen()
    {
        const QString pfad = kalvero::test::freshDir(u"leer"_s) + u"/neu.ics"_s;
        // Must write more than an empty file, because load() refuses one of 0 bytes, as the "empty
        // file" row of ungueltigeQuelle_data() shows.
        IcsCalendar::createEmptyFile(pfad);
        IcsCalendar kalender(pfad);
        kalender.load();
        QCOMPARE(kalender.count(), 0);
    }
};

QTEST_MAIN(TestIcalendar)
#include "tst_icalendar.moc"
