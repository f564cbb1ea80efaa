#pragma once

#include "platform/db/errors.h"

#include <QMap>
#include <QString>
#include <QStringList>

struct sqlite3;

namespace kalvero::db {

// Full: every page, record and index entry (PRAGMA integrity_check). Quick: pages and
// records without comparing indexes with their tables, in a fraction of the time
// (PRAGMA quick_check); enough before a compaction, which builds the indexes anew.
enum class IntegrityCheck { Full, Quick };

// An SQLite database file held for work on the file itself (safety copy,
// compaction, replacement): once taken, no connection of this or another
// program reads or writes the file until the hold is released. Taking it folds
// the write-ahead log into the file, so the file alone is the whole database.
class SqliteFileHold
{
public:
    // Throws DbError: cause Held when another connection has the file open, cause
    // Damaged when the file is empty or cannot be read as a database (no hold is
    // then taken), Other when it is missing or cannot be opened for writing.
    explicit SqliteFileHold(const QString &file, int busyTimeoutMs = 2000);
    ~SqliteFileHold();
    SqliteFileHold(const SqliteFileHold &) = delete;
    SqliteFileHold &operator=(const SqliteFileHold &) = delete;

    QString file() const;

    // What the engine's integrity check reports; empty when the file is sound.
    QStringList integrityProblems(IntegrityCheck check = IntegrityCheck::Full);
    // A byte copy of the held file; an existing target is replaced only by a complete
    // copy, flushed to the disk unless flushContent is off (see kalvero::replaceFile).
    void backupTo(const QString &target, bool flushContent = true);
    // A compacted copy at target, which must not exist, flushed to the disk. The
    // indexes are built anew from the rows; a damaged row page fails with cause Damaged.
    void vacuumInto(const QString &target);
    // Puts replacement in the file's place and keeps the old file as setAside
    // (see replaceDatabaseFile); the hold ends with it.
    void replaceWith(const QString &replacement, const QString &setAside);
    void release();

private:
    QString m_file;
    sqlite3 *m_db = nullptr;
};

// True when a connection of another program has the database file open or locked.
// For a file that the engine cannot open (SqliteFileHold then refuses with Damaged).
bool sqliteFileHeldElsewhere(const QString &file);

// Puts replacement (a complete database file) in the place of file in one step and
// keeps the old file under setAside, which must not exist. A write-ahead log of the
// old file goes with it, so it is never applied to the new one. When the swap
// fails, the old file is where it was. Throws kalvero::Error.
void replaceDatabaseFile(const QString &file, const QString &replacement, const QString &setAside);

// A write-ahead log beside the file that was not written for it: a file put in place by hand
// (a backup restored after a crash) next to the log of the file it replaced. The engine would
// apply the log's pages to the restored file and ruin it. Such a log and its index are moved
// aside as <name>.<stamp>.alt and the new names returned; a log that belongs to the file (it
// holds changes not yet in the file, or what it gave the file matches it) stays, as does
// everything while another program holds the file. Throws kalvero::Error when a move fails.
QStringList setAsideStaleLog(const QString &file, const QString &stamp);

// What is left of a damaged database, rebuilt into target (which must not exist):
// the layout and every row that can still be read, read from the file's pages (see
// SqlitePageReader); only the rows on a damaged page are lost. The result passes the
// integrity check and is flushed to the disk. Throws DbError (cause Damaged) when not
// even the layout can be read.
void recoverDatabase(const QString &damaged, const QString &target);

// A consistent copy of the database through the engine's backup interface, taken
// beside the connections of other programs (committed changes still in the
// write-ahead log included); an existing target is replaced only by a complete copy.
void sqliteBackupFile(const QString &file, const QString &target);

// Rows per table (the engine's own tables left out), read without a lock of its own.
QMap<QString, qint64> sqliteRowCounts(const QString &file);

// What an integrity check of the file reports; empty when it is sound.
QStringList sqliteIntegrityProblems(const QString &file, IntegrityCheck check = IntegrityCheck::Full);

} // namespace kalvero::db
