#include "platform/db/sqlitefile.h"

#include "platform/app/durablefile.h"
#include "platform/app/error.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <sqlite3.h>
#include <unistd.h>

namespace kalvero::db {

namespace {

DbCause sqliteFileCause(int code)
{
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return DbCause::Held;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return DbCause::Damaged;
    case SQLITE_FULL:
        return DbCause::DiskFull;
    default:
        return DbCause::Other;
    }
}

QString sqliteFileText(sqlite3 *db, int code)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(code));
}

DbError sqliteFileError(const QString &message, sqlite3 *db, int code, const QString &statement = {})
{
    const DbCause cause = sqliteFileCause(code);
    QString text = message;
    if (cause == DbCause::Held)
        text = QStringLiteral("Die Datenbank wird von einem anderen Programm oder Benutzer verwendet. ")
            + message;
    else if (cause == DbCause::Damaged)
        text = QStringLiteral("Die Datenbank ist beschädigt. ") + message;
    else if (cause == DbCause::DiskFull)
        text = QStringLiteral("Der Datenträger ist voll. ") + message;
    return DbError(text, statement, sqliteFileText(db, code), cause);
}

// A connection of our own with the file's name, closed when it goes out of scope.
struct SqliteFileConnection
{
    sqlite3 *db = nullptr;
    SqliteFileConnection(const QString &file, int flags)
    {
        const int code = sqlite3_open_v2(QFile::encodeName(file).constData(), &db, flags, nullptr);
        if (code != SQLITE_OK) {
            const DbError error = sqliteFileError(
                QStringLiteral("Die Datei %1 kann nicht geöffnet werden.").arg(file), db, code);
            sqlite3_close(db);
            throw error;
        }
        sqlite3_extended_result_codes(db, 1);
    }
    ~SqliteFileConnection()
    {
        sqlite3_close(db);
    }
    SqliteFileConnection(const SqliteFileConnection &) = delete;
    SqliteFileConnection &operator=(const SqliteFileConnection &) = delete;
};

// Prepares sql, with bound as its one parameter when given, and steps through its rows, handing
// each to onRow; SQLite's error codes are thrown as DbError.
void stepSqliteFileStatement(sqlite3 *db, const QString &sql, const QString &message, const QString &bound,
    const std::function<void(sqlite3_stmt *)> &onRow)
{
    sqlite3_stmt *statement = nullptr;
    const QByteArray text = sql.toUtf8();
    int code = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &statement, nullptr);
    if (code == SQLITE_OK && !bound.isNull()) {
        const QByteArray value = bound.toUtf8();
        code = sqlite3_bind_text(statement, 1, value.constData(), int(value.size()), SQLITE_TRANSIENT);
    }
    if (code == SQLITE_OK) {
        while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
            if (onRow)
                onRow(statement);
        }
        if (code == SQLITE_DONE)
            code = SQLITE_OK;
    }
    if (code != SQLITE_OK) {
        // The message is taken before finalizing, which may replace SQLite's last error.
        const DbError error = sqliteFileError(message, db, code, sql);
        sqlite3_finalize(statement);
        throw error;
    }
    sqlite3_finalize(statement);
}

void runSqliteFileStatement(
    sqlite3 *db, const QString &sql, const QString &message, const QString &bound = {})
{
    stepSqliteFileStatement(db, sql, message, bound, {});
}

// The first column of every row; SQLite's error codes are thrown as DbError.
QStringList sqliteFileColumn(sqlite3 *db, const QString &sql, const QString &message)
{
    QStringList values;
    stepSqliteFileStatement(db, sql, message, {}, [&values](sqlite3_stmt *statement) {
        values << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
    });
    return values;
}

QStringList integrityOf(sqlite3 *db, const QString &file, IntegrityCheck check)
{
    try {
        const QStringList rows = sqliteFileColumn(db,
            check == IntegrityCheck::Full ? QStringLiteral("PRAGMA integrity_check(100)")
                                          : QStringLiteral("PRAGMA quick_check(100)"),
            QStringLiteral("Die Datei %1 kann nicht geprüft werden.").arg(file));
        return rows == QStringList { QStringLiteral("ok") } ? QStringList() : rows;
    } catch (const DbError &error) {
        if (error.cause() != DbCause::Damaged)
            throw;
        return { error.engineText() };
    }
}

void emptyFileRefused(const QString &file)
{
    const QFileInfo info(file);
    if (!info.exists())
        throw DbError(QStringLiteral("Die Datenbank %1 ist nicht vorhanden.").arg(file));
    if (info.size() == 0)
        throw DbError(
            QStringLiteral("Die Datenbank %1 ist leer (0 Byte) und kann nicht repariert werden.").arg(file),
            {}, {}, DbCause::Damaged);
}

// Whether a lock of another process lies on the byte range; own locks are not reported.
bool lockedByOther(const QString &file, off_t start, off_t length)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct flock probe = {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = start;
    probe.l_len = length;
    const bool locked = ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    ::close(fd);
    return locked;
}

void moveAside(const QString &from, const QString &to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw Error(QStringLiteral("Die Datei %1 kann nicht in %2 umbenannt werden.").arg(from, to));
}

QString quotedSqliteName(QString name)
{
    name.replace(u'"', QStringLiteral("\"\""));
    return u'"' + name + u'"';
}

// Copies the readable rows of one rowid table. Each read starts after the last row
// copied; a read that hits a damaged page starts again further on.
void salvageSqliteTable(sqlite3 *source, sqlite3 *copy, const QString &table)
{
    const QString message = QStringLiteral("Die Tabelle %1 kann nicht wiederhergestellt werden.").arg(table);
    const QStringList columns = sqliteFileColumn(copy,
        QStringLiteral("SELECT name FROM pragma_table_info('%1')")
            .arg(QString(table).replace(u'\'', QStringLiteral("''"))),
        message);
    QStringList quoted { QStringLiteral("rowid") };
    QStringList marks { QStringLiteral("?") };
    for (const QString &column : columns) {
        quoted << quotedSqliteName(column);
        marks << QStringLiteral("?");
    }
    const QByteArray select = QStringLiteral("SELECT %1 FROM %2 WHERE rowid > ?1 ORDER BY rowid")
                                  .arg(quoted.join(u','), quotedSqliteName(table))
                                  .toUtf8();
    const QByteArray insert = QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (%3)")
                                  .arg(quotedSqliteName(table), quoted.join(u','), marks.join(u','))
                                  .toUtf8();
    sqlite3_stmt *writer = nullptr;
    if (sqlite3_prepare_v2(copy, insert.constData(), int(insert.size()), &writer, nullptr) != SQLITE_OK)
        throw sqliteFileError(message, copy, sqlite3_errcode(copy), QString::fromUtf8(insert));
    sqlite3_int64 after = std::numeric_limits<sqlite3_int64>::min();
    sqlite3_int64 skip = 1;
    for (;;) {
        sqlite3_stmt *reader = nullptr;
        if (sqlite3_prepare_v2(source, select.constData(), int(select.size()), &reader, nullptr)
            != SQLITE_OK) {
            sqlite3_finalize(reader);
            break; // the table's layout no longer matches its rows: nothing to read
        }
        sqlite3_bind_int64(reader, 1, after);
        int code;
        bool progressed = false;
        while ((code = sqlite3_step(reader)) == SQLITE_ROW) {
            for (int i = 0; i < quoted.size(); ++i)
                sqlite3_bind_value(writer, i + 1, sqlite3_column_value(reader, i));
            const int written = sqlite3_step(writer);
            sqlite3_reset(writer);
            if (written != SQLITE_DONE) {
                sqlite3_finalize(reader);
                sqlite3_finalize(writer);
                throw sqliteFileError(message, copy, written, QString::fromUtf8(insert));
            }
            after = sqlite3_column_int64(reader, 0);
            progressed = true;
            skip = 1;
        }
        sqlite3_finalize(reader);
        if (code == SQLITE_DONE)
            break;
        // A damaged page: step over it with a growing stride until rows come again.
        if (!progressed) {
            if (after > std::numeric_limits<sqlite3_int64>::max() - skip)
                break;
            after = after == std::numeric_limits<sqlite3_int64>::min() ? 0 : after + skip;
            skip = skip > (std::numeric_limits<sqlite3_int64>::max() / 2) ? skip : skip * 2;
        } else {
            after += 1;
        }
    }
    sqlite3_finalize(writer);
}

void backupSqliteConnection(sqlite3 *source, const QString &target)
{
    const QString temporary = temporaryNameBeside(target);
    const QString message = QStringLiteral("Die Sicherungskopie %1 kann nicht erstellt werden.").arg(target);
    try {
        SqliteFileConnection copy(temporary, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        sqlite3_backup *backup = sqlite3_backup_init(copy.db, "main", source, "main");
        if (!backup)
            throw sqliteFileError(message, copy.db, sqlite3_errcode(copy.db));
        const int stepped = sqlite3_backup_step(backup, -1);
        const int finished = sqlite3_backup_finish(backup);
        if (stepped != SQLITE_DONE)
            throw sqliteFileError(message, nullptr, stepped);
        if (finished != SQLITE_OK)
            throw sqliteFileError(message, copy.db, finished);
    } catch (...) {
        QFile::remove(temporary);
        QFile::remove(temporary + QStringLiteral("-journal"));
        throw;
    }
    QFile::remove(temporary + QStringLiteral("-journal"));
    try {
        replaceFile(temporary, target);
    } catch (...) {
        QFile::remove(temporary);
        throw;
    }
}

// The rows of every table that can still be read, copied table by table into a new
// file with the same layout. A damaged page loses the rows on it: the reading skips
// ahead by growing steps of the row key until it finds readable rows again. Indexes,
// views and triggers are made afterwards; one that no longer fits the rows is left out.
// Returns the number of tables of which rows or at least the layout were read.
int salvageSqliteRows(sqlite3 *source, sqlite3 *copy)
{
    const QString message = QStringLiteral("Die Datenbank kann nicht wiederhergestellt werden.");
    struct Entry
    {
        QString type;
        QString name;
        QString sql;
    };
    QList<Entry> entries;
    {
        sqlite3_stmt *statement = nullptr;
        int code = sqlite3_prepare_v2(source,
            "SELECT type, name, sql FROM sqlite_schema WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite\\_%' "
            "ESCAPE '\\'",
            -1, &statement, nullptr);
        while (code == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
            entries.append(
                { QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0))),
                    QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 1))),
                    QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 2))) });
        }
        sqlite3_finalize(statement);
        if (code != SQLITE_OK)
            throw sqliteFileError(message, source, code);
    }
    runSqliteFileStatement(copy, QStringLiteral("BEGIN"), message);
    int tables = 0;
    for (const Entry &entry : entries) {
        if (entry.type != QLatin1String("table"))
            continue;
        runSqliteFileStatement(copy, entry.sql, message);
        ++tables;
        if (entry.sql.contains(QLatin1String("VIRTUAL TABLE"), Qt::CaseInsensitive)
            || entry.sql.contains(QLatin1String("WITHOUT ROWID"), Qt::CaseInsensitive))
            continue;
        salvageSqliteTable(source, copy, entry.name);
    }
    for (const Entry &entry : entries) {
        if (entry.type == QLatin1String("table"))
            continue;
        runSqliteFileStatement(copy, QStringLiteral("SAVEPOINT salvage_entry"), message);
        try {
            runSqliteFileStatement(copy, entry.sql, message);
        } catch (const DbError &) {
            runSqliteFileStatement(copy, QStringLiteral("ROLLBACK TO salvage_entry"), message);
        }
        runSqliteFileStatement(copy, QStringLiteral("RELEASE salvage_entry"), message);
    }
    runSqliteFileStatement(copy, QStringLiteral("COMMIT"), message);
    return tables;
}

} // namespace

SqliteFileHold::SqliteFileHold(const QString &file, int busyTimeoutMs)
    : m_file(file)
{
    emptyFileRefused(file);
    auto connection = std::make_unique<SqliteFileConnection>(file, SQLITE_OPEN_READWRITE);
    sqlite3_busy_timeout(connection->db, busyTimeoutMs);
    const QString refused = QStringLiteral("Die Datei %1 kann nicht exklusiv geöffnet werden.").arg(file);
    // Leaving write-ahead mode needs the only connection to the file; in exclusive
    // locking mode the lock taken by the empty write transaction then stays until release.
    runSqliteFileStatement(connection->db, QStringLiteral("PRAGMA locking_mode=EXCLUSIVE"), refused);
    const QStringList mode
        = sqliteFileColumn(connection->db, QStringLiteral("PRAGMA journal_mode=DELETE"), refused);
    if (mode != QStringList { QStringLiteral("delete") })
        throw sqliteFileError(refused, connection->db, SQLITE_BUSY);
    runSqliteFileStatement(connection->db, QStringLiteral("BEGIN EXCLUSIVE"), refused);
    runSqliteFileStatement(connection->db, QStringLiteral("COMMIT"), refused);
    m_db = connection->db;
    connection->db = nullptr;
}

SqliteFileHold::~SqliteFileHold()
{
    release();
}

QString SqliteFileHold::file() const
{
    return m_file;
}

QStringList SqliteFileHold::integrityProblems(IntegrityCheck check)
{
    return integrityOf(m_db, m_file, check);
}

void SqliteFileHold::backupTo(const QString &target, bool flushContent)
{
    // The hold keeps every other connection out and leaves nothing in a journal, so the
    // file's bytes are the database: the kernel copies them without reading them through
    // the engine page by page.
    copyFileDurably(m_file, target, flushContent);
}

void SqliteFileHold::vacuumInto(const QString &target)
{
    try {
        runSqliteFileStatement(m_db, QStringLiteral("VACUUM INTO ?1"),
            QStringLiteral("Die Datenbank %1 kann nicht nach %2 kompaktiert werden.").arg(m_file, target),
            target);
        syncFile(target);
    } catch (...) {
        QFile::remove(target);
        throw;
    }
}

void SqliteFileHold::replaceWith(const QString &replacement, const QString &setAside)
{
    // Swapped while the lock is held, so no other program sees the file in between;
    // the lock stays on the old file, now under its set-aside name.
    replaceDatabaseFile(m_file, replacement, setAside);
    release();
}

void SqliteFileHold::release()
{
    sqlite3_close(m_db);
    m_db = nullptr;
}

bool sqliteFileHeldElsewhere(const QString &file)
{
    // SQLite's lock bytes of the database file and of the shared-memory index.
    constexpr off_t pendingByte = 0x40000000;
    constexpr off_t lockBytes = 2 + 510;
    constexpr off_t shmLockOffset = 120;
    constexpr off_t shmLockCount = 9;
    return lockedByOther(file, pendingByte, lockBytes)
        || lockedByOther(file + QStringLiteral("-shm"), shmLockOffset, shmLockCount);
}

void replaceDatabaseFile(const QString &file, const QString &replacement, const QString &setAside)
{
    if (QFileInfo::exists(setAside))
        throw Error(QStringLiteral("Die Datei %1 ist schon vorhanden.").arg(setAside));
    syncFile(replacement);
    const QString wal = file + QStringLiteral("-wal");
    const bool withWal = QFileInfo::exists(wal);
    // A hard link keeps the database at its name until the rename replaces it;
    // where links are not possible, the file is moved aside and put back on failure.
    const bool linked
        = ::link(QFile::encodeName(file).constData(), QFile::encodeName(setAside).constData()) == 0;
    if (!linked)
        moveAside(file, setAside);
    const auto undo = [&] {
        if (linked)
            QFile::remove(setAside);
        else
            ::rename(QFile::encodeName(setAside).constData(), QFile::encodeName(file).constData());
    };
    if (withWal) {
        try {
            moveAside(wal, setAside + QStringLiteral("-wal"));
        } catch (...) {
            undo();
            throw;
        }
    }
    if (::rename(QFile::encodeName(replacement).constData(), QFile::encodeName(file).constData()) != 0) {
        const int code = errno;
        if (withWal)
            ::rename(QFile::encodeName(setAside + QStringLiteral("-wal")).constData(),
                QFile::encodeName(wal).constData());
        undo();
        throw Error(QStringLiteral("Die Datenbank %1 kann nicht durch %2 ersetzt werden: %3")
                        .arg(file, replacement, QString::fromLocal8Bit(std::strerror(code))));
    }
    syncFolder(QFileInfo(file).absolutePath());
}

void recoverDatabase(const QString &damaged, const QString &target)
{
    const auto failed = [&](const QString &why) {
        QFile::remove(target);
        QFile::remove(target + QStringLiteral("-journal"));
        return DbError(
            QStringLiteral("Aus der beschädigten Datenbank %1 konnte nichts wiederhergestellt werden: %2")
                .arg(damaged, why),
            {}, {}, DbCause::Damaged);
    };
    if (QFileInfo::exists(target))
        throw failed(QStringLiteral("die Zieldatei %1 ist schon vorhanden").arg(target));
    int tables = 0;
    try {
        SqliteFileConnection source(damaged, SQLITE_OPEN_READONLY);
        SqliteFileConnection copy(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        tables = salvageSqliteRows(source.db, copy.db);
    } catch (const DbError &error) {
        throw failed(error.engineText().isEmpty() ? error.message() : error.engineText());
    }
    QFile::remove(target + QStringLiteral("-journal"));
    if (tables == 0)
        throw failed(QStringLiteral("keine lesbare Tabelle"));
    const QStringList problems = sqliteIntegrityProblems(target);
    if (!problems.isEmpty())
        throw failed(problems.join(QStringLiteral("; ")));
    syncFile(target);
}

void sqliteBackupFile(const QString &file, const QString &target)
{
    emptyFileRefused(file);
    SqliteFileConnection source(file, SQLITE_OPEN_READONLY);
    sqlite3_busy_timeout(source.db, 10000);
    backupSqliteConnection(source.db, target);
}

QMap<QString, qint64> sqliteRowCounts(const QString &file)
{
    SqliteFileConnection connection(file, SQLITE_OPEN_READONLY);
    const QString message = QStringLiteral("Die Datei %1 kann nicht gelesen werden.").arg(file);
    QMap<QString, qint64> counts;
    const QStringList tables = sqliteFileColumn(connection.db,
        QStringLiteral(
            "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"),
        message);
    for (const QString &table : tables) {
        QString quoted = table;
        quoted.replace(u'"', QStringLiteral("\"\""));
        counts.insert(table,
            sqliteFileColumn(
                connection.db, QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(quoted), message)
                .value(0)
                .toLongLong());
    }
    return counts;
}

QStringList sqliteIntegrityProblems(const QString &file, IntegrityCheck check)
{
    emptyFileRefused(file);
    try {
        SqliteFileConnection connection(file, SQLITE_OPEN_READONLY);
        return integrityOf(connection.db, file, check);
    } catch (const DbError &error) {
        if (error.cause() != DbCause::Damaged)
            throw;
        return { error.engineText() };
    }
}

} // namespace kalvero::db
