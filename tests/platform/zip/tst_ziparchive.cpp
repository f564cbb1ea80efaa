/*
 * Packs and unpacks real files in a folder made fresh for each test, and checks that the zip
 * functions either do the whole job or throw ZipError and leave an older file at the target
 * untouched. Sources are laid down with writeAll(), packed with zipFile() or zipFiles(), and read
 * back through zipEntries(), unzipTo() or the unzip tool. Archives with unusual entry names come
 * straight from libzip. A lack of space is imitated with a small mounted disk or a limit on file
 * size.
 */
#include "kleinerdatentraeger.h"
#include "platform/zip/ziparchive.h"
#include "testenv.h"
#include "tests/platform/app/testfiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QtTest>
#include <zip.h>

using kalvero::ZipError;

namespace {

// An unreadable file looks the same as an empty one, so callers compare against content that is
// not empty.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed check in here returns from this helper only. The calling test runs on, with the failure
// already recorded.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The fixed seed gives the same bytes on each run, and random bytes barely compress, so an archive
// stays about as large as its source. The size must be a multiple of 4, because only whole 32-bit
// words are filled: 5000 bytes are 1250 words.
QByteArray noise(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator gen(42);
    gen.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

// Our writer refuses such names, so libzip writes the hostile archive itself.
void writeRawZip(const QString &path, const QStringList &names)
{
    int code = 0;
    // ZIP_TRUNCATE drops the entries of an archive already at this path, so it holds just the
    // given names.
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    QVERIFY(archive);
    // libzip reads the buffer no earlier than zip_close(), so it must outlive the loop. Being
    // static, it does.
    static const char content[] = "boese";
    for (const QString &name : names) {
        // The size leaves out the closing null, so each entry holds the 5 bytes "boese". The final
        // 0 tells libzip not to free the buffer.
        zip_source_t *source = zip_source_buffer(archive, content, sizeof content - 1, 0);
        QVERIFY(zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) >= 0);
    }
    // The archive is written to disk here, so this check covers errors that adding the entries
    // could not show.
    QCOMPARE(zip_close(archive), 0);
}

// Returns paths relative to the folder, sorted because the iterator promises no order. Hidden
// files are included so that leftover temporary files show; empty folders do not appear.
QStringList filesBelow(const QString &folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(folder).relativeFilePath(it.next());
    found.sort();
    return found;
}

} // namespace

class TestZipArchive : public QObject
{
    Q_OBJECT

    QString m_dir;

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    // Runs before each test and each data row, so no row sees the files of another. The closing
    // slash lets the tests append file names directly.
    void init()
    {
        m_dir = kalvero::test::freshDir(QStringLiteral("zip")) + u'/';
    }

    // Several files in one zip, in the given order.
    void severalFiles()
    {
        writeAll(m_dir + QStringLiteral("persdat.db"), noise(5000));
        writeAll(m_dir + QStringLiteral("installation.ini"), "[Installation]\nSchluessel=abc\n");
        const QString zipPath = m_dir + QStringLiteral("7.ZIP");
        kalvero::zipFiles(
            { { m_dir + QStringLiteral("persdat.db"), QStringLiteral("persdat.db") },
                { m_dir + QStringLiteral("installation.ini"), QStringLiteral("installation.ini") } },
            zipPath);
        // The given order is the reverse of the alphabetical one, so a sorted list of entries
        // would fail here.
        QCOMPARE(kalvero::zipEntries(zipPath),
            (QStringList { QStringLiteral("persdat.db"), QStringLiteral("installation.ini") }));
        // The folder "ziel" does not exist yet; unzipTo() has to create it.
        kalvero::unzipTo(zipPath, m_dir + QStringLiteral("ziel"));
        QCOMPARE(readAll(m_dir + QStringLiteral("ziel/installation.ini")),
            QByteArray("[Installation]\nSchluessel=abc\n"));
    }

    // A full disk is reported in German with the zip's name; an older zip of that name stays.
    void fullDiskIsReportedInGerman()
    {
        const QString folder = m_dir + QStringLiteral("voll/");
        QVERIFY(QDir().mkpath(folder));
        kalvero::test::KleinerDatentraeger disk(folder, 1);
        if (!disk.eingehaengt())
            QSKIP("mounting a small file system needs root");
        const QString zipPath = folder + QStringLiteral("5.ZIP");
        // The old zip must be written before fuellen() uses up the space. The source lies outside
        // the small disk, so only writing the new zip can run out of room.
        writeAll(zipPath, "alte Sicherung");
        writeAll(m_dir + QStringLiteral("persdat.db"), noise(2 << 20));
        QVERIFY(disk.fuellen());
        try {
            kalvero::zipFile(m_dir + QStringLiteral("persdat.db"), zipPath, QStringLiteral("persdat.db"));
            QFAIL("writing on a full disk did not fail");
        } catch (const ZipError &error) {
            QVERIFY2(error.message().contains(zipPath), qPrintable(error.message()));
            QVERIFY2(error.message().contains(QStringLiteral("Der Datenträger ist voll.")),
                qPrintable(error.message()));
            // The message must be German throughout, so an English library text containing "error"
            // may not be passed on.
            QVERIFY2(!error.message().contains(QStringLiteral("error")), qPrintable(error.message()));
        }
        QCOMPARE(readAll(zipPath), QByteArray("alte Sicherung"));
    }

    void roundTrip()
    {
        // Half noise and half a single repeated letter, so the compressor meets data that hardly
        // shrinks and data that shrinks to almost nothing.
        const QByteArray content = noise(100000) + QByteArray(100000, 'a');
        writeAll(m_dir + QStringLiteral("persdat.db"), content);
        const QString zipPath = m_dir + QStringLiteral("5.ZIP");
        kalvero::zipFile(m_dir + QStringLiteral("persdat.db"), zipPath, QStringLiteral("persdat.db"));
        QCOMPARE(kalvero::zipEntries(zipPath), QStringList { QStringLiteral("persdat.db") });
        kalvero::unzipTo(zipPath, m_dir + QStringLiteral("ziel"));
        QCOMPARE(readAll(m_dir + QStringLiteral("ziel/persdat.db")), content);
    }

    void otherToolsReadTheArchive()
    {
        const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
        if (unzip.isEmpty())
            QSKIP("unzip is not installed");
        writeAll(m_dir + QStringLiteral("quelle"), "Inhalt mit Umlauten: äöü");
        const QString zipPath = m_dir + QStringLiteral("a.zip");
        kalvero::zipFile(m_dir + QStringLiteral("quelle"), zipPath, QStringLiteral("Bericht für Müller.txt"));
        QProcess process;
        // With -p, unzip writes only the content to standard output, without file names, so the
        // output can be compared byte for byte.
        process.start(unzip, { QStringLiteral("-p"), zipPath });
        QVERIFY(process.waitForFinished());
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(process.readAllStandardOutput(), QByteArray("Inhalt mit Umlauten: äöü"));
        QCOMPARE(kalvero::zipEntries(zipPath), QStringList { QStringLiteral("Bericht für Müller.txt") });
    }

    // The entry name decides, not the content, which is the same in all rows. The upper-case JPG
    // shows that the case of the ending does not matter.
    void compressedFilesAreStored_data()
    {
        QTest::addColumn<QString>("entryName");
        QTest::addColumn<bool>("compressed");
        QTest::newRow("database is deflated") << QStringLiteral("persdat.db") << true;
        QTest::newRow("picture is stored") << QStringLiteral("logo.JPG") << false;
        QTest::newRow("zip is stored") << QStringLiteral("alt.zip") << false;
    }
    void compressedFilesAreStored()
    {
        QFETCH(QString, entryName);
        QFETCH(bool, compressed);
        writeAll(m_dir + QStringLiteral("quelle"), QByteArray(100000, '\0'));
        const QString zipPath = m_dir + QStringLiteral("a.zip");
        kalvero::zipFile(m_dir + QStringLiteral("quelle"), zipPath, entryName);
        // 100000 zero bytes deflate to far less than 10000, while a stored entry keeps the zip
        // above 100000, so the size alone tells the two methods apart.
        QCOMPARE(QFileInfo(zipPath).size() < 10000, compressed);
    }

    void existingZipIsReplaced()
    {
        const QString zipPath = m_dir + QStringLiteral("31.ZIP");
        writeRawZip(zipPath, { QStringLiteral("alt1.txt"), QStringLiteral("alt2.txt") });
        // Gives the old zip mode 0640, read and write for the owner and read for the group. The
        // replacement has to take this mode over instead of the default for new files.
        QFile::setPermissions(zipPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        writeAll(m_dir + QStringLiteral("persdat.db"), "neu");
        kalvero::zipFile(m_dir + QStringLiteral("persdat.db"), zipPath, QStringLiteral("persdat.db"));
        // Neither old entry may remain: the zip is replaced as a whole, not extended.
        QCOMPARE(kalvero::zipEntries(zipPath), QStringList { QStringLiteral("persdat.db") });
        QCOMPARE(kalvero::test::posixMode(zipPath), 0640u);
    }

    void failedWriteKeepsTheExistingZip()
    {
        const QString zipPath = m_dir + QStringLiteral("7.ZIP");
        writeAll(m_dir + QStringLiteral("klein.db"), "gestrige Sicherung");
        kalvero::zipFile(m_dir + QStringLiteral("klein.db"), zipPath, QStringLiteral("persdat.db"));
        const QByteArray before = readAll(zipPath);
        // 1 MiB of noise stays near that size when packed, far beyond the 64 KiB allowed below, so
        // the write is cut off midway.
        writeAll(m_dir + QStringLiteral("persdat.db"), noise(1 << 20));
        try {
            // The limit lasts only as long as this object, so it is gone before the checks that
            // follow the try block.
            const kalvero::test::FileSizeLimit diskFull(64 * 1024UL);
            kalvero::zipFile(m_dir + QStringLiteral("persdat.db"), zipPath, QStringLiteral("persdat.db"));
            QFAIL("the write did not fail");
        } catch (const ZipError &e) {
            QVERIFY(e.message().contains(zipPath));
        }
        QCOMPARE(readAll(zipPath), before);
        // Besides the zip there may be only the two sources; a half-written temporary file would
        // appear as a further name.
        QCOMPARE(filesBelow(m_dir),
            (QStringList {
                QStringLiteral("7.ZIP"), QStringLiteral("klein.db"), QStringLiteral("persdat.db") }));
    }

    void failedUnpackKeepsTheExistingFile()
    {
        writeAll(m_dir + QStringLiteral("gross.db"), noise(1 << 20));
        const QString zipPath = m_dir + QStringLiteral("a.zip");
        // Packing happens before the limit is set, so the archive is sound and only unpacking can
        // fail.
        kalvero::zipFile(m_dir + QStringLiteral("gross.db"), zipPath, QStringLiteral("persdat.db"));
        const QString target = m_dir + QStringLiteral("ziel");
        QVERIFY(QDir().mkpath(target));
        writeAll(target + QStringLiteral("/persdat.db"), "bisherige Daten");
        {
            const kalvero::test::FileSizeLimit diskFull(64 * 1024UL);
            QVERIFY_THROWS_EXCEPTION(ZipError, kalvero::unzipTo(zipPath, target));
        }
        QCOMPARE(readAll(target + QStringLiteral("/persdat.db")), QByteArray("bisherige Daten"));
        QCOMPARE(filesBelow(target), QStringList { QStringLiteral("persdat.db") });
    }

    void unwritableTargetThrows_data()
    {
        QTest::addColumn<QString>("zipPath");
        QTest::newRow("missing folder") << QStringLiteral("fehlt/1.ZIP");
        QTest::newRow("proc file system") << QStringLiteral("/proc/kalvero-test.zip");
    }
    void unwritableTargetThrows()
    {
        QFETCH(QString, zipPath);
        writeAll(m_dir + QStringLiteral("persdat.db"), "x");
        // The data function runs before init(), when m_dir does not yet name this row's folder, so
        // relative paths are completed here. The /proc path stays as it is; the kernel lets nobody
        // create files there, not even root.
        const QString target = zipPath.startsWith(u'/') ? zipPath : m_dir + zipPath;
        QVERIFY_THROWS_EXCEPTION(
            ZipError, kalvero::zipFile(m_dir + QStringLiteral("persdat.db"), target, QStringLiteral("x")));
    }

    void missingSourceThrows()
    {
        QVERIFY_THROWS_EXCEPTION(ZipError,
            kalvero::zipFile(
                m_dir + QStringLiteral("fehlt.db"), m_dir + QStringLiteral("1.ZIP"), QStringLiteral("x")));
        // The failed call may not leave an empty or partial zip behind.
        QVERIFY(!QFile::exists(m_dir + QStringLiteral("1.ZIP")));
    }

    void brokenArchiveThrows()
    {
        writeAll(m_dir + QStringLiteral("kaputt.zip"), noise(4000));
        QVERIFY_THROWS_EXCEPTION(ZipError, kalvero::zipEntries(m_dir + QStringLiteral("kaputt.zip")));
        QVERIFY_THROWS_EXCEPTION(
            ZipError, kalvero::unzipTo(m_dir + QStringLiteral("kaputt.zip"), m_dir + QStringLiteral("ziel")));
    }

    // A whole archive passes; one cut anywhere, or holding an XML part that was cut
    // before it was packed, is refused.
    void wholeArchive_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<int>("cutBytes");
        QTest::addColumn<bool>("whole");
        const QByteArray sheet = "<?xml version=\"1.0\"?>\n<worksheet xmlns=\"x\"><sheetData>"
            + QByteArray(20000, 'a') + "</sheetData></worksheet>\n";
        QTest::newRow("whole workbook part") << sheet << 0 << true;
        // Removes the last byte of the end record, which closes a zip file and is at least 22
        // bytes long.
        QTest::newRow("last byte of the file missing") << sheet << 1 << false;
        // 200 bytes take away the end record and the directory entry before it, which needs 46
        // bytes plus 24 for the name.
        QTest::newRow("directory missing") << sheet << 200 << false;
        // The zip itself is sound here, so only looking into the XML can reveal the missing
        // closing tags.
        QTest::newRow("part cut before packing") << sheet.left(sheet.size() / 2) << 0 << false;
        QTest::newRow("part without a root") << QByteArray("kein XML") << 0 << false;
    }

    void wholeArchive()
    {
        QFETCH(QByteArray, xml);
        QFETCH(int, cutBytes);
        QFETCH(bool, whole);
        writeAll(m_dir + QStringLiteral("sheet1.xml"), xml);
        const QString zipPath = m_dir + QStringLiteral("mappe.xlsx");
        kalvero::zipFile(
            m_dir + QStringLiteral("sheet1.xml"), zipPath, QStringLiteral("xl/worksheets/sheet1.xml"));
        if (cutBytes > 0)
            QVERIFY(QFile::resize(zipPath, QFileInfo(zipPath).size() - cutBytes));
        if (whole) {
            // checkZipWhole() reports by throwing, so returning at all is the pass.
            kalvero::checkZipWhole(zipPath);
        } else {
            try {
                kalvero::checkZipWhole(zipPath);
                QFAIL("a broken archive passed as whole");
            } catch (const ZipError &error) {
                QVERIFY2(
                    error.message().startsWith(QStringLiteral("Die Zip-Datei")), qPrintable(error.message()));
            }
        }
    }

    void entriesOutsideTheTargetAreRefused_data()
    {
        QTest::addColumn<QString>("evil");
        QTest::newRow("parent folder") << QStringLiteral("../evil");
        // One step down into "sub" and two steps up end one folder above the target, although the
        // name does not start with dots.
        QTest::newRow("parent folder further in") << QStringLiteral("sub/../../evil");
        // On Linux a backslash is an ordinary character in a file name, yet it has to be treated
        // as a separator here.
        QTest::newRow("backslashes") << QStringLiteral("..\\evil");
        QTest::newRow("absolute path") << QStringLiteral("/tmp/kalvero-evil");
        QTest::newRow("drive letter") << QStringLiteral("C:\\evil");
    }
    void entriesOutsideTheTargetAreRefused()
    {
        QFETCH(QString, evil);
        const QString zipPath = m_dir + QStringLiteral("boese.zip");
        // The harmless entry comes first: nothing at all may be unpacked.
        writeRawZip(zipPath, { QStringLiteral("harmlos.txt"), evil });
        // The target lies two levels down, so an entry one folder up would land in "a", still
        // below m_dir, where filesBelow() finds it.
        QVERIFY_THROWS_EXCEPTION(ZipError, kalvero::unzipTo(zipPath, m_dir + QStringLiteral("a/ziel")));
        QCOMPARE(filesBelow(m_dir), QStringList { QStringLiteral("boese.zip") });
        QVERIFY(!QFile::exists(QStringLiteral("/tmp/kalvero-evil")));
        // Packing applies the same rule to the entry name as unpacking does.
        QVERIFY_THROWS_EXCEPTION(ZipError, kalvero::zipFile(zipPath, m_dir + QStringLiteral("x.zip"), evil));
    }

    void linkInTheTargetDoesNotLeadOut()
    {
        const QString outside = kalvero::test::freshDir(QStringLiteral("draussen"));
        const QString target = m_dir + QStringLiteral("ziel");
        QVERIFY(QDir().mkpath(target));
        // The entry name used below is harmless by itself. Only this link would carry the file out
        // of the target, so the check has to look at the disk as well as the name.
        QVERIFY(QFile::link(outside, target + QStringLiteral("/sub")));
        const QString zipPath = m_dir + QStringLiteral("a.zip");
        writeRawZip(zipPath, { QStringLiteral("sub/datei.txt") });
        QVERIFY_THROWS_EXCEPTION(ZipError, kalvero::unzipTo(zipPath, target));
        QVERIFY(QDir(outside).isEmpty());
    }

    void foldersAndOverwrite()
    {
        const QString zipPath = m_dir + QStringLiteral("a.zip");
        // The name ending in a slash must become a folder, since the next entry lies inside it.
        // The leading "./" must vanish, so the last entry meets the existing liesmich.txt.
        writeRawZip(zipPath,
            { QStringLiteral("Berichte/"), QStringLiteral("Berichte/Kontakt.fr3"),
                QStringLiteral("./liesmich.txt") });
        const QString target = m_dir + QStringLiteral("ziel");
        QVERIFY(QDir().mkpath(target));
        writeAll(target + QStringLiteral("/liesmich.txt"), "alt");
        kalvero::unzipTo(zipPath, target);
        QCOMPARE(filesBelow(target),
            (QStringList { QStringLiteral("Berichte/Kontakt.fr3"), QStringLiteral("liesmich.txt") }));
        QCOMPARE(readAll(target + QStringLiteral("/liesmich.txt")), QByteArray("boese"));
    }
};

QTEST_GUILESS_MAIN(TestZipArchive)
#include "tst_ziparchive.moc"
