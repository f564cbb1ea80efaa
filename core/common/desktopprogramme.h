#pragma once

#include <QString>

// The desktop's calculator: the first of the calculators that the desktops ship, in the order
// they are tried; empty when none is installed.
QString taschenrechnerProgramm();
// Starts it on its own, by its path and an empty argument list (no shell); false when there is
// none or it could not be started.
bool taschenrechnerStarten();
