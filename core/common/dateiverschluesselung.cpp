/*
 * Converts a file as a whole in memory: the key is fetched from the installation settings, the
 * source is read and transformed, and the target is written last. The cipher is built anew for
 * every call, so the object itself keeps just the program path and no key.
 */
#include "core/common/dateiverschluesselung.h"

#include "platform/app/installationsettings.h"
#include "platform/crypto/aes.h"

#include <QFile>
#include <QSaveFile>

namespace {

// Key of the installation settings that holds the 16-character AES key.
const QString aesSchluessel = QStringLiteral("AESKey");

QByteArray lesen(const QString &datei)
{
    QFile quelle(datei);
    if (!quelle.open(QIODevice::ReadOnly))
        throw kalvero::Error(
            QStringLiteral("Die Datei %1 kann nicht gelesen werden: %2").arg(datei, quelle.errorString()));
    return quelle.readAll();
}

void schreiben(const QString &datei, const QByteArray &inhalt)
{
    QSaveFile ziel(datei);
    // The chain must stay in this order. QSaveFile writes to a temporary file and replaces the
    // target in commit(); a failed open or a short write throws before that, and the old target
    // remains.
    if (!ziel.open(QIODevice::WriteOnly) || ziel.write(inhalt) != inhalt.size() || !ziel.commit())
        throw kalvero::Error(
            QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2").arg(datei, ziel.errorString()));
}

} // namespace

TDateiverschluesselung::TDateiverschluesselung(QString programmpfad)
    : m_programmpfad(std::move(programmpfad))
{ }

void TDateiverschluesselung::EncryptFile(const QString &quelle, const QString &ziel) const
{
    const kalvero::Aes128Cbc aes(kalvero::InstallationSettings(m_programmpfad).secret(aesSchluessel, 16));
    schreiben(ziel, aes.encrypt(lesen(quelle)));
}

void TDateiverschluesselung::DecryptFile(const QString &quelle, const QString &ziel) const
{
    const kalvero::Aes128Cbc aes(kalvero::InstallationSettings(m_programmpfad).secret(aesSchluessel, 16));
    QByteArray klar;
    try {
        klar = aes.decrypt(lesen(quelle));
    } catch (const kalvero::CryptoError &) {
        throw kalvero::Error(
            QStringLiteral("Die Datei %1 kann nicht entschlüsselt werden: sie ist beschädigt oder mit einem "
                           "anderen Schlüssel verschlüsselt.")
                .arg(quelle));
    }
    // Reached only once decrypt() has returned, so a CryptoError leaves an existing target
    // untouched.
    schreiben(ziel, klar);
}
