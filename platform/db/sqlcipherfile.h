#pragma once

#include "platform/app/error.h"

#include <QString>
#include <QVariantList>

namespace kalvero::db {

// One page-encrypted SQLite file through SQLCipher. The library is loaded at run
// time into a namespace of its own: it carries an older SQLite of its own, which
// must not replace the system SQLite that Qt's driver uses in the same process.
// Not for the main database: the files are small, written by one call at a time,
// and never read by the program.
class SqlCipherFile
{
public:
    enum class Mode {
        Create, // makes the file; an existing file is an error
        ReadWrite, // the file must exist
    };

    // Opens the file under the page key derived from the passphrase (rawKey()) and checks that
    // the key fits. Throws kalvero::Error.
    SqlCipherFile(const QString &path, const QString &key, Mode mode);
    ~SqlCipherFile();
    SqlCipherFile(const SqlCipherFile &) = delete;
    SqlCipherFile &operator=(const SqlCipherFile &) = delete;

    // One statement with the values bound in order: QString, QByteArray (blob), integer,
    // double, null. Throws kalvero::Error with the engine's text.
    void exec(const QString &sql, const QVariantList &values = {});
    qint64 lastInsertRowId() const;

    // Whether libsqlcipher can be loaded on this machine.
    static bool available();

    // The page key as SQLCipher's "PRAGMA key" takes a raw key: "x'<64 hex digits>'", the
    // PBKDF2-HMAC-SHA256 of the passphrase. Derived once per passphrase and run, so that each
    // open costs no key stretching (SQLCipher would stretch a passphrase at every open).
    static QString rawKey(const QString &passphrase);

private:
    void *m_db = nullptr;
    QString m_path;
};

} // namespace kalvero::db
