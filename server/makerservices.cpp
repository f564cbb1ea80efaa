/*
 * Reads the brand host's address from the settings, fetches pages over the network and picks
 * single values out of their text. The functions keep no state and do not call one another; a
 * missing result is an empty string or nullopt.
 */
#include "server/makerservices.h"

#include "platform/app/installationsettings.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QVersionNumber>
#include <memory>

namespace kalvero::server {

QString makerBaseAddress(const QString &programFolder)
{
    QString base = InstallationSettings(programFolder).value(QStringLiteral("HostMarke")).trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

QString publicAddressFromPage(const QString &page)
{
    const qsizetype ip = page.indexOf(QStringLiteral("IP"));
    if (ip < 0)
        return QString();
    // The search goes on behind "IP", so a marker ahead of it does not count: "ADR x IP ADR abc
    // </b>" gives "abc".
    const qsizetype marker = page.indexOf(QStringLiteral("ADR"), ip + 2);
    if (marker < 0)
        return QString();
    const qsizetype start = marker + 3;
    const qsizetype end = page.indexOf(QStringLiteral("</"), start);
    if (end < 0)
        return QString();
    return page.mid(start, end - start).trimmed();
}

std::optional<QByteArray> fetchPage(const QString &address, int timeoutMs)
{
    const QUrl url(address);
    // An address without a scheme, such as a bare path, ends here before a request is made.
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(timeoutMs);
    // Declared after the manager so that it is destroyed first; the manager owns its replies and
    // would otherwise delete this one too.
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    // A reply that has already finished sends no further signal, and the loop would then wait for
    // good.
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (reply->error() != QNetworkReply::NoError)
        return std::nullopt;
    return reply->readAll();
}

std::optional<QString> newerVersion(const QByteArray &versionFile, const QString &currentVersion)
{
    bool inSection = false;
    for (const QByteArray &rawLine : versionFile.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inSection = line.compare(QStringLiteral("[KalveroServer]"), Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!inSection || equals < 0
            || line.left(equals).trimmed().compare(QStringLiteral("Version"), Qt::CaseInsensitive) != 0)
            continue;
        const QString offered = line.mid(equals + 1).trimmed();
        // Versions compare number by number, so 1.10 is newer than 1.9, which a comparison of the
        // texts would deny. The first Version key in the section decides.
        const QVersionNumber offeredVersion = QVersionNumber::fromString(offered);
        if (!offeredVersion.isNull() && offeredVersion > QVersionNumber::fromString(currentVersion))
            return offered;
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace kalvero::server
