#pragma once

#include "platform/app/error.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>

namespace kalvero::net {

// A description that the maker publishes beside a download and signs with Ed25519:
// plain UTF-8 lines "Schluessel=Wert", the first line "KalveroBeschreibung 1", the last
// line "Signatur=" followed by the Base64 of the 64-byte signature over every byte
// before that line. docs/online.md describes the keys.
class SignedDescription
{
public:
    // Throws DescriptionError unless text is a description signed by publicKey
    // (32 raw bytes).
    static SignedDescription verified(const QByteArray &text, const QByteArray &publicKey);

    QString value(const QString &key) const;
    QString file() const; // "Datei": a plain file name
    QString version() const; // "Version"
    QDateTime issued() const; // "Stand" (yyyy-MM-ddTHH:mm:ss); invalid when missing
    qint64 size() const; // "Groesse"; -1 when missing
    QByteArray sha256() const; // "SHA256" as raw bytes; empty when missing

private:
    QMap<QString, QString> m_values;
};

class DescriptionError : public Error
{
public:
    using Error::Error;
};

// The public key of an installation setting (Base64 of the 32 raw bytes); empty when
// the setting is empty or not a key.
QByteArray publicKeyFromSetting(const QString &setting);

// True when signature is a valid Ed25519 signature of message under publicKey (32 raw bytes).
bool ed25519Verify(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature);

// SHA-256 of a file's content (raw 32 bytes); throws Error when it cannot be read.
QByteArray sha256OfFile(const QString &path);

// "1.10" is newer than "1.9": dotted numbers compared part by part.
bool versionNewer(const QString &offered, const QString &installed);

} // namespace kalvero::net
