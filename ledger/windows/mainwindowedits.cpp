// The main window's changes to the ledger: cell edits and deletions.

#include "findcondition.h"
#include "gridcontrol.h"
#include "ledgerschema.h"
#include "mainwindow.h"
#include "messagebox.h"
#include "recordmatching.h"
#include "textforms.h"

#include <array>

// ---- cell edit and deletion -----------------------------------------------------------------

MainWindow::RowEntry MainWindow::locateRowEntry(EntryKind kind, int row, int editedColumn)
{
    GridControl* grid = side(kind).grid;
    const std::optional<std::int64_t> key = grid->rowKey(row);
    Recordset& entries = entryRecordset(kind);
    if (!key || !entries.moveToKey(*key))
        return RowEntry::Gone;
    // A vacuum by another program renumbers the keys of a table without its own key column, and
    // another program may change an entry: the key then names a record the row does not show.
    for (int column = 0; column < 5; ++column) {
        if (column != editedColumn &&
            !entries.currentMeets(makeFindCondition(grid->cellText(0, column), grid->cellText(row, column))))
            return RowEntry::Changed;
    }
    return RowEntry::Found;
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
    Recordset& entries = entryRecordset(kind);
    Recordset& journal = recordset(6);
    {
        // The entry and its twin change together or not at all; the row is checked under the
        // transaction's lock, so nothing changes the file between the check and the writes.
        LedgerTransaction transaction({&entries, &journal});
        const RowEntry entry = transaction.isActive() ? locateRowEntry(kind, row, column) : RowEntry::Changed;
        if (entry == RowEntry::Gone)
            return;
        if (entry == RowEntry::Found) {
            const QStringList twin = twinConditions(kind);
            const QString text = grid->cellText(row, column);
            // A date cell holds a day and an amount cell an amount the entry windows would take:
            // anything else is not written, and the cell shows again what the file holds.
            const QString field = grid->cellText(0, column);
            if (!writeCell(entries, field, column, text)) {
                grid->setCellText(row, column, entries.readText(field));
                return;
            }
            // A twin that is not found leaves the journal as it is; one that cannot be written
            // takes the entry's change back with it.
            if (entries.update()) {
                const bool twinFound = findMatchingRecord(journal, twin);
                if (twinFound)
                    writeCell(journal, journalFieldsOf(kind)[std::size_t(column)], column, text);
                if (!twinFound || journal.update())
                    transaction.commit();
            }
        }
    }
    // Also when the row no longer showed its entry: the grid then shows what the file holds.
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
    Recordset& entries = entryRecordset(kind);
    Recordset& journal = recordset(6);
    // An entry whose twin is lost is not deleted: both go, or neither.
    const auto locate = [&] {
        const RowEntry entry = locateRowEntry(kind, row);
        if (entry == RowEntry::Found && !findMatchingRecord(journal, twinConditions(kind)))
            return RowEntry::Gone;
        return entry;
    };
    const RowEntry shown = locate();
    if (shown == RowEntry::Gone)
        return;
    if (shown == RowEntry::Changed) {
        loadCurrentMonth();
        return;
    }
    const QString question = QStringLiteral("你确定要删除‘") + grid->cellText(row, 2) +
                             QStringLiteral("’的") + namesOf(kind).word + QStringLiteral("数据吗？");
    if (MessageBoxes::show(question, MessageStyle::YesNo, this) != MessageAnswer::Yes)
        return;
    {
        // The file may have changed while the question was open: the two are located again under
        // the transaction's lock, and deleted together.
        LedgerTransaction transaction({&entries, &journal});
        if (transaction.isActive() && locate() == RowEntry::Found && entries.deleteCurrent()) {
            entries.update();
            if (journal.deleteCurrent()) {
                journal.update();
                transaction.commit();
            }
        }
    }
    loadCurrentMonth();
}
