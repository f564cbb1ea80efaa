#pragma once

#include <QStringList>

// The report templates that ship with the program, as resource paths
// (":/berichte/A4_hoch.kbr", ...); the start-up copies the missing ones into the
// program folder.
QStringList mitgelieferteBerichtsvorlagen();
