#include "journalscan.h"

#include "dayscan.h"

std::vector<int> journalQueryRows(const std::vector<JournalKey>& records, const JournalQuery& query)
{
    // The journal's day test is the filter loads' test without a category.
    std::vector<FilterRecord> keys;
    keys.reserve(records.size());
    for (const JournalKey& record : records)
        keys.push_back({record.date, record.member, QString()});
    const FilterScan scan{query.start, query.dayCount, {query.member, std::nullopt}};
    std::vector<int> rows = rowsMatchingFilter(keys, scan);

    if (query.kind) {
        const bool expense = *query.kind == EntryKind::Expense;
        std::erase_if(rows, [&](int index) {
            const JournalKey& record = records[static_cast<std::size_t>(index)];
            return (expense ? record.expenseCategory : record.incomeCategory).isEmpty();
        });
    }
    return rows;
}
