#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <sys/types.h>

// Files as a test writes and reads them back.

// A folder's files, relative path → content; folders themselves are left out.
using DirectoryContents = QMap<QString, QByteArray>;

DirectoryContents contentsOf(const QString& directory);
QByteArray readAll(const QString& path);
bool writeFile(const QString& path, const QByteArray& bytes, bool executable = false);
// The text of a PDF as pdftotext lays it out, pages parted by form feeds; empty when it cannot be read.
QString pdfText(const QString& pdfPath);

// A file's permission bits; 0 when it does not exist.
mode_t modeOf(const QString& path);

// The process's file mode mask for a test's lifetime.
class Umask final
{
public:
    explicit Umask(mode_t mask);
    ~Umask();
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t m_previous;
};

// A word of a PDF and where it stands on its page, in points from the page's top left.
struct PdfWord
{
    int page = 0;
    QString text;
    double left = 0;
    double right = 0;
    double top = 0;
};
// Every word of a PDF, page by page in reading order; empty when it cannot be read.
QList<PdfWord> pdfWords(const QString& pdfPath);
