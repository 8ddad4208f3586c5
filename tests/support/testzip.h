#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Archives built byte for byte in a test: names stored exactly as given (with or without the
// UTF-8 flag), Unix modes, folders and links.
struct TestZipEntry
{
    enum class Kind { File, Folder, Link };
    QByteArray rawName;
    QByteArray data; // a link's target for a link
    Kind kind = Kind::File;
    bool utf8Flag = false;
    unsigned mode = 0644;
};

bool writeTestZip(const QString& path, const QList<TestZipEntry>& entries);

// An update archive as the maker publishes it: the folder "Tavrelbook软件" with the program, the
// ledger and the read-me.
bool writeUpdateArchive(const QString& path, const QByteArray& program, const QByteArray& ledger,
                        const QByteArray& readMe);
