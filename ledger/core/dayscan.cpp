#include "dayscan.h"

#include <algorithm>
#include <map>

namespace {

// Turns per-day buckets of record indexes (each in stored order) into rows, top row first.
std::vector<int> rowsFromBuckets(const std::map<std::int64_t, std::vector<int>>& buckets)
{
    std::vector<int> rows;
    for (auto day = buckets.rbegin(); day != buckets.rend(); ++day)
        rows.insert(rows.end(), day->second.rbegin(), day->second.rend());
    return rows;
}

} // namespace

std::int64_t scanDayCount(const LocalDateTime& start, const LocalDateTime& end)
{
    return start.wholeDaysTo(end);
}

std::vector<int> rowsMatchingFilter(const std::vector<FilterRecord>& records, const FilterScan& scan)
{
    const LocalDateTime firstDay = scan.start.dayOnly();
    const std::int64_t lastOffset = std::max<std::int64_t>(scan.dayCount, 0);
    std::map<std::int64_t, std::vector<int>> buckets;
    for (int index = 0; index < static_cast<int>(records.size()); ++index) {
        const FilterRecord& record = records[static_cast<std::size_t>(index)];
        if (!scan.filter.matches(record.member, record.category))
            continue;
        const std::int64_t offset = firstDay.wholeDaysTo(record.date.dayOnly());
        if (offset >= 0 && offset <= lastOffset)
            buckets[offset].push_back(index);
    }
    return rowsFromBuckets(buckets);
}

std::vector<int> rowsOnDays(const std::vector<LocalDateTime>& dates, const LocalDateTime& firstDay, std::int64_t dayCount)
{
    const LocalDateTime first = firstDay.dayOnly().clamped();
    const LocalDateTime last = firstDay.dayOnly().addDays(std::max<std::int64_t>(dayCount, 0)).clamped();
    std::map<std::int64_t, std::vector<int>> buckets;
    for (int index = 0; index < static_cast<int>(dates.size()); ++index) {
        const LocalDateTime date = dates[static_cast<std::size_t>(index)].clamped();
        if (date.hasTimeOfDay() || date < first || date > last)
            continue;
        buckets[first.wholeDaysTo(date)].push_back(index);
    }
    return rowsFromBuckets(buckets);
}
