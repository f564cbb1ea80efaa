/*
 * Writes a block and treats a short count as failure, reading the error text before it cancels the
 * save.
 */
#include "platform/app/savefile.h"

namespace kalvero {

QString writeFully(QSaveFile &file, const char *data, qint64 size)
{
    const qint64 written = file.write(data, size);
    if (written == size)
        return {};
    QString reason = written < 0 ? file.errorString() : QStringLiteral("Der Datenträger ist voll.");
    file.cancelWriting();
    return reason;
}

} // namespace kalvero
