#include "journalscan.h"

#include "dayscan.h"

#include <algorithm>

std::vector<int> journalQueryRows(const JournalRecords& records, const JournalQuery& query)
{
    // The kind filter only drops rows, so it is asked along with the day and the member.
    const LocalDateTime firstDay = query.start.dayOnly();
    const std::int64_t lastOffset = std::max<std::int64_t>(query.dayCount, 0);
    const int count = records.count();
    // Room for every record: pages that no match reaches are never touched.
    std::vector<DayMatch> matches;
    matches.reserve(std::size_t(std::max(count, 0)));
    for (int index = 0; index < count; ++index) {
        const std::int64_t offset = firstDay.wholeDaysTo(records.date(index).dayOnly());
        if (offset < 0 || offset > lastOffset)
            continue;
        if (query.member && !records.isMember(index, *query.member))
            continue;
        if (query.kind && !records.hasCategory(index, *query.kind))
            continue;
        matches.push_back({offset, index});
    }
    return rowsByDay(matches);
}
