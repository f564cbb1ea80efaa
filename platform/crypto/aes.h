#pragma once

#include "platform/crypto/cryptoerror.h"

#include <QByteArray>
#include <QString>

namespace kalvero {

// AES-128-CBC with PKCS#7 padding under a 16-byte key. The encrypted form is
// the random 16-byte IV followed by the cipher text; as text, upper-case hex.
// Used for values that every workstation of the installation must read
// (pseudonymisation seed, archived mails) under the installation's AES key.
class Aes128Cbc
{
public:
    // The key text must be 16 bytes in UTF-8 (16 ASCII characters); else CryptoError.
    explicit Aes128Cbc(const QString &key);
    explicit Aes128Cbc(const QByteArray &key);

    QByteArray encrypt(const QByteArray &plain) const; // random IV + cipher text
    QByteArray encrypt(const QByteArray &plain, const QByteArray &iv) const;
    QByteArray decrypt(const QByteArray &ivAndCipher) const; // CryptoError on bad length or padding

    QString encryptToHex(const QString &plain) const; // UTF-8 text in, upper-case hex out
    QString decryptFromHex(const QString &hex) const;

private:
    QByteArray m_key;
};

// Cryptographically strong random bytes; CryptoError when the system has none.
QByteArray randomBytes(int count);
// count characters from A-Z, a-z, 0-9, uniformly chosen.
QString randomToken(int count);
// Compares without leaking through timing where the first difference lies.
bool constantTimeEquals(const QByteArray &a, const QByteArray &b);

} // namespace kalvero
