#pragma once

#include "platform/sheet/sheetfile.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QTemporaryFile>

namespace kalvero {

// The rows of a sheet kept in a temporary file rather than in memory: a window shows a few of
// them at a time and an import walks through them once, so what stays in memory is the start of
// every block of rows and the few blocks read last. Rows are appended once, then read in any order.
class SheetRowStore
{
public:
    SheetRowStore();

    // Throws SheetError when the temporary file cannot be written (a full disk).
    void append(const QStringList &row);
    qsizetype size() const
    {
        return m_size;
    }
    // The widest row's number of fields.
    int columnCount() const
    {
        return m_columns;
    }
    // The row at index (0-based); an empty list outside the rows.
    QStringList row(qsizetype index) const;

    // A sink that appends every row a reader passes.
    SheetRowSink sink();

    // Writes the rows still held in memory to the temporary file. Call it once the rows are all
    // appended, so that a full disk is reported while loading and not later while rows are read.
    // Throws SheetError when the file cannot be written.
    void flush() const;

private:
    struct Block
    {
        qsizetype first = -1;
        QList<QStringList> rows;
    };
    const Block &block(qsizetype number) const;

    mutable QTemporaryFile m_file;
    mutable QByteArray m_pending; // rows not yet written to the file
    QList<qint64> m_blockStarts; // file position of every block's first row
    qsizetype m_size = 0;
    int m_columns = 0;
    mutable QList<Block> m_cache; // most recently used first
};

} // namespace kalvero
