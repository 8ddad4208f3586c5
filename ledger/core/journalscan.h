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

// What the query reads of the journal's records, asked record by record and only where the
// answer decides a row: a query copies nothing out of the journal.
class JournalRecords
{
public:
    virtual ~JournalRecords() = default;
    virtual int count() const = 0;
    virtual LocalDateTime date(int record) const = 0;
    virtual bool isMember(int record, const QString& name) const = 0;
    // Whether the record's category of that kind is filled in.
    virtual bool hasCategory(int record, EntryKind kind) const = 0;
};

struct JournalQuery
{
    LocalDateTime start;           // the first day is start's day
    std::int64_t dayCount = 0;     // days start + 0 to start + dayCount; only the first when 0 or below
    std::optional<QString> member; // none for "全部"
    std::optional<EntryKind> kind; // none for "全部"
};

std::vector<int> journalQueryRows(const JournalRecords& records, const JournalQuery& query);
