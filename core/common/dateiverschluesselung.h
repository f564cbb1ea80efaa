#pragma once

#include <QString>

// Encrypts and decrypts whole files under the installation's AES key, which every
// workstation of the installation holds; the archived mails are kept this way.
// The encrypted file is the random IV followed by the AES-128-CBC cipher text.
class TDateiverschluesselung
{
public:
    explicit TDateiverschluesselung(QString programmpfad);

    // Both throw kalvero::Error with a German message when a file cannot be read or
    // written, or (decrypting) when the file was not encrypted under this key.
    // The target is replaced only when it is complete.
    void EncryptFile(const QString &quelle, const QString &ziel) const;
    void DecryptFile(const QString &quelle, const QString &ziel) const;

private:
    QString m_programmpfad;
};
