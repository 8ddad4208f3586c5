// The main window's backup of the ledger, its restore, and the silent backup when it closes.

#include "backupfolder.h"
#include "busyledgeraction.h"
#include "busywait.h"
#include "clock.h"
#include "ledgerfile.h"
#include "mainwindow.h"
#include "messagebox.h"
#include "privatefiles.h"
#include "system.h"

#include <QCloseEvent>

namespace {

// Another program holding the ledger is waited for no longer than this in all before the user
// hears that the restore failed; the reload after the message waits as long once more.
constexpr std::chrono::milliseconds restoreWait{1500};

} // namespace

bool MainWindow::backupDatabase()
{
    // A ledger another program holds is waited for once, with the windows painting; the backup's
    // own message tells of its failure.
    const BusyLedgerAction action(this, BusyLedgerAction::Telling::ByAction);
    // A folder that cannot be made shows in the copy's result.
    PrivateFiles::makeFolder(BackupFolder::path());
    BackupFolder::removeLeftovers();
    return LedgerFile::backUp(System::ledgerPath(), BackupFolder::backupPath()).ok;
}

void MainWindow::onBackupMenu()
{
    if (backupDatabase())
        MessageBoxes::show(QStringLiteral("数据备份成功"), MessageStyle::Information, this);
    else
        MessageBoxes::show(QStringLiteral("数据备份失败"), MessageStyle::Error, this);
}

void MainWindow::onRestoreMenu()
{
    const QString question =
        QStringLiteral("你确定要还原数据吗？在还原前请先备份数据，以免造成数据丢失！请谨慎使用！");
    if (MessageBoxes::show(question, MessageStyle::YesNo, this) != MessageAnswer::Yes)
        return;
    bool restored = false;
    {
        // The windows paint while the held ledger is waited for; the restore's own message tells.
        const BusyLedgerAction action(this, BusyLedgerAction::Telling::ByAction);
        const BusyWaitLimit limit(restoreWait);
        releaseConnections();
        // Only a backup that is a sound ledger is copied back; otherwise the ledger stays as it was.
        restored =
            LedgerFile::restore(BackupFolder::backupPath(), System::ledgerPath(), limit.remaining()).ok;
        reopenConnections();
        if (restored)
            loadCurrentMonth();
    }
    if (restored)
        MessageBoxes::show(QStringLiteral("数据还原成功"), MessageStyle::Information, this);
    else
        MessageBoxes::show(QStringLiteral("数据还原失败"), MessageStyle::Error, this);
    const BusyLedgerAction action(this, BusyLedgerAction::Telling::ByAction);
    const BusyWaitLimit limit(restoreWait);
    loadCurrentMonth();
}

void MainWindow::onCanBeClosed()
{
    // Beside the one backup, which every close replaces, the day's first close keeps a copy of it.
    if (backupDatabase())
        BackupFolder::keepDatedCopy(Clock::now().date());
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    onCanBeClosed();
    event->accept();
}
