#pragma once

#include <QString>

// Files and folders that hold a household's data or secrets are created owner-only from the
// first byte: the mode is given when they are made, never set afterwards.
namespace PrivateFiles {

// Makes a folder (and any missing parents) readable by its owner only; an existing folder is left
// as it is. False when the folder does not exist afterwards.
bool makeFolder(const QString& path);
// Creates a new, empty file readable by its owner only; false when anything stands at the path.
bool createFile(const QString& path);
// A new, empty owner-only file beside `path`, named after it with a random ending; empty on failure.
QString createFileBeside(const QString& path);
// Takes group and other permissions off an existing file.
bool tighten(const QString& path);
// Writes a file's data and then its folder's entry to the disk.
bool syncFile(const QString& path);
bool syncFolderOf(const QString& path);

} // namespace PrivateFiles
