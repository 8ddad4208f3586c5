// The main window's changes to the ledger: cell edits and deletions.

#include "mainwindow.h"

#include "findcondition.h"
#include "gridcontrol.h"
#include "ledgerschema.h"
#include "messagebox.h"
#include "recordmatching.h"
#include "textforms.h"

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
    const QString field = grid->cellText(0, column);
    // A date cell holds a day and an amount cell an amount the entry windows would take: anything
    // else is not written, and the cell shows again what the file holds.
    if (!writeCell(entries, field, column, text)) {
        grid->setCellText(row, column, entries.readText(field));
        return;
    }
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
