#include "platform/version.h"

namespace kalvero {

QString productVersion()
{
    return QStringLiteral("6.68");
}

} // namespace kalvero
