/*
 * Reads a host setting and brings it to one form, so that a path starting with '/' can be appended
 * without doubling the slash.
 */
#include "platform/net/makerhost.h"

#include "platform/app/installationsettings.h"

namespace kalvero::net {

QString makerHostBase(const QString &programFolder, const QString &key)
{
    QString base = InstallationSettings(programFolder).value(key).trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (!base.isEmpty() && !base.contains(QStringLiteral("://")))
        base.prepend(QStringLiteral("https://"));
    return base;
}

} // namespace kalvero::net
