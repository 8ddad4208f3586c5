/*
 * Puts matched records in the order the day-by-day loads would leave, and wraps the templates for
 * plain vectors. rowsByDay chooses between a sort and a counting pass by how wide the day range is
 * against the number of matches. Each overload without buffers makes fresh DayScanBuffers and
 * moves their rows out, so nothing is reused between calls.
 */
#include "dayscan.h"

#include <algorithm>

std::vector<int> rowsByDay(const std::vector<DayMatch>& matches)
{
    DayScanBuffers buffers;
    rowsByDay(matches, buffers);
    return std::move(buffers.rows);
}

void rowsByDay(const std::vector<DayMatch>& matches, DayScanBuffers& buffers)
{
    std::vector<int>& rows = buffers.rows;
    rows.clear();
    if (matches.empty())
        return;
    const auto [earliest, latest] = std::minmax_element(
        matches.begin(), matches.end(), [](const DayMatch& a, const DayMatch& b) { return a.day < b.day; });
    const std::int64_t lastDay = latest->day;
    // Counts days inclusively: days 3 through 7 give a span of 5.
    const auto span = static_cast<std::uint64_t>(lastDay - earliest->day) + 1;
    rows.resize(matches.size());
    // Example: 10 matches over 5000 days: 5000 > 40 + 4096, so they are sorted.
    if (span > 4 * matches.size() + 4096) {
        // Few records over a vast range of days: a sort costs less than a slot for every day.
        std::vector<DayMatch>& sorted = buffers.sorted;
        sorted.assign(matches.begin(), matches.end());
        std::sort(sorted.begin(), sorted.end(), [](const DayMatch& a, const DayMatch& b) {
            // Later day first, then higher index: the same order the counting pass gives.
            return a.day != b.day ? a.day > b.day : a.index > b.index;
        });
        std::transform(sorted.begin(), sorted.end(), rows.begin(), [](const DayMatch& m) { return m.index; });
        return;
    }
    // Counted into place: each day's rows start after those of every later day, and walking the
    // matches backwards puts the record stored last on top within its day.
    std::vector<std::size_t>& next = buffers.dayStarts;
    // One slot per day plus one; counts are stored one slot ahead, so the running sums leave each
    // day's first row in its own slot.
    next.assign(std::size_t(span) + 1, 0);
    for (const DayMatch& match : matches)
        ++next[std::size_t(lastDay - match.day) + 1];
    for (std::size_t slot = 1; slot < next.size(); ++slot)
        next[slot] += next[slot - 1];
    // Example: lastDay 2 and matches (day 2, index 0), (day 1, index 1), (day 2, index 2): counts
    // [0,2,1] sum to [0,2,3], and the backward walk gives rows 2, 0, 1.
    for (auto match = matches.rbegin(); match != matches.rend(); ++match)
        rows[next[std::size_t(lastDay - match->day)]++] = match->index;
}

std::int64_t scanDayCount(const LocalDateTime& start, const LocalDateTime& end)
{
    return start.wholeDaysTo(end);
}

std::vector<int> rowsMatchingFilter(const std::vector<FilterRecord>& records, const FilterScan& scan)
{
    DayScanBuffers buffers;
    rowsMatchingFilter(
        static_cast<int>(records.size()), scan, [&](int index) { return records[std::size_t(index)].date; },
        [&](int index, const QString& name) { return records[std::size_t(index)].member == name; },
        [&](int index, const QString& name) { return records[std::size_t(index)].category == name; },
        buffers);
    return std::move(buffers.rows);
}

std::vector<int> rowsOnDays(const std::vector<LocalDateTime>& dates, const LocalDateTime& firstDay,
                            std::int64_t dayCount)
{
    DayScanBuffers buffers;
    rowsOnDays(
        static_cast<int>(dates.size()), [&](int index) { return dates[std::size_t(index)]; }, firstDay,
        dayCount, buffers);
    return std::move(buffers.rows);
}
