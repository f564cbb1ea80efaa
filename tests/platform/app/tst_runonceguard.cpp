/*
 * Checks that one program runs once per program folder and that a second start makes the first
 * come forward. Two guards in one process stand for two starts, and scopes decide when an instance
 * ends. For the crash the test program starts itself again with a special argument, and main()
 * then takes the guard and exits without cleaning up. KALVERO_HOME selects the installation, so
 * cleanup() restores it.
 */
#include "platform/app/runonceguard.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>
#include <cstdlib>

using kalvero::RunOnceGuard;

namespace {

const char *const holdAndCrash = "--hold-guard-and-crash";
const QString key = QStringLiteral("Kalvero50");

} // namespace

class TestRunOnceGuard : public QObject
{
    Q_OBJECT

    QByteArray m_home;

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
        m_home = qgetenv("KALVERO_HOME");
    }

    void cleanup()
    {
        qputenv("KALVERO_HOME", m_home);
    }

    void secondStartRaisesTheFirst()
    {
        RunOnceGuard first(key);
        QSignalSpy raised(&first, &RunOnceGuard::raiseRequested);
        QVERIFY(first.tryAcquire());
        RunOnceGuard second(key);
        QVERIFY(!second.tryAcquire());
        // The request of the second guard arrives through the event loop, which wait() keeps
        // running.
        QVERIFY(raised.wait());
        QCOMPARE(raised.count(), 1);
    }

    void otherProgramsAndFoldersRunBesideIt()
    {
        RunOnceGuard main(key);
        QVERIFY(main.tryAcquire());
        RunOnceGuard server(QStringLiteral("KalveroServer"));
        QVERIFY(server.tryAcquire());
        // Same key, other folder, while the first guard is still held: the folder is part of what
        // tells two guards apart.
        qputenv("KALVERO_HOME",
            QFile::encodeName(kalvero::test::freshDir(QStringLiteral("zweite Installation"))));
        RunOnceGuard otherInstallation(key);
        QVERIFY(otherInstallation.tryAcquire());
    }

    void endedInstanceFreesTheGuard()
    {
        {
            RunOnceGuard first(key);
            QVERIFY(first.tryAcquire());
        }
        RunOnceGuard next(key);
        QVERIFY(next.tryAcquire());
    }

    void crashedInstanceDoesNotBlock()
    {
        QProcess child;
        // The child inherits KALVERO_HOME and so competes for the same guard. Its exit code 0
        // proves that it really held the guard before it ended.
        child.start(QCoreApplication::applicationFilePath(), { QString::fromLatin1(holdAndCrash) });
        QVERIFY(child.waitForFinished());
        QCOMPARE(child.exitCode(), 0);
        RunOnceGuard next(key);
        QVERIFY(next.tryAcquire());
    }
};

// Written out instead of using the macro, because the special argument must be handled before
// QTest reads the command line.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], holdAndCrash) == 0) {
        // Leaves lock file and socket behind, as a crash would.
        RunOnceGuard guard(key);
        // _Exit() runs no destructors, so the guard gets no chance to release anything.
        std::_Exit(guard.tryAcquire() ? 0 : 1);
    }
    TestRunOnceGuard test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_runonceguard.moc"
