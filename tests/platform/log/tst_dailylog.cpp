/*
 * Pins down what the daily log puts on disk by comparing the raw bytes of its files with expected
 * text. Tests that check an entry's time stamp set Clock to a fixed moment before they write,
 * because the entry takes both its stamp and its file from there. The fixed time is shared by the
 * whole process, so it is undone after each test, and each test asks for its folder anew.
 */
#include "platform/app/clock.h"
#include "platform/log/dailylog.h"
#include "testenv.h"

#include <QFile>
#include <QtTest>

using kalvero::Clock;
using kalvero::DailyLog;

namespace {

// A file that cannot be opened reads as empty, so a missing log fails the comparison with expected
// text. Without text mode, a "\r\n" on disk would show up as a mismatch.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QDateTime at(int year, int month, int day, int hour, int minute, int second)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

} // namespace

class TestDailyLog : public QObject
{
    Q_OBJECT

    QString m_folder;

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    void init()
    {
        m_folder = kalvero::test::freshDir(QStringLiteral("log"));
    }

    // Runs after failed tests too; otherwise a fixed time would leak into the test that relies on
    // Clock::today().
    void cleanup()
    {
        Clock::reset();
    }

    void fileNameJoinsYearMonthDay()
    {
        QCOMPARE(
            DailyLog(m_folder).fileNameFor(QDate(2024, 3, 5)), m_folder + QStringLiteral("/2024_03_05.txt"));
        // A folder that already ends in a slash must not give a double slash.
        QCOMPARE(DailyLog(m_folder + u'/').fileNameFor(QDate(2024, 12, 31)),
            m_folder + QStringLiteral("/2024_12_31.txt"));
    }

    void entriesOfADayShareOneFileInCallOrder()
    {
        DailyLog log(m_folder);
        Clock::setFixed(at(2024, 3, 5, 14, 7, 33));
        log.write(QStringLiteral("KEIN INTERNET VERFÜGBAR"));
        Clock::setFixed(at(2024, 3, 5, 23, 59, 59));
        // The free function must append to the file that the still living log object wrote before.
        kalvero::writeLogEntry(m_folder, QStringLiteral("Download erfolgreich: Kontakt.fr3"));
        QCOMPARE(readAll(log.fileNameFor(QDate(2024, 3, 5))),
            QStringLiteral("05.03.2024 14:07:33 KEIN INTERNET VERFÜGBAR\n"
                           "05.03.2024 23:59:59 Download erfolgreich: Kontakt.fr3\n")
                .toUtf8());
    }

    void entryAfterMidnightStartsTheNextFile()
    {
        DailyLog log(m_folder);
        Clock::setFixed(at(2024, 3, 5, 23, 59, 59));
        log.write(QStringLiteral("vorher"));
        // The same object writes on both days, so the file has to be chosen at each write, not at
        // construction.
        Clock::setFixed(at(2024, 3, 6, 0, 0, 0));
        log.write(QStringLiteral("nachher"));
        QCOMPARE(readAll(log.fileNameFor(QDate(2024, 3, 5))), QByteArray("05.03.2024 23:59:59 vorher\n"));
        QCOMPARE(readAll(log.fileNameFor(QDate(2024, 3, 6))), QByteArray("06.03.2024 00:00:00 nachher\n"));
    }

    void lineBreaksStayInsideTheEntry()
    {
        Clock::setFixed(at(2024, 3, 5, 8, 0, 0));
        DailyLog log(m_folder);
        // "\r\n" and "\n" each become one space, so the text that imitates a time stamp cannot
        // start a line of its own.
        log.write(QStringLiteral("Fehler:\r\n05.03.2024 08:00:00 gefälscht\nEnde"));
        QCOMPARE(readAll(log.fileNameFor(QDate(2024, 3, 5))),
            QStringLiteral("05.03.2024 08:00:00 Fehler: 05.03.2024 08:00:00 gefälscht Ende\n").toUtf8());
    }

    void missingFolderIsCreated()
    {
        Clock::setFixed(at(2024, 3, 5, 8, 0, 0));
        const QString folder = m_folder + QStringLiteral("/neu/log");
        DailyLog(folder).write(QStringLiteral("x"));
        QVERIFY(QFile::exists(folder + QStringLiteral("/2024_03_05.txt")));
    }

    void unwritableLogLosesTheEntryWithoutThrowing()
    {
        // A file where the folder should be stops root as well as any user.
        const QString blocker = m_folder + QStringLiteral("/datei");
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        DailyLog log(blocker + QStringLiteral("/log"));
        log.write(QStringLiteral("geht verloren"));
        QVERIFY(!QFile::exists(log.fileNameFor(Clock::today())));
    }
};

QTEST_GUILESS_MAIN(TestDailyLog)
#include "tst_dailylog.moc"
