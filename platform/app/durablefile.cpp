#include "platform/app/durablefile.h"

#include "platform/app/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kalvero {

namespace {

QString systemReason(int code)
{
    if (code == ENOSPC || code == EDQUOT)
        return QStringLiteral("Der Datenträger ist voll.");
    if (code == EACCES || code == EPERM || code == EROFS)
        return QStringLiteral("Keine Schreibberechtigung.");
    return QString::fromLocal8Bit(std::strerror(code));
}

void syncDescriptor(const QString &path, int flags, const QString &what)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        throw Error(
            QStringLiteral("%1 %2 kann nicht geöffnet werden: %3").arg(what, path, systemReason(errno)));
    const int result = ::fsync(fd);
    const int code = errno;
    ::close(fd);
    if (result != 0)
        throw Error(QStringLiteral("%1 %2 kann nicht auf den Datenträger geschrieben werden: %3")
                        .arg(what, path, systemReason(code)));
}

} // namespace

void syncFile(const QString &path)
{
    syncDescriptor(path, O_RDONLY, QStringLiteral("Die Datei"));
}

void syncFolder(const QString &folder)
{
    syncDescriptor(folder, O_RDONLY | O_DIRECTORY, QStringLiteral("Der Ordner"));
}

QString temporaryNameBeside(const QString &target)
{
    for (;;) {
        const QString name
            = QStringLiteral("%1.tmp%2")
                  .arg(target)
                  .arg(QRandomGenerator::global()->generate() % 1000000, 6, 10, QLatin1Char('0'));
        if (!QFileInfo::exists(name))
            return name;
    }
}

void replaceFile(const QString &temporary, const QString &target, bool flushContent)
{
    if (flushContent)
        syncFile(temporary);
    if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) != 0)
        throw Error(QStringLiteral("Die Datei %1 kann nicht durch %2 ersetzt werden: %3")
                        .arg(target, temporary, systemReason(errno)));
    syncFolder(QFileInfo(target).absolutePath());
}

void copyFileDurably(const QString &source, const QString &target)
{
    const auto failed = [&](const QString &reason) {
        return Error(
            QStringLiteral("Die Datei %1 kann nicht nach %2 kopiert werden: %3").arg(source, target, reason));
    };
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw failed(in.errorString());
    const QString temporary = temporaryNameBeside(target);
    const int fd
        = ::open(QFile::encodeName(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw failed(systemReason(errno));
    QString reason;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 got = in.read(buffer.data(), buffer.size());
        if (got < 0) {
            reason = in.errorString();
            break;
        }
        if (got == 0)
            break;
        const char *next = buffer.constData();
        qint64 left = got;
        while (left > 0 && reason.isEmpty()) {
            const ssize_t put = ::write(fd, next, static_cast<size_t>(left));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                reason = systemReason(put < 0 ? errno : ENOSPC);
            else {
                next += put;
                left -= put;
            }
        }
        if (!reason.isEmpty())
            break;
    }
    if (reason.isEmpty() && ::fsync(fd) != 0)
        reason = systemReason(errno);
    if (::close(fd) != 0 && reason.isEmpty())
        reason = systemReason(errno);
    if (!reason.isEmpty()) {
        QFile::remove(temporary);
        throw failed(reason);
    }
    try {
        replaceFile(temporary, target);
    } catch (const Error &) {
        QFile::remove(temporary);
        throw;
    }
}

} // namespace kalvero
