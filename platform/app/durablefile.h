#pragma once

#include <QString>

namespace kalvero {

// File steps that must survive a crash or a power cut: a file that replaces
// another is written in full under a temporary name beside it, flushed to the
// disk, and renamed over it in one step, so the target holds either the old or
// the new content, never a part. Every failure throws kalvero::Error with a
// German message naming the file; nothing half-written is left behind.

// Flushes the file's content to the disk.
void syncFile(const QString &path);
// Flushes the folder's entries (a rename or a new name) to the disk.
void syncFolder(const QString &folder);

// A name beside target that does not exist yet, for the temporary file of a replacement.
QString temporaryNameBeside(const QString &target);

// Flushes temporary, renames it over target and flushes the folder. Without
// flushContent the content reaches the disk when the system writes it back: for a
// copy whose loss in a crash costs nothing because its source stays.
void replaceFile(const QString &temporary, const QString &target, bool flushContent = true);

// Copies source to target (an existing target is replaced only by a complete copy).
// Without flushContent the copy reaches the disk when the system writes it back (see
// replaceFile).
void copyFileDurably(const QString &source, const QString &target, bool flushContent = true);

} // namespace kalvero
