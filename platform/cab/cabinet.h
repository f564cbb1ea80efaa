#pragma once

#include "platform/app/error.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace kalvero {

// A cabinet (.cab) that cannot be read or written; the message is German.
class CabError : public Error
{
public:
    using Error::Error;
};

// Per cent of the bytes done, 0 to 100.
using CabProgress = std::function<void(int percent)>;

// Writes every file below folder, subfolders included, into the cabinet at cabPath
// (MSZIP compression), each under its path below the folder with '\' between the
// parts. The cabinet is written under a temporary name beside cabPath, flushed and
// renamed over it only when complete, so an existing cabinet survives a failure.
// Returns the number of files. A missing folder is written as an empty cabinet.
int writeCabinet(const QString &folder, const QString &cabPath, const CabProgress &progress = {});

// The entries' names as stored, in cabinet order. Throws CabError for a file that
// is not a cabinet.
QStringList cabinetEntries(const QString &cabPath);

// Unpacks every entry below targetFolder, replacing existing files. A cabinet with
// an entry that would land outside the folder (absolute path, "..") is refused as a
// whole; the entries are unpacked beside the folder first and moved in only when
// all of them were read, so a damaged or cut-off cabinet leaves the folder as it was.
void extractCabinet(const QString &cabPath, const QString &targetFolder, const CabProgress &progress = {});

} // namespace kalvero
