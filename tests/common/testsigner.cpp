/*
 * Makes a fresh Ed25519 key pair with OpenSSL and signs texts with it. The constructor generates
 * the key, the destructor frees it, and in between the const methods only use it. describe()
 * collects a file's figures for description(), which builds the text and has sign() sign it;
 * publicKey() gives the half a verifier needs.
 */
#include "testsigner.h"

#include <QCryptographicHash>
#include <openssl/evp.h>

namespace kalvero::test {

TestSigner::TestSigner()
{
    EVP_PKEY *key = nullptr;
    EVP_PKEY_CTX *context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    if (!context || EVP_PKEY_keygen_init(context) != 1 || EVP_PKEY_keygen(context, &key) != 1)
        qFatal("TestSigner: no Ed25519 key");
    // qFatal() ends the process, so from here on key holds a generated key.
    EVP_PKEY_CTX_free(context);
    m_key = key;
}

TestSigner::~TestSigner()
{
    EVP_PKEY_free(static_cast<EVP_PKEY *>(m_key));
}

QByteArray TestSigner::publicKey() const
{
    QByteArray raw(32, '\0');
    size_t length = 32;
    EVP_PKEY_get_raw_public_key(
        static_cast<EVP_PKEY *>(m_key), reinterpret_cast<unsigned char *>(raw.data()), &length);
    return raw;
}

QString TestSigner::publicKeySetting() const
{
    return QString::fromLatin1(publicKey().toBase64());
}

QByteArray TestSigner::sign(const QByteArray &message) const
{
    QByteArray signature(64, '\0');
    size_t length = 64;
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    // The digest argument is null because Ed25519 does its own hashing; OpenSSL offers it only
    // through the one-shot EVP_DigestSign(), not through update calls.
    if (EVP_DigestSignInit(context, nullptr, nullptr, nullptr, static_cast<EVP_PKEY *>(m_key)) != 1
        || EVP_DigestSign(context, reinterpret_cast<unsigned char *>(signature.data()), &length,
               reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()))
            != 1)
        qFatal("TestSigner: cannot sign");
    EVP_MD_CTX_free(context);
    return signature;
}

QByteArray TestSigner::description(const QList<std::pair<QString, QString>> &values) const
{
    QByteArray text = "KalveroBeschreibung 1\n";
    for (const auto &[key, value] : values)
        text += key.toUtf8() + '=' + value.toUtf8() + '\n';
    // The signature covers the header and the value lines, including the last line break, but not
    // its own line.
    return text + "Signatur=" + sign(text).toBase64() + '\n';
}

QByteArray TestSigner::describe(
    const QString &file, const QByteArray &content, const QString &version, const QString &issued) const
{
    return description({ { QStringLiteral("Datei"), file }, { QStringLiteral("Version"), version },
        { QStringLiteral("Stand"), issued }, { QStringLiteral("Groesse"), QString::number(content.size()) },
        { QStringLiteral("SHA256"),
            QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()) } });
}

} // namespace kalvero::test
