/*
 * Exercises the settings file of an installation in a folder that init() prepares before each
 * test. Values and secrets are written through one object and mostly read back through a new one
 * on the same folder, which shows that they went through the file and not through the object's
 * memory. The later tests damage or remove the file, restore it from its last good copy and
 * compare the generated key, so a copy must have been taken while the file was still sound. File
 * modes are checked along the way because the file holds keys.
 */
#include "platform/app/installationsettings.h"
#include "testenv.h"
#include "tests/platform/app/testfiles.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>
#include <thread>

using kalvero::InstallationSettings;

class TestInstallationSettings : public QObject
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
        m_folder = kalvero::test::freshDir(QStringLiteral("installation"));
    }

    void fileLiesInTheProgramFolder()
    {
        QCOMPARE(InstallationSettings(m_folder).fileName(), m_folder + QStringLiteral("/installation.ini"));
        // A slash already at the end of the folder must not be doubled in the file name.
        QCOMPARE(
            InstallationSettings(m_folder + u'/').fileName(), m_folder + QStringLiteral("/installation.ini"));
    }

    void valuesRoundTrip()
    {
        InstallationSettings settings(m_folder);
        // Nothing has been stored yet, so the second argument comes back as the default.
        QCOMPARE(settings.value(QStringLiteral("MakerBrandHost"), QStringLiteral("https://example.invalid")),
            QStringLiteral("https://example.invalid"));
        settings.setValue(QStringLiteral("MakerBrandHost"), QStringLiteral("https://updates.example.org"));
        // The name is asked for in lower case although it was stored in mixed case: lookup ignores
        // case.
        QCOMPARE(InstallationSettings(m_folder).value(QStringLiteral("makerbrandhost")),
            QStringLiteral("https://updates.example.org"));
        QCOMPARE(kalvero::test::posixMode(settings.fileName()), 0600u);
    }

    void secretIsMadeOnceAndKept()
    {
        InstallationSettings settings(m_folder);
        // The first call makes the secret and stores it. The next call on the same object and the
        // one on a new object must both return it, since a key that changed would leave data
        // encrypted with it unreadable.
        const QString secret = settings.secret(QStringLiteral("AESKey"), 16);
        QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9]{16}$")).match(secret).hasMatch());
        QCOMPARE(settings.secret(QStringLiteral("AESKey"), 16), secret);
        QCOMPARE(InstallationSettings(m_folder).secret(QStringLiteral("AESKey"), 16), secret);
        QCOMPARE(InstallationSettings(m_folder).value(QStringLiteral("AESKey")), secret);
        // Without a length the secret has 24 characters.
        QCOMPARE(settings.secret(QStringLiteral("Archivpasswort")).size(), 24);
        QCOMPARE(kalvero::test::posixMode(settings.fileName()), 0600u);
    }

    void givenSecretIsUsed()
    {
        // The temporary object is gone after this statement, so the value must be in the file by
        // then for the next object to find it. secret() then returns it as it stands, although it
        // has neither the usual length nor only letters and digits.
        InstallationSettings(m_folder).setValue(
            QStringLiteral("Archivpasswort"), QStringLiteral("vom Admin"));
        QCOMPARE(InstallationSettings(m_folder).secret(QStringLiteral("Archivpasswort")),
            QStringLiteral("vom Admin"));
    }

    void programsStartingAtOnceAgreeOnTheSecret()
    {
        QString first, second;
        // Each thread builds its own object, so the two can agree only through what lies outside
        // the objects. Each writes its own string, and the strings are compared only after both
        // joins, so the test itself needs no lock.
        std::thread a([&] { first = InstallationSettings(m_folder).secret(QStringLiteral("Gemeinsam")); });
        std::thread b([&] { second = InstallationSettings(m_folder).secret(QStringLiteral("Gemeinsam")); });
        a.join();
        b.join();
        QCOMPARE(first, second);
    }

    void readableFileIsClosedToOthers()
    {
        const QString path = m_folder + QStringLiteral("/installation.ini");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Installation]\nAESKey=abc\n");
        file.close();
        // Sets 0644 explicitly, so that the starting mode does not depend on the umask of the test
        // run.
        QFile::setPermissions(
            path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        // Constructing the object is enough to narrow the mode to 0600: it is checked before any
        // value is read or written, and the content must survive.
        const InstallationSettings settings(m_folder);
        QCOMPARE(kalvero::test::posixMode(path), 0600u);
        QCOMPARE(settings.value(QStringLiteral("AESKey")), QStringLiteral("abc"));
    }

    // The last good copy keeps the keys: a missing, empty or damaged file is replaced by it
    // (a damaged one kept aside), a sound one and a new installation are left alone, and an
    // unsound file never overwrites a good copy.
    void lastGoodCopy_data()
    {
        using State = InstallationSettings::FileState;
        QTest::addColumn<QByteArray>("content"); // "-" : file deleted
        QTest::addColumn<int>("found");
        QTest::addColumn<bool>("restored");
        // The byte 0xFC is not valid UTF-8 here, yet the file counts as sound. Its key "other"
        // differs from the generated one, which shows later that the file was left alone.
        QTest::newRow("sound, with umlauts in Windows-1252")
            << QByteArray("; Einstellungen f\xfcr M\xfcller\n[Installation]\nAESKey=other\n")
            << int(State::Sound) << false;
        QTest::newRow("missing") << QByteArray("-") << int(State::Missing) << true;
        QTest::newRow("empty") << QByteArray() << int(State::Empty) << true;
        // A file of 300 zero bytes has a size but no content, so it is Damaged and not Empty.
        QTest::newRow("zero bytes of a torn write") << QByteArray(300, '\0') << int(State::Damaged) << true;
        // The key line could be read, but without its section header the file is still Damaged.
        QTest::newRow("no section") << QByteArray("AESKey=abc\n") << int(State::Damaged) << true;
    }
    void lastGoodCopy()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, found);
        QFETCH(bool, restored);
        // Asking for the secret creates the file, so this has to come before the copy is taken.
        const QString aes = InstallationSettings(m_folder).secret(QStringLiteral("AESKey"), 16);
        InstallationSettings::keepLastGoodCopy(m_folder);
        const QString copy = InstallationSettings::lastGoodCopyName(m_folder);
        QCOMPARE(kalvero::test::posixMode(copy), 0600u);
        const QString path = InstallationSettings(m_folder).fileName();
        // The empty row does not equal "-", so it takes the other branch, where truncating and
        // writing nothing leaves a file of zero bytes.
        if (content == "-") {
            QVERIFY(QFile::remove(path));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(content);
        }
        // An unsound file leaves the good copy as it is.
        InstallationSettings::keepLastGoodCopy(m_folder);

        const InstallationSettings::Restore result = InstallationSettings::restoreFromLastGoodCopy(m_folder);
        QCOMPARE(int(result.found), found);
        QCOMPARE(result.restored, restored);
        QCOMPARE(result.copy, copy);
        // Where the copy was restored the generated key must be back; only the sound row keeps
        // "other".
        QCOMPARE(InstallationSettings(m_folder).value(QStringLiteral("AESKey")),
            restored ? aes : QStringLiteral("other"));
        QCOMPARE(kalvero::test::posixMode(path), 0600u);
        // Only a damaged file is put aside under this name. A missing or empty one has nothing
        // worth keeping, so no such file may appear.
        QCOMPARE(QFile::exists(path + QStringLiteral(".beschaedigt")),
            found == int(InstallationSettings::FileState::Damaged));
    }

    void newInstallationHasNothingToRestore()
    {
        const InstallationSettings::Restore result = InstallationSettings::restoreFromLastGoodCopy(m_folder);
        QCOMPARE(result.found, InstallationSettings::FileState::Missing);
        QVERIFY(!result.restored);
        // The object built here to get the name must not create the file either, as its
        // constructor runs before the check.
        QVERIFY(!QFile::exists(InstallationSettings(m_folder).fileName()));
    }
};

QTEST_GUILESS_MAIN(TestInstallationSettings)
#include "tst_installationsettings.moc"
