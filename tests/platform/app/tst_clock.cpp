/*
 * Pins the clock to a chosen moment and checks the local, UTC and date readings taken from it. The
 * pinned moment is static state of the process, so cleanup() resets it after each test and none
 * inherits another's time.
 */
#include "platform/app/clock.h"

#include <QtTest>

using kalvero::Clock;

class TestClock : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        Clock::reset();
    }

    void fixedMomentIsReturned()
    {
        // One second before midnight on a leap day: today() must take its date from the same
        // pinned moment as now().
        const QDateTime moment(QDate(2024, 2, 29), QTime(23, 59, 59));
        Clock::setFixed(moment);
        QCOMPARE(Clock::now(), moment);
        QCOMPARE(Clock::today(), QDate(2024, 2, 29));
    }

    void utcIsTheSameMoment()
    {
        const QDateTime moment(QDate(2024, 3, 31), QTime(2, 30, 0));
        Clock::setFixed(moment);
        QCOMPARE(Clock::nowUtc(), moment.toUTC());
        QCOMPARE(Clock::nowUtc().timeSpec(), Qt::UTC);
        Clock::reset();
        // The system clock: both readings a moment apart, not an hour.
        QVERIFY(qAbs(Clock::nowUtc().secsTo(Clock::now())) < 60);
        QCOMPARE(Clock::nowUtc().timeSpec(), Qt::UTC);
    }

    void resetReturnsToTheSystemClock()
    {
        const QDateTime past(QDate(2001, 1, 1), QTime(0, 0));
        Clock::setFixed(past);
        Clock::reset();
        QVERIFY(Clock::now() > past);
        QVERIFY(Clock::now().isValid());
    }
};

QTEST_GUILESS_MAIN(TestClock)
#include "tst_clock.moc"
