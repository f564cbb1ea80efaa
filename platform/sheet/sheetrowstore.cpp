/*
 * Rows are serialised into a byte buffer that is written to the temporary file in large pieces,
 * then read back in blocks through a small cache. Appending notes where each block begins; reading
 * turns a row index into a block number, seeks to that position and decodes the block. The write
 * buffer, file and cache are mutable because reading a row may flush, seek and reorder. All rows
 * must be appended before the first read, since a cached block is not refreshed.
 */
#include "platform/sheet/sheetrowstore.h"

#include <QtEndian>

namespace kalvero {

namespace {

using namespace Qt::StringLiterals;

constexpr qsizetype rowsPerBlock = 256;
// At 256 rows a block, the cache holds at most 2048 decoded rows.
constexpr qsizetype cachedBlocks = 8;
constexpr qsizetype flushBytes = 1 << 20;

void appendNumber(QByteArray &bytes, quint32 number)
{
    const quint32 stored = qToLittleEndian(number);
    bytes.append(reinterpret_cast<const char *>(&stored), sizeof stored);
}

quint32 takeNumber(const char *&at)
{
    quint32 stored = 0;
    // Numbers follow texts of varying length and so may be unaligned; memcpy reads them at
    // whatever address they have.
    memcpy(&stored, at, sizeof stored);
    at += sizeof stored;
    return qFromLittleEndian(stored);
}

SheetError storeFailure(const QString &why)
{
    return SheetError(u"Die Datei kann nicht zwischengespeichert werden: %1"_s.arg(why));
}

} // namespace

SheetRowStore::SheetRowStore()
{
    if (!m_file.open())
        throw storeFailure(m_file.errorString());
}

void SheetRowStore::append(const QStringList &row)
{
    // The start is noted before the row is encoded and counts the bytes still pending, which will
    // follow the present end of the file.
    if (m_size % rowsPerBlock == 0)
        m_blockStarts.append(m_file.size() + m_pending.size());
    appendNumber(m_pending, quint32(row.size()));
    for (const QString &field : row) {
        const QByteArray text = field.toUtf8();
        appendNumber(m_pending, quint32(text.size()));
        m_pending.append(text);
    }
    ++m_size;
    m_columns = qMax(m_columns, int(row.size()));
    if (m_pending.size() >= flushBytes)
        flush();
}

void SheetRowStore::flush() const
{
    if (m_pending.isEmpty())
        return;
    // Reading a block moves the file position, so each write first returns to the end.
    if (!m_file.seek(m_file.size()) || m_file.write(m_pending) != m_pending.size() || !m_file.flush())
        throw storeFailure(m_file.errorString());
    m_pending.clear();
}

const SheetRowStore::Block &SheetRowStore::block(qsizetype number) const
{
    const qsizetype first = number * rowsPerBlock;
    for (qsizetype i = 0; i < m_cache.size(); ++i)
        if (m_cache.at(i).first == first) {
            // Moving a hit to the front keeps the least recently used block last, where it is
            // dropped first.
            m_cache.move(i, 0);
            return m_cache.constFirst();
        }
    // Part of the block may still be pending, and the last block's end is taken from the file
    // size.
    flush();
    const qint64 start = m_blockStarts.at(number);
    const qint64 end = number + 1 < m_blockStarts.size() ? m_blockStarts.at(number + 1) : m_file.size();
    if (!m_file.seek(start))
        throw storeFailure(m_file.errorString());
    const QByteArray bytes = m_file.read(end - start);
    if (bytes.size() != end - start)
        throw storeFailure(m_file.errorString());
    Block gelesen;
    gelesen.first = first;
    const char *at = bytes.constData();
    // The last block may be short: with 600 rows, block 2 starts at row 512 and holds 88.
    const qsizetype rows = qMin(rowsPerBlock, m_size - first);
    gelesen.rows.reserve(rows);
    for (qsizetype r = 0; r < rows; ++r) {
        QStringList row;
        const quint32 fields = takeNumber(at);
        row.reserve(fields);
        for (quint32 f = 0; f < fields; ++f) {
            const quint32 length = takeNumber(at);
            row.append(QString::fromUtf8(at, qsizetype(length)));
            at += length;
        }
        gelesen.rows.append(std::move(row));
    }
    if (m_cache.size() >= cachedBlocks)
        m_cache.removeLast();
    m_cache.prepend(std::move(gelesen));
    return m_cache.constFirst();
}

QStringList SheetRowStore::row(qsizetype index) const
{
    if (index < 0 || index >= m_size)
        return {};
    // Index 600 is row 88 of block 2. The row is returned by value because the block may leave the
    // cache on a later read.
    return block(index / rowsPerBlock).rows.at(index % rowsPerBlock);
}

SheetRowSink SheetRowStore::sink()
{
    // The sink keeps a pointer to this store, which must outlive it.
    return [this](QStringList &&row) { append(row); };
}

} // namespace kalvero
