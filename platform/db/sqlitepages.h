#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

class QFile;

namespace kalvero::db {

// One row of the file's schema table sqlite_schema.
struct SqlitePageSchemaEntry
{
    QString type; // table, index, view or trigger
    QString name;
    QString tableName;
    qint64 rootPage = 0;
    QString sql;
};

// One row of a rowid table as stored: the values in column order (null, qint64, double,
// QString or QByteArray); a table altered by adding columns may hold fewer values than
// it has columns.
struct SqlitePageRow
{
    qint64 rowid = 0;
    QVariantList values;
};

// Reads the rows of an SQLite database file from its pages, without the engine, for a file
// the engine can no longer read whole. Every page is read where it stands: a damaged page
// loses only the rows on it, also when it is an inner page of a table's tree (the leaves
// below it are found by a scan of every page) or the first page with the file header and the
// root of the schema (the page size is then recognised from the pages, the schema rows are
// found on their leaves). The committed pages of a write-ahead log beside the file are read
// in place of the file's.
class SqlitePageReader
{
public:
    // Throws nothing: a file that cannot be read yields an empty schema.
    explicit SqlitePageReader(const QString &file);
    ~SqlitePageReader();
    SqlitePageReader(const SqlitePageReader &) = delete;
    SqlitePageReader &operator=(const SqlitePageReader &) = delete;

    // Every schema row that could be read; a name is listed once.
    const QList<SqlitePageSchemaEntry> &schema() const
    {
        return m_schema;
    }

    // The rows of one leaf page at a time.
    using LeafRows = std::function<void(const QList<SqlitePageRow> &rows)>;

    // The rows reachable from a rowid table's root page, in the tree's order. A page is read
    // for one tree only: a second call for the same root yields nothing.
    void tableRows(qint64 rootPage, const LeafRows &onLeaf);

    // The table leaf pages that no tree read so far reached and that are not free: what is
    // left of the trees whose inner pages are damaged. Nothing while the list of free pages is
    // unknown (the file header is damaged), since a freed page must not bring deleted rows back.
    void unreachedLeaves(const LeafRows &onLeaf);

private:
    const uchar *page(qint64 number) const;
    int headerOffset(qint64 number) const;
    void readLayout();
    void readWal();
    void readFreePages();
    void readSchema();
    void walk(qint64 number, int depth, const LeafRows &onLeaf);
    // onlyWithValues: rows with another number of values are left out unread; 0 reads all.
    bool leafRows(qint64 number, QList<SqlitePageRow> &rows, int onlyWithValues = 0);
    bool payload(const uchar *cell, const uchar *end, QByteArray &bytes, qint64 &rowid, qint64 number);
    bool record(const QByteArray &bytes, QVariantList &values, int onlyWithValues) const;

    std::unique_ptr<QFile> m_file;
    std::unique_ptr<QFile> m_walFile;
    const uchar *m_data = nullptr;
    qint64 m_size = 0;
    const uchar *m_wal = nullptr;
    QHash<qint64, qint64> m_walFrames; // page number -> offset of its newest committed copy
    qint64 m_pageSize = 0;
    qint64 m_usable = 0;
    qint64 m_pageCount = 0;
    int m_encoding = 1; // 1 UTF-8, 2 UTF-16le, 3 UTF-16be
    bool m_freeKnown = false;
    QSet<qint64> m_free;
    QSet<qint64> m_reached;
    QList<SqlitePageSchemaEntry> m_schema;
};

} // namespace kalvero::db
