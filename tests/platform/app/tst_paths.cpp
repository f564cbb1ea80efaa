/*
 * Checks where the program folder lies and that it is created on first use, plus the names of user
 * and computer. The folder is steered through environment variables, which belong to the whole
 * process, so cleanup() puts them back after each test.
 */
#include "platform/app/paths.h"
#include "testenv.h"
#include "tests/platform/app/testfiles.h"

#include <QDir>
#include <QFile>
#include <QtTest>

class TestPaths : public QObject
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
        qunsetenv("XDG_DATA_HOME");
    }

    void programFolderFromEnvironment()
    {
        // Only the parent exists at this point. programFolder() has to create the last part
        // itself, with access for the owner alone.
        const QString folder = kalvero::test::freshDir(QStringLiteral("neu")) + QStringLiteral("/Kalvero");
        qputenv("KALVERO_HOME", QFile::encodeName(folder));
        QCOMPARE(kalvero::programFolder(), folder + u'/');
        QVERIFY(QDir(folder).exists());
        QCOMPARE(kalvero::test::posixMode(folder), 0700u);
        // The result ends in exactly one slash, whether or not the variable already had one.
        qputenv("KALVERO_HOME", QFile::encodeName(folder + u'/'));
        QCOMPARE(kalvero::programFolder(), folder + u'/');
    }

    void programFolderDefaultsToTheUsersDataFolder()
    {
        const QString data = kalvero::test::freshDir(QStringLiteral("data"));
        // KALVERO_HOME is removed first, so that the folder below XDG_DATA_HOME is used.
        qunsetenv("KALVERO_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(data));
        QCOMPARE(kalvero::programFolder(), data + QStringLiteral("/Kalvero50/"));
        QVERIFY(QDir(data + QStringLiteral("/Kalvero50")).exists());
    }

    void userAndComputerAreKnown()
    {
        QVERIFY(!kalvero::windowsUserName().isEmpty());
        QVERIFY(kalvero::windowsUserName() != QLatin1String("Unknown"));
        QVERIFY(!kalvero::computerName().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPaths)
#include "tst_paths.moc"
