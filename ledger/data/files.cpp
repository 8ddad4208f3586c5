/*
 * Streams one file into another in 64 KiB chunks and sets permission bits for the update path.
 * copyReplacing writes through a QSaveFile that is committed whole. copyToNewPrivateFile fills a
 * file created beside the target and then moves it to the target's name without replacing
 * anything. removeLink must run before the save file opens.
 */
#include "files.h"

#include "privatefiles.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool copyBytes(QFile& source, QIODevice& target)
{
    char buffer[64 * 1024];
    for (;;) {
        // A read error fails the copy; zero bytes read means the source has ended.
        const qint64 read = source.read(buffer, sizeof buffer);
        if (read < 0)
            return false;
        if (read == 0)
            return true;
        // A short write counts as a failure, so a partial copy never reports success.
        if (target.write(buffer, read) != read)
            return false;
    }
}

// Moves a file to a name where nothing stands yet, in one step.
bool renameWithoutReplacing(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    // With RENAME_NOREPLACE the call fails when anything already stands at the target.
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // File systems without the no-replace flag still refuse to link over an existing name.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // link fails on an existing name; the source name is unlinked only after the link exists.
    return ::link(source.constData(), target.constData()) == 0 && ::unlink(source.constData()) == 0;
}

} // namespace

namespace Files {

bool copyReplacing(const QString& from, const QString& to)
{
    QFile source(from);
    // QSaveFile would write through a link to its target, so a link at the target is removed
    // first.
    if (!source.open(QIODevice::ReadOnly) || !removeLink(to))
        return false;
    QSaveFile target(to);
    // A folder where no temporary file can be made fails the copy rather than writing the target
    // in place.
    target.setDirectWriteFallback(false);
    // On a failure the save file is discarded and the target stays as it was.
    return target.open(QIODevice::WriteOnly) && copyBytes(source, target) && target.commit();
}

bool copyToNewPrivateFile(const QString& from, const QString& to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    const QString aside = PrivateFiles::createFileBeside(to);
    if (aside.isEmpty())
        return false;
    QFile target(aside);
    const bool copied = target.open(QIODevice::WriteOnly | QIODevice::ExistingOnly) &&
                        copyBytes(source, target) && target.flush();
    target.close();
    // A failed copy or a taken name leaves the target alone and removes the file beside it.
    if (copied && renameWithoutReplacing(aside, to))
        return true;
    QFile::remove(aside);
    return false;
}

bool removeLink(const QString& path)
{
    // A missing path or a path that is no link gives true without removing anything.
    return !QFileInfo(path).isSymLink() || QFile::remove(path);
}

bool makeExecutable(const QString& path)
{
    QFileDevice::Permissions permissions = QFile::permissions(path);
    // For example, rw-r----- becomes rwxr-x---.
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
    return !(QFile::permissions(path) &
             (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther));
}

} // namespace Files
