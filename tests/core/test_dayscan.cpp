#include "dayscan.h"
#include "randomentries.h"
#include "testdates.h"
#include "textforms.h"

#include <QRandomGenerator>
#include <QTest>

#include <deque>

namespace {

// The per-day passes as they are written down: for every day one full pass over the table,
// each match inserted on top of the grid.
std::vector<int> literalPatternPasses(const std::vector<PatternRecord>& records, const PatternScan& scan)
{
    std::deque<int> grid;
    const std::int64_t n = scan.dayCount;
    for (std::int64_t k = 0; k == 0 || k <= n; ++k) {
        const QString dayText = dateToText(scan.start.addDays(k).dayOnly());
        const QString pattern = dayText + scan.memberFilter + scan.categoryFilter;
        for (int i = 0; i < static_cast<int>(records.size()); ++i) {
            const PatternRecord& r = records[static_cast<std::size_t>(i)];
            const QString key = r.dateText + (scan.keyHoldsMember ? r.member : QString()) + r.category;
            if (key.indexOf(pattern) >= 0)
                grid.push_front(i);
        }
    }
    return {grid.begin(), grid.end()};
}

std::vector<int> literalReloadPasses(const std::vector<LocalDateTime>& dates, const LocalDateTime& now)
{
    std::deque<int> grid;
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
    void patternLoadsMatchThePerDayPasses();
    void reloadsMatchThePerDayPasses();
    void patternCases_data();
    void patternCases();
};

void TestDayScan::patternLoadsMatchThePerDayPasses()
{
    QRandomGenerator random(20261214);
    // Names that hold day texts, pieces of them, or begin one another.
    const QStringList members{"A", "AB", "张三", "2026-03-05", "x2026-03-1", "-03-0", "03-04A", "", "2026-03-0"};
    const QStringList categories{"餐饮", "餐饮外卖", "2026-03-07", "B", "", "-0", "3-05"};
    const QStringList filters{"", "", "A", "AB", "张三", "餐饮", "2026-03-05", "B", "-0", "3-05", "03"};
    const LocalDateTime origin = at(2026, 2, 20);
    for (int round = 0; round < 400; ++round) {
        std::vector<PatternRecord> records;
        const int count = static_cast<int>(random.bounded(60));
        for (int i = 0; i < count; ++i) {
            const LocalDateTime date = randomEntryDate(random, origin);
            records.push_back({dateToText(date), randomOf(random, members), randomOf(random, categories)});
        }
        PatternScan scan;
        const RandomPeriod period = randomPeriod(random, origin);
        scan.start = period.start;
        scan.dayCount = scanDayCount(period.start, period.end);
        scan.memberFilter = randomOf(random, filters);
        scan.categoryFilter = randomOf(random, filters);
        scan.keyHoldsMember = random.bounded(2) == 0;
        QCOMPARE(rowsMatchingPattern(records, scan), literalPatternPasses(records, scan));
    }
}

void TestDayScan::reloadsMatchThePerDayPasses()
{
    QRandomGenerator random(7);
    for (int round = 0; round < 300; ++round) {
        const LocalDateTime now = LocalDateTime::fromSeconds(at(2026, 1, 1).addDays(random.bounded(400)).seconds() +
                                                             random.bounded(86400));
        std::vector<LocalDateTime> dates;
        const int count = static_cast<int>(random.bounded(50));
        for (int i = 0; i < count; ++i) {
            LocalDateTime date = now.dayOnly().addDays(random.bounded(70) - 50);
            if (random.bounded(6) == 0)
                date = LocalDateTime::fromSeconds(date.seconds() + 1 + random.bounded(86399));
            dates.push_back(date);
        }
        const int dayCount = now.date().day();
        QCOMPARE(rowsOnDays(dates, now.addDays(-dayCount), dayCount), literalReloadPasses(dates, now));
    }
}

void TestDayScan::patternCases_data()
{
    QTest::addColumn<QString>("memberFilter");
    QTest::addColumn<QString>("categoryFilter");
    QTest::addColumn<bool>("keyHoldsMember");
    QTest::addColumn<QString>("endText");
    QTest::addColumn<QList<int>>("rows");
    // Records: 0 A/餐饮 on the 1st; 1 AB/餐饮外卖 on the 2nd; 2 B/餐饮 on the 2nd;
    // 3 A/交通 on the 1st at 09:00; 4 "2026-03-03"/交通 on the 10th.
    QTest::newRow("all") << "" << "" << false << "2026-03-10 23:00:00" << QList<int>{4, 2, 1, 3, 0};
    QTest::newRow("member A also matches AB") << "A" << "" << true << "2026-03-10 23:00:00" << QList<int>{1, 0};
    QTest::newRow("member and category") << "A" << "餐饮" << true << "2026-03-10 23:00:00" << QList<int>{0};
    QTest::newRow("category begins another") << "" << "餐饮" << false << "2026-03-10 23:00:00" << QList<int>{2, 1, 0};
    QTest::newRow("a time of day hides a record from a filter") << "" << "交通" << false << "2026-03-10 23:00:00" << QList<int>{4};
    QTest::newRow("the day text inside the member") << "" << "" << true << "2026-03-10 23:00:00" << QList<int>{4, 4, 2, 1, 3, 0};
    QTest::newRow("end before start: the start's day") << "" << "" << false << "2026-02-01" << QList<int>{3, 0};
    QTest::newRow("end at an earlier time of day") << "" << "" << false << "2026-03-02 08:00:00" << QList<int>{3, 0};
}

void TestDayScan::patternCases()
{
    QFETCH(QString, memberFilter);
    QFETCH(QString, categoryFilter);
    QFETCH(bool, keyHoldsMember);
    QFETCH(QString, endText);
    QFETCH(QList<int>, rows);
    const std::vector<PatternRecord> records{
        {"2026-03-01", "A", "餐饮"},
        {"2026-03-02", "AB", "餐饮外卖"},
        {"2026-03-02", "B", "餐饮"},
        {"2026-03-01 09:00:00", "A", "交通"},
        {"2026-03-10", "2026-03-03", "交通"},
    };
    PatternScan scan;
    scan.start = at(2026, 3, 1, 10, 0);
    scan.dayCount = scanDayCount(scan.start, *textToDate(endText));
    scan.memberFilter = memberFilter;
    scan.categoryFilter = categoryFilter;
    scan.keyHoldsMember = keyHoldsMember;
    const std::vector<int> found = rowsMatchingPattern(records, scan);
    QCOMPARE(QList<int>(found.begin(), found.end()), rows);
    QCOMPARE(found, literalPatternPasses(records, scan));
}

QTEST_GUILESS_MAIN(TestDayScan)
#include "test_dayscan.moc"
