/*
 * Writes zip archives for tests through libzip, then patches the written bytes. writeTestZip opens
 * a truncated archive, adds each entry with addEntry, sets its Unix type and mode as external
 * attributes, and closes it. Only once the file exists does clearUtf8Flags walk the central
 * directory and clear the UTF-8 name flag of each entry that asked for none. Entry data is handed
 * to libzip as buffers it does not free, so the entry list must outlive zip_close.
 * writeUpdateArchive is one fixed call of writeTestZip.
 */
#include "testzip.h"

#include <QFile>
#include <sys/stat.h>
#include <zip.h>

namespace {

// Returns the new entry's index, or -1 when libzip refuses it; a link is added as a file whose
// contents are its target.
zip_int64_t addEntry(zip_t* archive, const TestZipEntry& entry)
{
    // Guessing stores the name untouched; it flags valid non-ASCII UTF-8, which clearUtf8Flags
    // undoes where the entry asks for no flag.
    const zip_flags_t encoding = entry.utf8Flag ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_GUESS;
    if (entry.kind == TestZipEntry::Kind::Folder)
        return zip_dir_add(archive, entry.rawName.constData(), encoding);
    zip_source_t* source =
        zip_source_buffer(archive, entry.data.constData(), static_cast<zip_uint64_t>(entry.data.size()), 0);
    if (!source)
        return -1;
    const zip_int64_t index =
        zip_file_add(archive, entry.rawName.constData(), source, encoding | ZIP_FL_OVERWRITE);
    // A source that zip_file_add did not take stays the caller's to free.
    if (index < 0)
        zip_source_free(source);
    return index;
}

zip_uint32_t unixAttributes(const TestZipEntry& entry)
{
    const unsigned type = entry.kind == TestZipEntry::Kind::Link     ? S_IFLNK
                          : entry.kind == TestZipEntry::Kind::Folder ? S_IFDIR
                                                                     : S_IFREG;
    // Unix zip tools keep the type and permission bits in the high 16 bits of the external
    // attributes; a folder with mode 0755 gives (S_IFDIR | 0755) << 16.
    return static_cast<zip_uint32_t>(type | entry.mode) << 16;
}

quint16 read16(const QByteArray& bytes, qsizetype at)
{
    // Little-endian, as zip header fields are: the bytes 34 12 read as 0x1234.
    return static_cast<quint16>(static_cast<quint8>(bytes[at]) | static_cast<quint8>(bytes[at + 1]) << 8);
}

quint32 read32(const QByteArray& bytes, qsizetype at)
{
    return read16(bytes, at) | static_cast<quint32>(read16(bytes, at + 2)) << 16;
}

void clearBit11(QByteArray& bytes, qsizetype flagsAt)
{
    // Bit 11 of the 16-bit flags word is bit 3 of its high byte, hence the mask 0x08 on the second
    // byte.
    bytes[flagsAt + 1] = static_cast<char>(bytes[flagsAt + 1] & ~0x08);
}

// libzip will not store UTF-8 names without the flag, as Debian's zip does: clear the flag in
// the central and local headers of the entries that want none.
bool clearUtf8Flags(const QString& path, const QList<TestZipEntry>& entries)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    // The last signature is taken because the end-of-central-directory record sits at the end of
    // the file; none means the file is not a zip.
    const qsizetype end = bytes.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0)
        return false;
    // That record holds the central directory's offset at +16.
    qsizetype at = read32(bytes, end + 16);
    // The i-th central record is paired with the i-th entry, so the list must match the archive's
    // stored order, one record per entry.
    for (const TestZipEntry& entry : entries) {
        if (!entry.utf8Flag) {
            // The central record's flags sit at +8; its local header's offset is at +42, and that
            // header's flags at +6.
            clearBit11(bytes, at + 8);
            clearBit11(bytes, read32(bytes, at + 42) + 6);
        }
        // A central record is 46 fixed bytes plus its name, extra field and comment, whose lengths
        // sit at +28, +30 and +32.
        at += 46 + read16(bytes, at + 28) + read16(bytes, at + 30) + read16(bytes, at + 32);
    }
    // The same number of bytes is written back in place, so the file needs no truncation.
    file.seek(0);
    return file.write(bytes) == bytes.size();
}

} // namespace

bool writeTestZip(const QString& path, const QList<TestZipEntry>& entries)
{
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    // The buffers must live until the archive is written on close.
    for (const TestZipEntry& entry : entries) {
        const zip_int64_t index = addEntry(archive, entry);
        if (index < 0 || zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0,
                                                          ZIP_OPSYS_UNIX, unixAttributes(entry)) != 0) {
            // Discarding closes the archive without writing it.
            zip_discard(archive);
            return false;
        }
    }
    // The flags can only be patched after zip_close has written the file.
    return zip_close(archive) == 0 && clearUtf8Flags(path, entries);
}

bool writeUpdateArchive(const QString& path, const QByteArray& program, const QByteArray& ledger,
                        const QByteArray& readMe)
{
    return writeTestZip(
        path,
        {{QByteArray("Tavrelbook软件/"), {}, TestZipEntry::Kind::Folder, true, 0755},
         {QByteArray("Tavrelbook软件/Tavrelbook软件.exe"), program, TestZipEntry::Kind::File, true, 0755},
         {QByteArray("Tavrelbook软件/ACCJZ.mdb"), ledger, TestZipEntry::Kind::File, true, 0644},
         {QByteArray("Tavrelbook软件/请先看说明.txt"), readMe, TestZipEntry::Kind::File, true, 0644}});
}
