#pragma once

#include "platform/app/error.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <memory>

namespace kalvero {

// A workbook that cannot be written; the message is German and names the file.
class XlsxError : public Error
{
public:
    using Error::Error;
};

// Writes one sheet of an .xlsx workbook with typed cells. The workbook goes to a
// temporary file beside the target and replaces the target only when save()
// completes, so a failed export (no write right, disk full) keeps the old file.
//
// Rows are kept in constant memory and must be written top to bottom: a cell of
// a row above the last one written is refused. Within a row any order is fine.
//
//     XlsxWriter mappe(QStringLiteral("/pfad/Kassenbuch.xlsx"), QStringLiteral("Kassenbuch"));
//     mappe.setColumnWidth(0, 30);
//     mappe.writeText(0, 0, QStringLiteral("Nachname"));
//     mappe.writeNumber(1, 1, 47.5);
//     mappe.writeDate(1, 2, QDate(2026, 12, 17));
//     mappe.save();
class XlsxWriter
{
public:
    // Throws XlsxError when no file can be made beside target.
    XlsxWriter(const QString &target, const QString &sheetName);
    ~XlsxWriter(); // without save() the temporary file is removed, the target untouched
    XlsxWriter(const XlsxWriter &) = delete;
    XlsxWriter &operator=(const XlsxWriter &) = delete;

    // Width in characters of the default font, as Excel counts it.
    void setColumnWidth(int column, double characters);

    // Texts longer than a cell holds (32 767 characters) are cut. An empty text
    // leaves the cell empty.
    void writeText(int row, int column, const QString &text);
    void writeNumber(int row, int column, double value);
    // Shown as "TT.MM.JJJJ"; an invalid date leaves the cell empty.
    void writeDate(int row, int column, const QDate &date);
    // Shown as "TT.MM.JJJJ hh:mm:ss"; an invalid date leaves the cell empty.
    void writeDateTime(int row, int column, const QDate &date, const QTime &time);

    // Finishes the workbook and moves it over the target. Throws XlsxError; the
    // target then is as it was before.
    void save();

    // The sheet name as the workbook stores it: characters Excel refuses
    // ([ ] : * ? / \) become "_", cut to 31 characters, "Tabelle1" when empty.
    static QString validSheetName(const QString &name);

private:
    struct Book;
    std::unique_ptr<Book> m_book;
};

} // namespace kalvero
