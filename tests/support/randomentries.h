#pragma once

#include "localdatetime.h"

#include <QRandomGenerator>
#include <QString>
#include <QStringList>

// Random pieces for the tests that hold a fast scan against its per-day passes.

inline QString randomOf(QRandomGenerator& random, const QStringList& from)
{
    return from[static_cast<qsizetype>(random.bounded(static_cast<int>(from.size())))];
}

// A day within 40 days from origin; one in five carries a time of day, as entries booked by hand do.
inline LocalDateTime randomEntryDate(QRandomGenerator& random, const LocalDateTime& origin)
{
    LocalDateTime date = origin.addDays(random.bounded(40));
    if (random.bounded(5) == 0)
        date = LocalDateTime::fromSeconds(date.seconds() + random.bounded(86400));
    return date;
}

struct RandomPeriod
{
    LocalDateTime start;
    LocalDateTime end;
};

// A start at any time within 30 days from origin and an end from about five days before it to 25 after,
// so some periods are out of order.
inline RandomPeriod randomPeriod(QRandomGenerator& random, const LocalDateTime& origin)
{
    RandomPeriod period;
    period.start =
        LocalDateTime::fromSeconds(origin.addDays(random.bounded(30)).seconds() + random.bounded(86400));
    period.end = LocalDateTime::fromSeconds(period.start.seconds() + (random.bounded(30) - 5) * 86400 +
                                            random.bounded(86400) - 43200);
    return period;
}
