/*
 * Encrypts and decrypts byte strings through OpenSSL's EVP calls, with the IV travelling in front
 * of the cipher text. Both constructors end in the byte-array one, so no object exists without a
 * key of the right length. The one-argument encrypt() draws its IV from randomBytes() and hands
 * over to the two-argument one; the hex methods only convert around encrypt() and decrypt().
 */
#include "platform/crypto/aes.h"

#include "platform/crypto/evp.h"

#include <QRegularExpression>
#include <openssl/crypto.h>
#include <openssl/rand.h>

namespace kalvero {

namespace {

using evp::bytes;
constexpr int blockSize = 16;

// Counts bytes, not characters: an umlaut takes two in UTF-8, so a text key with one ä has only 15
// characters.
QByteArray checkedKey(const QByteArray &key)
{
    if (key.size() != blockSize)
        throw CryptoError(QStringLiteral("Der AES-Schlüssel muss 16 Zeichen lang sein."));
    return key;
}

CryptoError undecryptable()
{
    return CryptoError(QStringLiteral("Der verschlüsselte Wert kann nicht entschlüsselt werden."));
}

} // namespace

Aes128Cbc::Aes128Cbc(const QString &key)
    : Aes128Cbc(key.toUtf8())
{ }

Aes128Cbc::Aes128Cbc(const QByteArray &key)
    : m_key(checkedKey(key))
{ }

QByteArray Aes128Cbc::encrypt(const QByteArray &plain) const
{
    return encrypt(plain, randomBytes(blockSize));
}

QByteArray Aes128Cbc::encrypt(const QByteArray &plain, const QByteArray &iv) const
{
    if (iv.size() != blockSize)
        throw CryptoError(QStringLiteral("Der Initialisierungsvektor muss 16 Byte lang sein."));
    evp::Context ctx = evp::newContext();
    QByteArray out = iv;
    // Room for the IV, the text and up to one block of padding. For 20 bytes of text that is 16 +
    // 20 + 16 = 52; the two calls below write 16 bytes each, and the result is cut to 48.
    out.resize(blockSize + plain.size() + blockSize);
    int written = 0;
    int last = 0;
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, bytes(m_key), bytes(iv)) != 1
        || EVP_EncryptUpdate(ctx.get(), bytes(out) + blockSize, &written, bytes(plain), int(plain.size()))
            != 1
        || EVP_EncryptFinal_ex(ctx.get(), bytes(out) + blockSize + written, &last) != 1)
        throw CryptoError(QStringLiteral("Der Wert kann nicht verschlüsselt werden."));
    out.resize(blockSize + written + last);
    return out;
}

QByteArray Aes128Cbc::decrypt(const QByteArray &ivAndCipher) const
{
    const qsizetype cipherSize = ivAndCipher.size() - blockSize;
    // PKCS#7 pads even an empty text to a full block, so less than IV plus one block, 32 bytes,
    // cannot come from encrypt().
    if (cipherSize < blockSize || cipherSize % blockSize != 0)
        throw undecryptable();
    evp::Context ctx = evp::newContext();
    QByteArray out(cipherSize, Qt::Uninitialized);
    int written = 0;
    int last = 0;
    // The update call holds the last block back until the final call has checked and removed its
    // padding. For 20 bytes of text in 32 of cipher, 16 arrive first and then 4.
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, bytes(m_key), bytes(ivAndCipher)) != 1
        || EVP_DecryptUpdate(ctx.get(), bytes(out), &written, bytes(ivAndCipher) + blockSize, int(cipherSize))
            != 1
        || EVP_DecryptFinal_ex(ctx.get(), bytes(out) + written, &last) != 1)
        throw undecryptable();
    out.resize(written + last);
    return out;
}

QString Aes128Cbc::encryptToHex(const QString &plain) const
{
    return QString::fromLatin1(encrypt(plain.toUtf8()).toHex().toUpper());
}

QString Aes128Cbc::decryptFromHex(const QString &hex) const
{
    // fromHex() skips characters that are no hex digits; such text is not ours.
    static const QRegularExpression hexDigits(QStringLiteral("^(?:[0-9A-Fa-f]{2})*$"));
    if (!hexDigits.match(hex).hasMatch())
        throw undecryptable();
    return QString::fromUtf8(decrypt(QByteArray::fromHex(hex.toLatin1())));
}

QByteArray randomBytes(int count)
{
    QByteArray out(qMax(count, 0), Qt::Uninitialized);
    if (!out.isEmpty() && RAND_bytes(bytes(out), int(out.size())) != 1)
        throw CryptoError(QStringLiteral("Es stehen keine Zufallszahlen zur Verfügung."));
    return out;
}

QString randomToken(int count)
{
    static const QString alphabet
        = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    // Bytes from 248 on are dropped, so each of the 62 characters is equally likely.
    const int usable = 256 - 256 % int(alphabet.size());
    QString token;
    token.reserve(count);
    while (token.size() < count) {
        // A later round draws more bytes than are still missing, hence the length test for each
        // one. Byte 247 gives 247 % 62 = 61, the '9'; 248 would start again at 'A' and favour the
        // first eight characters.
        for (const char c : randomBytes(count)) {
            const int value = static_cast<unsigned char>(c);
            if (value < usable && token.size() < count)
                token += alphabet.at(value % alphabet.size());
        }
    }
    return token;
}

bool constantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

} // namespace kalvero
