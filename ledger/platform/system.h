#pragma once

#include <QString>

// Where things live: the ledger, its backup folder, the update archive and the installer in the
// data directory (the process's current directory); the skin library beside the program.
namespace System {

QString dataDirectory();
QString programDirectory();
// A file or folder name inside the data directory, joined with the platform's separator.
QString dataPath(const QString& name);
QString ledgerPath();

} // namespace System
