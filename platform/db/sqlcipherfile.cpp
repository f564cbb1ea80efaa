/*
 * Writes to encrypted SQLite files through function pointers taken from a library that is loaded
 * on first use. Opening a file checks that it exists or not as the mode demands, then opens it,
 * sets the lock wait, applies the derived key and runs a first query, so a wrong key shows up in
 * the constructor. Statements then go through one method that prepares, binds, steps and
 * finalizes. The loaded entry points and the derived keys are shared by the whole process and kept
 * until it ends.
 */
#include "platform/db/sqlcipherfile.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <dlfcn.h>
#include <mutex>
#include <openssl/evp.h>
#include <sqlite3.h>

namespace kalvero::db {

namespace {

// The entry points of libsqlcipher, looked up by name so that no call binds to the
// system SQLite, which exports the same names.
struct CipherApi
{
    // The casts from dlsym() check nothing, so each signature must match the library's function
    // exactly.
    int (*open_v2)(const char *, sqlite3 **, int, const char *) = nullptr;
    int (*key)(sqlite3 *, const void *, int) = nullptr;
    int (*close_v2)(sqlite3 *) = nullptr;
    int (*busy_timeout)(sqlite3 *, int) = nullptr;
    int (*prepare_v2)(sqlite3 *, const char *, int, sqlite3_stmt **, const char **) = nullptr;
    int (*bind_text)(sqlite3_stmt *, int, const char *, int, void (*)(void *)) = nullptr;
    int (*bind_blob)(sqlite3_stmt *, int, const void *, int, void (*)(void *)) = nullptr;
    int (*bind_int64)(sqlite3_stmt *, int, sqlite3_int64) = nullptr;
    int (*bind_double)(sqlite3_stmt *, int, double) = nullptr;
    int (*bind_null)(sqlite3_stmt *, int) = nullptr;
    int (*step)(sqlite3_stmt *) = nullptr;
    int (*finalize)(sqlite3_stmt *) = nullptr;
    const char *(*errmsg)(sqlite3 *) = nullptr;
    sqlite3_int64 (*last_insert_rowid)(sqlite3 *) = nullptr;
    // Set last, once every pointer above is filled; until then some of them may be null, and
    // failure says why.
    bool loaded = false;
    QString failure;
};

template <typename F> bool cipherSymbol(void *library, const char *name, F &target)
{
    target = reinterpret_cast<F>(dlsym(library, name));
    return target != nullptr;
}

const CipherApi &cipherApi()
{
    static CipherApi api;
    static std::once_flag once;
    // Runs once even when several threads arrive together, the others waiting for it. A failure is
    // kept as well: a library installed later is found only after a restart.
    std::call_once(once, [] {
        // DEEPBIND: the library's own calls between its functions stay inside it.
        void *library = dlopen("libsqlcipher.so.0", RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
        if (!library) {
            api.failure = QString::fromLocal8Bit(dlerror());
            return;
        }
        // The chain stops at the first missing name and leaves the pointers after it null, which
        // is why callers must test loaded before using any of them.
        const bool all = cipherSymbol(library, "sqlite3_open_v2", api.open_v2)
            && cipherSymbol(library, "sqlite3_key", api.key)
            && cipherSymbol(library, "sqlite3_close_v2", api.close_v2)
            && cipherSymbol(library, "sqlite3_busy_timeout", api.busy_timeout)
            && cipherSymbol(library, "sqlite3_prepare_v2", api.prepare_v2)
            && cipherSymbol(library, "sqlite3_bind_text", api.bind_text)
            && cipherSymbol(library, "sqlite3_bind_blob", api.bind_blob)
            && cipherSymbol(library, "sqlite3_bind_int64", api.bind_int64)
            && cipherSymbol(library, "sqlite3_bind_double", api.bind_double)
            && cipherSymbol(library, "sqlite3_bind_null", api.bind_null)
            && cipherSymbol(library, "sqlite3_step", api.step)
            && cipherSymbol(library, "sqlite3_finalize", api.finalize)
            && cipherSymbol(library, "sqlite3_errmsg", api.errmsg)
            && cipherSymbol(library, "sqlite3_last_insert_rowid", api.last_insert_rowid);
        if (!all) {
            api.failure = QStringLiteral("libsqlcipher.so.0 lacks an entry point");
            return;
        }
        api.loaded = true;
    });
    return api;
}

const CipherApi &loadedCipherApi()
{
    // For callers that are about to call into the library: past this point every pointer is set.
    // The destructor uses cipherApi() instead, since it must not throw.
    const CipherApi &api = cipherApi();
    if (!api.loaded)
        throw kalvero::Error(
            QStringLiteral("Die Verschlüsselung der Mailablage (SQLCipher) ist nicht verfügbar: %1")
                .arg(api.failure));
    return api;
}

// The stretching of a passphrase into a page key. Changing any of these makes every stored
// file unreadable.
const QByteArray cipherKeySalt = QByteArrayLiteral("kalvero-sqlcipher-page-key");
constexpr int cipherKeyIterations = 256000;
constexpr int cipherKeyBytes = 32;

// Waits this long for another workstation that is appending to the same month.
constexpr int cipherBusyMs = 10000;

} // namespace

SqlCipherFile::SqlCipherFile(const QString &path, const QString &key, Mode mode)
    : m_path(path)
{
    const CipherApi &api = loadedCipherApi();
    // SQLITE_OPEN_CREATE alone would open an existing file without complaint, so Create has to
    // test for one itself.
    const bool exists = QFileInfo::exists(path);
    if (mode == Mode::Create && exists)
        throw kalvero::Error(QStringLiteral("Die Datei %1 besteht bereits.").arg(path));
    if (mode == Mode::ReadWrite && !exists)
        throw kalvero::Error(QStringLiteral("Die Datei %1 fehlt.").arg(path));
    const int flags = SQLITE_OPEN_READWRITE | (mode == Mode::Create ? SQLITE_OPEN_CREATE : 0);
    sqlite3 *db = nullptr;
    const int rc = api.open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    // Stored before the key is applied because exec() below works on m_db.
    m_db = db;
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails. It holds the error text, so
        // the text is copied before the handle is closed.
        const QString text = db ? QString::fromUtf8(api.errmsg(db)) : QStringLiteral("out of memory");
        if (db)
            api.close_v2(db);
        m_db = nullptr;
        throw kalvero::Error(QStringLiteral("Die Datei %1 kann nicht geöffnet werden: %2").arg(path, text));
    }
    api.busy_timeout(db, cipherBusyMs);
    const QByteArray passphrase = rawKey(key).toLatin1();
    try {
        if (api.key(db, passphrase.constData(), static_cast<int>(passphrase.size())) != SQLITE_OK)
            throw kalvero::Error(QString::fromUtf8(api.errmsg(db)));
        // The key is only tried on the first read of a page.
        exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    } catch (const kalvero::Error &error) {
        // The destructor doesn't run for an object whose constructor throws, so the handle is
        // closed here. The error's text was already copied when it was thrown.
        api.close_v2(db);
        m_db = nullptr;
        throw kalvero::Error(
            QStringLiteral("Die Datei %1 kann mit dem Kennwort der Installation nicht geöffnet werden: %2")
                .arg(path, error.message()));
    }
}

SqlCipherFile::~SqlCipherFile()
{
    if (m_db)
        cipherApi().close_v2(static_cast<sqlite3 *>(m_db));
}

// Runs a single statement to its end and discards any rows it returns; SQL text after the first
// statement is ignored.
void SqlCipherFile::exec(const QString &sql, const QVariantList &values)
{
    const CipherApi &api = loadedCipherApi();
    auto *db = static_cast<sqlite3 *>(m_db);
    sqlite3_stmt *statement = nullptr;
    // Ends every failure path: releases the statement, then throws. Callers pass the engine's text
    // as an argument, so it is read before finalize. The message carries the first 60 characters
    // of the SQL but not the bound values.
    const auto fail = [&](const QString &text) {
        if (statement)
            api.finalize(statement);
        throw kalvero::Error(QStringLiteral("%1 (%2): %3").arg(m_path, sql.left(60), text));
    };
    if (api.prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
        fail(QString::fromUtf8(api.errmsg(db)));
    for (int i = 0; i < values.size(); ++i) {
        const QVariant &value = values.at(i);
        // SQLite numbers parameters from 1: values.at(0) goes to the first placeholder.
        const int index = i + 1;
        int rc = SQLITE_OK;
        if (value.isNull()) {
            rc = api.bind_null(statement, index);
        } else if (value.typeId() == QMetaType::QByteArray) {
            // This buffer is gone before step() runs; SQLITE_TRANSIENT makes SQLite take its own
            // copy. The text branch below relies on the same.
            const QByteArray bytes = value.toByteArray();
            rc = api.bind_blob(
                statement, index, bytes.constData(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        } else if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong
            || value.typeId() == QMetaType::Bool) {
            rc = api.bind_int64(statement, index, value.toLongLong());
        } else if (value.typeId() == QMetaType::Double) {
            rc = api.bind_double(statement, index, value.toDouble());
        } else {
            // Every type not named above ends up here and is stored as whatever
            // QVariant::toString() gives.
            const QByteArray text = value.toString().toUtf8();
            rc = api.bind_text(
                statement, index, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK)
            fail(QString::fromUtf8(api.errmsg(db)));
    }
    // A statement that yields rows, such as the constructor's count query, is finished only at
    // SQLITE_DONE, and an error can still come after some rows.
    int rc = api.step(statement);
    while (rc == SQLITE_ROW)
        rc = api.step(statement);
    if (rc != SQLITE_DONE)
        fail(QString::fromUtf8(api.errmsg(db)));
    api.finalize(statement);
}

qint64 SqlCipherFile::lastInsertRowId() const
{
    return loadedCipherApi().last_insert_rowid(static_cast<sqlite3 *>(m_db));
}

QString SqlCipherFile::rawKey(const QString &passphrase)
{
    static QMutex guard;
    static QHash<QString, QString> derived;
    // Held during the derivation too, so a second thread asking for the same passphrase waits and
    // then finds the result instead of computing it again.
    const QMutexLocker lock(&guard);
    if (const auto it = derived.constFind(passphrase); it != derived.constEnd())
        return *it;
    const QByteArray pass = passphrase.toUtf8();
    QByteArray key(cipherKeyBytes, Qt::Uninitialized);
    // OpenSSL returns 1 on success and then has filled all of the uninitialized buffer. A failure
    // throws before the insert, so the next call tries again.
    if (PKCS5_PBKDF2_HMAC(pass.constData(), static_cast<int>(pass.size()),
            reinterpret_cast<const unsigned char *>(cipherKeySalt.constData()),
            static_cast<int>(cipherKeySalt.size()), cipherKeyIterations, EVP_sha256(), cipherKeyBytes,
            reinterpret_cast<unsigned char *>(key.data()))
        != 1)
        throw kalvero::Error(QStringLiteral("Der Schlüssel der Mailablage kann nicht berechnet werden."));
    // 32 bytes give 64 hex digits, 67 characters with the x and the quotes; all are ASCII, so the
    // constructor's toLatin1() loses nothing.
    const QString text = QStringLiteral("x'%1'").arg(QString::fromLatin1(key.toHex().toUpper()));
    derived.insert(passphrase, text);
    return text;
}

bool SqlCipherFile::available()
{
    // Loads the library on the first call, but reports a failure as false rather than throwing.
    return cipherApi().loaded;
}

} // namespace kalvero::db
