#pragma once

#include <QSaveFile>
#include <QString>

namespace kalvero {

// Writes the bytes to a QSaveFile opened with QIODevice::Unbuffered. Qt 6.4's
// QSaveFile commits a file cut short when a full disk let only part of a write
// through (the short count is returned, but no error is set); unbuffered, the
// short count shows, and the file is then dropped so that commit() fails and
// the old file stays. Returns an empty text on success, else the reason.
QString writeFully(QSaveFile &file, const char *data, qint64 size);

} // namespace kalvero
