#pragma once

#include "platform/crypto/cryptoerror.h"

#include <QByteArray>
#include <QString>
#include <mutex>

namespace kalvero {

// Protects values kept on this workstation for this user (passwords, tokens in
// ini files): AES-256-GCM under a random key in a file that only the user can
// read ($XDG_CONFIG_HOME/kalvero/protect.key, mode 0600, made at first use).
// A protected value reads "kvp1:" followed by base64 of nonce, cipher text and
// tag. Values without the prefix are clear text from older files.
class Protector
{
public:
    // The user's protector over the default key file.
    static Protector &instance();

    // A protector over the given key file; created with a new key when missing.
    explicit Protector(QString keyFile);
    ~Protector();
    Protector(const Protector &) = delete;
    Protector &operator=(const Protector &) = delete;

    QString protect(const QString &clear) const;
    // Clear values (no prefix) come back unchanged; a protected value that does
    // not decrypt throws CryptoError.
    QString unprotect(const QString &stored) const;
    static bool isProtected(const QString &stored);

    QString keyFile() const;
    static QString defaultKeyFile();

private:
    const QByteArray &key() const;

    QString m_keyFile;
    mutable std::once_flag m_loaded;
    mutable QByteArray m_key;
};

} // namespace kalvero
