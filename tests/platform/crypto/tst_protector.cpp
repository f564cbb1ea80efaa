/*
 * Exercises Protector, which turns clear text into a stored form beginning with kvp1: and back,
 * using a key kept in a file. Some tests go through the shared Protector::instance() and its
 * default key file; the others build their own objects on paths in m_dir to control which key is
 * used. Text without the prefix comes back unchanged, while a prefixed value that cannot be read
 * must raise CryptoError.
 */
#include "platform/crypto/protector.h"
#include "testenv.h"
#include "tests/platform/app/testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>
#include <thread>

using kalvero::CryptoError;
using kalvero::Protector;

class TestProtector : public QObject
{
    Q_OBJECT

    QString m_dir;

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    void init()
    {
        // Qt Test calls init before each test function and each data row, so none of them works
        // with a key file left by the one before.
        m_dir = kalvero::test::freshDir(QStringLiteral("keys"));
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("clear");
        QTest::newRow("empty") << QString();
        QTest::newRow("password") << QStringLiteral("geheim123");
        QTest::newRow("umlauts and euro") << QStringLiteral("Pässwörd € ß");
        QTest::newRow("long token") << QString(5000, u'x');
    }
    void roundTrip()
    {
        QFETCH(QString, clear);
        const Protector &protector = Protector::instance();
        const QString stored = protector.protect(clear);
        QVERIFY(Protector::isProtected(stored));
        QVERIFY(stored.startsWith(QLatin1String("kvp1:")));
        // Every string contains the empty one, so the check below would fail for the row without
        // text.
        if (!clear.isEmpty())
            QVERIFY(!stored.contains(clear));
        QCOMPARE(protector.unprotect(stored), clear);
        // A fresh nonce each time: equal passwords do not look equal in the file.
        QVERIFY(protector.protect(clear) != stored);
    }

    void clearValuesFromOlderFilesPassThrough()
    {
        QCOMPARE(Protector::instance().unprotect(QStringLiteral("proxy-passwort")),
            QStringLiteral("proxy-passwort"));
        QCOMPARE(Protector::instance().unprotect(QString()), QString());
        QVERIFY(!Protector::isProtected(QStringLiteral("proxy-passwort")));
    }

    void defaultKeyFileIsPrivate()
    {
        // Makes sure the key file exists before its size and mode are read, even when this test
        // runs alone.
        Protector::instance().protect(QStringLiteral("x"));
        const QString keyFile = Protector::instance().keyFile();
        QCOMPARE(keyFile, qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/kalvero/protect.key"));
        QCOMPARE(QFileInfo(keyFile).size(), 32);
        QCOMPARE(kalvero::test::posixMode(keyFile), 0600u);
        QCOMPARE(kalvero::test::posixMode(QFileInfo(keyFile).path()), 0700u);
    }

    void secondProtectorReadsTheFirstsValues()
    {
        const QString keyFile = m_dir + QStringLiteral("/protect.key");
        const QString stored = Protector(keyFile).protect(QStringLiteral("Tokenwert"));
        QCOMPARE(Protector(keyFile).unprotect(stored), QStringLiteral("Tokenwert"));
    }

    void programsMakingTheKeyAtOnceAgree()
    {
        const QString keyFile = m_dir + QStringLiteral("/gleichzeitig.key");
        const Protector a(keyFile);
        const Protector b(keyFile);
        QString fromA, fromB;
        // Neither object has protected anything yet, so both threads need the key before its file
        // exists. Each writes its own string, and both are joined before either string is read.
        std::thread first([&] { fromA = a.protect(QStringLiteral("von a")); });
        std::thread second([&] { fromB = b.protect(QStringLiteral("von b")); });
        first.join();
        second.join();
        // Each value is read by the other object: had the threads ended up with different keys,
        // this would throw.
        QCOMPARE(b.unprotect(fromA), QStringLiteral("von a"));
        QCOMPARE(a.unprotect(fromB), QStringLiteral("von b"));
        QCOMPARE(QDir(m_dir).entryList(QDir::Files), QStringList { QStringLiteral("gleichzeitig.key") });
    }

    void tamperedValuesFail_data()
    {
        QTest::addColumn<int>("position"); // of the base64 character to change; -1: cut the value
        // Positions count from the start of the stored text, where the prefix takes 0 to 4, so 6
        // is the second base64 character.
        QTest::newRow("nonce changed") << 6;
        QTest::newRow("cipher text changed") << 25;
        QTest::newRow("tag changed") << -2;
        QTest::newRow("cut short") << -1;
    }
    void tamperedValuesFail()
    {
        QFETCH(int, position);
        QString stored = Protector::instance().protect(QStringLiteral("geheimer Wert"));
        if (position == -1) {
            stored.chop(8);
        } else {
            // -2 ends up here: the third character from the end, ahead of the one or two = signs
            // that base64 padding may add.
            const qsizetype at = position >= 0 ? position : stored.size() - 3;
            // An A becomes B and anything else becomes A, so the character surely changes and
            // stays within the base64 alphabet.
            stored[at] = stored[at] == u'A' ? u'B' : u'A';
        }
        QVERIFY_THROWS_EXCEPTION(CryptoError, Protector::instance().unprotect(stored));
    }

    void garbageAfterThePrefixFails()
    {
        // The prefix keeps this from passing through as a clear value.
        QVERIFY_THROWS_EXCEPTION(
            CryptoError, Protector::instance().unprotect(QStringLiteral("kvp1:%%%nicht base64")));
    }

    void anotherUsersKeyCannotRead()
    {
        const QString stored = Protector(m_dir + QStringLiteral("/a.key")).protect(QStringLiteral("x"));
        QVERIFY_THROWS_EXCEPTION(CryptoError, Protector(m_dir + QStringLiteral("/b.key")).unprotect(stored));
    }

    void brokenKeyFileIsReported()
    {
        const QString keyFile = m_dir + QStringLiteral("/short.key");
        QFile file(keyFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Seven bytes, where the default key file has 32.
        file.write("zu kurz");
        file.close();
        QVERIFY_THROWS_EXCEPTION(CryptoError, Protector(keyFile).protect(QStringLiteral("x")));
    }
};

QTEST_GUILESS_MAIN(TestProtector)
#include "tst_protector.moc"
