/*
 * Creates folders and files through POSIX calls that take the owner-only mode at creation, strips
 * group and other bits from existing files, and flushes files and folder entries to the disk.
 */
#include "privatefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t ownerOnlyFile = S_IRUSR | S_IWUSR;
constexpr mode_t ownerOnlyFolder = S_IRWXU;

bool syncDescriptor(int fd)
{
    // The descriptor is closed whether or not fsync succeeds; an open that failed counts as a
    // failed sync.
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

} // namespace

namespace PrivateFiles {

bool makeFolder(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return true;
    const QString parent = info.absolutePath();
    // Missing parents are made first, recursively, each owner-only.
    if (!QFileInfo(parent).isDir() && !makeFolder(parent))
        return false;
    if (::mkdir(QFile::encodeName(info.absoluteFilePath()).constData(), ownerOnlyFolder) == 0)
        return true;
    return QFileInfo(path).isDir(); // made meanwhile by someone else
}

bool createFile(const QString& path)
{
    // With O_CREAT and O_EXCL the open fails on any existing entry, a symbolic link included, so
    // an existing file is never reused.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, ownerOnlyFile);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

QString createFileBeside(const QString& path)
{
    QByteArray name = QFile::encodeName(path) + ".XXXXXX";
    // mkostemp makes the file 0600.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return {};
    ::close(fd);
    return QFile::decodeName(name);
}

bool tighten(const QString& path)
{
    struct stat status
    {
    };
    const QByteArray file = QFile::encodeName(path);
    if (::stat(file.constData(), &status) != 0)
        return false;
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) == 0)
        return true;
    // Masking with 07777 keeps only the permission bits of st_mode: 0644 becomes 0600.
    return ::chmod(file.constData(), status.st_mode & ~(S_IRWXG | S_IRWXO) & 07777) == 0;
}

bool syncFile(const QString& path)
{
    return syncDescriptor(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
}

bool syncFolderOf(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    return syncDescriptor(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

} // namespace PrivateFiles
