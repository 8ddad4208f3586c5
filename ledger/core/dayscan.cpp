#include "dayscan.h"

#include "textforms.h"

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

std::vector<int> rowsMatchingPattern(const std::vector<PatternRecord>& records, const PatternScan& scan)
{
    const LocalDateTime firstDay = scan.start.dayOnly();
    const std::int64_t lastOffset = std::max<std::int64_t>(scan.dayCount, 0);
    const QString filters = scan.memberFilter + scan.categoryFilter;
    constexpr qsizetype dayTextLength = 10; // "yyyy-MM-dd"

    std::map<std::int64_t, std::vector<int>> buckets;
    std::vector<std::int64_t> days;
    for (int index = 0; index < static_cast<int>(records.size()); ++index) {
        const PatternRecord& record = records[static_cast<std::size_t>(index)];
        const QString key = record.dateText + (scan.keyHoldsMember ? record.member : QString()) + record.category;
        // Every place where a day's text followed by the filters stands in the key is a day the
        // record matches; the key may hold day texts beyond its own date (inside a name).
        days.clear();
        for (qsizetype at = 0; at + dayTextLength + filters.size() <= key.size(); ++at) {
            if (key[at + 4] != u'-' || key[at + 7] != u'-')
                continue;
            const auto day = textToDate(QStringView(key).sliced(at, dayTextLength));
            if (!day || QStringView(key).sliced(at + dayTextLength, filters.size()) != filters)
                continue;
            const std::int64_t offset = firstDay.wholeDaysTo(*day);
            if (offset >= 0 && offset <= lastOffset && std::find(days.begin(), days.end(), offset) == days.end())
                days.push_back(offset);
        }
        for (const std::int64_t offset : days)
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
