/*
 * Passes tokens through the Protector on their way to and from one ini section.
 */
#include "core/common/tokenablage.h"

#include "platform/crypto/protector.h"

Tokenablage::Tokenablage(const QString &datei, QString abschnitt)
    : m_ini(datei, kalvero::IniFile::Access::OwnerOnly)
    , m_abschnitt(std::move(abschnitt))
{ }

QString Tokenablage::lesen(const QString &name) const
{
    try {
        return kalvero::Protector::instance().unprotect(m_ini.readString(m_abschnitt, name));
    } catch (const kalvero::CryptoError &) {
        // Only decryption failures become an empty result; other exceptions reach the caller.
        return QString();
    }
}

void Tokenablage::schreiben(const QString &name, const QString &token)
{
    // An empty token is written as empty text, without protect().
    m_ini.writeString(
        m_abschnitt, name, token.isEmpty() ? QString() : kalvero::Protector::instance().protect(token));
}
