/*
 * The first worksheet of an .xls workbook is read through FreeXL and passed row by row to a sink,
 * each cell turned into display text. The sheet's dimensions are compared with the limits before a
 * cell is read. A failing library call or an oversized sheet ends the reading with a SheetError,
 * and rows already given to the sink stay there.
 */
#include "platform/sheet/sheetfile.h"

#include <QDate>
#include <QFile>
#include <freexl.h>
#include <memory>

namespace kalvero {

namespace {

// Closes the workbook on each way out of the reader, including the exceptions thrown between rows.
struct XlsBook
{
    const void *handle = nullptr;
    ~XlsBook()
    {
        if (handle)
            freexl_close(handle);
    }
};

SheetError xlsUnreadable(const QString &path, int code)
{
    return SheetError(QStringLiteral("Die Excel-Datei %1 kann nicht gelesen werden (Fehler %2 beim Lesen).")
                          .arg(path)
                          .arg(code));
}

QString xlsCellText(const FreeXL_CellValue &cell)
{
    switch (cell.type) {
    case FREEXL_CELL_INT:
        return QString::number(cell.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return sheetNumberText(cell.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
        return QString::fromUtf8(cell.value.text_value);
    case FREEXL_CELL_DATE: {
        // FreeXL delivers dates as ISO text, so 2024-03-05 becomes 05.03.2024. Text that is no
        // valid date gives an empty string.
        const QDate datum = QDate::fromString(QString::fromLatin1(cell.value.text_value), Qt::ISODate);
        return datum.toString(QStringLiteral("dd.MM.yyyy"));
    }
    case FREEXL_CELL_DATETIME: {
        const QDateTime zeit = QDateTime::fromString(
            QString::fromLatin1(cell.value.text_value), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        return zeit.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    }
    case FREEXL_CELL_TIME:
        return QString::fromLatin1(cell.value.text_value);
    // Empty cells and other types become empty text, which keeps the later columns in their
    // places.
    default:
        return {};
    }
}

} // namespace

SheetRows readXls(const QString &path, const SheetLimits &limits)
{
    // Collecting and streaming share one reader, so both apply the same limits and cell texts.
    return collectSheetRows([&](const SheetRowSink &sink) { readXlsRows(path, sink, limits); });
}

void readXlsRows(const QString &path, const SheetRowSink &sink, const SheetLimits &limits)
{
    XlsBook buch;
    int code = freexl_open(QFile::encodeName(path).constData(), &buch.handle);
    if (code != FREEXL_OK)
        throw xlsUnreadable(path, code);
    if ((code = freexl_select_active_worksheet(buch.handle, 0)) != FREEXL_OK)
        throw xlsUnreadable(path, code);
    unsigned int zeilen = 0;
    unsigned short spalten = 0;
    if ((code = freexl_worksheet_dimensions(buch.handle, &zeilen, &spalten)) != FREEXL_OK)
        throw xlsUnreadable(path, code);
    // A sheet exactly at a limit is still accepted.
    if (zeilen > unsigned(limits.maxRows) || spalten > limits.maxColumns)
        throw SheetError(QStringLiteral("Die Excel-Datei %1 ist zu groß zum Einlesen.").arg(path));
    for (unsigned int zeile = 0; zeile < zeilen; ++zeile) {
        QStringList werte;
        werte.reserve(spalten);
        for (unsigned short spalte = 0; spalte < spalten; ++spalte) {
            FreeXL_CellValue zelle;
            if ((code = freexl_get_cell_value(buch.handle, zeile, spalte, &zelle)) != FREEXL_OK)
                throw xlsUnreadable(path, code);
            werte.append(xlsCellText(zelle));
        }
        // Empty cells at the end are dropped, those in between stay: A, empty, B, empty becomes A,
        // empty, B. A row without values still reaches the sink as an empty list, so row numbers
        // are kept.
        while (!werte.isEmpty() && werte.constLast().isEmpty())
            werte.removeLast();
        sink(std::move(werte));
    }
}

} // namespace kalvero
