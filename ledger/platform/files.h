#pragma once

#include <QString>

// File steps the update path needs beyond what QFile offers.
namespace Files {

// Copies a file over another, replacing it in one step (a complete copy or the old file, never a
// part). QFile::copy refuses to overwrite. A replaced file keeps its permissions.
bool copyReplacing(const QString& from, const QString& to);
// Lets everyone who may read the file run it.
bool makeExecutable(const QString& path);

} // namespace Files
