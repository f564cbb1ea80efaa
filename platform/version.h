#pragma once

#include <QDate>
#include <QString>

namespace kalvero {

// The product version shown in titles and compared by the update checks.
QString productVersion();

// The legal notice of the version information.
QString legalNotice();

// The day this program was built.
QDate buildDate();

} // namespace kalvero
