#pragma once

#include <QString>
#include <optional>

namespace kalvero {

// The path of an archive entry below the folder it is unpacked into, with '/' between
// its parts; nothing when it would leave that folder (absolute path, drive letter,
// "..") or names no file at all. A trailing '/' (a folder entry) is kept.
std::optional<QString> relativeEntryPath(QString name);

} // namespace kalvero
