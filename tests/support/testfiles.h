#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// Files as a test writes and reads them back.

// A folder's files, relative path → content; folders themselves are left out.
using DirectoryContents = QMap<QString, QByteArray>;

DirectoryContents contentsOf(const QString& directory);
QByteArray readAll(const QString& path);
bool writeFile(const QString& path, const QByteArray& bytes, bool executable = false);
// The text of a PDF as pdftotext lays it out, pages parted by form feeds; empty when it cannot be read.
QString pdfText(const QString& pdfPath);
