/*
 * Wraps QFile and QSaveFile steps for copying, unlinking and changing permissions. copyReplacing
 * calls removeLink first, so a symbolic link at the target is replaced rather than written
 * through.
 */
#include "files.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace Files {

bool copyReplacing(const QString& from, const QString& to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly) || !removeLink(to))
        return false;
    QSaveFile target(to);
    // Without the direct-write fallback, a directory that refuses a temporary file makes open fail
    // instead of overwriting in place.
    target.setDirectWriteFallback(false);
    if (!target.open(QIODevice::WriteOnly))
        return false;
    char buffer[64 * 1024];
    for (;;) {
        const qint64 read = source.read(buffer, sizeof buffer);
        if (read < 0)
            return false; // the save file is discarded, the target stays as it was
        if (read == 0)
            break;
        if (target.write(buffer, read) != read)
            return false;
    }
    return target.commit();
}

bool removeLink(const QString& path)
{
    return !QFileInfo(path).isSymLink() || QFile::remove(path);
}

bool makeExecutable(const QString& path)
{
    QFileDevice::Permissions permissions = QFile::permissions(path);
    // Example: rw-r----- becomes rwxr-x---; a class without read gets no execute.
    if (permissions & QFileDevice::ReadOwner)
        permissions |= QFileDevice::ExeOwner | QFileDevice::ExeUser;
    if (permissions & QFileDevice::ReadGroup)
        permissions |= QFileDevice::ExeGroup;
    if (permissions & QFileDevice::ReadOther)
        permissions |= QFileDevice::ExeOther;
    return QFile::setPermissions(path, permissions);
}

bool isMarkedReadOnly(const QString& path)
{
    // True only when no write bit is set for owner, group or others.
    return !(QFile::permissions(path) &
             (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther));
}

} // namespace Files
