#pragma once

#include "outcome.h"

#include <QByteArray>
#include <QString>
#include <functional>

// Caps on what one archive may unpack to, so that a forged archive cannot fill the disk.
struct ZipLimits
{
    qint64 largestEntry = qint64{256} * 1024 * 1024;
    qint64 largestTotal = qint64{1024} * 1024 * 1024;
    qint64 mostEntries = 10000;
    // Unpacked bytes per byte of the archive: real files pack a few to one, a bomb a thousand.
    qint64 largestRatio = 100;
};

// Unpacks ZIP archives. Every entry must land inside the target directory: an archive with an
// absolute name, a ".." step, a link or device entry, an encrypted entry, one over the caps or
// one the filter refuses is refused as a whole before anything is written. The entries are
// unpacked aside and moved into place only once all of them have arrived whole, so a damaged
// archive leaves the target as it was; a link standing where an entry goes is replaced by the
// entry, never written through. Unpacked files are owner-only from their first byte (programs
// runnable by their owner), since an update carries a ledger.
namespace ZipArchive {

// Which places an archive may unpack to: a path relative to the target directory, and whether
// the entry is a folder.
using EntryFilter = std::function<bool(const QString& relativePath, bool directory)>;

Outcome extract(const QString& archivePath, const QString& targetDirectory, const ZipLimits& limits = {},
                const EntryFilter& allowed = {});
// What extract checks before it writes anything, without writing: whether it would refuse the
// archive for its names, kinds, sizes or places.
Outcome check(const QString& archivePath, const ZipLimits& limits = {}, const EntryFilter& allowed = {});

// An entry name as stored: UTF-8 when the archive flags it so or it is valid UTF-8, else code
// page 936 as Chinese Windows tools write it.
QString decodeName(const QByteArray& raw, bool utf8Flag);
// The name as a relative path of plain steps joined by "/" (backslashes count as separators),
// or empty when it would leave the target directory.
QString safeRelativePath(const QString& name);

} // namespace ZipArchive
