#pragma once

#include "localdatetime.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// The day-by-day loads. A range of days is loaded day after day, each day's matching records
// inserted on top of the grid, so the grid ends with the latest day first and, within a day, the
// record stored last first. Rather than reading the whole table once per day, these find each
// record's day in one pass and give the rows in the order the per-day passes would leave them:
// indexes into the records, top row first.

// A listed record: its index in stored order and its day, counted from any fixed day.
struct DayMatch
{
    std::int64_t day = 0;
    int index = 0;
};

// The rows the per-day passes leave of these matches, given in stored order: the latest day
// first and, within a day, the record stored last first.
std::vector<int> rowsByDay(const std::vector<DayMatch>& matches);

// The working memory of a load, kept by its window from one load to the next: at a million
// entries each part is megabytes, which the allocator would otherwise map, and the system zero,
// afresh at every load.
struct DayScanBuffers
{
    std::vector<DayMatch> matches;
    std::vector<std::size_t> dayStarts;
    std::vector<DayMatch> sorted;
    std::vector<int> rows;
};

// rowsByDay into buffers.rows.
void rowsByDay(const std::vector<DayMatch>& matches, DayScanBuffers& buffers);

// The records whose day, their date without the time of day, lies from start's day through
// dayCount days later (only the first when dayCount is 0 or below) and that `keep` lets through,
// in the order of rowsByDay. `dateOf` and `keep` take a record's index in stored order. With a
// load's buffers, the rows are left in buffers.rows.
template <typename DateOf, typename Keep>
void rowsOnDaysKept(int count, const LocalDateTime& start, std::int64_t dayCount, DateOf dateOf, Keep keep,
                    DayScanBuffers& buffers)
{
    const LocalDateTime firstDay = start.dayOnly();
    const std::int64_t lastOffset = dayCount > 0 ? dayCount : 0;
    // Room for every record: pages that no match reaches are never touched.
    std::vector<DayMatch>& matches = buffers.matches;
    matches.clear();
    matches.reserve(std::size_t(count > 0 ? count : 0));
    for (int index = 0; index < count; ++index) {
        const std::int64_t offset = firstDay.wholeDaysTo(dateOf(index).dayOnly());
        if (offset >= 0 && offset <= lastOffset && keep(index))
            matches.push_back({offset, index});
    }
    rowsByDay(matches, buffers);
}

template <typename DateOf, typename Keep>
std::vector<int> rowsOnDaysKept(int count, const LocalDateTime& start, std::int64_t dayCount, DateOf dateOf,
                                Keep keep)
{
    DayScanBuffers buffers;
    rowsOnDaysKept(count, start, dayCount, dateOf, keep, buffers);
    return std::move(buffers.rows);
}

// The day count of a scan: whole days from start to end, truncated toward zero.
std::int64_t scanDayCount(const LocalDateTime& start, const LocalDateTime& end);

// What a member or category filter picked: nothing for "全部", else the stored name, matched
// exactly ("张" never lists "张三").
struct EntryFilter
{
    std::optional<QString> member;
    std::optional<QString> category;

    bool matches(const QString& memberName, const QString& categoryName) const
    {
        return matchesWhere([&](const QString& name) { return name == memberName; },
                            [&](const QString& name) { return name == categoryName; });
    }
    // The same with the record's names compared where they are held, not copied out: memberIs and
    // categoryIs tell whether the record's member and category read as the name they are given.
    template <typename MemberIs, typename CategoryIs>
    bool matchesWhere(MemberIs memberIs, CategoryIs categoryIs) const
    {
        return (!member || memberIs(*member)) && (!category || categoryIs(*category));
    }
};

// What the filter loads compare: the record's date, member and category.
struct FilterRecord
{
    LocalDateTime date;
    QString member;
    QString category;
};

struct FilterScan
{
    LocalDateTime start;       // the first day is start's day
    std::int64_t dayCount = 0; // days start + 0 to start + dayCount; only the first when 0 or below
    EntryFilter filter;
};

// A record is listed on its day, its date without the time of day, when that day lies in the
// range and the filter matches its member and category.
std::vector<int> rowsMatchingFilter(const std::vector<FilterRecord>& records, const FilterScan& scan);

// The same over `count` records read where they are held, into buffers.rows: dateOf(index) gives
// a record's date, memberIs(index, name) and categoryIs(index, name) whether its member and
// category read as that name.
template <typename DateOf, typename MemberIs, typename CategoryIs>
void rowsMatchingFilter(int count, const FilterScan& scan, DateOf dateOf, MemberIs memberIs,
                        CategoryIs categoryIs, DayScanBuffers& buffers)
{
    rowsOnDaysKept(
        count, scan.start, scan.dayCount, dateOf,
        [&](int index) {
            return scan.filter.matchesWhere([&](const QString& name) { return memberIs(index, name); },
                                            [&](const QString& name) { return categoryIs(index, name); });
        },
        buffers);
}

// The month reload: a record matches a day when its date, limited to the valid range, equals the
// day exactly, so a date with a time of day never matches. Days from first through last.
std::vector<int> rowsOnDays(const std::vector<LocalDateTime>& dates, const LocalDateTime& firstDay,
                            std::int64_t dayCount);

// rowsOnDays over `count` records whose dates `dateOf` gives by index, into buffers.rows.
template <typename DateOf>
void rowsOnDays(int count, DateOf dateOf, const LocalDateTime& firstDay, std::int64_t dayCount,
                DayScanBuffers& buffers)
{
    const LocalDateTime first = firstDay.dayOnly().clamped();
    const LocalDateTime last = firstDay.dayOnly().addDays(dayCount > 0 ? dayCount : 0).clamped();
    std::vector<DayMatch>& matches = buffers.matches;
    matches.clear();
    for (int index = 0; index < count; ++index) {
        const LocalDateTime date = dateOf(index).clamped();
        if (date.hasTimeOfDay() || date < first || date > last)
            continue;
        matches.push_back({first.wholeDaysTo(date), index});
    }
    rowsByDay(matches, buffers);
}
