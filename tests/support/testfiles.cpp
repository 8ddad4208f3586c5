/*
 * Reads, writes and inspects files a test produces: whole folders as path-to-bytes maps, single
 * files, permission bits, and PDFs through the external pdftotext program, as laid-out text or as
 * positioned words. Umask sets the process mask in its constructor and restores the old one in its
 * destructor, so it covers exactly its own lifetime.
 */
#include "testfiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <sys/stat.h>

DirectoryContents contentsOf(const QString& directory)
{
    DirectoryContents contents;
    // Files only, hidden and system ones included, from every subfolder; a file that cannot be
    // opened still gets its key, with the marker bytes as content.
    QDirIterator it(directory, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        contents.insert(QDir(directory).relativeFilePath(path),
                        file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>"));
    }
    return contents;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes, bool executable)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    // These bits replace the file's whole mode, so modeOf reads back 0640, or 0750 when
    // executable.
    QFileDevice::Permissions permissions =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    if (executable)
        permissions |= QFileDevice::ExeOwner | QFileDevice::ExeGroup;
    return QFile::setPermissions(path, permissions);
}

namespace {

QString pdftotext(const QString& option, const QString& pdfPath)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {option, pdfPath, QStringLiteral("-")});
    // A run that fails to start or lasts over 30 seconds gives an empty string; the trailing "-"
    // sends the output to standard output.
    if (!process.waitForFinished(30000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

QString pdfText(const QString& pdfPath)
{
    return pdftotext(QStringLiteral("-layout"), pdfPath);
}

QList<PdfWord> pdfWords(const QString& pdfPath)
{
    // pdftotext -bbox writes XHTML: a <page> element per page holding <word xMin= yMin= xMax= yMax=>.
    static const QRegularExpression element(QStringLiteral(
        R"re(<page |<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="[0-9.]+">([^<]*)</word>)re"));
    QList<PdfWord> words;
    // Starts at -1 so the first page match moves it to 0.
    int page = -1;
    for (const QRegularExpressionMatch& match :
         element.globalMatch(pdftotext(QStringLiteral("-bbox"), pdfPath))) {
        if (match.captured(0).startsWith(QLatin1String("<page"))) {
            ++page;
            continue;
        }
        // Capture 1 (xMin) becomes left, 3 (xMax) right and 2 (yMin) top, in PdfWord's field
        // order.
        words.append({page, match.captured(4), match.captured(1).toDouble(), match.captured(3).toDouble(),
                      match.captured(2).toDouble()});
    }
    return words;
}

mode_t modeOf(const QString& path)
{
    struct stat status
    {
    };
    // Masking with 07777 drops the file-type bits and keeps permission, setuid, setgid and sticky
    // bits, so a regular file at 0644 gives 0644; any stat failure gives 0.
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

Umask::Umask(mode_t mask) : m_previous(::umask(mask))
{
}

Umask::~Umask()
{
    ::umask(m_previous);
}
