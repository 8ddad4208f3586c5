#pragma once

#include "database.h"
#include "entrykind.h"
#include "gridcontrol.h"
#include "ledgerschema.h"
#include "textforms.h"

#include <QString>
#include <algorithm>
#include <cstdint>
#include <limits>

// The day-by-day loads as they are written down, on a recordset and a grid: for every day one
// full pass over the table, each matching record inserted on top of the grid. The bench holds the
// program's one-pass loads against these. Each takes a bound on the passes it makes, so a range of
// years can be timed on some of its days; it returns the passes of the whole range.

namespace Literal {

inline void putOnTop(GridControl& grid, const QStringList& cells)
{
    grid.insertRow(1);
    for (int column = 0; column < cells.size(); ++column)
        grid.setCellText(1, column, cells[column]);
}

// A filter load of the main window: a record matches a day when the day's text followed by the
// member and category filters occurs in its key (date text, member unless the list reads "全部",
// category).
struct FilterLoad
{
    EntryKind kind = EntryKind::Expense;
    LocalDateTime start;
    LocalDateTime end;
    QString memberFilter;
    QString categoryFilter;
    bool memberListShowsAll = true;
};

inline std::int64_t filterPasses(Recordset& rs, GridControl& grid, const FilterLoad& load,
                                 std::int64_t maxPasses = std::numeric_limits<std::int64_t>::max())
{
    const EntryKindNames& names = namesOf(load.kind);
    const std::int64_t dayCount = load.start.wholeDaysTo(load.end);
    grid.clearDataRows();
    for (std::int64_t k = 0; (k == 0 || k <= dayCount) && k < maxPasses; ++k) {
        const QString pattern = dayToText(load.start.addDays(k)) + load.memberFilter + load.categoryFilter;
        rs.moveFirst();
        const int count = rs.recordCount();
        for (int i = 0; i < count; ++i) {
            const QString date = dateToText(rs.readDateTime(Ledger::dateField));
            const QString member = rs.readText(Ledger::memberField);
            const QString category = rs.readText(names.categoryField);
            const double amount = rs.readDouble(names.amountField);
            const QString description = rs.readText(names.descriptionField);
            const QString key = date + (load.memberListShowsAll ? QString() : member) + category;
            if (key.indexOf(pattern) >= 0)
                putOnTop(grid, {date, member, category, amountToText(amount), description});
            rs.moveNext();
        }
    }
    return std::max<std::int64_t>(dayCount, 0) + 1;
}

// The month reload: the table opened again, then the days from the last day of the previous
// month through today, a record matching a day when its date equals the day exactly.
inline void monthReloadPasses(Recordset& rs, GridControl& grid, EntryKind kind, const LocalDateTime& now)
{
    const EntryKindNames& names = namesOf(kind);
    grid.clearDataRows();
    const int dayCount = now.civilDate().day;
    const LocalDateTime base = now.addDays(-dayCount);
    rs.openTable(names.entryTable);
    for (int j = 0; j <= dayCount; ++j) {
        const LocalDateTime day = base.addDays(j).dayOnly().clamped();
        rs.moveFirst();
        const int count = rs.recordCount();
        for (int i = 0; i < count; ++i) {
            const LocalDateTime date = rs.readDateTime(Ledger::dateField);
            const QString member = rs.readText(Ledger::memberField);
            const QString category = rs.readText(names.categoryField);
            const double amount = rs.readDouble(names.amountField);
            const QString description = rs.readText(names.descriptionField);
            if (date.clamped() == day)
                putOnTop(grid, {dateToText(date), member, category, amountToText(amount), description});
            rs.moveNext();
        }
    }
}

// The export window's query for both kinds: a journal row matches a day when the day's text
// followed by the member filter occurs in its date text followed by its member.
inline std::int64_t journalQueryPasses(Recordset& rs, GridControl& grid, const LocalDateTime& start,
                                       const LocalDateTime& end, const QString& memberFilter,
                                       std::int64_t maxPasses = std::numeric_limits<std::int64_t>::max())
{
    const EntryKindNames& expense = namesOf(EntryKind::Expense);
    const EntryKindNames& income = namesOf(EntryKind::Income);
    const std::int64_t dayCount = start.wholeDaysTo(end);
    grid.clearDataRows();
    for (std::int64_t j = 0; (j == 0 || j <= dayCount) && j < maxPasses; ++j) {
        const QString pattern = dayToText(start.addDays(j)) + memberFilter;
        rs.moveFirst();
        const int count = rs.recordCount();
        for (int i = 0; i < count; ++i) {
            const QString date = dateToText(rs.readDateTime(Ledger::dateField));
            const QString member = rs.readText(Ledger::memberField);
            const QString expenseCategory = rs.readText(expense.categoryField);
            const QString incomeCategory = rs.readText(income.categoryField);
            const double expenseAmount = rs.readDouble(expense.amountField);
            const double incomeAmount = rs.readDouble(income.amountField);
            const QString description = rs.readText(Ledger::journalDescriptionField);
            if ((date + member).indexOf(pattern) >= 0)
                putOnTop(grid, {date, member, expenseCategory, amountToText(expenseAmount), incomeCategory,
                                amountToText(incomeAmount), description});
            rs.moveNext();
        }
    }
    return std::max<std::int64_t>(dayCount, 0) + 1;
}

} // namespace Literal
