#pragma once

#include "outcome.h"

#include <QByteArray>
#include <QString>

// Caps on what one archive may unpack to, so that a forged archive cannot fill the disk.
struct ZipLimits
{
    qint64 largestEntry = qint64{256} * 1024 * 1024;
    qint64 largestTotal = qint64{1024} * 1024 * 1024;
    qint64 mostEntries = 10000;
};

// Unpacks ZIP archives. Every entry must land inside the target directory: an archive with an
// absolute name, a ".." step, a link or device entry, an encrypted entry or one over the caps
// is refused as a whole before anything is written.
namespace ZipArchive {

Outcome extract(const QString& archivePath, const QString& targetDirectory, const ZipLimits& limits = {});

// An entry name as stored: UTF-8 when the archive flags it so or it is valid UTF-8, else code
// page 936 as Chinese Windows tools write it.
QString decodeName(const QByteArray& raw, bool utf8Flag);
// The name as a relative path of plain steps joined by "/" (backslashes count as separators),
// or empty when it would leave the target directory.
QString safeRelativePath(const QString& name);

} // namespace ZipArchive
