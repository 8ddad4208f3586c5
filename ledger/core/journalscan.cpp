#include "journalscan.h"

#include "dayscan.h"

std::vector<int> journalQueryRows(const std::vector<JournalKey>& records, const JournalQuery& query)
{
    // The journal's day test is the filter loads' test with a key that always holds the member
    // and never a category.
    std::vector<PatternRecord> keys;
    keys.reserve(records.size());
    for (const JournalKey& record : records)
        keys.push_back({record.dateText, record.member, QString()});
    const PatternScan scan{query.start, query.dayCount, query.memberFilter, QString(), true};
    std::vector<int> rows = rowsMatchingPattern(keys, scan);

    if (query.kind) {
        const bool expense = *query.kind == EntryKind::Expense;
        std::erase_if(rows, [&](int index) {
            const JournalKey& record = records[static_cast<std::size_t>(index)];
            return (expense ? record.expenseCategory : record.incomeCategory).isEmpty();
        });
    }
    return rows;
}
