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
    void successClearsTheAddressRecord();
    void successKeepsTheAccountRecord();
    void accountWaits_data();
    void accountWaits();
    void guessingFromManyAddressesStaysSlow();
    void floodKeepsTheRecordsBounded();
    void recordIsForgottenAfterQuietTime();

private:
    void fail(LoginThrottle &throttle, int times, const QString &address = QStringLiteral("10.0.0.1"),
        const QString &account = QStringLiteral("mobil"));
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

void TestLoginThrottle::fail(
    LoginThrottle &throttle, int times, const QString &address, const QString &account)
{
    for (int i = 0; i < times; ++i)
        throttle.failed(address, account);
}

void TestLoginThrottle::freeFailuresDoNotWait()
{
    LoginThrottle throttle(5, 60);
    fail(throttle, 5);
    QCOMPARE(throttle.waitSeconds(QStringLiteral("10.0.0.1"), QStringLiteral("mobil")), 0);
    throttle.failed(QStringLiteral("10.0.0.1"), QStringLiteral("mobil"));
    QCOMPARE(throttle.waitSeconds(QStringLiteral("10.0.0.1"), QStringLiteral("mobil")), 1);
}

void TestLoginThrottle::waitDoublesUpToTheLimit()
{
    LoginThrottle throttle(5, 60);
    fail(throttle, 9); // the fourth failure over the free ones
    QCOMPARE(throttle.waitSeconds(QStringLiteral("10.0.0.1"), QStringLiteral("mobil")), 8);
    Clock::setFixed(m_now.addSecs(3));
    QCOMPARE(throttle.waitSeconds(QStringLiteral("10.0.0.1"), QStringLiteral("mobil")), 5);
    Clock::setFixed(m_now.addSecs(8));
    QCOMPARE(throttle.waitSeconds(QStringLiteral("10.0.0.1"), QStringLiteral("mobil")), 0);
    fail(throttle, 40);
    QCOMPARE(throttle.waitSeconds(QStringLiteral("10.0.0.1"), QStringLiteral("mobil")), 60);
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
    QCOMPARE(throttle.waitSeconds(QStringLiteral("10.0.0.1"), QStringLiteral("mobil")), wait);
}

void TestLoginThrottle::addressesCountApart()
{
    LoginThrottle throttle(2, 60);
    fail(throttle, 3, QStringLiteral("10.0.0.1"));
    QVERIFY(throttle.waitSeconds(QStringLiteral("10.0.0.1"), QStringLiteral("mobil")) > 0);
    QCOMPARE(throttle.waitSeconds(QStringLiteral("10.0.0.2"), QStringLiteral("anna")), 0);
}

void TestLoginThrottle::successClearsTheAddressRecord()
{
    LoginThrottle throttle(2, 60);
    fail(throttle, 2);
    throttle.succeeded(QStringLiteral("10.0.0.1"));
    fail(throttle, 2, QStringLiteral("10.0.0.1"), QStringLiteral("anna"));
    QCOMPARE(throttle.waitSeconds(QStringLiteral("10.0.0.1"), QStringLiteral("anna")), 0);
}

// The mobile client logs in with every request: were its success to clear the
// account's record, someone guessing alongside would get the free failures anew each time.
void TestLoginThrottle::successKeepsTheAccountRecord()
{
    LoginThrottle throttle(2, 60);
    fail(throttle, 6, QStringLiteral("10.0.0.1"));
    throttle.succeeded(QStringLiteral("10.0.0.9"));
    // The name's seventh failure, not a first one after a clean start: 16 s.
    throttle.failed(QStringLiteral("10.0.0.2"), QStringLiteral("mobil"));
    QCOMPARE(throttle.waitSeconds(QStringLiteral("10.0.0.2"), QStringLiteral("mobil")), 16);
}

void TestLoginThrottle::accountWaits_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("laterMs");
    QTest::addColumn<int>("wait");
    // Ten failures on the account from 10.0.0.1: its wait is 16 s.
    QTest::newRow("the failing address waits the account's whole wait") << "10.0.0.1" << 0 << 16;
    QTest::newRow("another address that failed once waits it too") << "10.0.0.2" << 0 << 16;
    QTest::newRow("an address without failures waits the first wait") << "10.0.0.3" << 0 << 1;
    QTest::newRow("and is let in after it") << "10.0.0.3" << 1000 << 0;
}

void TestLoginThrottle::accountWaits()
{
    QFETCH(QString, address);
    QFETCH(int, laterMs);
    QFETCH(int, wait);
    LoginThrottle throttle(5, 60);
    fail(throttle, 10, QStringLiteral("10.0.0.1"));
    // 10.0.0.2 failed once, on another account, before.
    Clock::setFixed(m_now.addSecs(-10));
    throttle.failed(QStringLiteral("10.0.0.2"), QStringLiteral("anna"));
    Clock::setFixed(m_now.addMSecs(laterMs));
    QCOMPARE(throttle.waitSeconds(address, QStringLiteral("mobil")), wait);
    // Another account is not held up by the guessing on this one.
    QCOMPARE(throttle.waitSeconds(QStringLiteral("10.0.0.3"), QStringLiteral("anna")), 0);
}

// Guesses at one account's password from 50 addresses for a minute, each
// address trying again whenever it may: without the account's own record
// every address would get its free failures and its doubling waits (about 540
// checks); with it, each address gets about one check, and not more than one a
// second in all.
void TestLoginThrottle::guessingFromManyAddressesStaysSlow()
{
    LoginThrottle throttle(5, 60);
    int checks = 0;
    for (int tenth = 0; tenth < 600; ++tenth) {
        Clock::setFixed(m_now.addMSecs(tenth * 100));
        for (int host = 1; host <= 50; ++host) {
            const QString address = QStringLiteral("10.0.1.%1").arg(host);
            if (throttle.waitSeconds(address, QStringLiteral("mobil")) == 0) {
                ++checks;
                throttle.failed(address, QStringLiteral("mobil"));
            }
        }
    }
    QVERIFY2(checks <= 50 + 5, qPrintable(QString::number(checks)));
    // The next minute the addresses are all known to fail: a check or two more.
    const int firstMinute = checks;
    for (int second = 60; second < 120; ++second) {
        Clock::setFixed(m_now.addSecs(second));
        for (int host = 1; host <= 50; ++host) {
            const QString address = QStringLiteral("10.0.1.%1").arg(host);
            if (throttle.waitSeconds(address, QStringLiteral("mobil")) == 0) {
                ++checks;
                throttle.failed(address, QStringLiteral("mobil"));
            }
        }
    }
    QVERIFY2(checks - firstMinute <= 2, qPrintable(QString::number(checks - firstMinute)));
    // The rightful user, from an address of their own, is checked after at most the first wait.
    QVERIFY(throttle.waitSeconds(QStringLiteral("10.0.2.1"), QStringLiteral("mobil")) <= 1);
}

// Invented names and addresses by the thousand do not grow the records
// without bound, nor push out the record of the account under attack.
void TestLoginThrottle::floodKeepsTheRecordsBounded()
{
    LoginThrottle throttle(5, 60);
    fail(throttle, 12, QStringLiteral("10.0.0.1"));
    for (int i = 0; i < 3 * LoginThrottle::maxRecords; ++i) {
        Clock::setFixed(m_now.addMSecs(i));
        throttle.failed(QStringLiteral("172.%1.%2.%3").arg(i / 65536).arg(i / 256 % 256).arg(i % 256),
            QStringLiteral("name-%1").arg(i));
    }
    QVERIFY(throttle.recordCount() <= 2 * LoginThrottle::maxRecords);
    QCOMPARE(throttle.waitSeconds(QStringLiteral("10.0.0.1"), QStringLiteral("mobil")), 60 - 12);
}

void TestLoginThrottle::recordIsForgottenAfterQuietTime()
{
    LoginThrottle throttle(2, 60);
    fail(throttle, 4);
    Clock::setFixed(m_now.addSecs(16 * 60));
    throttle.failed(QStringLiteral("10.0.0.1"), QStringLiteral("mobil"));
    QCOMPARE(throttle.waitSeconds(QStringLiteral("10.0.0.1"), QStringLiteral("mobil")), 0);
}

QTEST_GUILESS_MAIN(TestLoginThrottle)
#include "tst_loginthrottle.moc"
