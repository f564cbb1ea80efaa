#pragma once

#include <QString>

namespace kalvero {

// The installation's data folder ("program folder"): $KALVERO_HOME when set,
// else ~/.local/share/Kalvero50 ($XDG_DATA_HOME respected). Created (mode 0700)
// when missing; always ends with '/'.
QString programFolder();

// Login name of the user who runs the process; "Unknown" when the system
// knows none.
QString windowsUserName();

// The workstation's host name.
QString computerName();

} // namespace kalvero
