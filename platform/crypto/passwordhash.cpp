/*
 * Turns a password into a salted Argon2id text and checks a password against such a text with the
 * argon2 library. hashPassword() draws a new salt on each call, so the same password gives
 * different texts and they must be checked with verifyPassword(), not compared.
 */
#include "platform/crypto/passwordhash.h"

#include "platform/crypto/aes.h"

#include <argon2.h>
#include <cstring>
#include <string>

namespace kalvero {

namespace {

// The cost OWASP recommends for Argon2id (19 MiB, two passes, one lane):
// a few tens of milliseconds a hash.
constexpr uint32_t timeCost = 2;
constexpr uint32_t memoryKiB = 19 * 1024;
constexpr uint32_t lanes = 1;
constexpr int saltLength = 16;
constexpr uint32_t hashLength = 32;

} // namespace

QString hashPassword(const QString &password)
{
    const QByteArray clear = password.toUtf8();
    const QByteArray salt = randomBytes(saltLength);
    // argon2_encodedlen() counts the terminating zero too, so the string is cut at the first zero
    // once the hash is written.
    std::string encoded(
        argon2_encodedlen(timeCost, memoryKiB, lanes, saltLength, hashLength, Argon2_id), '\0');
    const int rc = argon2id_hash_encoded(timeCost, memoryKiB, lanes, clear.constData(), size_t(clear.size()),
        salt.constData(), size_t(salt.size()), hashLength, encoded.data(), encoded.size());
    if (rc != ARGON2_OK)
        throw CryptoError(QStringLiteral("Das Passwort kann nicht verschlüsselt werden (%1).")
                              .arg(QString::fromLatin1(argon2_error_message(rc))));
    encoded.resize(std::strlen(encoded.c_str()));
    return QString::fromLatin1(encoded);
}

bool verifyPassword(const QString &password, const QString &encoded)
{
    // Texts of another kind are turned away before the costly hashing starts.
    if (!encoded.startsWith(QLatin1String("$argon2id$")))
        return false;
    const QByteArray clear = password.toUtf8();
    return argon2id_verify(encoded.toLatin1().constData(), clear.constData(), size_t(clear.size()))
        == ARGON2_OK;
}

} // namespace kalvero
