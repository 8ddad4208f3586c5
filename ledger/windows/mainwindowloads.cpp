// The main window's loads: the first fill, the filters, the month reload, the list fills and
// the status bar.

#include "busyledgeraction.h"
#include "clock.h"
#include "dayscan.h"
#include "filterpick.h"
#include "gridcontrol.h"
#include "ledgerschema.h"
#include "mainwindow.h"
#include "moneysum.h"
#include "namelists.h"
#include "recordsgridsource.h"
#include "textforms.h"

#include <QComboBox>
#include <QLabel>
#include <algorithm>

// ---- loaders and list fills -----------------------------------------------------------------

void MainWindow::addMatchingRows(EntryKind kind)
{
    // The pass looks only at the recordset's current window: recordCount records from position(),
    // cut short where the held rows end.
    Side& s = side(kind);
    const EntryKindNames& names = namesOf(kind);
    Recordset& rs = entryRecordset(kind);
    const auto rows = rs.rows();
    const int date = rs.fieldIndex(Ledger::dateField);
    const int member = rs.fieldIndex(Ledger::memberField);
    const int category = rs.fieldIndex(names.categoryField);
    // Each match goes in at row 1, so the matches of this pass stand above the rows shown, the
    // last one on top. Built in the loads' own buffer, which the later loads then find ready.
    std::vector<int>& matches = m_loadBuffers.rows;
    matches.clear();
    // With neither a member nor a category picked, every record on the day matches.
    const bool filtered = s.filter.member || s.filter.category;
    const int first = rs.position();
    const int count = rs.recordCount();
    for (int record = first; record < first + count && record < rows->count(); ++record) {
        // No day text (the first fill) lists every day.
        const bool onDay =
            mainDayText.isEmpty() || dayToText(rows->readDateTime(record, date)) == mainDayText;
        // mainMatchPosition is a member: after the loop it holds the result for the last record
        // examined, and it is left untouched when no record is examined.
        mainMatchPosition = onDay && (!filtered || s.filter.matches(rows->readText(record, member),
                                                                    rows->readText(record, category)))
                                ? 1
                                : 0;
        if (mainMatchPosition == 0)
            continue;
        matches.push_back(record);
    }
    // Example: records 5, 7 and 9 match, so [9, 7, 5] is inserted starting at row 1.
    std::reverse(matches.begin(), matches.end());
    s.grid->insertRows(1, entryRowSource(kind), matches);
    // The recordset moves past the whole window, even when the held rows ended the loop early.
    rs.moveTo(first + count);
}

// Column order is the grid's: 0 date, 1 member, 2 category, 3 amount, 4 description. The drop-down
// fills rely on columns 1 and 2, and showTotal sums column 3.
std::shared_ptr<const GridRowSource> MainWindow::entryRowSource(EntryKind kind)
{
    using Form = RecordsGridSource::Form;
    const EntryKindNames& names = namesOf(kind);
    const Recordset& rs = entryRecordset(kind);
    return std::make_shared<RecordsGridSource>(
        rs.rows(),
        std::vector<RecordsGridSource::Column>{{rs.fieldIndex(Ledger::dateField), Form::Date},
                                               {rs.fieldIndex(Ledger::memberField), Form::Text},
                                               {rs.fieldIndex(names.categoryField), Form::Text},
                                               {rs.fieldIndex(names.amountField), Form::Amount},
                                               {rs.fieldIndex(names.descriptionField), Form::Text}});
}

// Reads recordset(3) from its current record; refreshMainWindowLists moves it to the last record
// before calling this.
void MainWindow::fillMemberFilterCombos()
{
    // Behind "全部".
    insertNamesFromLast(recordset(3), Ledger::memberNameField,
                        {side(EntryKind::Expense).memberList, side(EntryKind::Income).memberList}, 1);
}

void MainWindow::fillCategoryFilter(EntryKind kind)
{
    insertNamesFromLast(categoryRecordset(kind), namesOf(kind).categoryNameField, {side(kind).categoryList},
                        1);
}

// Reads recordCount names from the current record onward, so callers rewind first, as
// onGridMouseReleased does. Each name goes to every side's grid. With no names, column 1 keeps its
// previous kind, which is Text after onGridMouseReleased.
void MainWindow::fillMemberDropDowns()
{
    Recordset& rs = recordset(3);
    const int count = rs.recordCount();
    for (int i = 0; i < count; ++i) {
        const QString name = rs.readText(Ledger::memberNameField);
        for (Side& s : m_sides) {
            s.grid->addDropDownItem(name);
            s.grid->setColumnKind(1, ColumnKind::DropDownList);
        }
        rs.moveNext();
    }
}

// The same as the member fill, for column 2 of this kind's grid only; an empty category table
// leaves the column as it was.
void MainWindow::fillCategoryDropDown(EntryKind kind)
{
    Recordset& rs = categoryRecordset(kind);
    GridControl* grid = side(kind).grid;
    const int count = rs.recordCount();
    for (int i = 0; i < count; ++i) {
        grid->addDropDownItem(rs.readText(namesOf(kind).categoryNameField));
        grid->setColumnKind(2, ColumnKind::DropDownList);
        rs.moveNext();
    }
}

// ---- day-by-day loads ----------------------------------------------------------------------

void MainWindow::appendRecords(EntryKind kind, int firstPosition, std::vector<int>& order)
{
    // The indexes come in relative to firstPosition and are made absolute in place. Example: first
    // 4 and [0, 2] become [4, 6].
    GridControl* grid = side(kind).grid;
    for (int& index : order)
        index += firstPosition;
    grid->insertRows(grid->rowCount(), entryRowSource(kind), order);
    Recordset& rs = entryRecordset(kind);
    // Leaves the recordset at the end of its records.
    rs.moveTo(rs.recordCount());
}

void MainWindow::loadCurrentMonth()
{
    // Only tabs 0 and 1, the entry tabs, have a month to load.
    const int tab = currentTab();
    if (tab != 0 && tab != 1)
        return;
    const EntryKind kind = currentKind();
    // A ledger held by another program keeps the rows shown.
    const BusyLedgerAction action(this);
    Recordset& rs = entryRecordset(kind);
    // Unlike loadMatchingDays, the entry table is reopened here, so the month reflects the table
    // as stored.
    rs.openTable(namesOf(kind).entryTable);
    rs.moveFirst();
    if (action.busy())
        return;
    GridControl* grid = side(kind).grid;
    grid->clearDataRows();
    const LocalDateTime now = Clock::now();
    reloadDayCount = now.date().day();
    // On the 14th, reloadDayCount is 14 and the base is 14 days back, the last day of the previous
    // month. The 14 days after the base are this month up to today.
    reloadBaseDate = now.addDays(-reloadDayCount);
    // One pass over the dates stands in for a pass per day; only the rows shown are read whole.
    const int first = rs.position();
    const int date = rs.fieldIndex(Ledger::dateField);
    const auto rows = rs.rows();
    // Indexes are relative to first, which appendRecords adds back.
    rowsOnDays(
        rows->count() - first, [&](int index) { return rows->readDateTime(first + index, date); },
        reloadBaseDate, reloadDayCount, m_loadBuffers);
    appendRecords(kind, first, m_loadBuffers.rows);
    // The status bar is refreshed only after a real load; a busy ledger returns before this.
    showRecordCount();
    showTotal();
}

void MainWindow::takeFilterValues(EntryKind kind)
{
    Side& s = side(kind);
    // Both the member and the category pick are taken together, replacing the side's previous
    // filter.
    s.filter = {pickedName(s.memberList), pickedName(s.categoryList)};
}

void MainWindow::applyFilters(EntryKind kind)
{
    takeFilterValues(kind);
    // The day count is narrowed to int for mainDayCount and widened again for the load.
    mainDayCount = static_cast<int>(scanDayCount(rangeStart, rangeEnd));
    loadMatchingDays(kind, rangeStart, mainDayCount);
}

void MainWindow::loadMatchingDays(EntryKind kind, const LocalDateTime& start, std::int64_t dayCount)
{
    Side& s = side(kind);
    // A ledger held by another program keeps the rows shown.
    const BusyLedgerAction action(this);
    Recordset& rs = entryRecordset(kind);
    // Rereads the table already open from its first record, without reopening it.
    rs.moveFirst();
    if (action.busy())
        return;
    s.grid->clearDataRows();
    const int first = rs.position();
    const int date = rs.fieldIndex(Ledger::dateField);
    const int member = rs.fieldIndex(Ledger::memberField);
    const int category = rs.fieldIndex(namesOf(kind).categoryField);
    const auto rows = rs.rows();
    // The names are compared where they are held, not copied out per entry.
    const auto readsAs = [&rows, first](int field) {
        return [&rows, first, field](int index, const QString& name) {
            return rows->readsAsText(first + index, field, name);
        };
    };
    rowsMatchingFilter(
        rows->count() - first, {start, dayCount, s.filter},
        [&](int index) { return rows->readDateTime(first + index, date); }, readsAs(member),
        readsAs(category), m_loadBuffers);
    appendRecords(kind, first, m_loadBuffers.rows);
    // As the last day's pass leaves them.
    mainDayText = dayToText(start.addDays(std::max<std::int64_t>(dayCount, 0)));
}

void MainWindow::onGridMouseReleased(EntryKind kind)
{
    GridControl* grid = side(kind).grid;
    // A release on the member or category column rebuilds that column's drop-down from the table:
    // clear it, set the column to Text, rewind, refill. The fill restores DropDownList only when
    // at least one name exists.
    if (grid->cursorColumn() == 1) {
        grid->clearDropDownList();
        grid->setColumnKind(1, ColumnKind::Text);
        recordset(3).moveFirst();
        fillMemberDropDowns();
    }
    if (grid->cursorColumn() == 2) {
        grid->clearDropDownList();
        grid->setColumnKind(2, ColumnKind::Text);
        categoryRecordset(kind).moveFirst();
        fillCategoryDropDown(kind);
    }
}

// ---- status bar -----------------------------------------------------------------------------

void MainWindow::showRecordCount()
{
    const int tab = currentTab();
    if (tab != 0 && tab != 1)
        return;
    const EntryKind kind = currentKind();
    // The count is the recordset's, not the grid's number of shown rows.
    m_statusParts[1]->setText(QStringLiteral("   ") + QString::number(entryRecordset(kind).recordCount()));
    m_statusParts[2]->setText(QStringLiteral("     ") + namesOf(kind).word + QStringLiteral("总计："));
}

void MainWindow::showTotal()
{
    const int tab = currentTab();
    if (tab != 0 && tab != 1)
        return;
    // The exact sum of the amounts as shown, as a household adds them on paper.
    m_statusParts[3]->setText(QStringLiteral("   ") + side(currentKind()).grid->columnSum(3).text());
}
