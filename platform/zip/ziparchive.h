#pragma once

#include "platform/app/error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace kalvero {

// A zip archive that cannot be read or written; the message is German.
class ZipError : public Error
{
public:
    using Error::Error;
};

// Writes a zip holding the one file under entryName. The archive is written to
// a temporary file beside zipPath and renamed over it only when complete, so an
// existing zip survives a failed write (disk full). Files that are compressed
// already (.zip, .jpg, ...) are stored as they are.
void zipFile(const QString &sourceFile, const QString &zipPath, const QString &entryName);

// One file of a zip written by zipFiles, and its entry name.
struct ZipSource
{
    QString sourceFile;
    QString entryName;
};
// The same for several files, in the given order.
void zipFiles(const QList<ZipSource> &sources, const QString &zipPath);

// Unpacks every entry below targetFolder, replacing existing files. An archive
// with an entry that would land outside the folder (absolute path, "..") is
// refused as a whole before anything is written.
void unzipTo(const QString &zipPath, const QString &targetFolder);

// Entry names in archive order.
QStringList zipEntries(const QString &zipPath);

// The unpacked content of one entry, for archives that come from outside (a workbook the user
// picks). Refused with ZipError, before more than maxBytes are unpacked, when the entry is
// larger than maxBytes or packed more densely than maxRatio to 1 (a zip bomb); the packed size
// that the archive states is not trusted, the bytes are counted as they come. An entry that is
// missing gives std::nullopt.
std::optional<QByteArray> readZipEntry(
    const QString &zipPath, const QString &entryName, qint64 maxBytes, int maxRatio);

// One entry read piece by piece, under the same limits as readZipEntry: the bytes are counted as
// they come, so a zip bomb is refused before more than the limit is unpacked.
class ZipEntryReader
{
public:
    // Null when the entry is missing.
    static std::unique_ptr<ZipEntryReader> open(
        const QString &zipPath, const QString &entryName, qint64 maxBytes, int maxRatio);
    ~ZipEntryReader();
    // The next piece of at most maxBytes; empty at the end. Throws ZipError.
    QByteArray read(qint64 maxBytes = 64 * 1024);

private:
    struct Stream;
    explicit ZipEntryReader(std::unique_ptr<Stream> stream);
    ZipError tooLarge() const;
    std::unique_ptr<Stream> m_stream;
};

// Throws ZipError unless the archive is whole: its directory is intact, every entry
// reads back to its end with a matching checksum, and every .xml entry ends with the
// end tag of its root element. Catches a file that a writer cut short without
// noticing (a full disk, a write error that a library did not report), also one
// whose entries were cut before they were packed.
void checkZipWhole(const QString &zipPath);

} // namespace kalvero
