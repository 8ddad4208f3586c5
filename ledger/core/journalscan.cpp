#include "journalscan.h"

#include "dayscan.h"

std::vector<int> journalQueryRows(const JournalRecords& records, const JournalQuery& query)
{
    // The kind filter only drops rows, so it is asked along with the day and the member.
    return rowsOnDaysKept(
        records.count(), query.start, query.dayCount, [&](int index) { return records.date(index); },
        [&](int index) {
            return (!query.member || records.isMember(index, *query.member)) &&
                   (!query.kind || records.hasCategory(index, *query.kind));
        });
}
