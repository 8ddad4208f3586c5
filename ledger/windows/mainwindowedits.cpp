// The main window's changes to the ledger: cell edits, deletions, backup and restore.

#include "mainwindow.h"

#include "findcondition.h"
#include "gridcontrol.h"
#include "ledgerfile.h"
#include "ledgerschema.h"
#include "messagebox.h"
#include "privatefiles.h"
#include "recordmatching.h"
#include "system.h"
#include "textforms.h"

#include <QCloseEvent>
#include <QDir>

#include <array>

// ---- cell edit and deletion -----------------------------------------------------------------

bool MainWindow::moveToRowEntry(EntryKind kind, int row)
{
    const std::optional<std::int64_t> key = side(kind).grid->rowKey(row);
    return key && entryRecordset(kind).moveToKey(*key);
}

namespace {

// The journal field that holds each grid column of an entry; the description goes to "收支说明".
std::array<QString, 5> journalFieldsOf(EntryKind kind)
{
    const EntryKindNames& names = namesOf(kind);
    return {Ledger::dateField, Ledger::memberField, names.categoryField, names.amountField,
            Ledger::journalDescriptionField};
}

} // namespace

// The twin holds the entry's values; the first journal record equal to them is the twin.
QStringList MainWindow::twinConditions(EntryKind kind)
{
    const Recordset& entries = entryRecordset(kind);
    const std::array<QString, 5> journalFields = journalFieldsOf(kind);
    QStringList conditions;
    for (std::size_t column = 0; column < journalFields.size(); ++column) {
        const QString& entryField = column == 4 ? namesOf(kind).descriptionField : journalFields[column];
        conditions << makeFindCondition(journalFields[column], entries.readText(entryField));
    }
    return conditions;
}

namespace {

// Writes a cell's text into a field in the kind of its column; false when the text is no date or
// no amount the entry windows would take.
bool writeCell(Recordset& rs, const QString& field, int column, const QString& text)
{
    if (column == 0) {
        const auto date = textToDate(text);
        if (!date)
            return false;
        rs.writeDateTime(field, date->dayOnly());
    } else if (column == 3) {
        const auto amount = typedAmount(text);
        if (!amount)
            return false;
        rs.writeDouble(field, *amount);
    } else {
        rs.writeText(field, text);
    }
    return true;
}

} // namespace

void MainWindow::onGridCellEdited(EntryKind kind)
{
    GridControl* grid = side(kind).grid;
    const int row = grid->cursorRow();
    const int column = grid->cursorColumn();
    if (row < 1 || column < 0 || column > 4)
        return;
    // The entry the row was loaded from, whatever other entries look like.
    if (!moveToRowEntry(kind, row))
        return;
    Recordset& entries = entryRecordset(kind);
    const QStringList twin = twinConditions(kind);
    const QString text = grid->cellText(row, column);
    // A date cell holds a day and an amount cell a number: anything else is not written.
    if (!writeCell(entries, grid->cellText(0, column), column, text))
        return;
    entries.update();
    Recordset& journal = recordset(6);
    if (findMatchingRecord(journal, twin)) {
        writeCell(journal, journalFieldsOf(kind)[std::size_t(column)], column, text);
        journal.update();
    }
    grid->clearDataRows();
    loadCurrentMonth();
}

void MainWindow::onDeleteMenuSelected()
{
    const int tab = currentTab();
    if (tab != 0 && tab != 1)
        return;
    const EntryKind kind = currentKind();
    GridControl* grid = side(kind).grid;
    const int row = grid->cursorRow();
    if (row < 1) {
        MessageBoxes::show(QStringLiteral("请选择要删除的数据"), MessageStyle::Question, this);
        return;
    }
    if (!moveToRowEntry(kind, row))
        return;
    Recordset& entries = entryRecordset(kind);
    Recordset& journal = recordset(6);
    // An entry whose twin is lost is not deleted: both go, or neither.
    if (!findMatchingRecord(journal, twinConditions(kind)))
        return;
    const QString question = QStringLiteral("你确定要删除‘") + grid->cellText(row, 2) + QStringLiteral("’的") +
                             namesOf(kind).word + QStringLiteral("数据吗？");
    if (MessageBoxes::show(question, MessageStyle::YesNo, this) != MessageAnswer::Yes)
        return;
    entries.deleteCurrent();
    entries.update();
    journal.deleteCurrent();
    journal.update();
    loadCurrentMonth();
}

// ---- backup and restore ---------------------------------------------------------------------

namespace {

const QString& backupFolder = Ledger::backupFolder;

QString backupPath()
{
    return QDir(System::dataPath(backupFolder)).filePath(Ledger::fileName);
}

} // namespace

bool MainWindow::backupDatabase()
{
    // A folder that cannot be made shows in the copy's result.
    PrivateFiles::makeFolder(System::dataPath(backupFolder));
    return LedgerFile::backUp(System::ledgerPath(), backupPath()).ok;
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
    releaseConnections();
    // Only a backup that is a sound ledger is copied back; otherwise the ledger stays as it was.
    const bool restored = LedgerFile::restore(backupPath(), System::ledgerPath()).ok;
    reopenConnections();
    if (restored) {
        loadCurrentMonth();
        MessageBoxes::show(QStringLiteral("数据还原成功"), MessageStyle::Information, this);
    } else {
        MessageBoxes::show(QStringLiteral("数据还原失败"), MessageStyle::Error, this);
    }
    loadCurrentMonth();
}

void MainWindow::onCanBeClosed()
{
    backupDatabase();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    onCanBeClosed();
    event->accept();
}
