/*
 * Checks a signed update description and only then reads its lines into a key/value map, from
 * which the accessors convert single values on demand. The signature is checked over the raw bytes
 * before they are decoded as text, so an object returned by verified() holds signed lines only.
 * The free functions supply the key, hash a file and compare version texts.
 */
#include "platform/net/signeddescription.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStringList>
#include <QVersionNumber>
#include <memory>
#include <openssl/evp.h>

namespace kalvero::net {

namespace {

const QByteArray descriptionHeader = QByteArrayLiteral("KalveroBeschreibung 1");
const QByteArray signatureKey = QByteArrayLiteral("Signatur=");

DescriptionError notADescription(const QString &why)
{
    return DescriptionError(QStringLiteral("Die Update-Beschreibung ist ungültig: %1").arg(why));
}

} // namespace

bool ed25519Verify(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature)
{
    // These are the fixed Ed25519 sizes; an empty key from publicKeyFromSetting() ends here too.
    if (publicKey.size() != 32 || signature.size() != 64)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
            reinterpret_cast<const unsigned char *>(publicKey.constData()), size_t(publicKey.size())),
        EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // The digest argument stays null because Ed25519 does its own hashing; OpenSSL then accepts
    // only the one-shot EVP_DigestVerify(), not piecewise updates.
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Only 1 means a valid signature; 0 and negative values are a mismatch or an error, so a plain
    // truth test would accept errors.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
               size_t(signature.size()), reinterpret_cast<const unsigned char *>(message.constData()),
               size_t(message.size()))
        == 1;
}

QByteArray publicKeyFromSetting(const QString &setting)
{
    const auto decoded = QByteArray::fromBase64Encoding(
        setting.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded && decoded.decoded.size() == 32 ? decoded.decoded : QByteArray();
}

SignedDescription SignedDescription::verified(const QByteArray &text, const QByteArray &publicKey)
{
    if (publicKey.size() != 32)
        throw DescriptionError(QStringLiteral(
            "Für Updates ist kein Prüfschlüssel eingerichtet (Einstellung UpdateSchluessel); es wird "
            "nichts installiert."));
    if (!text.startsWith(descriptionHeader + '\n'))
        throw notADescription(QStringLiteral("Kopfzeile fehlt"));
    // The last signature line counts. Text after its Base64, other than white space, makes the
    // strict decoding below fail.
    const qsizetype signatureLine = text.lastIndexOf('\n' + signatureKey);
    if (signatureLine < 0)
        throw notADescription(QStringLiteral("Signatur fehlt"));
    // The + 1 keeps the line break before "Signatur=" inside the signed bytes; signer and checker
    // must agree on it, or no signature matches.
    const QByteArray signedText = text.left(signatureLine + 1);
    const auto signature = QByteArray::fromBase64Encoding(
        text.mid(signatureLine + 1 + signatureKey.size()).trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!signature || !ed25519Verify(publicKey, signedText, signature.decoded))
        throw DescriptionError(
            QStringLiteral("Die Signatur der Update-Beschreibung ist ungültig; es wird nichts installiert."));

    SignedDescription description;
    const QStringList lines = QString::fromUtf8(signedText).split(u'\n');
    // Starts at 1 to skip the header line. Lines without '=' or with nothing before it are passed
    // over, a value may itself contain '=', and of two equal keys the later one wins. Keys are
    // stored in lower case, which value() relies on.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        const qsizetype equals = line.indexOf(u'=');
        if (equals > 0)
            description.m_values.insert(
                line.left(equals).trimmed().toLower(), line.mid(equals + 1).trimmed());
    }
    const QString file = description.file();
    // Even a signed name must be a bare file name: a separator or a leading dot ("../x") could
    // lead out of the folder it is joined to.
    if (file.isEmpty() || file.contains(u'/') || file.contains(u'\\') || file.startsWith(u'.'))
        throw notADescription(QStringLiteral("Dateiname \"%1\" unzulässig").arg(file));
    return description;
}

QString SignedDescription::value(const QString &key) const
{
    return m_values.value(key.toLower());
}

QString SignedDescription::file() const
{
    return value(QStringLiteral("Datei"));
}

QString SignedDescription::version() const
{
    return value(QStringLiteral("Version"));
}

QDateTime SignedDescription::issued() const
{
    return QDateTime::fromString(value(QStringLiteral("Stand")), Qt::ISODate);
}

qint64 SignedDescription::size() const
{
    bool ok = false;
    const qint64 size = value(QStringLiteral("Groesse")).toLongLong(&ok);
    // Missing, unreadable and negative sizes all become -1, the value HttpRequest::expectedSize
    // takes as "no size given".
    return ok && size >= 0 ? size : -1;
}

QByteArray SignedDescription::sha256() const
{
    const QByteArray raw = QByteArray::fromHex(value(QStringLiteral("SHA256")).toLatin1());
    return raw.size() == 32 ? raw : QByteArray();
}

QByteArray sha256OfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(
            QStringLiteral("Die Datei %1 kann nicht gelesen werden: %2").arg(path, file.errorString()));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        throw Error(
            QStringLiteral("Die Datei %1 kann nicht gelesen werden: %2").arg(path, file.errorString()));
    return hash.result();
}

bool versionNewer(const QString &offered, const QString &installed)
{
    // Text after the leading dotted numbers is ignored, so "1.2-beta" and "1.2" count as the same
    // version and neither is newer.
    return QVersionNumber::compare(QVersionNumber::fromString(offered), QVersionNumber::fromString(installed))
        > 0;
}

} // namespace kalvero::net
