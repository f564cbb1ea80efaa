#include "platform/db/sqlitefile.h"

#include "platform/app/durablefile.h"
#include "platform/app/error.h"
#include "platform/db/sqlitepages.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

// A table of the copy as the salvaged rows are written into it.
class SalvageTable
{
public:
    SalvageTable(sqlite3 *copy, const QString &name)
        : m_copy(copy)
        , m_name(name)
    {
        const QString message
            = QStringLiteral("Die Tabelle %1 kann nicht wiederhergestellt werden.").arg(name);
        stepSqliteFileStatement(copy, QStringLiteral("SELECT name, type, pk FROM pragma_table_info(?1)"),
            message, name, [&](sqlite3_stmt *statement) {
                m_columns << QString::fromUtf8(
                    reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
                m_types << QString::fromUtf8(
                    reinterpret_cast<const char *>(sqlite3_column_text(statement, 1)))
                               .toUpper();
                if (sqlite3_column_int(statement, 2) > 0)
                    m_keys << m_columns.size() - 1;
            });
        // A single INTEGER PRIMARY KEY column is the row number itself; its stored value is null.
        if (m_keys.size() == 1 && m_types.at(m_keys.first()) == QLatin1String("INTEGER"))
            m_rowidColumn = m_keys.first();
    }
    ~SalvageTable()
    {
        for (sqlite3_stmt *statement : std::as_const(m_inserts))
            sqlite3_finalize(statement);
    }
    SalvageTable(const SalvageTable &) = delete;
    SalvageTable &operator=(const SalvageTable &) = delete;

    qsizetype columnCount() const
    {
        return m_columns.size();
    }

    // Whether the stored values can be rows of this table: the same number of values, and no
    // number in a column of text affinity (the engine would have stored it as text).
    bool fits(const QList<SqlitePageRow> &rows) const
    {
        for (const SqlitePageRow &row : rows) {
            if (row.values.size() != m_columns.size())
                return false;
            for (qsizetype i = 0; i < row.values.size(); ++i) {
                const int type = row.values.at(i).typeId();
                const QString &declared = m_types.at(i);
                if ((type == QMetaType::LongLong || type == QMetaType::Double) && i != m_rowidColumn
                    && (declared.contains(QLatin1String("CHAR")) || declared.contains(QLatin1String("CLOB"))
                        || declared.contains(QLatin1String("TEXT"))))
                    return false;
            }
        }
        return true;
    }

    // Writes the rows; a row the copy refuses (a constraint, a row number already taken by a
    // row of the table's own tree) is left out.
    void write(const QList<SqlitePageRow> &rows)
    {
        for (const SqlitePageRow &row : rows) {
            if (row.values.size() > m_columns.size())
                continue;
            sqlite3_stmt *insert = statementFor(row.values.size());
            if (!insert)
                continue;
            sqlite3_bind_int64(insert, 1, row.rowid);
            int parameter = 2;
            for (qsizetype i = 0; i < row.values.size(); ++i) {
                if (i == m_rowidColumn)
                    continue;
                bindValue(insert, parameter++, row.values.at(i));
            }
            sqlite3_step(insert);
            sqlite3_reset(insert);
            sqlite3_clear_bindings(insert);
        }
    }

private:
    static void bindValue(sqlite3_stmt *statement, int parameter, const QVariant &value)
    {
        switch (value.typeId()) {
        case QMetaType::LongLong:
            sqlite3_bind_int64(statement, parameter, value.toLongLong());
            break;
        case QMetaType::Double:
            sqlite3_bind_double(statement, parameter, value.toDouble());
            break;
        case QMetaType::QString: {
            const QByteArray text = value.toString().toUtf8();
            sqlite3_bind_text(statement, parameter, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            sqlite3_bind_blob(statement, parameter, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        default:
            sqlite3_bind_null(statement, parameter);
        }
    }

    // A record holds the first columns only when columns were added after it was written: the
    // others get their defaults.
    sqlite3_stmt *statementFor(qsizetype values)
    {
        if (sqlite3_stmt *known = m_inserts.value(values))
            return known;
        QStringList names { QStringLiteral("rowid") };
        for (qsizetype i = 0; i < values; ++i) {
            if (i != m_rowidColumn)
                names << quotedSqliteName(m_columns.at(i));
        }
        const QByteArray sql = QStringLiteral("INSERT OR IGNORE INTO %1 (%2) VALUES (%3)")
                                   .arg(quotedSqliteName(m_name), names.join(u','),
                                       QStringList(names.size(), QStringLiteral("?")).join(u','))
                                   .toUtf8();
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(m_copy, sql.constData(), int(sql.size()), &statement, nullptr) != SQLITE_OK) {
            sqlite3_finalize(statement);
            return nullptr;
        }
        m_inserts.insert(values, statement);
        return statement;
    }

    sqlite3 *m_copy;
    QString m_name;
    QStringList m_columns;
    QStringList m_types;
    QList<qsizetype> m_keys;
    qsizetype m_rowidColumn = -1;
    QHash<qsizetype, sqlite3_stmt *> m_inserts;
};

bool isVirtualTable(const SqlitePageSchemaEntry &entry)
{
    return entry.sql.contains(QLatin1String("VIRTUAL TABLE"), Qt::CaseInsensitive);
}

bool isFullTextTable(const SqlitePageSchemaEntry &entry)
{
    return isVirtualTable(entry) && entry.sql.contains(QLatin1String("USING fts"), Qt::CaseInsensitive);
}

// Runs a statement that may fail without spoiling the rest: its failure is undone and reported.
bool trySqliteFileStatement(sqlite3 *copy, const QString &sql, const QString &message)
{
    runSqliteFileStatement(copy, QStringLiteral("SAVEPOINT salvage_entry"), message);
    bool done = true;
    try {
        runSqliteFileStatement(copy, sql, message);
    } catch (const DbError &) {
        runSqliteFileStatement(copy, QStringLiteral("ROLLBACK TO salvage_entry"), message);
        done = false;
    }
    runSqliteFileStatement(copy, QStringLiteral("RELEASE salvage_entry"), message);
    return done;
}

// The rows of every table that can still be read, read from the file's pages and written into
// a new file with the same layout. A damaged page loses the rows on it; leaves below a damaged
// inner page go to the one table whose layout they fit. The tables that the engine keeps for a
// full-text table are made by that table and filled from its stored texts; indexes, views and
// triggers follow the rows, and one that no longer fits them is left out.
// Returns the number of tables whose layout was read.
int salvageSqliteRows(const QString &damaged, sqlite3 *copy)
{
    const QString message = QStringLiteral("Die Datenbank kann nicht wiederhergestellt werden.");
    SqlitePageReader reader(damaged);
    QList<SqlitePageSchemaEntry> entries;
    for (const SqlitePageSchemaEntry &entry : reader.schema()) {
        if (!entry.sql.isEmpty() && !entry.name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
            entries.append(entry);
    }
    const auto tableEntries = [&](bool virtualTables) {
        QList<SqlitePageSchemaEntry> tables;
        for (const SqlitePageSchemaEntry &entry : std::as_const(entries)) {
            if (entry.type == QLatin1String("table") && isVirtualTable(entry) == virtualTables)
                tables.append(entry);
        }
        return tables;
    };
    runSqliteFileStatement(copy, QStringLiteral("BEGIN"), message);
    QList<SqlitePageSchemaEntry> fullText;
    for (const SqlitePageSchemaEntry &entry : tableEntries(true)) {
        if (trySqliteFileStatement(copy, entry.sql, message) && isFullTextTable(entry))
            fullText.append(entry);
    }
    // What the virtual tables made: their own tables, which are not made a second time.
    QSet<QString> made;
    for (const QString &name :
        sqliteFileColumn(copy, QStringLiteral("SELECT lower(name) FROM sqlite_schema"), message))
        made.insert(name);
    int tables = 0;
    std::vector<std::unique_ptr<SalvageTable>> targets;
    for (const SqlitePageSchemaEntry &entry : tableEntries(false)) {
        const bool own = made.contains(entry.name.toLower());
        if (!own) {
            runSqliteFileStatement(copy, entry.sql, message);
            ++tables;
        }
        if (entry.sql.contains(QLatin1String("WITHOUT ROWID"), Qt::CaseInsensitive))
            continue;
        bool fullTextContent = false;
        for (const SqlitePageSchemaEntry &table : std::as_const(fullText))
            fullTextContent = fullTextContent
                || entry.name.compare(table.name + QStringLiteral("_content"), Qt::CaseInsensitive) == 0;
        if (own && !fullTextContent) {
            reader.tableRows(entry.rootPage, [](const QList<SqlitePageRow> &) {});
            continue;
        }
        auto target = std::make_unique<SalvageTable>(copy, entry.name);
        reader.tableRows(entry.rootPage, [&](const QList<SqlitePageRow> &rows) { target->write(rows); });
        if (!own)
            targets.push_back(std::move(target));
    }
    // The engine's own tables (counters, statistics) are read too, so that their pages do not
    // pass for lost leaves.
    for (const SqlitePageSchemaEntry &entry : reader.schema()) {
        if (entry.type == QLatin1String("table") && entry.name.startsWith(QLatin1String("sqlite_")))
            reader.tableRows(entry.rootPage, [](const QList<SqlitePageRow> &) {});
    }
    reader.unreachedLeaves([&](const QList<SqlitePageRow> &rows) {
        SalvageTable *only = nullptr;
        for (const auto &target : targets) {
            if (!target->fits(rows))
                continue;
            if (only)
                return; // rows that fit more than one table go to none
            only = target.get();
        }
        if (only)
            only->write(rows);
    });
    targets.clear();
    for (const SqlitePageSchemaEntry &table : std::as_const(fullText))
        trySqliteFileStatement(copy,
            QStringLiteral("INSERT INTO %1 (%1) VALUES ('rebuild')").arg(quotedSqliteName(table.name)),
            message);
    for (const SqlitePageSchemaEntry &entry : std::as_const(entries)) {
        if (entry.type != QLatin1String("table"))
            trySqliteFileStatement(copy, entry.sql, message);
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

namespace {

quint32 bigEndian32(const char *p)
{
    const auto *u = reinterpret_cast<const uchar *>(p);
    return (quint32(u[0]) << 24) | (quint32(u[1]) << 16) | (quint32(u[2]) << 8) | u[3];
}

// How many frames of the log the engine had copied into the file, from the log's index; -1 when
// the index is missing or belongs to another generation of the log.
qint64 backfilledFrames(const QString &shmFile, const QByteArray &walHeader)
{
    QFile shm(shmFile);
    if (!shm.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray index = shm.read(136);
    if (index.size() < 100)
        return -1;
    quint32 version = 0, maxFrame = 0, backfill = 0;
    std::memcpy(&version, index.constData(), 4);
    std::memcpy(&maxFrame, index.constData() + 16, 4);
    std::memcpy(&backfill, index.constData() + 96, 4);
    // The index is in the machine's byte order; its salt values are the log header's bytes.
    if (version != 3007000 || backfill > maxFrame || index.mid(32, 8) != walHeader.mid(16, 8))
        return -1;
    return backfill;
}

// Whether the pages that the log gave the file are the file's pages: the file is the one the
// log was written for.
bool logMatchesFile(QFile &wal, QFile &database, qint64 pageSize, qint64 frames)
{
    QHash<qint64, qint64> newest; // page -> offset of its last copied frame
    for (qint64 frame = 0; frame < frames; ++frame) {
        const qint64 offset = 32 + frame * (24 + pageSize);
        if (!wal.seek(offset))
            return false;
        const QByteArray header = wal.read(24);
        if (header.size() < 24)
            return false;
        newest.insert(bigEndian32(header.constData()), offset + 24);
    }
    for (auto it = newest.cbegin(); it != newest.cend(); ++it) {
        if (!wal.seek(it.value()) || !database.seek((it.key() - 1) * pageSize))
            return false;
        if (wal.read(pageSize) != database.read(pageSize))
            return false;
    }
    return true;
}

bool logIsStale(const QString &file)
{
    QFile wal(file + QStringLiteral("-wal"));
    QFile database(file);
    if (!wal.open(QIODevice::ReadOnly) || !database.open(QIODevice::ReadOnly) || wal.size() < 32)
        return false;
    const QByteArray header = wal.read(32);
    const quint32 magic = bigEndian32(header.constData());
    const qint64 pageSize = bigEndian32(header.constData() + 8);
    if ((magic != 0x377f0682 && magic != 0x377f0683) || pageSize < 512 || pageSize > 65536)
        return false;
    const qint64 backfilled = backfilledFrames(file + QStringLiteral("-shm"), header);
    if (backfilled > 0)
        return !logMatchesFile(wal, database, pageSize, backfilled);
    // Nothing of the log is in the file yet, so the engine has not written the file since the
    // log's last write: a file changed later (its status time, which no copy sets back) was put
    // there from elsewhere. Equal times say nothing; the log then stays, as the engine keeps it.
    struct stat fileStatus = {}, walStatus = {};
    if (::stat(QFile::encodeName(file).constData(), &fileStatus) != 0
        || ::stat(QFile::encodeName(wal.fileName()).constData(), &walStatus) != 0)
        return false;
    const auto later = [](const timespec &a, const timespec &b) {
        return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
    };
    return later(fileStatus.st_ctim, walStatus.st_mtim);
}

} // namespace

QStringList setAsideStaleLog(const QString &file, const QString &stamp)
{
    if (!QFileInfo::exists(file) || sqliteFileHeldElsewhere(file) || !logIsStale(file))
        return {};
    QStringList moved;
    for (const QString &suffix : { QStringLiteral("-wal"), QStringLiteral("-shm") }) {
        const QString from = file + suffix;
        if (!QFileInfo::exists(from))
            continue;
        const QString to = from + u'.' + stamp + QStringLiteral(".alt");
        moveAside(from, to);
        moved << to;
    }
    syncFolder(QFileInfo(file).absolutePath());
    return moved;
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
        SqliteFileConnection copy(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        tables = salvageSqliteRows(damaged, copy.db);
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
