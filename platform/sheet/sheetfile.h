#pragma once

#include "platform/app/error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace kalvero {

// A spreadsheet or text table that cannot be read; the message is German and names the file.
class SheetError : public Error
{
public:
    using Error::Error;
};

// The cells of one sheet as the user sees them: row by row from the first row, each row from
// column A; rows may differ in length. Numbers are written as German text without thousands
// separators ("1234,5"), dates as "TT.MM.JJJJ" (with " hh:mm:ss" when they carry a time).
using SheetRows = QList<QStringList>;

// Receives a sheet's rows one by one, in order from the first; rows may be empty. The readers
// below that take a sink hold no more of the file than the row at hand (and an .xlsx workbook's
// shared texts), however long the file.
using SheetRowSink = std::function<void(QStringList &&row)>;

// The limits that protect the program from a file built to exhaust it.
struct SheetLimits
{
    qint64 maxPartBytes = qint64(512) << 20; // one unpacked part of a workbook
    int maxRatio = 200; // unpacked to packed size of a workbook part (zip bombs)
    int maxRows = 1048576; // the largest sheet Excel makes
    int maxColumns = 16384;
};

// The active sheet of an .xlsx workbook: values, never formulas. The workbook's XML may not
// declare a document type (entity expansion); parts larger or denser than the limits are
// refused before they are unpacked.
SheetRows readXlsx(const QString &path, const SheetLimits &limits = {});
void readXlsxRows(const QString &path, const SheetRowSink &sink, const SheetLimits &limits = {});

// The first worksheet of an .xls workbook (Excel 97 to 2003 and older), through libfreexl.
SheetRows readXls(const QString &path, const SheetLimits &limits = {});
void readXlsRows(const QString &path, const SheetRowSink &sink, const SheetLimits &limits = {});

// How a text table was read.
struct CsvFormat
{
    QChar separator;
    QString encoding; // "UTF-8" or "Windows-1252"
};

// A text table: UTF-8 (with or without byte order mark) when the bytes are valid UTF-8, else
// Windows-1252; the separator is the one of ';', ',', tab and '|' that splits the first 20 lines
// into the most fields (';' when none splits them). Fields in double quotes may hold separators, line breaks
// and doubled quotes. An empty file is refused.
SheetRows readCsv(const QString &path, CsvFormat *format = nullptr, const SheetLimits &limits = {});
// The same, read from the file in pieces.
void readCsvRows(const QString &path, const SheetRowSink &sink, CsvFormat *format = nullptr,
    const SheetLimits &limits = {});
SheetRows parseCsv(const QByteArray &bytes, CsvFormat *format = nullptr, const SheetLimits &limits = {});

// Reads any of the three: as a workbook first (by its content, not its name), as text when it
// is none. Throws SheetError when nothing reads it.
SheetRows readSheetFile(const QString &path, const SheetLimits &limits = {});
void readSheetFileRows(const QString &path, const SheetRowSink &sink, const SheetLimits &limits = {});

// Collects the rows a reader passes to its sink.
SheetRows collectSheetRows(const std::function<void(const SheetRowSink &)> &read);

// Windows-1252 text (the code page of German Windows programs' text files).
QString decodeWindows1252(QByteArrayView bytes);

// Helpers shared by the readers.
QString sheetNumberText(double value);
QString sheetDateText(double excelSerial, bool date1904 = false);

} // namespace kalvero
