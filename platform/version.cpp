#include "platform/version.h"

#include <QLocale>

namespace kalvero {

QString productVersion()
{
    return QStringLiteral("6.68");
}

QString legalNotice()
{
    return QStringLiteral("© Kalvero Software");
}

QDate buildDate()
{
    // __DATE__ reads "Dec 17 2026", with a blank before single-digit days.
    return QLocale::c().toDate(QString::fromLatin1(__DATE__).simplified(), QStringLiteral("MMM d yyyy"));
}

} // namespace kalvero
