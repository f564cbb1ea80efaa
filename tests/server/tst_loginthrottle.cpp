#include "platform/app/clock.h"
#include "server/loginthrottle.h"

#include <QtTest>

using namespace kalvero;
using namespace kalvero::server;

class TestLoginThrottle : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void freeFailuresDoNotWait();
    void waitDoublesUpToTheLimit();
    void waitIsRoundedUp_data();
    void waitIsRoundedUp();
    void addressesCountApart();
    void successClearsTheRecord();
    void recordIsForgottenAfterQuietTime();

private:
    void fail(LoginThrottle &throttle, int times, const QString &address = QStringLiteral("10.0.0.1"));
    QDateTime m_now;
};

void TestLoginThrottle::init()
{
    m_now = QDateTime(QDate(2024, 3, 5), QTime(10, 0, 0));
    Clock::setFixed(m_now);
}

void TestLoginThrottle::cleanup()
{
    Clock::reset();
}

void TestLoginThrottle::fail(LoginThrottle &throttle, int times, const QString &address)
{
    for (int i = 0; i < times; ++i)
        throttle.failed(address);
}

void TestLoginThrottle::freeFailuresDoNotWait()
{
    LoginThrottle throttle(5, 60);
    fail(throttle, 5);
    QCOMPARE(throttle.waitSeconds(QStringLiteral("10.0.0.1")), 0);
    throttle.failed(QStringLiteral("10.0.0.1"));
    QCOMPARE(throttle.waitSeconds(QStringLiteral("10.0.0.1")), 1);
}

void TestLoginThrottle::waitDoublesUpToTheLimit()
{
    LoginThrottle throttle(5, 60);
    fail(throttle, 9); // the fourth failure over the free ones
    QCOMPARE(throttle.waitSeconds(QStringLiteral("10.0.0.1")), 8);
    Clock::setFixed(m_now.addSecs(3));
    QCOMPARE(throttle.waitSeconds(QStringLiteral("10.0.0.1")), 5);
    Clock::setFixed(m_now.addSecs(8));
    QCOMPARE(throttle.waitSeconds(QStringLiteral("10.0.0.1")), 0);
    fail(throttle, 40);
    QCOMPARE(throttle.waitSeconds(QStringLiteral("10.0.0.1")), 60);
}

void TestLoginThrottle::waitIsRoundedUp_data()
{
    QTest::addColumn<int>("failures");
    QTest::addColumn<int>("laterMs");
    QTest::addColumn<int>("wait");
    QTest::newRow("first wait just after the sixth failure") << 6 << 1 << 1;
    QTest::newRow("first wait a moment before its end") << 6 << 999 << 1;
    QTest::newRow("first wait over after one second") << 6 << 1000 << 0;
    QTest::newRow("second wait half a second in") << 7 << 500 << 2;
    QTest::newRow("second wait in its last second") << 7 << 1001 << 1;
    QTest::newRow("second wait over after two seconds") << 7 << 2000 << 0;
}

void TestLoginThrottle::waitIsRoundedUp()
{
    QFETCH(int, failures);
    QFETCH(int, laterMs);
    QFETCH(int, wait);
    LoginThrottle throttle(5, 60);
    fail(throttle, failures);
    Clock::setFixed(m_now.addMSecs(laterMs));
    QCOMPARE(throttle.waitSeconds(QStringLiteral("10.0.0.1")), wait);
}

void TestLoginThrottle::addressesCountApart()
{
    LoginThrottle throttle(2, 60);
    fail(throttle, 3, QStringLiteral("10.0.0.1"));
    QVERIFY(throttle.waitSeconds(QStringLiteral("10.0.0.1")) > 0);
    QCOMPARE(throttle.waitSeconds(QStringLiteral("10.0.0.2")), 0);
}

void TestLoginThrottle::successClearsTheRecord()
{
    LoginThrottle throttle(2, 60);
    fail(throttle, 2);
    throttle.succeeded(QStringLiteral("10.0.0.1"));
    fail(throttle, 2);
    QCOMPARE(throttle.waitSeconds(QStringLiteral("10.0.0.1")), 0);
}

void TestLoginThrottle::recordIsForgottenAfterQuietTime()
{
    LoginThrottle throttle(2, 60);
    fail(throttle, 4);
    Clock::setFixed(m_now.addSecs(16 * 60));
    throttle.failed(QStringLiteral("10.0.0.1"));
    QCOMPARE(throttle.waitSeconds(QStringLiteral("10.0.0.1")), 0);
}

QTEST_GUILESS_MAIN(TestLoginThrottle)
#include "tst_loginthrottle.moc"
