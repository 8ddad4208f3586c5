#pragma once

#include "entrykind.h"
#include "localdatetime.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// The export window's query over the journal. Day after day one pass over the journal lists the
// records of that day (their date without the time of day) and, when one is picked, of exactly
// that member, each on top of the list; afterwards a kind filter drops the rows of the other
// kind. Computed here in one pass, giving the rows the per-day passes and the filter would leave:
// indexes into the records, top row first.

// What the query reads of a journal row. A category that the query does not read is empty.
struct JournalKey
{
    LocalDateTime date;
    QString member;
    QString expenseCategory;
    QString incomeCategory;
};

struct JournalQuery
{
    LocalDateTime start;       // the first day is start's day
    std::int64_t dayCount = 0; // days start + 0 to start + dayCount; only the first when 0 or below
    std::optional<QString> member; // none for "全部"
    std::optional<EntryKind> kind; // none for "全部"
};

std::vector<int> journalQueryRows(const std::vector<JournalKey>& records, const JournalQuery& query);
