/*
 * A one-sheet workbook is written with libxlsxwriter to a temporary file beside the target and
 * takes the target's place only when saved. The constructor sets up file, sheet and date formats;
 * the write methods then fill cells in ascending row order, and save() closes, syncs, verifies and
 * renames. Book holds the state they share and cleans up whatever is left. A writer destroyed
 * without a successful save() leaves the target as it was.
 */
#include "platform/xlsx/xlsxwriter.h"

#include "platform/zip/ziparchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <xlsxwriter.h>

namespace kalvero {

namespace {

constexpr int xlsxTextMax = 32767; // characters in one cell
constexpr int xlsxSheetNameMax = LXW_SHEETNAME_MAX;

QString xlsxUnwritable(const QString &target, const QString &reason)
{
    return QStringLiteral("Die Datei „%1“ kann nicht geschrieben werden: %2")
        .arg(QDir::toNativeSeparators(target), reason);
}

lxw_datetime xlsxStamp(const QDate &date, const QTime &time)
{
    lxw_datetime stamp {};
    stamp.year = date.year();
    stamp.month = date.month();
    stamp.day = date.day();
    stamp.hour = time.hour();
    stamp.min = time.minute();
    // Dividing by 1000.0 keeps the fraction: 12 s and 500 ms give 12.5.
    stamp.sec = time.second() + time.msec() / 1000.0;
    return stamp;
}

// Until the data is on the disk a crash after the rename could leave an empty workbook
// in place of the old one.
void xlsxAufPlatteBringen(const QString &datei)
{
    const int fd = ::open(QFile::encodeName(datei).constData(), O_RDONLY | O_CLOEXEC);
    const bool ok = fd >= 0 && ::fsync(fd) == 0;
    // The error text is taken before close(), which may change errno.
    const QString grund = ok ? QString() : QString::fromLocal8Bit(std::strerror(errno));
    if (fd >= 0)
        ::close(fd);
    if (!ok)
        throw Error(grund);
}

} // namespace

// Owns the workbook and the temporary file. Sheet and formats belong to the workbook and are freed
// with it, so they must not be used once it is closed.
struct XlsxWriter::Book
{
    QString target;
    // Empty when there is no file left to remove.
    QString temporary;
    // Null before creation and again after save(), which is how checkOpen() recognises a finished
    // workbook.
    lxw_workbook *workbook = nullptr;
    lxw_worksheet *sheet = nullptr;
    lxw_format *dateFormat = nullptr;
    lxw_format *dateTimeFormat = nullptr;
    int lastRow = 0;

    // Also runs when the writer's constructor throws, as m_book exists by then. Closing still
    // writes to the temporary file, so the removal has to come second.
    ~Book()
    {
        if (workbook) {
            // Closing is the only way to free it; the half file goes below.
            workbook_close(workbook);
        }
        if (!temporary.isEmpty())
            QFile::remove(temporary);
    }

    void check(lxw_error result) const
    {
        if (result != LXW_NO_ERROR)
            throw XlsxError(xlsxUnwritable(target, QString::fromUtf8(lxw_strerror(result))));
    }

    void checkOpen() const
    {
        if (!workbook)
            throw XlsxError(
                xlsxUnwritable(target, QStringLiteral("die Arbeitsmappe ist bereits gespeichert.")));
    }

    void checkCell(int row, int column) const
    {
        checkOpen();
        // Rows and columns count from 0 here but from 1 in the message.
        if (row < 0 || row >= LXW_ROW_MAX || column < 0 || column >= LXW_COL_MAX)
            throw XlsxError(xlsxUnwritable(target,
                QStringLiteral("Zeile %1, Spalte %2 liegt außerhalb eines Tabellenblatts.")
                    .arg(row + 1)
                    .arg(column + 1)));
    }

    // Rows already written are flushed to disk (constant memory): none can be added to.
    void enterRow(int row, int column)
    {
        checkCell(row, column);
        // Further cells in the current row are allowed; after row 7, row 5 is refused and reported
        // as row 6 after row 8.
        if (row < lastRow)
            throw XlsxError(xlsxUnwritable(target,
                QStringLiteral("Zeile %1 kommt nach Zeile %2; die Zeilen werden der Reihe nach geschrieben.")
                    .arg(row + 1)
                    .arg(lastRow + 1)));
        lastRow = row;
    }
};

XlsxWriter::XlsxWriter(const QString &target, const QString &sheetName)
    : m_book(std::make_unique<Book>())
{
    // An absolute path keeps the target fixed even if the working directory changes before save().
    m_book->target = QFileInfo(target).absoluteFilePath();
    const QFileInfo info(m_book->target);
    // Reserves a name of our own beside the target; the library then writes that file.
    QTemporaryFile platz(
        info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    // The file must survive this local object; from here on Book is responsible for removing it.
    platz.setAutoRemove(false);
    if (!platz.open())
        throw XlsxError(xlsxUnwritable(m_book->target, platz.errorString()));
    m_book->temporary = platz.fileName();
    platz.close();

    const QByteArray name = QFile::encodeName(m_book->temporary);
    lxw_workbook_options options {};
    // Finished rows leave memory as soon as a later one begins, which is why enterRow() insists on
    // ascending rows.
    options.constant_memory = LXW_TRUE;
    // Lets the parts of the archive grow beyond 4 GB.
    options.use_zip64 = LXW_TRUE;
    m_book->workbook = workbook_new_opt(name.constData(), &options);
    if (!m_book->workbook)
        throw XlsxError(
            xlsxUnwritable(m_book->target, QStringLiteral("die Arbeitsmappe kann nicht angelegt werden.")));
    const QByteArray blatt = validSheetName(sheetName).toUtf8();
    m_book->sheet = workbook_add_worksheet(m_book->workbook, blatt.constData());
    if (!m_book->sheet)
        throw XlsxError(
            xlsxUnwritable(m_book->target, QStringLiteral("das Tabellenblatt kann nicht angelegt werden.")));
    // Dates are stored as plain numbers and look like dates through their format. The two formats
    // are created once and shared by all date cells.
    m_book->dateFormat = workbook_add_format(m_book->workbook);
    format_set_num_format(m_book->dateFormat, "dd.mm.yyyy");
    m_book->dateTimeFormat = workbook_add_format(m_book->workbook);
    format_set_num_format(m_book->dateTimeFormat, "dd.mm.yyyy hh:mm:ss");
}

// Defined here because Book must be a complete type where the unique_ptr deletes it.
XlsxWriter::~XlsxWriter() = default;

void XlsxWriter::setColumnWidth(int column, double characters)
{
    // Row 0 merely satisfies the range check; lastRow is untouched, so widths do not affect the
    // row order.
    m_book->checkCell(0, column);
    m_book->check(worksheet_set_column(
        m_book->sheet, static_cast<lxw_col_t>(column), static_cast<lxw_col_t>(column), characters, nullptr));
}

void XlsxWriter::writeText(int row, int column, const QString &text)
{
    // The row counts as entered even if the text is empty and no cell is written: an empty text in
    // row 9 already rules out row 8.
    m_book->enterRow(row, column);
    if (text.isEmpty())
        return;
    // Longer text is shortened without an error. The cut comes before the conversion because one
    // character can take several bytes in UTF-8.
    const QByteArray utf8 = (text.size() > xlsxTextMax ? text.left(xlsxTextMax) : text).toUtf8();
    m_book->check(worksheet_write_string(m_book->sheet, static_cast<lxw_row_t>(row),
        static_cast<lxw_col_t>(column), utf8.constData(), nullptr));
}

void XlsxWriter::writeNumber(int row, int column, double value)
{
    m_book->enterRow(row, column);
    m_book->check(worksheet_write_number(
        m_book->sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column), value, nullptr));
}

void XlsxWriter::writeDate(int row, int column, const QDate &date)
{
    m_book->enterRow(row, column);
    // An invalid date leaves the cell empty instead of failing.
    if (!date.isValid())
        return;
    lxw_datetime stamp = xlsxStamp(date, QTime(0, 0));
    m_book->check(worksheet_write_datetime(m_book->sheet, static_cast<lxw_row_t>(row),
        static_cast<lxw_col_t>(column), &stamp, m_book->dateFormat));
}

void XlsxWriter::writeDateTime(int row, int column, const QDate &date, const QTime &time)
{
    m_book->enterRow(row, column);
    if (!date.isValid())
        return;
    // A valid date with an invalid time is written as midnight.
    lxw_datetime stamp = xlsxStamp(date, time.isValid() ? time : QTime(0, 0));
    m_book->check(worksheet_write_datetime(m_book->sheet, static_cast<lxw_row_t>(row),
        static_cast<lxw_col_t>(column), &stamp, m_book->dateTimeFormat));
}

void XlsxWriter::save()
{
    // A second save() throws here, as do writes after the first.
    m_book->checkOpen();
    const lxw_error result = workbook_close(m_book->workbook);
    // The library frees the workbook even when closing fails; without the null, ~Book() would
    // close it again.
    m_book->workbook = nullptr;
    if (result != LXW_NO_ERROR) {
        QFile::remove(m_book->temporary);
        m_book->temporary.clear();
    }
    m_book->check(result);
    // The library does not report every failed write (a full disk): the finished file is
    // read back before it may replace a good workbook.
    try {
        xlsxAufPlatteBringen(m_book->temporary);
        checkZipWhole(m_book->temporary);
    } catch (const Error &fehler) {
        QFile::remove(m_book->temporary);
        m_book->temporary.clear();
        throw XlsxError(xlsxUnwritable(m_book->target,
            QStringLiteral(
                "die Arbeitsmappe wurde nicht vollständig geschrieben (ist der Datenträger voll?). %1")
                .arg(fehler.message())));
    }
    // Both names lie in the same directory, so the rename does not have to cross file systems,
    // where it would fail.
    const QByteArray von = QFile::encodeName(m_book->temporary);
    const QByteArray nach = QFile::encodeName(m_book->target);
    // rename() replaces the old workbook in one step: there is no moment without it.
    const bool ersetzt = std::rename(von.constData(), nach.constData()) == 0;
    // Read before the removal below can overwrite errno.
    const QString grund = ersetzt ? QString() : QString::fromLocal8Bit(std::strerror(errno));
    if (!ersetzt)
        QFile::remove(m_book->temporary);
    // After success the file bears the target's name, after failure it has been removed; either
    // way ~Book() has nothing left to delete.
    m_book->temporary.clear();
    if (!ersetzt)
        throw XlsxError(xlsxUnwritable(m_book->target, grund));
}

// Makes a name acceptable to Excel: 'Q1/Q2' in apostrophes becomes Q1_Q2 without them.
QString XlsxWriter::validSheetName(const QString &name)
{
    QString blatt = name;
    for (QChar &c : blatt)
        if (QStringLiteral("[]:*?/\\").contains(c))
            c = u'_';
    // Trimming after the cut also removes a blank that the cut has left at the end.
    blatt = blatt.left(xlsxSheetNameMax).trimmed();
    // Excel refuses a name that starts or ends with an apostrophe.
    while (blatt.startsWith(u'\''))
        blatt.remove(0, 1);
    while (blatt.endsWith(u'\''))
        blatt.chop(1);
    // A name of nothing but blanks or apostrophes ends up empty and gets the default.
    return blatt.isEmpty() ? QStringLiteral("Tabelle1") : blatt;
}

} // namespace kalvero
