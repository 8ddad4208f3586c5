#pragma once

#include "localdatetime.h"

#include <QString>

#include <cstdint>
#include <vector>

// The day-by-day loads. A range of days is loaded day after day, each day's matching records
// inserted on top of the grid, so the grid ends with the latest day first and, within a day, the
// record stored last first. A record may match several days of a range. Rather than reading the
// whole table once per day, these find each record's days in one pass and give the rows in the
// order the per-day passes would leave them: indexes into the records, top row first.

// The day count of a scan: whole days from start to end, truncated toward zero.
std::int64_t scanDayCount(const LocalDateTime& start, const LocalDateTime& end);

// What the filter loads compare: the record's date text, member and category.
struct PatternRecord
{
    QString dateText;
    QString member;
    QString category;
};

struct PatternScan
{
    LocalDateTime start;       // the first day is start's day
    std::int64_t dayCount = 0; // days start + 0 to start + dayCount; only the first when 0 or below
    QString memberFilter;      // empty for "全部"
    QString categoryFilter;
    bool keyHoldsMember = true; // false while the member list reads "全部"
};

// A record matches a day when the day's text followed by the member filter and the category
// filter occurs anywhere in its key: its date text, its member (when the key holds it) and its
// category.
std::vector<int> rowsMatchingPattern(const std::vector<PatternRecord>& records, const PatternScan& scan);

// The month reload: a record matches a day when its date, limited to the valid range, equals the
// day exactly, so a date with a time of day never matches. Days from first through last.
std::vector<int> rowsOnDays(const std::vector<LocalDateTime>& dates, const LocalDateTime& firstDay, std::int64_t dayCount);
