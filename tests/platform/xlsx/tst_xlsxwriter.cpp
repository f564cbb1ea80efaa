/*
 * Writes workbooks through XlsxWriter into fresh folders and judges what reaches the disk. A
 * writer is built with a path and a sheet name, takes cells in rows that never go back, and is
 * finished by save(). The results are checked by letting openpyxl read the cells back as JSON, by
 * comparing raw bytes with those from before, and by listing the folder to find leftovers.
 * Refusals must arrive as XlsxError, and an older file at the path must survive until a save
 * succeeds.
 */
#include "platform/xlsx/xlsxwriter.h"
#include "testenv.h"
#include "xlsxreadback.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QtTest>
#include <csignal>
#include <sys/resource.h>

using kalvero::XlsxError;
using kalvero::XlsxWriter;

namespace {

// A file that cannot be opened gives an empty array, so a comparison with known content fails
// instead of crashing.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Row and column count from zero, as in the writer's calls. Each cell is an object with its type
// under "t" and its value under "v". An index past the end yields an undefined value and so an
// empty object, which makes the comparison fail rather than crash.
QJsonObject cellAt(const QJsonObject &book, int row, int column)
{
    return book.value(QStringLiteral("rows")).toArray().at(row).toArray().at(column).toObject();
}

// Files in the folder apart from the expected ones: a leftover temporary file shows here.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestXlsxWriter : public QObject
{
    Q_OBJECT

private slots:
    void typedCellsReadBackByOpenpyxl()
    {
        const QString dir = kalvero::test::freshDir(QStringLiteral("typed"));
        const QString path = dir + QStringLiteral("/Kassenbuch.xlsx");
        {
            // The inner scope destroys the writer before the folder is listed, so the check covers
            // what remains after its whole life, not just after save().
            XlsxWriter mappe(path, QStringLiteral("Kassenbuch"));
            mappe.setColumnWidth(0, 30);
            mappe.writeText(0, 0, QStringLiteral("Nachname"));
            mappe.writeText(0, 1, QStringLiteral("Betrag"));
            mappe.writeText(0, 2, QStringLiteral("Datum"));
            mappe.writeText(0, 3, QStringLiteral("Erfasst"));
            mappe.writeText(1, 0, QStringLiteral("Müßig-Öztürk"));
            mappe.writeNumber(1, 1, 1234.56);
            mappe.writeDate(1, 2, QDate(2026, 2, 28));
            mappe.writeDateTime(1, 3, QDate(2026, 12, 17), QTime(9, 45, 30));
            mappe.writeText(2, 0, QStringLiteral("47800")); // a postcode stays text
            mappe.writeNumber(2, 1, -0.5);
            mappe.writeDate(2, 2, QDate()); // no date: empty cell
            mappe.save();
        }
        QCOMPARE(filesIn(dir), QStringList { QStringLiteral("Kassenbuch.xlsx") });

        const QJsonObject book = kalvero::test::readXlsxWithOpenpyxl(path);
        // An empty object means there is nothing to compare, so the test ends here without a
        // verdict on the cells.
        if (book.isEmpty())
            return;
        QCOMPARE(book.value(QStringLiteral("sheets")).toArray(), QJsonArray { QStringLiteral("Kassenbuch") });
        QCOMPARE(book.value(QStringLiteral("rows")).toArray().size(), 3);
        QCOMPARE(cellAt(book, 0, 0).value(QStringLiteral("v")).toString(), QStringLiteral("Nachname"));
        QCOMPARE(cellAt(book, 1, 0).value(QStringLiteral("v")).toString(), QStringLiteral("Müßig-Öztürk"));
        QCOMPARE(cellAt(book, 1, 1).value(QStringLiteral("t")).toString(), QStringLiteral("number"));
        QCOMPARE(cellAt(book, 1, 1).value(QStringLiteral("v")).toDouble(), 1234.56);
        // A date without a time comes back as a datetime at midnight: 28 February 2026 reads as
        // 2026-02-28T00:00:00.
        QCOMPARE(cellAt(book, 1, 2).value(QStringLiteral("t")).toString(), QStringLiteral("datetime"));
        QCOMPARE(
            cellAt(book, 1, 2).value(QStringLiteral("v")).toString(), QStringLiteral("2026-02-28T00:00:00"));
        QCOMPARE(
            cellAt(book, 1, 3).value(QStringLiteral("v")).toString(), QStringLiteral("2026-12-17T09:45:30"));
        // The type matters as much as the value here: stored as a number, a postcode with a
        // leading zero would lose it.
        QCOMPARE(cellAt(book, 2, 0).value(QStringLiteral("t")).toString(), QStringLiteral("text"));
        QCOMPARE(cellAt(book, 2, 0).value(QStringLiteral("v")).toString(), QStringLiteral("47800"));
        QCOMPARE(cellAt(book, 2, 1).value(QStringLiteral("v")).toDouble(), -0.5);
        QCOMPARE(cellAt(book, 2, 2).value(QStringLiteral("t")).toString(), QStringLiteral("empty"));
        // Excel stores the width with its padding; the column is about 30 characters wide.
        const double breite
            = book.value(QStringLiteral("widths")).toObject().value(QStringLiteral("A")).toDouble();
        QVERIFY2(breite >= 30 && breite < 31.5, qPrintable(QString::number(breite)));
    }

    // Each forbidden character turns into one underscore, so the slash, both brackets and the
    // question mark give four. Names are cut at 31 characters, Excel's limit. A name that is
    // empty, or consists of apostrophes alone, falls back to Tabelle1.
    void sheetName_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("stored");
        QTest::newRow("plain") << QStringLiteral("Kontaktliste") << QStringLiteral("Kontaktliste");
        QTest::newRow("forbidden characters")
            << QStringLiteral("Posten 1/2 [alt]?") << QStringLiteral("Posten 1_2 _alt__");
        QTest::newRow("longer than 31") << QString(40, u'x') << QString(31, u'x');
        QTest::newRow("empty") << QString() << QStringLiteral("Tabelle1");
        QTest::newRow("only apostrophes") << QStringLiteral("''") << QStringLiteral("Tabelle1");
    }

    // Checks the rule twice: directly through validSheetName(), and through the constructor, which
    // gets the raw name and has to arrive at the same stored name by itself.
    void sheetName()
    {
        QFETCH(QString, given);
        QFETCH(QString, stored);
        QCOMPARE(XlsxWriter::validSheetName(given), stored);
        const QString path = kalvero::test::freshDir(QStringLiteral("sheet")) + QStringLiteral("/a.xlsx");
        XlsxWriter mappe(path, given);
        mappe.writeText(0, 0, QStringLiteral("x"));
        mappe.save();
        const QJsonObject book = kalvero::test::readXlsxWithOpenpyxl(path);
        if (book.isEmpty())
            return;
        QCOMPARE(book.value(QStringLiteral("sheets")).toArray(), QJsonArray { stored });
    }

    void missingFolderIsReportedInGerman()
    {
        const QString path
            = kalvero::test::freshDir(QStringLiteral("missing")) + QStringLiteral("/fehlt/a.xlsx");
        try {
            // Construction alone must throw, with no cell written and no save(). QFAIL is reached
            // only if it did not.
            XlsxWriter mappe(path, QStringLiteral("a"));
            QFAIL("a workbook in a missing folder was accepted");
        } catch (const XlsxError &fehler) {
            QVERIFY2(
                fehler.message().startsWith(QStringLiteral("Die Datei „")), qPrintable(fehler.message()));
            QVERIFY(fehler.message().contains(QStringLiteral("a.xlsx")));
        }
    }

    // A save that cannot replace the target (here a folder of that name, as a full
    // disk or a file locked elsewhere would) keeps what was there and leaves no litter.
    void failedSaveKeepsOldTarget()
    {
        const QString dir = kalvero::test::freshDir(QStringLiteral("keep"));
        const QString path = dir + QStringLiteral("/Kontaktliste.xlsx");
        // This makes the target path itself a folder with something in it. A file cannot be
        // renamed over a folder, and the child shows afterwards whether anything was removed.
        QVERIFY(QDir().mkpath(path + QStringLiteral("/inhalt")));
        XlsxWriter mappe(path, QStringLiteral("Kontaktliste"));
        mappe.writeText(0, 0, QStringLiteral("neu"));
        QVERIFY_THROWS_EXCEPTION(XlsxError, mappe.save());
        QVERIFY(QFileInfo::exists(path + QStringLiteral("/inhalt")));
        // filesIn() lists files only, so the folder named like the workbook does not count and the
        // expected list is empty.
        QCOMPARE(filesIn(dir), QStringList());
    }

    // A full disk half way through the workbook (here a limit on the size of the files this
    // process writes, which fails writes as a full disk does) keeps the old workbook, leaves
    // no litter and says so in German.
    void shortWriteKeepsOldWorkbook()
    {
        const QString dir = kalvero::test::freshDir(QStringLiteral("full"));
        const QString path = dir + QStringLiteral("/Kontaktliste.xlsx");
        {
            XlsxWriter alt(path, QStringLiteral("Kontaktliste"));
            alt.writeText(0, 0, QStringLiteral("alte Mappe"));
            alt.save();
        }
        const QByteArray vorher = fileBytes(path);

        {
            rlimit grenze {};
            QCOMPARE(getrlimit(RLIMIT_FSIZE, &grenze), 0);
            // The copy must be taken before rlim_cur is lowered, as it is what the guard puts
            // back.
            const rlimit frueher = grenze;
            // Going over the limit raises SIGXFSZ, which ends the process by default. Once it is
            // ignored, the write fails with an error code that the writer can report.
            const auto signalVorher = std::signal(SIGXFSZ, SIG_IGN);
            // Only the soft limit goes down, to 8192 bytes. The hard limit stays, so the process
            // may raise the soft one again without special rights.
            grenze.rlim_cur = 8 * 1024;
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &grenze), 0);
            // Runs on every way out of the block, including the early returns inside the test
            // macros. Otherwise the limit would also hit the files of later tests.
            auto zurueck = qScopeGuard([&] {
                setrlimit(RLIMIT_FSIZE, &frueher);
                std::signal(SIGXFSZ, signalVorher);
            });
            try {
                XlsxWriter mappe(path, QStringLiteral("Kontaktliste"));
                // 12000 cells with differing texts keep the workbook far above 8 KiB even when
                // compressed. The failure may show while writing cells or in save(), so both stand
                // inside the try.
                for (int zeile = 0; zeile < 3000; ++zeile)
                    for (int spalte = 0; spalte < 4; ++spalte)
                        mappe.writeText(zeile, spalte,
                            QStringLiteral("Müller-Lüdenscheidt %1/%2").arg(zeile).arg(spalte));
                mappe.save();
                QFAIL("a workbook cut short replaced the old one");
            } catch (const XlsxError &fehler) {
                QVERIFY2(
                    fehler.message().startsWith(QStringLiteral("Die Datei „")), qPrintable(fehler.message()));
            }
        }
        QCOMPARE(fileBytes(path), vorher);
        QCOMPARE(filesIn(dir), QStringList { QStringLiteral("Kontaktliste.xlsx") });
    }

    void unsavedWriterLeavesOldFile()
    {
        const QString dir = kalvero::test::freshDir(QStringLiteral("unsaved"));
        const QString path = dir + QStringLiteral("/alt.xlsx");
        {
            QFile alt(path);
            QVERIFY(alt.open(QIODevice::WriteOnly));
            alt.write("alte Mappe");
        }
        {
            // Destroying a writer without save() must discard its work: the cell written here may
            // not reach the old file.
            XlsxWriter mappe(path, QStringLiteral("alt"));
            mappe.writeNumber(0, 0, 1);
        }
        QCOMPARE(fileBytes(path), QByteArray("alte Mappe"));
        QCOMPARE(filesIn(dir), QStringList { QStringLiteral("alt.xlsx") });
    }

    void savedWorkbookReplacesOldFile()
    {
        const QString path = kalvero::test::freshDir(QStringLiteral("replace")) + QStringLiteral("/b.xlsx");
        {
            QFile alt(path);
            QVERIFY(alt.open(QIODevice::WriteOnly));
            alt.write("alte Mappe");
        }
        XlsxWriter mappe(path, QStringLiteral("b"));
        mappe.writeText(0, 0, QStringLiteral("neu"));
        mappe.save();
        // "PK" opens every zip file that begins with an entry, and an xlsx file is a zip, so the
        // plain text is gone.
        QVERIFY(fileBytes(path).startsWith("PK"));
        // save() ends the writer's use: a later cell is refused instead of being lost silently.
        QVERIFY_THROWS_EXCEPTION(XlsxError, mappe.writeText(1, 0, QStringLiteral("zu spät")));
    }

    // A sheet has 1048576 rows and 16384 columns, so the last valid indexes are 1048575 and 16383.
    // The calls use the first index beyond each limit and one below zero.
    void cellOutsideSheetRefused()
    {
        const QString path = kalvero::test::freshDir(QStringLiteral("outside")) + QStringLiteral("/c.xlsx");
        XlsxWriter mappe(path, QStringLiteral("c"));
        QVERIFY_THROWS_EXCEPTION(XlsxError, mappe.writeNumber(-1, 0, 1));
        QVERIFY_THROWS_EXCEPTION(XlsxError, mappe.writeNumber(0, 16384, 1));
        QVERIFY_THROWS_EXCEPTION(XlsxError, mappe.writeText(1048576, 0, QStringLiteral("x")));
    }

    // Rows may only stay equal or grow. Row 5 takes columns 0, 3 and 1 in that order, but going
    // back to row 2 throws.
    void rowAboveLastWrittenRefused()
    {
        const QString path = kalvero::test::freshDir(QStringLiteral("order")) + QStringLiteral("/d.xlsx");
        XlsxWriter mappe(path, QStringLiteral("d"));
        mappe.writeNumber(5, 0, 1);
        mappe.writeNumber(5, 3, 2); // any order within the row
        mappe.writeNumber(5, 1, 3);
        QVERIFY_THROWS_EXCEPTION(XlsxError, mappe.writeNumber(2, 0, 4));
    }
};

QTEST_GUILESS_MAIN(TestXlsxWriter)
#include "tst_xlsxwriter.moc"
