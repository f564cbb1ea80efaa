/*
 * Replaces and copies files through POSIX calls so that the new content becomes visible only when
 * it is complete. copyFileDurably fills a temporary file beside the target and hands it to
 * replaceFile, which flushes it, renames it over the target and then flushes the folder. That
 * order matters: without the first flush a power cut could leave the target's name on content that
 * never reached the disk, and without the last one the rename itself could be lost.
 */
#include "platform/app/durablefile.h"

#include "platform/app/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace kalvero {

namespace {

// Opens path only to have a descriptor for fsync; a read-only one is enough, for a folder too. The
// caller passes what as the German subject of the message.
void syncDescriptor(const QString &path, int flags, const QString &what)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        throw Error(
            QStringLiteral("%1 %2 kann nicht geöffnet werden: %3").arg(what, path, systemErrorText(errno)));
    const int result = ::fsync(fd);
    // close may overwrite errno, so the code of fsync is kept before it.
    const int code = errno;
    ::close(fd);
    if (result != 0)
        throw Error(QStringLiteral("%1 %2 kann nicht auf den Datenträger geschrieben werden: %3")
                        .arg(what, path, systemErrorText(code)));
}

// Copies all of in to out. The kernel copies the bytes itself where it can (no pass through
// this process, a shared extent on file systems that offer it); other files, such as those
// across file systems, go through a buffer. Returns the reason of a failure, else nothing.
QString copyContent(int in, int out)
{
    for (;;) {
        // Null offsets make the kernel use and advance the files' own positions. A call asks for 1
        // GiB at most, so a file of 2.5 GiB takes at least three calls, and one more that returns
        // 0 at its end.
        const ssize_t copied = ::copy_file_range(in, nullptr, out, nullptr, std::size_t(1) << 30, 0);
        if (copied == 0)
            return {};
        if (copied > 0)
            continue;
        if (errno == EINTR)
            continue;
        // These codes mean that the kernel cannot copy between these two files, so the buffer
        // takes over. Others, such as ENOSPC, end the copy.
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            return systemErrorText(errno);
        break;
    }
    // The kernel's copy moves both files' offsets, so the buffer goes on from where it stopped.
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), static_cast<size_t>(buffer.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return systemErrorText(errno);
        if (got == 0)
            return {};
        const char *next = buffer.constData();
        ssize_t left = got;
        while (left > 0) {
            // write may take less than offered: if it takes 300000 of 1048576 bytes, the next
            // round offers the remaining 748576.
            const ssize_t put = ::write(out, next, static_cast<size_t>(left));
            if (put < 0 && errno == EINTR)
                continue;
            // A write of 0 bytes sets no errno; it is reported as a full disk, as repeating it
            // might never end.
            if (put <= 0)
                return systemErrorText(put < 0 ? errno : ENOSPC);
            next += put;
            left -= put;
        }
    }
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
        // The number is padded to six digits: 42 gives "<target>.tmp000042".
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
                        .arg(target, temporary, systemErrorText(errno)));
    syncFolder(QFileInfo(target).absolutePath());
}

void copyFileDurably(const QString &source, const QString &target, bool flushContent)
{
    const auto failed = [&](const QString &reason) {
        return Error(
            QStringLiteral("Die Datei %1 kann nicht nach %2 kopiert werden: %3").arg(source, target, reason));
    };
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        throw failed(systemErrorText(errno));
    const QString temporary = temporaryNameBeside(target);
    // O_EXCL makes the open fail if the name was taken since temporaryNameBeside looked. The mode
    // 0600 stays with the file through the rename, so the target ends up with it.
    const int out
        = ::open(QFile::encodeName(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        const int code = errno;
        ::close(in);
        throw failed(systemErrorText(code));
    }
    QString reason = copyContent(in, out);
    ::close(in);
    if (reason.isEmpty() && flushContent && ::fsync(out) != 0)
        reason = systemErrorText(errno);
    // close can still report a failed write; an earlier reason takes precedence.
    if (::close(out) != 0 && reason.isEmpty())
        reason = systemErrorText(errno);
    if (!reason.isEmpty()) {
        QFile::remove(temporary);
        throw failed(reason);
    }
    try {
        replaceFile(temporary, target, flushContent);
    } catch (const Error &) {
        // If the rename failed, this clears the copy away. If only the folder's flush failed, the
        // temporary name is already gone and the target is the new file.
        QFile::remove(temporary);
        throw;
    }
}

} // namespace kalvero
