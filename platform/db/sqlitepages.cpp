/*
 * Reads schema and rows straight from the page bytes of a database file and its write-ahead log,
 * without the SQLite engine, so that one damaged page does not block the rest. The constructor
 * maps both files, settles the page size, collects the free pages and then gathers the schema.
 * tableRows then walks one table's tree from its root page, and unreachedLeaves sweeps up the
 * table leaves that no walk came to. Both share m_reached, which keeps a leaf from being delivered
 * twice, so the tables must be walked before the sweep or the sweep takes their leaves.
 */
#include "platform/db/sqlitepages.h"

#include <QFile>
#include <QStringDecoder>
#include <cstring>

namespace kalvero::db {

namespace {

// The first byte of a b-tree page tells its kind. Only table pages are followed, as index pages
// merely repeat column values. The depth limit bounds the recursion of walk() on a damaged tree.
constexpr uchar tableLeaf = 0x0D;
constexpr uchar tableInterior = 0x05;
constexpr int deepestTree = 64;

quint32 be16(const uchar *p)
{
    return (quint32(p[0]) << 8) | p[1];
}

// Numbers in the file are big-endian. The cast comes before the shift because a byte of 0x80 or
// more, promoted to int, would run into the sign bit when shifted by 24.
quint32 be32(const uchar *p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
}

// SQLite's variable-length integer: the number of bytes read, 0 when it runs past end.
int varint(const uchar *p, const uchar *end, qint64 &value)
{
    // Seven bits come from each byte while its high bit is set: 0x81 0x00 gives (1 << 7) | 0 = 128
    // in two bytes. A ninth byte gives all eight bits, which makes 8 * 7 + 8 = 64.
    quint64 result = 0;
    for (int i = 0; i < 9; ++i) {
        if (p + i >= end)
            return 0;
        if (i == 8) {
            value = qint64((result << 8) | p[8]);
            return 9;
        }
        result = (result << 7) | (p[i] & 0x7f);
        if (!(p[i] & 0x80)) {
            value = qint64(result);
            return i + 1;
        }
    }
    return 0;
}

bool validPageSize(qint64 size)
{
    return size >= 512 && size <= 65536 && (size & (size - 1)) == 0;
}

// How many of the first pages look like b-tree pages when the file is cut into pages of that
// size, as a share of the pages looked at: the right size gives far the most.
double btreeShare(const uchar *data, qint64 fileSize, qint64 pageSize)
{
    const qint64 pages = fileSize / pageSize;
    if (pages < 2)
        return 0;
    qint64 looked = 0, plausible = 0;
    // Starts at page 2 because the b-tree header of page 1 lies behind the file header. At most
    // 4000 pages are sampled, which bounds the cost on large files.
    for (qint64 n = 2; n <= pages && looked < 4000; ++n, ++looked) {
        const uchar *p = data + (n - 1) * pageSize;
        const uchar type = p[0];
        if (type != 0x02 && type != 0x05 && type != 0x0A && type != 0x0D)
            continue;
        // Interior pages (0x02, 0x05) have a header four bytes longer, for the page number of
        // their rightmost child.
        const qint64 header = (type == 0x02 || type == 0x05) ? 12 : 8;
        const qint64 cells = be16(p + 3);
        qint64 contentStart = be16(p + 5);
        if (contentStart == 0)
            contentStart = 65536;
        // The array of two-byte cell pointers grows up from the header and the cells grow down
        // from the page's end, so on a real page the two do not overlap.
        if (header + 2 * cells <= pageSize && contentStart <= pageSize
            && (cells == 0 || contentStart >= header + 2 * cells))
            ++plausible;
    }
    return looked == 0 ? 0 : double(plausible) / double(looked);
}

// type, name, tbl_name, rootpage, sql
constexpr int schemaValues = 5;

bool looksLikeSchemaRow(const QVariantList &values)
{
    if (values.size() != schemaValues || values.at(0).typeId() != QMetaType::QString
        || values.at(1).typeId() != QMetaType::QString)
        return false;
    static const QStringList types { QStringLiteral("table"), QStringLiteral("index"), QStringLiteral("view"),
        QStringLiteral("trigger") };
    if (!types.contains(values.at(0).toString()))
        return false;
    // Views and triggers have no b-tree, and the indexes SQLite makes for constraints have no SQL
    // text, so a null or zero root and a null statement are both accepted.
    const QVariant &root = values.at(3);
    if (!root.isNull() && root.typeId() != QMetaType::LongLong)
        return false;
    const QVariant &sql = values.at(4);
    return sql.isNull()
        || (sql.typeId() == QMetaType::QString
            && sql.toString().trimmed().startsWith(QLatin1String("CREATE"), Qt::CaseInsensitive));
}

SqlitePageSchemaEntry schemaEntry(const QVariantList &values)
{
    return { values.at(0).toString(), values.at(1).toString(), values.at(2).toString(),
        values.at(3).toLongLong(), values.at(4).toString() };
}

} // namespace

SqlitePageReader::SqlitePageReader(const QString &file)
    : m_file(std::make_unique<QFile>(file))
    , m_walFile(std::make_unique<QFile>(file + QStringLiteral("-wal")))
{
    if (m_file->open(QIODevice::ReadOnly)) {
        m_size = m_file->size();
        if (m_size > 0)
            m_data = m_file->map(0, m_size);
        if (!m_data)
            m_size = 0;
    }
    // The order matters: the log may supply the page size and a newer page 1 for readLayout(), and
    // the free pages must be known before readSchema() so that it passes over them.
    readWal();
    readLayout();
    if (m_pageSize == 0)
        return;
    readFreePages();
    readSchema();
}

// The QFile objects own the mappings, so m_data and m_wal, and each pointer that page() returns,
// are valid only while the reader lives.
SqlitePageReader::~SqlitePageReader() = default;

// The frames of the log up to its last commit replace the file's pages; frames of an older
// generation of the log (other salt values) and an unfinished transaction are left out.
void SqlitePageReader::readWal()
{
    if (!m_walFile->open(QIODevice::ReadOnly) || m_walFile->size() < 32)
        return;
    const qint64 size = m_walFile->size();
    m_wal = m_walFile->map(0, size);
    if (!m_wal)
        return;
    const quint32 magic = be32(m_wal);
    const qint64 pageSize = be32(m_wal + 8);
    if ((magic != 0x377f0682 && magic != 0x377f0683) || !validPageSize(pageSize)) {
        m_wal = nullptr;
        return;
    }
    m_pageSize = pageSize;
    const quint32 salt1 = be32(m_wal + 16), salt2 = be32(m_wal + 20);
    QHash<qint64, qint64> pending;
    // Each frame is a 24-byte header and one page; with 4096-byte pages they start at 32, 4152,
    // 8272 and so on. A frame cut off at the end of the log is not read.
    for (qint64 offset = 32; offset + 24 + pageSize <= size; offset += 24 + pageSize) {
        const uchar *frame = m_wal + offset;
        const qint64 number = be32(frame);
        if (number == 0 || be32(frame + 8) != salt1 || be32(frame + 12) != salt2)
            break;
        pending.insert(number, offset + 24);
        // A nonzero value here marks a commit. With frames for page 5, page 7 (commit) and page 5
        // again, the first two are taken over and the last stays in pending and is dropped. A
        // later committed frame of a page replaces the earlier one.
        if (be32(frame + 4) != 0) {
            m_walFrames.insert(pending);
            pending.clear();
        }
    }
}

void SqlitePageReader::readLayout()
{
    static const char magic[] = "SQLite format 3";
    const uchar *first = nullptr;
    if (m_walFrames.contains(1))
        first = m_wal + m_walFrames.value(1);
    else if (m_size >= 100)
        first = m_data;
    qint64 reserved = 0;
    // The comparison takes in the terminating zero of the literal, which is the sixteenth byte of
    // the file's signature.
    if (first && std::memcmp(first, magic, sizeof magic) == 0) {
        qint64 size = be16(first + 16);
        if (size == 1)
            size = 65536;
        // A size that contradicts the log's leaves the header unused, and then the free list
        // counts as unknown too.
        if (validPageSize(size) && (m_pageSize == 0 || m_pageSize == size)) {
            m_pageSize = size;
            reserved = first[20];
            const quint32 encoding = be32(first + 56);
            m_encoding = (encoding >= 1 && encoding <= 3) ? int(encoding) : 1;
            m_freeKnown = true;
        }
    }
    if (m_pageSize == 0) {
        // The header is gone: the page size is the one at which the pages look like pages.
        double best = 0;
        for (const qint64 size : { 4096, 1024, 2048, 8192, 16384, 32768, 65536, 512 }) {
            const double share = m_data ? btreeShare(m_data, m_size, size) : 0;
            // A later size must win by more than 0.05, so near ties go to the earlier one: if 4096
            // scores 0.90, 1024 needs more than 0.95. When no size scores above 0.05, the page
            // size stays 0.
            if (share > best + 0.05) {
                best = share;
                m_pageSize = size;
            }
        }
    }
    if (m_pageSize == 0 || m_pageSize - reserved < 480) {
        m_pageSize = 0;
        return;
    }
    m_usable = m_pageSize - reserved;
    m_pageCount = m_size / m_pageSize;
    // Pages added by a commit that is still only in the log lie beyond the end of the file, so the
    // highest frame number can raise the count.
    for (auto it = m_walFrames.cbegin(); it != m_walFrames.cend(); ++it)
        m_pageCount = std::max(m_pageCount, it.key());
}

// The log's version of a page goes before the file's. Null stands for a number out of range or a
// page that the file does not hold in full; callers test for it, since numbers read from damaged
// pages can be anything.
const uchar *SqlitePageReader::page(qint64 number) const
{
    if (number < 1 || number > m_pageCount)
        return nullptr;
    const auto frame = m_walFrames.constFind(number);
    if (frame != m_walFrames.cend())
        return m_wal + frame.value();
    if (number * m_pageSize > m_size)
        return nullptr;
    return m_data + (number - 1) * m_pageSize;
}

// Only the b-tree header of page 1 is shifted, by the file header; cell pointers count from the
// start of the page there as well.
int SqlitePageReader::headerOffset(qint64 number) const
{
    return number == 1 ? 100 : 0;
}

void SqlitePageReader::readFreePages()
{
    if (!m_freeKnown)
        return;
    const uchar *first = page(1);
    qint64 trunk = be32(first + 32);
    const qint64 count = be32(first + 36);
    // A trunk page holds the number of the next trunk, its count of leaves and then their page
    // numbers. A trunk met twice means a loop, which would never end.
    while (trunk != 0 && m_freeKnown) {
        const uchar *p = page(trunk);
        if (!p || m_free.contains(trunk)) {
            m_freeKnown = false;
            break;
        }
        m_free.insert(trunk);
        const qint64 leaves = be32(p + 4);
        if (8 + 4 * leaves > m_usable) {
            m_freeKnown = false;
            break;
        }
        for (qint64 i = 0; i < leaves; ++i)
            m_free.insert(be32(p + 8 + 4 * i));
        trunk = be32(p);
    }
    // The set drops duplicates, so a page listed twice also shows up as a mismatch with the
    // header's count. An unreliable list turns unreachedLeaves() off.
    if (m_free.size() != count)
        m_freeKnown = false;
}

void SqlitePageReader::readSchema()
{
    QSet<QString> names;
    const auto add = [&](const QVariantList &values) {
        if (!looksLikeSchemaRow(values))
            return false;
        const SqlitePageSchemaEntry entry = schemaEntry(values);
        // The first entry of a name wins, compared without case as SQLite does, so an old copy
        // found by the later scan does not replace the one reached from page 1.
        if (!names.contains(entry.name.toLower())) {
            names.insert(entry.name.toLower());
            m_schema.append(entry);
        }
        return true;
    };
    walk(1, 0, [&](const QList<SqlitePageRow> &leaf) {
        for (const SqlitePageRow &row : leaf)
            add(row.values);
    });
    QList<SqlitePageRow> rows;
    // Schema rows on leaves that the damaged first page no longer leads to.
    for (qint64 number = 2; number <= m_pageCount; ++number) {
        if (m_reached.contains(number) || m_free.contains(number))
            continue;
        rows.clear();
        // Only the rows of five values are read: every other leaf is passed over at the cost of
        // its record headers.
        if (!leafRows(number, rows, schemaValues) || rows.isEmpty())
            continue;
        bool allSchema = true;
        // add() stands before the && so that it runs for each row, even after one has failed. A
        // leaf with other rows stays unmarked and is left to the walks and the sweep.
        for (const SqlitePageRow &row : std::as_const(rows))
            allSchema = add(row.values) && allSchema;
        if (allSchema)
            m_reached.insert(number);
    }
}

void SqlitePageReader::walk(qint64 number, int depth, const LeafRows &onLeaf)
{
    if (depth > deepestTree || m_reached.contains(number) || m_free.contains(number))
        return;
    const uchar *p = page(number);
    if (!p)
        return;
    const int h = headerOffset(number);
    if (p[h] == tableLeaf) {
        m_reached.insert(number);
        QList<SqlitePageRow> rows;
        leafRows(number, rows);
        onLeaf(rows);
        return;
    }
    if (p[h] != tableInterior)
        return; // a damaged page: what lies below it is found by the scan of unreached leaves
    m_reached.insert(number);
    const qint64 cells = be16(p + h + 3);
    if (h + 12 + 2 * cells > m_usable)
        return;
    for (qint64 i = 0; i < cells; ++i) {
        const qint64 offset = be16(p + h + 12 + 2 * i);
        // A bad cell pointer costs only that child; its siblings are still visited, and so is the
        // rightmost child, whose number is kept in the page header.
        if (offset >= h + 12 + 2 * cells && offset + 4 <= m_usable)
            walk(be32(p + offset), depth + 1, onLeaf);
    }
    walk(be32(p + h + 8), depth + 1, onLeaf);
}

// False means that the page is no readable table leaf. A damaged row on a good leaf is skipped
// alone and the result is still true.
bool SqlitePageReader::leafRows(qint64 number, QList<SqlitePageRow> &rows, int onlyWithValues)
{
    const uchar *p = page(number);
    if (!p)
        return false;
    const int h = headerOffset(number);
    if (p[h] != tableLeaf)
        return false;
    const qint64 cells = be16(p + h + 3);
    if (h + 8 + 2 * cells > m_usable)
        return false;
    QByteArray bytes;
    for (qint64 i = 0; i < cells; ++i) {
        const qint64 offset = be16(p + h + 8 + 2 * i);
        if (offset < h + 8 + 2 * cells || offset >= m_usable)
            continue;
        SqlitePageRow row;
        if (payload(p + offset, p + m_usable, bytes, row.rowid, number)
            && record(bytes, row.values, onlyWithValues))
            rows.append(row);
    }
    return true;
}

bool SqlitePageReader::payload(
    const uchar *cell, const uchar *end, QByteArray &bytes, qint64 &rowid, qint64 number)
{
    qint64 size = 0;
    const int sizeLength = varint(cell, end, size);
    if (sizeLength == 0 || size < 0 || size > qint64(1) << 30)
        return false;
    const int rowidLength = varint(cell + sizeLength, end, rowid);
    if (rowidLength == 0)
        return false;
    const uchar *local = cell + sizeLength + rowidLength;
    const qint64 usable = m_usable;
    const qint64 maxLocal = usable - 35;
    // These are the file format's rules for how much of a row stays on the leaf. With 4096 usable
    // bytes maxLocal is 4061 and minLocal 489. A row of 5000 bytes gives k = 489 + 4511 % 4092 =
    // 908, so 908 bytes stay and 4092 fill one overflow page. For 4500 bytes k is 4500, above
    // maxLocal, so 489 stay.
    const qint64 minLocal = ((usable - 12) * 32 / 255) - 23;
    qint64 here = size;
    if (size > maxLocal) {
        const qint64 k = minLocal + (size - minLocal) % (usable - 4);
        here = k <= maxLocal ? k : minLocal;
    }
    if (local + here > end || (here < size && local + here + 4 > end))
        return false;
    bytes = QByteArray(reinterpret_cast<const char *>(local), here);
    qint64 remaining = size - here;
    qint64 next = remaining > 0 ? be32(local + here) : 0;
    // Starts with the leaf itself, so a damaged chain that leads back to it or to an earlier
    // overflow page fails instead of looping.
    QSet<qint64> seen { number };
    while (remaining > 0) {
        const uchar *overflow = page(next);
        if (!overflow || seen.contains(next))
            return false;
        seen.insert(next);
        // Marked so that the sweep does not take row content for a leaf. The mark is not tested
        // here, because a row read during the schema scan may be read again by a table walk.
        m_reached.insert(next);
        const qint64 chunk = std::min(remaining, usable - 4);
        bytes.append(reinterpret_cast<const char *>(overflow + 4), chunk);
        remaining -= chunk;
        next = be32(overflow);
    }
    return true;
}

bool SqlitePageReader::record(const QByteArray &bytes, QVariantList &values, int onlyWithValues) const
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    const uchar *end = p + bytes.size();
    qint64 headerSize = 0;
    const int length = varint(p, end, headerSize);
    if (length == 0 || headerSize < length || headerSize > bytes.size())
        return false;
    QList<qint64> types;
    const uchar *q = p + length;
    while (q < p + headerSize) {
        qint64 type = 0;
        const int n = varint(q, p + headerSize, type);
        // Types 10 and 11 are reserved and do not occur in a sound file.
        if (n == 0 || type < 0 || type == 10 || type == 11)
            return false;
        types.append(type);
        q += n;
    }
    // The column count is tested before any value is decoded, which makes passing over foreign
    // leaves cheap.
    if (q != p + headerSize || (onlyWithValues > 0 && types.size() != onlyWithValues))
        return false;
    const uchar *body = p + headerSize;
    values.clear();
    for (const qint64 type : std::as_const(types)) {
        static const int intSizes[] = { 0, 1, 2, 3, 4, 6, 8 };
        // A column that is an alias of the rowid is stored as null as well; its value is the row's
        // rowid.
        if (type == 0) {
            values.append(QVariant());
        } else if (type <= 6) {
            const int n = intSizes[type];
            if (body + n > end)
                return false;
            // Starting from all ones extends the sign: the bytes 0xFF 0x38 give -1 and then -200.
            qint64 value = (body[0] & 0x80) ? -1 : 0;
            for (int i = 0; i < n; ++i)
                value = qint64(quint64(value) << 8 | body[i]);
            values.append(value);
            body += n;
        } else if (type == 7) {
            if (body + 8 > end)
                return false;
            quint64 bits = 0;
            for (int i = 0; i < 8; ++i)
                bits = bits << 8 | body[i];
            double value;
            std::memcpy(&value, &bits, sizeof value);
            values.append(value);
            body += 8;
        } else if (type == 8 || type == 9) {
            // The values 0 and 1 are held by the type alone and take no bytes in the body.
            values.append(qint64(type - 8));
        } else {
            // Even types are blobs and odd ones text: 24 is a blob of 6 bytes, 25 a text of 6
            // bytes.
            const qint64 n = (type - 12) / 2;
            if (n > end - body)
                return false;
            const QByteArray raw(reinterpret_cast<const char *>(body), n);
            body += n;
            if (type % 2 == 0) {
                values.append(raw);
                continue;
            }
            // Stateless makes a character cut off at the end count as an error, and
            // ConvertInitialBom keeps a leading byte order mark as part of the text.
            QStringDecoder decoder(m_encoding == 2 ? QStringConverter::Utf16LE
                    : m_encoding == 3              ? QStringConverter::Utf16BE
                                                   : QStringConverter::Utf8,
                QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
            const QString text = decoder(raw);
            if (decoder.hasError())
                return false;
            values.append(text);
        }
    }
    // Bytes left over mean that header and body do not belong together, so the row is refused.
    return body == end;
}

// Leaves come in key order, one call each, an empty leaf included. A second walk from the same
// root delivers nothing, as its pages are marked by then.
void SqlitePageReader::tableRows(qint64 rootPage, const LeafRows &onLeaf)
{
    walk(rootPage, 0, onLeaf);
}

void SqlitePageReader::unreachedLeaves(const LeafRows &onLeaf)
{
    // Without a reliable free list, leaves of deleted rows could not be told from lost ones, so
    // nothing is delivered.
    if (!m_freeKnown)
        return;
    QList<SqlitePageRow> rows;
    for (qint64 number = 1; number <= m_pageCount; ++number) {
        if (m_reached.contains(number) || m_free.contains(number))
            continue;
        rows.clear();
        if (!leafRows(number, rows) || rows.isEmpty())
            continue;
        m_reached.insert(number);
        onLeaf(rows);
    }
}

} // namespace kalvero::db
