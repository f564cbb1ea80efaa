/*
 * Rounds by scaling with a power of ten, shifting by a little over one half away from zero,
 * truncating and scaling back.
 */
#include "core/common/roundkfm.h"

#include "platform/app/error.h"

#include <array>
#include <cmath>

double roundkfm(int kommastellen, double alterwert)
{
    static constexpr std::array<double, 7> faktoren { 1.0, 10.0, 100.0, 1000.0, 10000.0, 100000.0,
        1000000.0 };
    // Must precede the lookup, because -kommastellen is the array index (0 to 6).
    if (kommastellen > 0 || kommastellen < -6)
        throw kalvero::Error(
            QStringLiteral("Runden auf %1 Nachkommastellen ist nicht möglich.").arg(-kommastellen));
    const double faktor = faktoren[static_cast<std::size_t>(-kommastellen)];
    if (alterwert == 0.0)
        return 0.0;
    const double verschoben
        = alterwert > 0.0 ? alterwert * faktor + 0.5000001 : alterwert * faktor - 0.5000001;
    return std::trunc(verschoben) / faktor;
}
