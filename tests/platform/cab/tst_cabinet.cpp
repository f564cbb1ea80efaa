/*
 * Writes folders into CAB files, unpacks them and checks what stays on disk when either step
 * fails. A source tree is built once in initTestCase() and only read afterwards; the tests share
 * one temporary folder and keep apart by using their own names in it. Success is judged by
 * comparing whole trees of relative paths and contents. The failure tests change a valid cabinet,
 * offer something else in its place or limit the space, then check that earlier files are still as
 * they were.
 */
#include "kleinerdatentraeger.h"
#include "platform/cab/cabinet.h"
#include "testenv.h"
#include "tests/platform/app/testfiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using kalvero::CabError;

namespace {

// Creates missing parent folders and replaces an existing file. A failed check here marks the test
// as failed but by default returns only from this helper.
void writeCabTestFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A file that is missing or cannot be opened gives an empty array, the same as an empty file.
QByteArray cabTestBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file below the folder by its relative path, with its content.
QMap<QString, QByteArray> cabTestTree(const QString &folder)
{
    // The map sorts by path, so two trees compare equal whatever order the file system lists them
    // in. Only files are entered; empty folders do not count.
    QMap<QString, QByteArray> tree;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        tree.insert(QDir(folder).relativeFilePath(path), cabTestBytes(path));
    }
    return tree;
}

// The same seed gives the same bytes, so a failure can be repeated. Random bytes hardly compress,
// which keeps the cabinet about as large as its input.
QByteArray cabNoise(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    for (char &c : bytes)
        c = char(gen.bounded(256));
    return bytes;
}

} // namespace

class TestCabinet : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_source;

    // A tree like an archive folder: folders per contact, a document that does not
    // compress, text that does, an empty file and umlauts in names.
    void fillTree(const QString &folder)
    {
        // A CAB data block holds at most 32768 bytes before compression, so 70000 bytes span
        // several blocks and so does the scan below.
        writeCabTestFile(folder + QStringLiteral("/1001/Brief an Müller.txt"), QByteArray(70000, 'x'));
        writeCabTestFile(folder + QStringLiteral("/1001/scan.pdf"), cabNoise(150000, 1));
        writeCabTestFile(folder + QStringLiteral("/1002/unter/leer.txt"), QByteArray());
        writeCabTestFile(folder + QStringLiteral("/oben.txt"), QByteArray("oben\n"));
    }

    QString cabWith(const QString &name)
    {
        const QString folder = m_dir.filePath(QStringLiteral("einzeln"));
        // Leftovers of an earlier call would end up in the cabinet too; it is meant to hold
        // exactly one entry.
        QDir(folder).removeRecursively();
        writeCabTestFile(folder + u'/' + name, QByteArray("bösartig"));
        const QString cab = m_dir.filePath(QStringLiteral("einzeln.cab"));
        kalvero::writeCabinet(folder, cab);
        return cab;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_source = m_dir.filePath(QStringLiteral("quelle"));
        fillTree(m_source);
    }

    void roundTripReproducesTheTree()
    {
        const QString cab = m_dir.filePath(QStringLiteral("ARC.CAB"));
        QList<int> seen;
        // Four files were written by fillTree(), counting the empty one.
        QCOMPARE(kalvero::writeCabinet(m_source, cab, [&](int p) { seen << p; }), 4);
        QCOMPARE(seen.last(), 100);
        // Progress may repeat a value but must not go backwards, and it ends at 100.
        QVERIFY(std::is_sorted(seen.begin(), seen.end()));
        // Names are stored with backslashes, as CAB files have them; extraction turns them into
        // folders again.
        QVERIFY(kalvero::cabinetEntries(cab).contains(QStringLiteral("1002\\unter\\leer.txt")));
        const QString target = m_dir.filePath(QStringLiteral("ziel"));
        kalvero::extractCabinet(cab, target);
        QCOMPARE(cabTestTree(target), cabTestTree(m_source));
    }

    // A full disk while the cabinet is written is reported in German with the file.
    void fullDiskIsReportedInGerman()
    {
        const QString folder = m_dir.filePath(QStringLiteral("voll"));
        // The folder has to exist before the small file system is mounted on it.
        QVERIFY(QDir().mkpath(folder));
        kalvero::test::KleinerDatentraeger disk(folder, 1);
        if (!disk.eingehaengt())
            QSKIP("mounting a small file system needs root");
        QVERIFY(disk.fuellen());
        const QString cab = folder + QStringLiteral("/ARC.CAB");
        try {
            kalvero::writeCabinet(m_source, cab);
            QFAIL("writing on a full disk did not fail");
        } catch (const kalvero::Error &error) {
            // The message must name the cabinet and give the reason in German. The check for
            // "space" catches the system's own English text, "No space left on device".
            QVERIFY2(error.message().contains(cab), qPrintable(error.message()));
            QVERIFY2(error.message().contains(QStringLiteral("Der Datenträger ist voll.")),
                qPrintable(error.message()));
            QVERIFY2(!error.message().contains(QStringLiteral("space")), qPrintable(error.message()));
        }
    }

    void cabextractReadsOurCabinet()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("cabextract")).isEmpty())
            QSKIP("cabextract is not installed");
        const QString cab = m_dir.filePath(QStringLiteral("fremd.cab"));
        kalvero::writeCabinet(m_source, cab);
        const QString target = m_dir.filePath(QStringLiteral("cabextract"));
        QDir().mkpath(target);
        QProcess p;
        // An independent reader shows that the cabinet follows the format and not just our own
        // extractor. Comparing the trees also covers the umlauts in the names.
        p.start(QStringLiteral("cabextract"), { QStringLiteral("-q"), QStringLiteral("-d"), target, cab });
        QVERIFY(p.waitForFinished());
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(cabTestTree(target), cabTestTree(m_source));
    }

    void restoreReplacesExistingFilesAndKeepsOthers()
    {
        const QString cab = m_dir.filePath(QStringLiteral("ersetzen.cab"));
        kalvero::writeCabinet(m_source, cab);
        const QString target = m_dir.filePath(QStringLiteral("ersetzen"));
        // One file has the same path as an entry and must be replaced; the other has no
        // counterpart in the cabinet and must survive.
        writeCabTestFile(target + QStringLiteral("/oben.txt"), QByteArray("alt"));
        writeCabTestFile(target + QStringLiteral("/eigenes.txt"), QByteArray("bleibt"));
        kalvero::extractCabinet(cab, target);
        QCOMPARE(cabTestBytes(target + QStringLiteral("/oben.txt")), QByteArray("oben\n"));
        QCOMPARE(cabTestBytes(target + QStringLiteral("/eigenes.txt")), QByteArray("bleibt"));
    }

    void hostileEntriesAreRefusedAsAWhole_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("parent folder") << QByteArray("..\\x");
        QTest::newRow("absolute path") << QByteArray("\\etc");
    }

    void hostileEntriesAreRefusedAsAWhole()
    {
        QFETCH(QByteArray, name);
        // Our writer never makes such names: the stored name of a harmless entry is
        // overwritten in the cabinet's file list, which carries no checksum.
        const QString cab = cabWith(QStringLiteral("aa/x"));
        QByteArray bytes = cabTestBytes(cab);
        // The file list comes before the data in a cabinet, so the first match is the stored name.
        // The check below also catches -1, for not found.
        const qsizetype at = bytes.indexOf(QByteArray("aa\\x"));
        QVERIFY(at > 0);
        // Both hostile names have exactly four bytes, like "aa\x", so nothing behind them moves
        // and the offsets in the cabinet stay right. A shorter name would be padded with zeros; a
        // longer one would shift the rest.
        bytes.replace(at, 4, name.leftJustified(4, '\0'));
        writeCabTestFile(cab, bytes);
        // The target lies one level down, so "..\x" would land in feindlich/x, which is where the
        // test looks for it.
        const QString target = m_dir.filePath(QStringLiteral("feindlich/ziel"));
        QVERIFY_THROWS_EXCEPTION(CabError, kalvero::extractCabinet(cab, target));
        QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("feindlich/x"))));
        // The names are checked before anything is created: not even the target folder may exist.
        QVERIFY(!QFileInfo::exists(target));
    }

    void foreignAndTruncatedFilesLeaveTheFolderAlone_data()
    {
        QTest::addColumn<bool>("cut");
        QTest::newRow("not a cabinet") << false;
        QTest::newRow("cut off cabinet") << true;
    }

    void foreignAndTruncatedFilesLeaveTheFolderAlone()
    {
        QFETCH(bool, cut);
        const QString cab = m_dir.filePath(QStringLiteral("kaputt.cab"));
        if (cut) {
            kalvero::writeCabinet(m_source, cab);
            QByteArray bytes = cabTestBytes(cab);
            // The scan does not compress, so the cabinet is over 150000 bytes long. Half of it
            // still holds the header and the complete file list, and the cut falls in the data.
            bytes.truncate(bytes.size() / 2);
            writeCabTestFile(cab, bytes);
        } else {
            // Starts with the signature of a ZIP file, not with the "MSCF" of a cabinet.
            writeCabTestFile(cab, QByteArray("PK\x03\x04 kein Kabinett"));
        }
        const QString target = m_dir.filePath(QStringLiteral("unberuehrt"));
        writeCabTestFile(target + QStringLiteral("/oben.txt"), QByteArray("alt"));
        QVERIFY_THROWS_EXCEPTION(CabError, kalvero::extractCabinet(cab, target));
        // oben.txt is also in the source tree, so its old content shows that nothing was replaced
        // before the error was noticed, and the single key that nothing was added.
        QCOMPARE(cabTestTree(target).keys(), QStringList { QStringLiteral("oben.txt") });
        QCOMPARE(cabTestBytes(target + QStringLiteral("/oben.txt")), QByteArray("alt"));
    }

    void failedWriteKeepsTheOldCabinet()
    {
        const QString cab = m_dir.filePath(QStringLiteral("alt.cab"));
        kalvero::writeCabinet(m_source, cab);
        const QByteArray before = cabTestBytes(cab);
        {
            // As on a full disk: the new cabinet cannot be written in full.
            kalvero::test::FileSizeLimit limit(20000);
            // The scan alone exceeds the 20000 bytes, so writing breaks off partway. The limit
            // applies to the whole process and therefore ends with this block.
            QVERIFY_THROWS_EXCEPTION(CabError, kalvero::writeCabinet(m_source, cab));
        }
        QCOMPARE(cabTestBytes(cab), before);
        // The unfinished cabinet must not stay behind under a temporary name beside the old one,
        // hidden or not.
        QCOMPARE(QDir(m_dir.path()).entryList({ QStringLiteral("alt.cab.tmp*") }, QDir::Files | QDir::Hidden),
            QStringList());
    }
};

QTEST_GUILESS_MAIN(TestCabinet)
#include "tst_cabinet.moc"
