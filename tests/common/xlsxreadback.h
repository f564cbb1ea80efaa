#pragma once

#include <QJsonObject>
#include <QString>

namespace kalvero::test {

// Reads a workbook with Python's openpyxl, a reader that shares no code with our
// writer. The result: "sheets" (names in order), "widths" (column letter → width)
// and "rows" of the first sheet, each cell an object {"t": "text" | "number" |
// "datetime" | "empty", "v": value, dates in ISO notation}. Skips the running test
// when openpyxl is missing outside CI and fails it under CI; fails on a file that
// openpyxl cannot read.
QJsonObject readXlsxWithOpenpyxl(const QString &path);

} // namespace kalvero::test
