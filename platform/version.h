#pragma once

#include <QString>

namespace kalvero {

// The product version shown in titles and compared by the update checks.
QString productVersion();

} // namespace kalvero
