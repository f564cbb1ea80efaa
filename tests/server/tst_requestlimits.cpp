/*
 * Feeds byte sequences to HeadGuard and connection attempts to ConnectionCounter, and checks at
 * which point they refuse. Both guard tests build their HeadGuard with 3 header lines and 64 bytes
 * and look at the state after the last byte. The rows of headGuard_data() are laid out for exactly
 * these limits, so a change to the constructor arguments in headGuard() calls for new rows.
 */
#include "server/requestlimits.h"

#include <QtTest>

using namespace kalvero::server;

Q_DECLARE_METATYPE(HeadGuard::State)

class TestRequestLimits : public QObject
{
    Q_OBJECT

private slots:
    void headGuard_data();
    void headGuard();
    void headGuardStartsAfresh();
    void connectionCounter();
};

void TestRequestLimits::headGuard_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<HeadGuard::State>("state");
    const QByteArray line = "GET / HTTP/1.1\r\n";
    QTest::newRow("request line alone") << line << HeadGuard::State::Reading;
    QTest::newRow("head complete") << line + "Host: a\r\n\r\n" << HeadGuard::State::Complete;
    // An empty first line still takes the place of the request line, so only a later blank line
    // ends the head.
    QTest::newRow("blank line first is the request line") << QByteArray("\r\n") << HeadGuard::State::Reading;
    QTest::newRow("three header lines allowed") << line + "A: 1\r\nB: 2\r\nC: 3\r\n\r\n"
                                                << HeadGuard::State::Complete;
    QTest::newRow("fourth header line too many") << line + "A: 1\r\nB: 2\r\nC: 3\r\nD: 4\r\n"
                                                 << HeadGuard::State::TooManyLines;
    QTest::newRow("lines without carriage return count") << line + "A: 1\nB: 2\nC: 3\nD: 4\n"
                                                         << HeadGuard::State::TooManyLines;
    // The request line has 16 bytes: 48 more make exactly 64, which still fits, and 49 make 65.
    QTest::newRow("bytes at the limit")
        << line + QByteArray(64 - line.size(), 'a') << HeadGuard::State::Reading;
    QTest::newRow("one byte over the limit")
        << line + QByteArray(65 - line.size(), 'a') << HeadGuard::State::TooLarge;
}

void TestRequestLimits::headGuard()
{
    QFETCH(QByteArray, bytes);
    QFETCH(HeadGuard::State, state);
    HeadGuard guard(3, 64);
    for (const char byte : bytes)
        guard.feed(byte);
    QCOMPARE(guard.state(), state);
}

void TestRequestLimits::headGuardStartsAfresh()
{
    HeadGuard guard(3, 64);
    // The four bytes after the blank line must not move the guard out of Complete.
    for (const char byte : QByteArray("GET / HTTP/1.1\r\nA: 1\r\n\r\nbody"))
        guard.feed(byte);
    QCOMPARE(guard.state(), HeadGuard::State::Complete);
    guard.reset();
    QCOMPARE(guard.state(), HeadGuard::State::Reading);
    // The limits count from the reset: a full head fits again.
    for (const char byte : QByteArray("GET / HTTP/1.1\r\nA: 1\r\nB: 2\r\nC: 3\r\n\r\n"))
        guard.feed(byte);
    // The two heads have four header lines together, so a line count kept across reset() would
    // exceed three.
    QCOMPARE(guard.state(), HeadGuard::State::Complete);
}

void TestRequestLimits::connectionCounter()
{
    // Two connections per address, three in total.
    ConnectionCounter counter(2, 3);
    const QString first = QStringLiteral("10.0.0.1");
    const QString second = QStringLiteral("10.0.0.2");
    QVERIFY(counter.enter(first));
    QVERIFY(counter.enter(first));
    QVERIFY(!counter.enter(first));
    QVERIFY(counter.enter(second));
    QVERIFY2(!counter.enter(QStringLiteral("10.0.0.3")), "all together at their limit");
    counter.leave(first);
    // Passes only if the refused third attempt was not counted, since one leave() must free one
    // place.
    QVERIFY(counter.enter(first));
    counter.leave(QStringLiteral("10.0.0.9")); // never entered: changes nothing
    // This address holds just one place, but the total is back at three.
    QVERIFY(!counter.enter(second));
}

QTEST_GUILESS_MAIN(TestRequestLimits)
#include "tst_requestlimits.moc"
