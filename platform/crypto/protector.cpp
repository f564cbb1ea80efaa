/*
 * Keeps a 32-byte key in a file and uses it to turn texts into marked, authenticated base64 and
 * back. Creating a Protector only stores the path: key() reads the file, or makes it first, when
 * the key is needed for the first time, and later calls use the copy in memory. unprotect() looks
 * at the prefix before anything else, so clear values do not touch the key file.
 */
#include "platform/crypto/protector.h"

#include "platform/crypto/aes.h"
#include "platform/crypto/evp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <cerrno>
#include <openssl/crypto.h>
#include <unistd.h>

namespace kalvero {

namespace {

using evp::bytes;
constexpr int keySize = 32;
constexpr int nonceSize = 12;
constexpr int tagSize = 16;
constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QLatin1String prefix()
{
    return QLatin1String("kvp1:");
}

CryptoError brokenKeyFile(const QString &path)
{
    return CryptoError(QStringLiteral("Die Schlüsseldatei %1 kann nicht gelesen werden.").arg(path));
}

// Writes a new key beside the key file and links it into place: link() fails
// when another program made the key first, and then that key is used. Nobody
// ever sees a half-written key.
void createKeyFile(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    // mkpath() makes the missing parents with the usual rights; only the last folder is created
    // for the owner alone. A failure here shows when the temporary file cannot be opened.
    if (!QDir(folder).exists()) {
        QDir().mkpath(QFileInfo(folder).absolutePath());
        QDir().mkdir(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QTemporaryFile temp(folder + QStringLiteral("/protect.XXXXXX"));
    // The size is checked on disk: a buffered write cut short by a full disk reports no error.
    const bool written = temp.open() && temp.setPermissions(ownerOnly)
        && temp.write(randomBytes(keySize)) == keySize && temp.flush() && ::fsync(temp.handle()) == 0
        && QFileInfo(temp.fileName()).size() == keySize;
    // The temporary file removes its own name at the end of the function, while the link keeps the
    // content under the final name. EEXIST counts as success because key() reads the file
    // afterwards, whoever made it.
    if (!written
        || (::link(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(path).constData()) != 0
            && errno != EEXIST))
        throw CryptoError(QStringLiteral("Die Schlüsseldatei %1 kann nicht angelegt werden.").arg(path));
}

} // namespace

Protector &Protector::instance()
{
    static Protector protector(defaultKeyFile());
    return protector;
}

QString Protector::defaultKeyFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/kalvero/protect.key");
}

Protector::Protector(QString keyFile)
    : m_keyFile(std::move(keyFile))
{ }

Protector::~Protector()
{
    if (!m_key.isEmpty())
        OPENSSL_cleanse(m_key.data(), size_t(m_key.size()));
}

QString Protector::keyFile() const
{
    return m_keyFile;
}

const QByteArray &Protector::key() const
{
    // Lets one thread load the key while others wait. A throw leaves the flag unset, so the next
    // call tries again.
    std::call_once(m_loaded, [this] {
        if (!QFileInfo::exists(m_keyFile))
            createKeyFile(m_keyFile);
        QFile file(m_keyFile);
        if (!file.open(QIODevice::ReadOnly))
            throw brokenKeyFile(m_keyFile);
        // Asks for one byte too many, so that a file that is too long is refused as well.
        QByteArray key = file.read(keySize + 1);
        if (key.size() != keySize)
            throw brokenKeyFile(m_keyFile);
        // Qt reports the rights of the owner and again those of the current user, so both pairs
        // are let through. Mode 0640 leaves the group's read bit over and is set back to 0600.
        if (file.permissions() & ~(ownerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser))
            file.setPermissions(ownerOnly);
        m_key = key;
        OPENSSL_cleanse(key.data(), size_t(key.size()));
    });
    return m_key;
}

bool Protector::isProtected(const QString &stored)
{
    return stored.startsWith(prefix());
}

QString Protector::protect(const QString &clear) const
{
    const QByteArray plain = clear.toUtf8();
    const QByteArray nonce = randomBytes(nonceSize);
    const QByteArray aad = QByteArray(prefix().data(), prefix().size());
    const evp::Context ctx = evp::newContext();
    QByteArray out = nonce;
    // Nonce, cipher text and tag lie one behind the other, and GCM's cipher text is as long as the
    // text. For "abc" that is 12 + 3 + 16 = 31 bytes, 44 characters in base64 and 49 with the
    // prefix.
    out.resize(nonceSize + plain.size() + tagSize);
    int written = 0;
    int last = 0;
    int ignored = 0;
    // The prefix goes in without an output buffer, as data that is authenticated but not
    // encrypted; unprotect() must feed the same bytes. The tag exists only after the final call,
    // so it is fetched last.
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(key()), bytes(nonce)) != 1
        || EVP_EncryptUpdate(ctx.get(), nullptr, &ignored, bytes(aad), int(aad.size())) != 1
        || EVP_EncryptUpdate(ctx.get(), bytes(out) + nonceSize, &written, bytes(plain), int(plain.size()))
            != 1
        || EVP_EncryptFinal_ex(ctx.get(), bytes(out) + nonceSize + written, &last) != 1
        || EVP_CIPHER_CTX_ctrl(
               ctx.get(), EVP_CTRL_GCM_GET_TAG, tagSize, bytes(out) + nonceSize + written + last)
            != 1)
        throw CryptoError(QStringLiteral("Der Wert kann nicht geschützt werden."));
    return prefix() + QString::fromLatin1(out.toBase64());
}

QString Protector::unprotect(const QString &stored) const
{
    if (!isProtected(stored))
        return stored;
    const CryptoError undecryptable(QStringLiteral("Ein geschützter Wert kann auf diesem Arbeitsplatz nicht "
                                                   "entschlüsselt werden."));
    const auto decoded = QByteArray::fromBase64Encoding(
        stored.mid(prefix().size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // An empty text still has nonce and tag, so 28 bytes are the least.
    if (!decoded || decoded.decoded.size() < nonceSize + tagSize)
        throw undecryptable;
    const QByteArray &data = decoded.decoded;
    const QByteArray aad = QByteArray(prefix().data(), prefix().size());
    const qsizetype cipherSize = data.size() - nonceSize - tagSize;
    QByteArray tag = data.right(tagSize);
    const evp::Context ctx = evp::newContext();
    QByteArray plain(cipherSize, Qt::Uninitialized);
    int written = 0;
    int last = 0;
    int ignored = 0;
    // The tag must be set before the final call, which compares it and fails on a changed byte or
    // another key. Until then plain holds unchecked data and must not be used.
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(key()), bytes(data)) != 1
        || EVP_DecryptUpdate(ctx.get(), nullptr, &ignored, bytes(aad), int(aad.size())) != 1
        || EVP_DecryptUpdate(ctx.get(), bytes(plain), &written, bytes(data) + nonceSize, int(cipherSize)) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, tagSize, bytes(tag)) != 1
        || EVP_DecryptFinal_ex(ctx.get(), bytes(plain) + written, &last) != 1)
        throw undecryptable;
    plain.resize(written + last);
    return QString::fromUtf8(plain);
}

} // namespace kalvero
