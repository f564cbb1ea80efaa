#pragma once

#include "core/common/gridroutinen.h"

// The desktop side of the grid export: the right is the main window's command
// actexcelexport (the user management may take it away), the file comes from a
// save dialog that opens in the program folder, and the written workbook opens
// in the desktop's program for .xlsx files.
Excelexportwege programmExportwege(QWidget *fenster);
