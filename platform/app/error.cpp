/*
 * Carries a message for the user through the standard exception classes and turns errno numbers
 * into German sentences.
 */
#include "platform/app/error.h"

#include <cerrno>
#include <cstring>

namespace kalvero {

Error::Error(const QString &message)
    : std::runtime_error(message.toStdString())
{ }

QString Error::message() const
{
    // The constructor stored UTF-8 through toStdString, so umlauts come back unchanged.
    return QString::fromUtf8(what());
}

QString systemErrorText(int code)
{
    // Codes that mean the same to the user share a sentence, such as a full disk and an exhausted
    // quota.
    switch (code) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("Der Datenträger ist voll.");
    case EFBIG:
        return QStringLiteral("Die Datei ist größer, als der Datenträger erlaubt.");
    case EACCES:
    case EPERM:
    case EROFS:
        return QStringLiteral("Keine Schreibberechtigung.");
    case ENOENT:
        return QStringLiteral("Die Datei oder der Ordner ist nicht vorhanden.");
    case EIO:
        return QStringLiteral("Ein- oder Ausgabefehler des Datenträgers.");
    case ENOMEM:
        return QStringLiteral("Nicht genug Arbeitsspeicher.");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("Zu viele geöffnete Dateien.");
    case EISDIR:
        return QStringLiteral("Der Name bezeichnet einen Ordner.");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("Die Datei wird gerade verwendet.");
    default:
        // strerror answers in the encoding of the locale, hence fromLocal8Bit. The number is kept
        // in the text to identify the error.
        return QStringLiteral("Systemfehler %1 (%2).")
            .arg(code)
            .arg(QString::fromLocal8Bit(std::strerror(code)));
    }
}

} // namespace kalvero
