#pragma once

#include <QByteArray>
#include <QString>

namespace kalvero {

// Text files from Windows installations are UTF-8 or in the "ANSI" code page
// Windows-1252, which Qt's converters do not know.
QString decodeWindows1252(const QByteArray &bytes);

// UTF-8 when the bytes are valid UTF-8 (a BOM is dropped), else Windows-1252.
QString decodeUtf8OrWindows1252(const QByteArray &bytes);

} // namespace kalvero
