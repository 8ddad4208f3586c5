/*
 * Places the ledger in the process's current directory and the program's files in the executable's
 * directory.
 */
#include "system.h"

#include "ledgerschema.h"

#include <QCoreApplication>
#include <QDir>

namespace System {

QString dataDirectory()
{
    return QDir::currentPath();
}

QString programDirectory()
{
    return QCoreApplication::applicationDirPath();
}

QString dataPath(const QString& name)
{
    return QDir(dataDirectory()).filePath(name);
}

QString ledgerPath()
{
    return dataPath(Ledger::fileName);
}

} // namespace System
