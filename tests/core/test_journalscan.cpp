#include "journalscan.h"
#include "randomentries.h"
#include "testdates.h"
#include "textforms.h"

#include <QRandomGenerator>
#include <QTest>
#include <deque>

namespace {

// A journal row as the query reads it.
struct JournalKey
{
    LocalDateTime date;
    QString member;
    QString expenseCategory;
    QString incomeCategory;
};

class KeyList final : public JournalRecords
{
public:
    explicit KeyList(const std::vector<JournalKey>& keys) : m_keys(keys) {}
    int count() const override { return static_cast<int>(m_keys.size()); }
    LocalDateTime date(int record) const override { return key(record).date; }
    bool isMember(int record, const QString& name) const override { return key(record).member == name; }
    bool hasCategory(int record, EntryKind kind) const override
    {
        return !(kind == EntryKind::Expense ? key(record).expenseCategory : key(record).incomeCategory)
                    .isEmpty();
    }

private:
    const JournalKey& key(int record) const { return m_keys[static_cast<std::size_t>(record)]; }
    const std::vector<JournalKey>& m_keys;
};

std::vector<int> queryRows(const std::vector<JournalKey>& keys, const JournalQuery& query)
{
    return journalQueryRows(KeyList(keys), query);
}

struct ListedRow
{
    int record;
    QString expenseCategory; // column 2 as listed
    QString incomeCategory;  // column 4 as listed
};

// The query listing what was picked: for every day one full pass over the journal, reading only
// the fields of the chosen kind, each row of that day (its date without the time of day) and of
// exactly the picked member inserted on top of the list; then the kind filter removes the rows
// whose own category cell is empty.
std::vector<int> literalQuery(const std::vector<JournalKey>& records, const JournalQuery& query)
{
    std::deque<ListedRow> grid;
    const std::int64_t dayCount = query.dayCount;
    for (std::int64_t j = 0; j == 0 || j <= dayCount; ++j) {
        const QString dayText = dateToText(query.start.addDays(j).dayOnly());
        for (int i = 0; i < static_cast<int>(records.size()); ++i) {
            const JournalKey& r = records[static_cast<std::size_t>(i)];
            const bool readsExpense = !query.kind || *query.kind == EntryKind::Expense;
            const bool readsIncome = !query.kind || *query.kind == EntryKind::Income;
            const bool onDay = dateToText(r.date.dayOnly()) == dayText;
            if (onDay && (!query.member || *query.member == r.member))
                grid.push_front({i, readsExpense ? r.expenseCategory : QString(),
                                 readsIncome ? r.incomeCategory : QString()});
        }
    }
    std::vector<int> rows;
    for (const ListedRow& row : grid) {
        if (query.kind == EntryKind::Expense && row.expenseCategory.isEmpty())
            continue;
        if (query.kind == EntryKind::Income && row.incomeCategory.isEmpty())
            continue;
        rows.push_back(row.record);
    }
    return rows;
}

std::optional<EntryKind> pickKind(QRandomGenerator& random)
{
    switch (random.bounded(3)) {
    case 0:
        return EntryKind::Expense;
    case 1:
        return EntryKind::Income;
    default:
        return std::nullopt;
    }
}

} // namespace

class TestJournalScan final : public QObject
{
    Q_OBJECT

private slots:
    void queriesMatchThePerDayPasses();
    void cases_data();
    void cases();
    void aRangeOfCenturies();
};

void TestJournalScan::queriesMatchThePerDayPasses()
{
    QRandomGenerator random(20260405);
    // Names that begin one another or hold day texts, "全部" and the empty name among them.
    const QStringList members{"A", "AB", "张", "张三", "张三丰", "2026-03-05", " 10:00:00", "全部", ""};
    const QStringList categories{"餐饮", "", "2026-03-07", "B"};
    const LocalDateTime origin = at(2026, 2, 20);
    std::size_t listed = 0;
    for (int round = 0; round < 500; ++round) {
        std::vector<JournalKey> records;
        const int count = static_cast<int>(random.bounded(60));
        for (int i = 0; i < count; ++i) {
            const LocalDateTime date = randomEntryDate(random, origin);
            // Mostly one kind per row, as the entry windows write them; now and then both or none.
            QString expense = randomOf(random, categories);
            QString income = randomOf(random, categories);
            if (random.bounded(4) != 0)
                (random.bounded(2) == 0 ? expense : income).clear();
            records.push_back({date, randomOf(random, members), expense, income});
        }
        JournalQuery query;
        const RandomPeriod period = randomPeriod(random, origin);
        query.start = period.start;
        query.dayCount = period.start.wholeDaysTo(period.end);
        if (random.bounded(2) == 0)
            query.member = randomOf(random, members);
        query.kind = pickKind(random);
        const std::vector<int> rows = queryRows(records, query);
        QCOMPARE(rows, literalQuery(records, query));
        listed += rows.size();
    }
    QVERIFY2(listed > 500, "the random queries list rows");
}

void TestJournalScan::cases_data()
{
    QTest::addColumn<QString>("member"); // "*" for "全部"
    QTest::addColumn<int>("kind");       // 0 all, 1 expense, 2 income
    QTest::addColumn<QString>("startText");
    QTest::addColumn<QString>("endText");
    QTest::addColumn<QList<int>>("rows");
    // Records: 0 张三 expense on the 1st; 1 张三丰 income on the 2nd; 2 李四 expense on the 2nd;
    // 3 张三 expense on the 1st at 09:00; 4 "2026-03-03" income on the 10th; 5 李四 income on the
    // 5th; 6 张 expense on the 3rd.
    QTest::newRow("all members, both kinds") << "*" << 0 << "2026-03-01 10:00:00"
                                             << "2026-03-10 23:00:00" << QList<int>{4, 5, 6, 2, 1, 3, 0};
    QTest::newRow("张三 is not 张三丰") << "张三" << 0 << "2026-03-01 10:00:00"
                                        << "2026-03-10 23:00:00" << QList<int>{3, 0};
    QTest::newRow("张 is not 张三") << "张" << 0 << "2026-03-01 10:00:00"
                                    << "2026-03-10 23:00:00" << QList<int>{6};
    QTest::newRow("expense only") << "*" << 1 << "2026-03-01 10:00:00"
                                  << "2026-03-10 23:00:00" << QList<int>{6, 2, 3, 0};
    QTest::newRow("income only") << "*" << 2 << "2026-03-01 10:00:00"
                                 << "2026-03-10 23:00:00" << QList<int>{4, 5, 1};
    QTest::newRow("a time of day is listed under its member") << "张三" << 1 << "2026-03-01 10:00:00"
                                                              << "2026-03-10 23:00:00" << QList<int>{3, 0};
    QTest::newRow("a day text in a member name is only a name") << "*" << 0 << "2026-03-03 00:00:00"
                                                                << "2026-03-05 00:00:00" << QList<int>{5, 6};
    QTest::newRow("one day") << "*" << 0 << "2026-03-02 15:00:00"
                             << "2026-03-02 18:00:00" << QList<int>{2, 1};
    QTest::newRow("end before start: the start's day") << "*" << 0 << "2026-03-02 15:00:00"
                                                       << "2026-02-01" << QList<int>{2, 1};
    QTest::newRow("end at an earlier time of day leaves out the end's day")
        << "*" << 0 << "2026-03-01 15:00:00"
        << "2026-03-05 10:00:00" << QList<int>{6, 2, 1, 3, 0};
}

void TestJournalScan::cases()
{
    QFETCH(QString, member);
    QFETCH(int, kind);
    QFETCH(QString, startText);
    QFETCH(QString, endText);
    QFETCH(QList<int>, rows);
    const std::vector<JournalKey> records{
        {at(2026, 3, 1), "张三", "餐饮", ""},        {at(2026, 3, 2), "张三丰", "", "工资"},
        {at(2026, 3, 2), "李四", "交通", ""},        {at(2026, 3, 1, 9), "张三", "餐饮", ""},
        {at(2026, 3, 10), "2026-03-03", "", "奖金"}, {at(2026, 3, 5), "李四", "", "工资"},
        {at(2026, 3, 3), "张", "交通", ""},
    };
    JournalQuery query;
    query.start = *textToDate(startText);
    query.dayCount = query.start.wholeDaysTo(*textToDate(endText));
    if (member != u"*")
        query.member = member;
    if (kind != 0)
        query.kind = kind == 1 ? EntryKind::Expense : EntryKind::Income;
    const std::vector<int> found = queryRows(records, query);
    QCOMPARE(QList<int>(found.begin(), found.end()), rows);
    QCOMPARE(found, literalQuery(records, query));
}

void TestJournalScan::aRangeOfCenturies()
{
    // A few records far apart: the latest day on top, within a day the record stored last.
    const std::vector<JournalKey> records{
        {at(1900, 1, 1), "张三", "餐饮", ""},    {at(2026, 3, 1), "李四", "", "工资"},
        {at(1900, 1, 1, 9), "张三", "", "奖金"}, {at(2099, 12, 31), "张三", "交通", ""},
        {at(1899, 12, 31), "张三", "交通", ""},
    };
    JournalQuery query;
    query.start = at(1900, 1, 1, 12);
    query.dayCount = query.start.wholeDaysTo(at(2099, 12, 31, 23));
    QCOMPARE(queryRows(records, query), (std::vector<int>{3, 1, 2, 0}));
    query.member = QStringLiteral("张三");
    query.kind = EntryKind::Expense;
    QCOMPARE(queryRows(records, query), (std::vector<int>{3, 0}));
}

QTEST_GUILESS_MAIN(TestJournalScan)
#include "test_journalscan.moc"
