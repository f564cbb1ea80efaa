#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>

namespace kalvero::test {

// An Ed25519 key pair made for one test, standing in for the maker's signing key.
class TestSigner
{
public:
    TestSigner();
    ~TestSigner();
    TestSigner(const TestSigner &) = delete;
    TestSigner &operator=(const TestSigner &) = delete;

    QByteArray publicKey() const; // 32 raw bytes
    QString publicKeySetting() const; // Base64, as the installation setting holds it
    QByteArray sign(const QByteArray &message) const;

    // A signed description: header, the lines "key=value", the signature line.
    QByteArray description(const QList<std::pair<QString, QString>> &values) const;
    // The description of a file with its name, size and SHA-256, and the given issue stamp/version.
    QByteArray describe(const QString &file, const QByteArray &content,
        const QString &version = QStringLiteral("1.0"),
        const QString &issued = QStringLiteral("2026-01-01T00:00:00")) const;

private:
    void *m_key;
};

} // namespace kalvero::test
