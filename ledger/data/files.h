#pragma once

#include <QString>

// File steps the update path needs beyond what QFile offers.
namespace Files {

// Copies a file over another, replacing it in one step (a complete copy or the old file, never a
// part). QFile::copy refuses to overwrite. A replaced file keeps its permissions; a link standing
// at the target is replaced, not written through.
bool copyReplacing(const QString& from, const QString& to);
// Copies a file to a path where nothing stands, readable by its owner only from the first byte.
// Whatever appears at the path meanwhile is never replaced; false when anything stands there.
bool copyToNewPrivateFile(const QString& from, const QString& to);
// Removes a symbolic link standing at path, so that what is written there next replaces the link
// instead of going through it (QSaveFile writes to a link's target). True when no link stands there.
bool removeLink(const QString& path);
// Lets everyone who may read the file run it.
bool makeExecutable(const QString& path);
// Whether a file's permission bits allow nobody to write it. Such a ledger is not written, also
// not by a user (root) whom the file system would let write it anyway.
bool isMarkedReadOnly(const QString& path);

} // namespace Files
