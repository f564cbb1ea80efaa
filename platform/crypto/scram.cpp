/*
 * Derives a login verifier from a password with OpenSSL's PBKDF2, HMAC and SHA-256. The salted
 * password yields a client key and a server key; the client key is hashed once more and only that
 * hash is stored, so the text holds neither the password nor the client key. The one-argument form
 * picks salt and iterations and calls the other.
 */
#include "platform/crypto/scram.h"

#include "platform/crypto/aes.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

namespace kalvero {

namespace {

constexpr int keyLength = 32; // SHA-256

QByteArray hmacSha256(const QByteArray &key, const QByteArray &message)
{
    QByteArray out(keyLength, '\0');
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.constData(), int(key.size()),
            reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()),
            reinterpret_cast<unsigned char *>(out.data()), &length)
        || length != keyLength)
        throw CryptoError(QStringLiteral("Der Anmeldeschlüssel kann nicht berechnet werden."));
    return out;
}

} // namespace

QString scramSha256Verifier(const QString &password, const QByteArray &salt, int iterations)
{
    // Different encodings of the same characters must give the same bytes, or a login would fail:
    // the ligature ﬁ becomes the two letters fi.
    const QByteArray clear = password.normalized(QString::NormalizationForm_KC).toUtf8();
    QByteArray salted(keyLength, '\0');
    if (PKCS5_PBKDF2_HMAC(clear.constData(), int(clear.size()),
            reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()), iterations,
            EVP_sha256(), keyLength, reinterpret_cast<unsigned char *>(salted.data()))
        != 1)
        throw CryptoError(QStringLiteral("Der Anmeldeschlüssel kann nicht berechnet werden."));
    const QByteArray clientKey = hmacSha256(salted, QByteArrayLiteral("Client Key"));
    const QByteArray serverKey = hmacSha256(salted, QByteArrayLiteral("Server Key"));
    QByteArray storedKey(keyLength, '\0');
    SHA256(reinterpret_cast<const unsigned char *>(clientKey.constData()), size_t(clientKey.size()),
        reinterpret_cast<unsigned char *>(storedKey.data()));
    // The number is filled in first, then the three base64 parts in one pass. Base64 contains
    // neither $ nor a colon, so the separators stay unambiguous.
    return QStringLiteral("SCRAM-SHA-256$%1:%2$%3:%4")
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(storedKey.toBase64()),
            QString::fromLatin1(serverKey.toBase64()));
}

QString scramSha256Verifier(const QString &password)
{
    return scramSha256Verifier(password, randomBytes(16), 4096);
}

} // namespace kalvero
