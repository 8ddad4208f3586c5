#pragma once

#include <QDate>
#include <QString>

// The folder "数据备份" in the data directory: the one backup of the ledger, which every backup
// replaces, and beside it a dated copy for each of the last days the main window was closed on,
// so that a mistake saved and closed still leaves a good copy.
namespace BackupFolder {

inline constexpr int datedCopiesKept = 14;

QString path();
// "数据备份/ACCJZ.mdb".
QString backupPath();
// "数据备份/ACCJZ-yyyy-MM-dd.mdb".
QString datedCopyPath(QDate day);

// Removes the temporary copies, and their journals, that a backup killed midway left in the
// folder; nothing else.
void removeLeftovers();
// Makes the day's dated copy of the backup just made, taken and checked as the backup is, unless
// the day has one already (the first close of a day keeps it); then removes all but the newest
// datedCopiesKept dated copies. Files of any other name are never touched.
void keepDatedCopy(QDate day);

} // namespace BackupFolder
