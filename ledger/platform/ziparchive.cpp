#include "ziparchive.h"

#include "files.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <vector>
#include <zip.h>

namespace {

struct ZipCloser
{
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileCloser
{
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;
using ZipFileHandle = std::unique_ptr<zip_file_t, ZipFileCloser>;

struct Entry
{
    zip_uint64_t index = 0;
    QString path; // relative to the target directory
    bool directory = false;
    qint64 size = 0;
    mode_t mode = 0; // Unix mode bits when the archive carries them
};

bool sameOrInside(const QString& path, const QString& directory)
{
    return path == directory || path.startsWith(directory + u'/');
}

// The Unix file type and permissions of an entry, 0 when the archive was not made on Unix.
mode_t unixModeOf(zip_t* archive, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0 ||
        system != ZIP_OPSYS_UNIX)
        return 0;
    return static_cast<mode_t>(attributes >> 16);
}

QString entryName(zip_t* archive, zip_uint64_t index)
{
    const char* raw = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
    if (!raw)
        return {};
    // Read strictly, a name without the UTF-8 flag is turned from code page 437 into UTF-8, so it
    // reads back unchanged only when the flag is set (or it is plain ASCII, where nothing differs).
    const char* strict = zip_get_name(archive, index, ZIP_FL_ENC_STRICT);
    const QByteArray rawName(raw);
    return ZipArchive::decodeName(rawName, strict && rawName == QByteArray(strict));
}

std::optional<Entry> describe(zip_t* archive, zip_uint64_t index, const ZipArchive::EntryFilter& allowed,
                              QString& error)
{
    Entry entry;
    entry.index = index;
    const QString name = entryName(archive, index);
    entry.path = ZipArchive::safeRelativePath(name);
    if (entry.path.isEmpty()) {
        error = QStringLiteral("entry leaves the target directory: ") + name;
        return std::nullopt;
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
        error = QStringLiteral("unreadable entry: ") + name;
        return std::nullopt;
    }
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE) {
        error = QStringLiteral("encrypted entry: ") + name;
        return std::nullopt;
    }
    entry.mode = unixModeOf(archive, index);
    const mode_t type = entry.mode & S_IFMT;
    if (type != 0 && type != S_IFREG && type != S_IFDIR) {
        error = QStringLiteral("link or special file: ") + name;
        return std::nullopt;
    }
    entry.directory = type == S_IFDIR || name.endsWith(u'/') || name.endsWith(u'\\');
    entry.size = static_cast<qint64>(stat.size);
    if (allowed && !allowed(entry.path, entry.directory)) {
        error = QStringLiteral("entry outside the allowed places: ") + name;
        return std::nullopt;
    }
    return entry;
}

Outcome checkLimits(const std::vector<Entry>& entries, const ZipLimits& limits, qint64 packedBytes)
{
    qint64 total = 0;
    for (const Entry& entry : entries) {
        if (entry.size > limits.largestEntry)
            return Outcome::failure(QStringLiteral("entry too large: ") + entry.path);
        total += entry.size;
        if (total > limits.largestTotal)
            return Outcome::failure(QStringLiteral("archive unpacks too large"));
    }
    if (total > packedBytes * limits.largestRatio)
        return Outcome::failure(QStringLiteral("archive unpacks too large for its size"));
    return Outcome::success();
}

// The archive opened, and its entries described and held against the caps and the filter.
Outcome openChecked(const QString& archivePath, const ZipLimits& limits,
                    const ZipArchive::EntryFilter& allowed, ZipHandle& archive, std::vector<Entry>& entries)
{
    int openError = 0;
    archive.reset(
        zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &openError));
    if (!archive)
        return Outcome::failure(QStringLiteral("not a readable archive: ") + archivePath);
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count < 0 || count > limits.mostEntries)
        return Outcome::failure(QStringLiteral("too many entries"));
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        QString error;
        auto entry = describe(archive.get(), i, allowed, error);
        if (!entry)
            return Outcome::failure(error);
        entries.push_back(*entry);
    }
    return checkLimits(entries, limits, QFileInfo(archivePath).size());
}

// The folder for an entry, made when missing; refused when an existing link in the way would
// lead it out of the target directory.
Outcome makeFolder(const QString& folder, const QString& target)
{
    if (!QDir().mkpath(folder))
        return Outcome::failure(QStringLiteral("cannot make folder ") + folder);
    if (!sameOrInside(QFileInfo(folder).canonicalFilePath(), target))
        return Outcome::failure(QStringLiteral("folder leads outside the target: ") + folder);
    return Outcome::success();
}

Outcome writeFile(zip_t* archive, const Entry& entry, const QString& path, const ZipLimits& limits)
{
    ZipFileHandle source(zip_fopen_index(archive, entry.index, 0));
    if (!source)
        return Outcome::failure(QStringLiteral("cannot open entry ") + entry.path);
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    // Before the first byte, whatever the umask: the save file is made with the umask's mode.
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return Outcome::failure(file.errorString());
    char buffer[64 * 1024];
    qint64 written = 0;
    for (;;) {
        const zip_int64_t read = zip_fread(source.get(), buffer, sizeof buffer);
        if (read < 0)
            return Outcome::failure(QStringLiteral("damaged entry ") + entry.path); // CRC or data error
        if (read == 0)
            break;
        written += read;
        // The stored size is what the caps were checked against; more data means a forged entry.
        if (written > entry.size || written > limits.largestEntry)
            return Outcome::failure(QStringLiteral("entry larger than stated: ") + entry.path);
        if (file.write(buffer, read) != read)
            return Outcome::failure(file.errorString());
    }
    if (!file.commit())
        return Outcome::failure(file.errorString());
    // A program packed on Unix stays runnable; names packed elsewhere carry no such bit.
    if (entry.mode & S_IXUSR)
        Files::makeExecutable(path);
    return Outcome::success();
}

Outcome unpack(zip_t* archive, const Entry& entry, const QString& target, const ZipLimits& limits)
{
    const QString path = target + u'/' + entry.path;
    if (entry.directory)
        return makeFolder(path, target);
    const Outcome folder = makeFolder(QFileInfo(path).path(), target);
    if (!folder)
        return folder;
    if (QFileInfo(path).isDir())
        return Outcome::failure(QStringLiteral("a folder stands where a file goes: ") + entry.path);
    return writeFile(archive, entry, path, limits);
}

bool isRealFolder(const QFileInfo& info)
{
    return info.isDir() && !info.isSymLink();
}

// What moving the unpacked entries into place created, so that a failed move can take it away.
class PlacedEntries final
{
public:
    void add(const QString& path) { m_created << path; }
    void removeAll()
    {
        for (auto it = m_created.crbegin(); it != m_created.crend(); ++it) {
            if (isRealFolder(QFileInfo(*it)))
                QDir(*it).removeRecursively();
            else
                QFile::remove(*it);
        }
    }

private:
    QStringList m_created;
};

// rename(2) replaces a file or a link standing at the path itself, never what a link points to.
bool replaceWith(const QString& from, const QString& to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Moves everything in the folder from into the folder to, merging with folders that stand there.
Outcome moveInto(const QString& from, const QString& to, PlacedEntries& placed)
{
    const QFileInfoList items =
        QDir(from).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& item : items) {
        const QString destination = to + u'/' + item.fileName();
        const QFileInfo standing(destination);
        const bool nothingThere = !standing.exists() && !standing.isSymLink();
        if (item.isDir() && isRealFolder(standing)) {
            if (const Outcome merged = moveInto(item.filePath(), destination, placed); !merged)
                return merged;
            continue;
        }
        if (item.isDir() && standing.isSymLink() && !QFile::remove(destination))
            return Outcome::failure(QStringLiteral("cannot replace the link ") + destination);
        if (item.isDir() && standing.isFile() && !standing.isSymLink())
            return Outcome::failure(QStringLiteral("a file stands where a folder goes: ") + destination);
        if (!item.isDir() && isRealFolder(standing))
            return Outcome::failure(QStringLiteral("a folder stands where a file goes: ") + destination);
        if (!replaceWith(item.filePath(), destination))
            return Outcome::failure(QStringLiteral("cannot move into place: ") + destination);
        if (nothingThere || item.isDir())
            placed.add(destination);
    }
    return Outcome::success();
}

} // namespace

namespace ZipArchive {

QString decodeName(const QByteArray& raw, bool utf8Flag)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(raw);
    if (utf8Flag || !utf8.hasError())
        return text;
    QStringDecoder gbk("GB18030");
    return gbk.isValid() ? QString(gbk.decode(raw)) : text;
}

QString safeRelativePath(const QString& name)
{
    QString path = name;
    path.replace(u'\\', u'/');
    const bool drive = path.size() >= 2 && path.at(1) == u':';
    if (path.startsWith(u'/') || drive || path.contains(QChar(0)))
        return {};
    QStringList steps;
    for (const QString& step : path.split(u'/', Qt::SkipEmptyParts)) {
        if (step == QLatin1String(".."))
            return {};
        if (step != QLatin1String("."))
            steps << step;
    }
    return steps.join(u'/');
}

Outcome extract(const QString& archivePath, const QString& targetDirectory, const ZipLimits& limits,
                const EntryFilter& allowed)
{
    const QString target = QFileInfo(targetDirectory).canonicalFilePath();
    if (target.isEmpty())
        return Outcome::failure(QStringLiteral("no target directory ") + targetDirectory);
    ZipHandle archive;
    std::vector<Entry> entries;
    if (const Outcome checked = openChecked(archivePath, limits, allowed, archive, entries); !checked)
        return checked;

    // A fresh folder of this process's own, on the target's file system so the entries move
    // into place by renaming; it goes, with whatever is left in it, when this returns.
    QTemporaryDir staging(target + QStringLiteral("/.unpacking-XXXXXX"));
    const QString aside = QFileInfo(staging.path()).canonicalFilePath();
    if (!staging.isValid() || aside.isEmpty())
        return Outcome::failure(QStringLiteral("cannot unpack in ") + target);
    for (const Entry& entry : entries) {
        if (const Outcome unpacked = unpack(archive.get(), entry, aside, limits); !unpacked)
            return unpacked;
    }
    PlacedEntries placed;
    const Outcome moved = moveInto(aside, target, placed);
    if (!moved)
        placed.removeAll();
    return moved;
}

Outcome check(const QString& archivePath, const ZipLimits& limits, const EntryFilter& allowed)
{
    ZipHandle archive;
    std::vector<Entry> entries;
    return openChecked(archivePath, limits, allowed, archive, entries);
}

} // namespace ZipArchive
