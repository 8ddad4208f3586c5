#pragma once

#include <QString>

// The files an update brings, as the ledger program, the installer and the server name them.
// The program file keeps ".exe" so that it and the folder the archive unpacks to differ.
namespace UpdateNames {

inline const QString folder = QStringLiteral("Tavrelbook软件");
inline const QString archive = QStringLiteral("Tavrelbook软件.zip");
inline const QString program = QStringLiteral("Tavrelbook软件.exe");
inline const QString installer = QStringLiteral("vorn.exe");

} // namespace UpdateNames
