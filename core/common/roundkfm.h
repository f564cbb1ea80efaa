#pragma once

// Commercial rounding of money, half away from zero. kommastellen selects the
// factor: 0 rounds to whole units, -1 to -6 to one to six decimals (-2 = cents).
// The scaled value gets 0.5000001 added (subtracted when negative) before its
// fraction is cut off, so an amount whose scaled fraction lies just below one
// half only through the binary representation (2.675 x 100 = 267.4999...) still
// rounds up. Throws kalvero::Error for any other kommastellen.
double roundkfm(int kommastellen, double alterwert);

// Rounds an amount to cents, the form money columns are stored in.
inline double r2(double wert)
{
    return roundkfm(-2, wert);
}
