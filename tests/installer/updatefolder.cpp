/*
 * Lays out an update in a data directory as an archive file and an unpacked folder beside it,
 * writing each non-empty content under its fixed name and returning false as soon as any folder or
 * file cannot be made.
 */
#include "updatefolder.h"

#include "testfiles.h"

#include <QDir>

bool placeUpdate(const QString& directory, const QByteArray& program, const QByteArray& ledger,
                 const QByteArray& readMe)
{
    const QDir data(directory);
    // mkpath also succeeds when the folder already exists, so placing an update twice in one
    // directory is allowed.
    if (!data.mkpath(QStringLiteral("Tavrelbook软件")) ||
        !writeFile(data.filePath(QStringLiteral("Tavrelbook软件.zip")), "PK archive"))
        return false;
    const QList<std::pair<QString, QByteArray>> files{{QStringLiteral("Tavrelbook软件.exe"), program},
                                                      {QStringLiteral("ACCJZ.mdb"), ledger},
                                                      {QStringLiteral("请先看说明.txt"), readMe}};
    for (const auto& [name, content] : files) {
        if (!content.isEmpty() &&
            !writeFile(data.filePath(QStringLiteral("Tavrelbook软件/") + name), content))
            return false;
    }
    return true;
}
