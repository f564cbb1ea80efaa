#include "server/credentials.h"

#include "platform/crypto/aes.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <cctype>

namespace kalvero::server {

namespace {

// Compared as digests, so that neither the content nor the length of the
// stored text shows in the time a comparison takes.
bool sameText(const QString &a, const QString &b)
{
    return constantTimeEquals(QCryptographicHash::hash(a.toUtf8(), QCryptographicHash::Sha256),
        QCryptographicHash::hash(b.toUtf8(), QCryptographicHash::Sha256));
}

} // namespace

bool credentialsMatch(const Credentials &given, const Credentials &stored)
{
    if (stored.user.isEmpty() || stored.password.isEmpty())
        return false;
    // Both comparisons always run, so the time taken does not tell which one failed.
    const bool userMatches = sameText(given.user, stored.user);
    const bool passwordMatches = sameText(given.password, stored.password);
    return userMatches && passwordMatches;
}

std::optional<Credentials> basicCredentials(std::string_view authorizationHeader)
{
    constexpr std::string_view scheme = "basic ";
    if (authorizationHeader.size() <= scheme.size())
        return std::nullopt;
    for (size_t i = 0; i < scheme.size(); ++i) {
        if (char(std::tolower(static_cast<unsigned char>(authorizationHeader[i]))) != scheme[i])
            return std::nullopt;
    }
    std::string_view encoded = authorizationHeader.substr(scheme.size());
    while (!encoded.empty() && encoded.front() == ' ')
        encoded.remove_prefix(1);
    const auto decoded = QByteArray::fromBase64Encoding(
        QByteArray(encoded.data(), qsizetype(encoded.size())), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const qsizetype colon = decoded.decoded.indexOf(':');
    if (colon < 0)
        return std::nullopt;
    return Credentials { QString::fromUtf8(decoded.decoded.left(colon)),
        QString::fromUtf8(decoded.decoded.mid(colon + 1)) };
}

} // namespace kalvero::server
