/*
 * Checks the day-scan functions against slow literal versions. For random and hand-picked records,
 * rowsMatchingFilter must list the same records as one full pass per day that puts each match on
 * top. rowsOnDays must match the reload pass over the days from the day before the month's first
 * through today, and rowsByDay must match a grouping of matches by day. Fixed seeds make every
 * random round repeatable, and the hand-picked cases also pin exact orders, so an ordering both
 * versions shared wrongly would still fail.
 */
#include "dayscan.h"
#include "randomentries.h"
#include "testdates.h"
#include "textforms.h"

#include <QRandomGenerator>
#include <QTest>
#include <deque>
#include <set>

namespace {

// The per-day passes listing what was picked: for every day one full pass over the table, each
// record of that day (its date without the time of day) whose member and category are exactly
// the picked ones inserted on top of the grid.
std::vector<int> literalFilterPasses(const std::vector<FilterRecord>& records, const FilterScan& scan)
{
    // push_front puts each later find above the earlier ones: later days first, and within a day
    // the record stored later first.
    std::deque<int> grid;
    const std::int64_t n = scan.dayCount;
    // The k == 0 test makes a negative day count still scan the start's day once.
    for (std::int64_t k = 0; k == 0 || k <= n; ++k) {
        // The start's time of day is dropped, so a start at 10:00 still takes records at that
        // day's midnight; days are compared as their date texts.
        const QString dayText = dateToText(scan.start.addDays(k).dayOnly());
        for (int i = 0; i < static_cast<int>(records.size()); ++i) {
            const FilterRecord& r = records[static_cast<std::size_t>(i)];
            const bool onDay = dateToText(r.date.dayOnly()) == dayText;
            // An unset pick matches every name, the name 全部 included; a set pick compares whole
            // texts, so 张 never matches 张三.
            const bool memberPicked = !scan.filter.member || *scan.filter.member == r.member;
            const bool categoryPicked = !scan.filter.category || *scan.filter.category == r.category;
            if (onDay && memberPicked && categoryPicked)
                grid.push_front(i);
        }
    }
    return {grid.begin(), grid.end()};
}

// A pick of a filter list: "全部" (nothing) about half the time, else one of the names.
std::optional<QString> randomPick(QRandomGenerator& random, const QStringList& names)
{
    if (random.bounded(2) == 0)
        return std::nullopt;
    return randomOf(random, names);
}

// The reload pass: a record matches a scanned day only when its clamped value equals the clamped
// midnight of that day, which the random dates given a time of day exercise.
std::vector<int> literalReloadPasses(const std::vector<LocalDateTime>& dates, const LocalDateTime& now)
{
    std::deque<int> grid;
    // Example: now on 2026-03-05 gives dayCount 5 and base 2026-02-28, so six days are scanned,
    // Feb 28 through Mar 5.
    const int dayCount = now.date().day();
    const LocalDateTime base = now.addDays(-dayCount);
    for (int j = 0; j <= dayCount; ++j) {
        const LocalDateTime scanDay = base.addDays(j).dayOnly();
        for (int i = 0; i < static_cast<int>(dates.size()); ++i)
            if (dates[static_cast<std::size_t>(i)].clamped() == scanDay.clamped())
                grid.push_front(i);
    }
    return {grid.begin(), grid.end()};
}

} // namespace

class TestDayScan final : public QObject
{
    Q_OBJECT

private slots:
    void filterLoadsMatchThePerDayPasses();
    void reloadsMatchThePerDayPasses();
    void filterCases_data();
    void filterCases();
    void rowsByDayOverNarrowAndVastRanges();
};

void TestDayScan::filterLoadsMatchThePerDayPasses()
{
    // A fixed seed, so a failing round reproduces.
    QRandomGenerator random(20261214);
    // Names that begin one another or hold day texts, "全部" and the empty name among them.
    const QStringList members{"A", "AB", "张", "张三", "2026-03-05", "全部", ""};
    const QStringList categories{"餐", "餐饮", "餐饮外卖", "2026-03-07", ""};
    const LocalDateTime origin = at(2026, 2, 20);
    std::size_t listed = 0;
    for (int round = 0; round < 400; ++round) {
        std::vector<FilterRecord> records;
        // From 0 to 59 records, so empty tables occur too.
        const int count = static_cast<int>(random.bounded(60));
        for (int i = 0; i < count; ++i)
            records.push_back(
                {randomEntryDate(random, origin), randomOf(random, members), randomOf(random, categories)});
        FilterScan scan;
        const RandomPeriod period = randomPeriod(random, origin);
        scan.start = period.start;
        scan.dayCount = scanDayCount(period.start, period.end);
        scan.filter = {randomPick(random, members), randomPick(random, categories)};
        const std::vector<int> rows = rowsMatchingFilter(records, scan);
        QCOMPARE(rows, literalFilterPasses(records, scan));
        listed += rows.size();
    }
    // Guards against every comparison passing on loads that list nothing.
    QVERIFY2(listed > 500, "the random loads list rows");
}

void TestDayScan::reloadsMatchThePerDayPasses()
{
    QRandomGenerator random(7);
    for (int round = 0; round < 300; ++round) {
        // A random second within 400 days from 2026-01-01.
        const LocalDateTime now = LocalDateTime::fromSeconds(
            at(2026, 1, 1).addDays(random.bounded(400)).seconds() + random.bounded(86400));
        std::vector<LocalDateTime> dates;
        const int count = static_cast<int>(random.bounded(50));
        for (int i = 0; i < count; ++i) {
            // Days from 50 before now's day to 19 after, so many fall outside the scanned days.
            LocalDateTime date = now.dayOnly().addDays(random.bounded(70) - 50);
            // About one date in six gets a time of day 1 to 86399 seconds after midnight.
            if (random.bounded(6) == 0)
                date = LocalDateTime::fromSeconds(date.seconds() + 1 + random.bounded(86399));
            dates.push_back(date);
        }
        const int dayCount = now.date().day();
        QCOMPARE(rowsOnDays(dates, now.addDays(-dayCount), dayCount), literalReloadPasses(dates, now));
    }
}

void TestDayScan::filterCases_data()
{
    QTest::addColumn<QString>("member"); // "*" for "全部"
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("endText");
    // Latest day first, within a day the record stored later first: with all records in range, 4
    // (10th), 5 (3rd), 2 and 1 (2nd), 3 and 0 (1st).
    QTest::addColumn<QList<int>>("rows");
    // Records: 0 张/餐 on the 1st; 1 张三/餐饮 on the 2nd; 2 B/餐 on the 2nd; 3 张/交通 on the 1st
    // at 09:00; 4 "2026-03-03"/交通 on the 10th; 5 "全部"/餐 on the 3rd.
    QTest::newRow("all") << "*"
                         << "*"
                         << "2026-03-10 23:00:00" << QList<int>{4, 5, 2, 1, 3, 0};
    QTest::newRow("张 is not 张三") << "张"
                                    << "*"
                                    << "2026-03-10 23:00:00" << QList<int>{3, 0};
    QTest::newRow("张三") << "张三"
                          << "*"
                          << "2026-03-10 23:00:00" << QList<int>{1};
    QTest::newRow("餐 is not 餐饮") << "*"
                                    << "餐"
                                    << "2026-03-10 23:00:00" << QList<int>{5, 2, 0};
    QTest::newRow("member and category") << "张"
                                         << "餐"
                                         << "2026-03-10 23:00:00" << QList<int>{0};
    QTest::newRow("a time of day is listed under its day") << "*"
                                                           << "交通"
                                                           << "2026-03-10 23:00:00" << QList<int>{4, 3};
    // Record 4 lies on the 10th, past an end on the 5th, so a member name equal to a scanned day's
    // text must not pull it in.
    QTest::newRow("a day text in a name is only a name") << "2026-03-03"
                                                         << "*"
                                                         << "2026-03-05" << QList<int>{};
    QTest::newRow("a member named 全部") << "全部"
                                         << "*"
                                         << "2026-03-10 23:00:00" << QList<int>{5};
    // The end falls before the start of Mar 1 10:00, yet the start's day is still scanned: records
    // 3 and 0.
    QTest::newRow("end before start: the start's day") << "*"
                                                       << "*"
                                                       << "2026-02-01" << QList<int>{3, 0};
    // Mar 2 08:00 is less than a whole day after the start, so only Mar 1 is scanned and records 2
    // and 1 on the 2nd drop out.
    QTest::newRow("end at an earlier time of day") << "*"
                                                   << "*"
                                                   << "2026-03-02 08:00:00" << QList<int>{3, 0};
}

void TestDayScan::filterCases()
{
    QFETCH(QString, member);
    QFETCH(QString, category);
    QFETCH(QString, endText);
    QFETCH(QList<int>, rows);
    const std::vector<FilterRecord> records{
        {at(2026, 3, 1), "张", "餐"},
        {at(2026, 3, 2), "张三", "餐饮"},
        {at(2026, 3, 2), "B", "餐"},
        {at(2026, 3, 1, 9), "张", "交通"},
        {at(2026, 3, 10), "2026-03-03", "交通"},
        {at(2026, 3, 3), "全部", "餐"},
    };
    const auto pick = [](const QString& text) {
        return text == u"*" ? std::nullopt : std::optional<QString>(text);
    };
    FilterScan scan;
    // Starts after midnight, so record 0 at the 1st's midnight tests that days, not instants, are
    // compared.
    scan.start = at(2026, 3, 1, 10, 0);
    scan.dayCount = scanDayCount(scan.start, *textToDate(endText));
    scan.filter = {pick(member), pick(category)};
    const std::vector<int> found = rowsMatchingFilter(records, scan);
    QCOMPARE(QList<int>(found.begin(), found.end()), rows);
    QCOMPARE(found, literalFilterPasses(records, scan));
}

void TestDayScan::rowsByDayOverNarrowAndVastRanges()
{
    // Matches in stored order, their days a few apart or centuries apart: always the latest day
    // first, within a day the record stored last first.
    QRandomGenerator random(99);
    for (int round = 0; round < 200; ++round) {
        // Even rounds spread days over 30, odd rounds over 3,000,000 days, some eight thousand
        // years.
        const qint64 spread = round % 2 == 0 ? 30 : 3000000;
        std::vector<DayMatch> matches;
        const int count = static_cast<int>(random.bounded(40));
        // Indices rise, so matches come in stored order; each of 100 candidates is taken with one
        // chance in two, up to count.
        for (int index = 0; index < 100 && int(matches.size()) < count; ++index)
            if (random.bounded(2) == 0)
                matches.push_back({random.bounded(spread) - spread / 2, index});
        // Day after day, each of its matches on top of the list.
        std::set<std::int64_t> days;
        // std::set walks days in rising order, so push_front leaves the latest day on top.
        for (const DayMatch& match : matches)
            days.insert(match.day);
        std::deque<int> rows;
        for (const std::int64_t day : days)
            for (const DayMatch& match : matches)
                if (match.day == day)
                    rows.push_front(match.index);
        QCOMPARE(rowsByDay(matches), std::vector<int>(rows.begin(), rows.end()));
    }
    // No matches give no rows.
    QCOMPARE(rowsByDay({}), std::vector<int>{});
}

QTEST_GUILESS_MAIN(TestDayScan)
#include "test_dayscan.moc"
