/*
 * Tests the ledger summary window against ledgers built in SQL. Each test fills a TestLedger,
 * fixes the clock, opens the window, and reads the member combo box and the 5-row, 6-column grid.
 * Label columns 0, 2 and 4 sit beside value columns 1, 3 and 5 for expense, income and balance.
 * The rows run all time, this month, last month, this year and last year. The window reads the
 * tables when it opens and again on each pick, so entries must be added before openWindow or be
 * followed by a pick.
 */
#include "clock.h"
#include "database.h"
#include "entrykind.h"
#include "gridcontrol.h"
#include "ledgerschema.h"
#include "ledgersummarywindow.h"
#include "literalsummary.h"
#include "recordedmessages.h"
#include "system.h"
#include "testcontrols.h"
#include "testdates.h"
#include "testledger.h"
#include "textforms.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRandomGenerator>
#include <QTableView>
#include <QTest>
#include <memory>
#include <optional>

namespace {

const QString memberField = QStringLiteral("记账人");
const QString dateField = QStringLiteral("日期");

// One row to insert. A default LocalDateTime is stored as NULL, and the member defaults to 张三.
struct Entry
{
    LocalDateTime date;
    double amount;
    QString member = QStringLiteral("张三");
};

// Doubles each single quote and wraps the result, so O'Brien becomes 'O''Brien'. The parameter is
// taken by value, so replace alters only the copy.
QString sqlText(QString text)
{
    return u'\'' + text.replace(u'\'', QStringLiteral("''")) + u'\'';
}

// One transaction for the lot; the date 0 goes in unset: a random ledger holds hundreds of entries.
void addEntries(TestLedger& ledger, EntryKind kind, const QList<Entry>& entries)
{
    const EntryKindNames& names = namesOf(kind);
    QString sql = QStringLiteral("BEGIN;");
    for (const Entry& entry : entries) {
        // Every entry gets the fixed category 类 and description 说明. The table and column names
        // come from the kind. The amount goes in as an unquoted number.
        sql +=
            QStringLiteral("INSERT INTO %1 (日期, 记账人, %2, %3, %4) VALUES (%5, %6, '类', %7, '说明');")
                .arg(names.entryTable, names.categoryField, names.amountField, names.descriptionField,
                     entry.date == LocalDateTime() ? QStringLiteral("NULL") : sqlText(dateToText(entry.date)),
                     sqlText(entry.member), numberToText(entry.amount));
    }
    // The COMMIT closes the BEGIN that the script opened with.
    ledger.execute(sql + QStringLiteral("COMMIT;"));
}

void addMembers(TestLedger& ledger, const QStringList& members)
{
    // 序号 counts from 1 in list order. Duplicate names are inserted as separate rows.
    int number = 0;
    for (const QString& member : members)
        ledger.addRow(Ledger::memberTable,
                      {{QStringLiteral("序号"), ++number}, {QStringLiteral("记账成员名称"), member}});
}

} // namespace

// Lets QList<Entry> be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(Entry)

class TestLedgerSummaryWindow final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void controlsLabelsAndEmptyLedger();
    void membersListedInStoredOrder();
    void unopenableLedgerShowsNothing();
    void periodSums_data();
    void periodSums();
    void zeroEmptyAndBalance();
    void sumsAreExactDecimals();
    void longSumsAreShownWhole();
    void memberSelection();
    void onlyAPickRecomputes();
    void eachPickReadsTheTablesAgain();
    void randomLedgersMatchTheLiteralPasses_data();
    void randomLedgersMatchTheLiteralPasses();

private:
    void openWindow();
    GridControl* grid() const;
    QComboBox* memberList() const;
    // A pick by keyboard raises the same "item selected" as a pick from the open list.
    void pick(int index);
    QList<QStringList> valueColumns() const { return summaryValueColumns(*grid()); }

    std::unique_ptr<LedgerSummaryWindow> m_window;
};

void TestLedgerSummaryWindow::init()
{
    // Every test that sets no time of its own works against 2024-03-15 10:00.
    Clock::setFixed(at(2024, 3, 15, 10, 0));
}

void TestLedgerSummaryWindow::cleanup()
{
    // The window is destroyed here, before the clock is released and before the next test builds
    // its ledger.
    m_window.reset();
    Clock::setFixed(std::nullopt);
}

void TestLedgerSummaryWindow::openWindow()
{
    // Any earlier window is destroyed when the pointer is replaced. The new one reads the ledger
    // as it is at this moment.
    m_window = std::make_unique<LedgerSummaryWindow>();
    m_window->show();
}

GridControl* TestLedgerSummaryWindow::grid() const
{
    // A missing child aborts the whole run through qFatal, rather than failing only the current
    // test.
    auto* found = m_window->findChild<GridControl*>(QStringLiteral("高级表格1"));
    if (!found)
        qFatal("no grid");
    return found;
}

QComboBox* TestLedgerSummaryWindow::memberList() const
{
    auto* found = m_window->findChild<QComboBox*>(QStringLiteral("组合框1"));
    if (!found)
        qFatal("no member list");
    return found;
}

void TestLedgerSummaryWindow::pick(int index)
{
    QComboBox* list = memberList();
    // A keyboard pick onto the current item would not move the list and would raise no activation.
    // Emitting activated directly stands in for picking the same item again.
    if (list->currentIndex() == index) {
        // The same item picked again: the list does not move, the pick still counts.
        emit list->activated(index);
        return;
    }
    pickByKeyboard(list, index);
}

void TestLedgerSummaryWindow::controlsLabelsAndEmptyLedger()
{
    TestLedger ledger;
    openWindow();

    QCOMPARE(m_window->windowTitle(), QStringLiteral("总账明细"));
    QCOMPARE(m_window->findChild<QLabel*>(QStringLiteral("标签1"))->text(), QStringLiteral("记账人："));
    QCOMPARE(m_window->findChild<QGroupBox*>(QStringLiteral("分组框1"))->title(), QStringLiteral("总账列表"));
    QCOMPARE(comboItems(memberList()), QStringList{QStringLiteral("全部")});
    QCOMPARE(memberList()->currentText(), QStringLiteral("全部"));
    // The grid is 5 rows by 6 columns whatever the ledger holds. It is disabled, so cells cannot
    // be edited.
    QCOMPARE(grid()->rowCount(), 5);
    QCOMPARE(grid()->columnCount(), 6);
    QVERIFY(!grid()->isEnabled());
    const QList<QStringList> labels = {
        {QStringLiteral("总计支出："), QStringLiteral("本月支出："), QStringLiteral("上月支出："),
         QStringLiteral("本年支出："), QStringLiteral("上年支出：")},
        {QStringLiteral("总计收入："), QStringLiteral("本月收入："), QStringLiteral("上月收入："),
         QStringLiteral("本年收入："), QStringLiteral("上年收入：")},
        {QStringLiteral("账户余额："), QStringLiteral("本月余额："), QStringLiteral("上月余额："),
         QStringLiteral("本年余额："), QStringLiteral("上年余额：")},
    };
    // Only the label columns 0, 2 and 4 are checked here. The value columns are checked through
    // valueColumns.
    QCOMPARE((QList<QStringList>{columnTexts(*grid(), 0, 0), columnTexts(*grid(), 2, 0),
                                 columnTexts(*grid(), 4, 0)}),
             labels);
    // Empty entry tables: no sums, and no balance from two empty cells.
    const QStringList empty(5);
    QCOMPARE(valueColumns(), (QList<QStringList>{empty, empty, empty}));
    // An empty ledger raises no message box.
    QVERIFY(takeShownMessages().isEmpty());
}

void TestLedgerSummaryWindow::membersListedInStoredOrder()
{
    TestLedger ledger;
    addMembers(ledger, {QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("张三"),
                        QStringLiteral("全部")});
    openWindow();

    // 全部 is prepended as item 0, and the stored rows follow in 序号 order. Duplicates and a stored
    // member named 全部 are kept, giving five items.
    QCOMPARE(comboItems(memberList()),
             (QStringList{QStringLiteral("全部"), QStringLiteral("张三"), QStringLiteral("李四"),
                          QStringLiteral("张三"), QStringLiteral("全部")}));
    QCOMPARE(memberList()->currentIndex(), 0);
}

void TestLedgerSummaryWindow::unopenableLedgerShowsNothing()
{
    // The window still opens with the lone 全部 item. Picking it leaves every value empty while the
    // labels stay, and no message is shown.
    TestLedger ledger{TestLedger::NoLedger{}};
    openWindow();

    QCOMPARE(comboItems(memberList()), QStringList{QStringLiteral("全部")});
    pick(0);
    const QStringList empty(5);
    QCOMPARE(valueColumns(), (QList<QStringList>{empty, empty, empty}));
    QCOMPARE(columnTexts(*grid(), 0, 0).first(), QStringLiteral("总计支出："));
    QVERIFY(takeShownMessages().isEmpty());
}

void TestLedgerSummaryWindow::periodSums_data()
{
    QTest::addColumn<LocalDateTime>("now");
    QTest::addColumn<QList<Entry>>("entries");
    // All time, this month, last month, this year, last year.
    QTest::addColumn<QStringList>("sums");

    // Traced at 2024-03-15: all time adds every amount, 137.25, including the 2025 entry. This
    // month is 10 + 1.25, and last month is the 2 from Feb 29. This year is 10 + 1.25 + 2 + 4 =
    // 17.25, since 2025 is excluded, and last year is 8 + 16 = 24.
    QTest::newRow("mid March of a leap year")
        << at(2024, 3, 15, 10, 0)
        << QList<Entry>{{at(2024, 3, 1), 10},  {at(2024, 3, 31), 1.25}, {at(2024, 2, 29, 23, 59, 59), 2},
                        {at(2024, 1, 1), 4},   {at(2023, 12, 31), 8},   {at(2023, 1, 1), 16},
                        {at(2022, 3, 15), 32}, {at(2025, 3, 15), 64}}
        << QStringList{"137.25", "11.25", "2", "17.25", "24"};
    // At midnight on 2025-01-01, last month is December 2024 with 2 + 4 = 6. Last year is 2024
    // with 2 + 4 + 8 + 16 = 30.
    QTest::newRow("New Year's Day at midnight")
        << at(2025, 1, 1)
        << QList<Entry>{{at(2025, 1, 1), 1},   {at(2024, 12, 31, 23, 0), 2}, {at(2024, 12, 1), 4},
                        {at(2024, 11, 30), 8}, {at(2024, 1, 1), 16},         {at(2023, 12, 31), 32}}
        << QStringList{"63", "1", "6", "1", "30"};
    // Last month is February, 1 + 2 = 3, and not a date one month back. No entry falls in 2023, so
    // the last-year cell stays empty rather than showing 0.
    QTest::newRow("the 31st: last month is the calendar month before")
        << at(2024, 3, 31, 23, 59, 59)
        << QList<Entry>{{at(2024, 2, 29), 1}, {at(2024, 2, 1), 2}, {at(2024, 3, 1), 4}, {at(2024, 1, 31), 8}}
        << QStringList{"15", "4", "3", "15", ""};
    QTest::newRow("New Year's Eve") << at(2024, 12, 31, 23, 59, 59)
                                    << QList<Entry>{{at(2024, 12, 31), 1},
                                                    {at(2024, 11, 30), 2},
                                                    {at(2023, 12, 31), 4},
                                                    {at(2025, 1, 1), 8}}
                                    << QStringList{"15", "1", "2", "3", "4"};
    // 2024-03-20 and 2024-11-01 lie after the fixed now yet still count in this month and this
    // year. The 2030 entry counts only in the total.
    QTest::newRow("entries in the future count where they fall")
        << at(2024, 3, 15, 10, 0)
        << QList<Entry>{{at(2024, 3, 20), 1}, {at(2024, 11, 1), 2}, {at(2030, 3, 15), 4}}
        << QStringList{"7", "1", "", "3", ""};
    // A month is told by the text of its year and month: 0201-12 reads "20112" like 2011-02, and
    // 0201-11 reads "20111" like 2011-01.
    QTest::newRow("months of other years with the same month text")
        << at(2011, 2, 10) << QList<Entry>{{at(201, 12, 5), 1},  {at(2011, 2, 1), 2},    {at(2011, 1, 15), 4},
                                           {at(201, 11, 30), 8}, {at(2010, 12, 31), 16}, {at(201, 2, 1), 32}}
        << QStringList{"63", "3", "12", "6", "16"};
    // This year at 9999 is 1 + 2 + 8 = 11, and last month, November, holds only the 2.
    QTest::newRow("the last moment a ledger holds") << at(9999, 12, 31, 23, 59, 59)
                                                    << QList<Entry>{{at(9999, 12, 1), 1},
                                                                    {at(9999, 11, 30, 23, 59, 59), 2},
                                                                    {at(9998, 12, 31), 4},
                                                                    {at(9999, 1, 1), 8}}
                                                    << QStringList{"15", "1", "2", "11", "4"};
    // Last month is 0099-12, whose text "9912" is also that of 0991-02.
    QTest::newRow("the first year a ledger holds")
        << at(100, 1, 15)
        << QList<Entry>{{at(100, 1, 1), 1}, {at(100, 12, 31), 2}, {at(991, 2, 10), 4}, {at(991, 12, 1), 8}}
        << QStringList{"15", "1", "4", "3", ""};
}

void TestLedgerSummaryWindow::periodSums()
{
    QFETCH(LocalDateTime, now);
    QFETCH(QList<Entry>, entries);
    QFETCH(QStringList, sums);
    // Expense and income are one piece of code: each kind alone fills its own column.
    for (const EntryKind kind : {EntryKind::Expense, EntryKind::Income}) {
        TestLedger ledger;
        addEntries(ledger, kind, entries);
        Clock::setFixed(now);
        openWindow();

        const QStringList empty(5);
        const bool expense = kind == EntryKind::Expense;
        QCOMPARE(columnTexts(*grid(), 1, 0), expense ? sums : empty);
        QCOMPARE(columnTexts(*grid(), 3, 0), expense ? empty : sums);
        // Resetting here destroys the window before this iteration's ledger leaves scope.
        m_window.reset();
    }
}

void TestLedgerSummaryWindow::zeroEmptyAndBalance()
{
    TestLedger ledger;
    addEntries(ledger, EntryKind::Expense,
               {{at(2024, 3, 2), 1.5}, {at(2024, 3, 3), -1.5}, {at(2023, 5, 1), 3.5}});
    addEntries(ledger, EntryKind::Income, {{at(2024, 3, 4), 10}, {at(2024, 2, 4), 0.25}});
    openWindow();

    // Entries of 1.5 and -1.5 this month sum to a shown 0, not an empty cell. Last month has no
    // expense and stays empty.
    QCOMPARE(columnTexts(*grid(), 1, 0), (QStringList{"3.5", "0", "", "0", "3.5"}));
    QCOMPARE(columnTexts(*grid(), 3, 0), (QStringList{"10.25", "10", "0.25", "10.25", ""}));
    // Balance: income minus expense, an empty side counting as 0, nothing when both are empty.
    QCOMPARE(columnTexts(*grid(), 5, 0), (QStringList{"6.75", "10", "0.25", "10.25", "-3.5"}));
    for (const int column : {1, 3, 5})
        QCOMPARE(columnAlignment(*grid(), column), Qt::AlignRight);
    QCOMPARE(columnAlignment(*grid(), 0), Qt::AlignLeft);
}

void TestLedgerSummaryWindow::sumsAreExactDecimals()
{
    TestLedger ledger;
    // A single-precision sum would stay at 16777216.
    addEntries(ledger, EntryKind::Expense,
               {{at(2024, 3, 1), 16777216.0},
                {at(2024, 3, 2), 1},
                {at(2024, 3, 3), 1},
                {at(2024, 2, 1), 0.1},
                {at(2023, 5, 1), 12.5},
                {at(2023, 6, 1), -0.25},
                {at(2023, 7, 1), 0}});
    QList<Entry> tenths(10, {at(2024, 1, 1), 0.1});
    tenths.append({at(2024, 2, 2), 0.3});
    tenths.append({at(2023, 8, 1), -12.25});
    addEntries(ledger, EntryKind::Income, tenths);
    openWindow();

    // Expense: 16777216 + 1 + 1 = 16777218 this month, adding 0.1 from February gives 16777218.1
    // this year, and 12.5 - 0.25 + 0 = 12.25 last year. The total is 16777230.35.
    QCOMPARE(columnTexts(*grid(), 1, 0),
             (QStringList{"16777230.35", "16777218", "0.1", "16777218.1", "12.25"}));
    // Ten tenths in January must make exactly 1, so this year reads 1.3. Adding the doubles one
    // after another would drift below 1.
    QCOMPARE(columnTexts(*grid(), 3, 0), (QStringList{"-10.95", "", "0.3", "1.3", "-12.25"}));
    // The balances, 0.3 income against 0.1 expense among them, are exact too.
    QCOMPARE(columnTexts(*grid(), 5, 0),
             (QStringList{"-16777241.3", "-16777218", "0.2", "-16777216.8", "-24.5"}));
}

// Large amounts with fractions give long texts: the cells must show them whole, balance included,
// not cut off.
void TestLedgerSummaryWindow::longSumsAreShownWhole()
{
    TestLedger ledger;
    addEntries(ledger, EntryKind::Expense, {{at(2024, 3, 1), 8388607.5}});
    addEntries(ledger, EntryKind::Income, {{at(2024, 3, 2), 0.25}});
    openWindow();
    // Cell widths are only settled once the window is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));

    // Rows 0, 1 and 3 are checked because both sides are filled there. Rows 2 and 4 are empty in
    // this ledger.
    QTableView* view = grid()->view();
    const QFontMetrics metrics = view->fontMetrics();
    // 0.25 - 8388607.5 gives the longest text, the balance.
    QCOMPARE(view->model()->index(0, 5).data().toString(), QStringLiteral("-8388607.25"));
    for (const int row : {0, 1, 3}) {
        for (const int column : {1, 3, 5}) {
            const QModelIndex cell = view->model()->index(row, column);
            const QString text = cell.data().toString();
            QVERIFY(!text.isEmpty());
            QVERIFY2(view->visualRect(cell).width() > metrics.horizontalAdvance(text),
                     qPrintable(QStringLiteral("cut off: ") + text));
        }
    }
}

void TestLedgerSummaryWindow::memberSelection()
{
    TestLedger ledger;
    // The list becomes 0 全部, 1 张三, 2 李四, 3 王五, 4 全部, 5 张三.
    addMembers(ledger, {QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五"),
                        QStringLiteral("全部"), QStringLiteral("张三")});
    addEntries(ledger, EntryKind::Expense,
               {{at(2024, 3, 1), 1, QStringLiteral("张三")},
                {at(2024, 2, 1), 2, QStringLiteral("李四")},
                {at(2024, 3, 5), 4, QStringLiteral("张三 ")},
                {at(2023, 3, 5), 8, QStringLiteral("全部")}});
    addEntries(ledger, EntryKind::Income,
               {{at(2024, 3, 9), 16, QStringLiteral("李四")}, {at(2023, 7, 9), 32, QStringLiteral("张三")}});
    openWindow();
    // Everyone's expense this month is 1 + 4, the 张三 entry and the 张三-with-a-space entry. Last
    // year's 8 comes from the entry whose member is 全部.
    const QList<QStringList> everyone = {
        {"15", "5", "2", "7", "8"}, {"48", "16", "", "16", "32"}, {"33", "11", "-2", "9", "24"}};
    QCOMPARE(valueColumns(), everyone);

    // Byte for byte: "张三 " with its trailing space is someone else.
    pick(1);
    // Only the exact 张三 rows count: expense 1 this month and income 32 last year. That gives
    // balances 32 - 1 = 31 and -1.
    const QList<QStringList> zhang = {
        {"1", "1", "", "1", ""}, {"32", "", "", "", "32"}, {"31", "-1", "", "-1", "32"}};
    QCOMPARE(valueColumns(), zhang);
    // The duplicate item gives the same sums.
    pick(5);
    QCOMPARE(valueColumns(), zhang);

    // A member without entries: nothing of the previous view remains.
    pick(3);
    const QStringList empty(5);
    QCOMPARE(valueColumns(), (QList<QStringList>{empty, empty, empty}));

    // The test is on the text: the member named "全部" shows everyone.
    pick(4);
    QCOMPARE(valueColumns(), everyone);
    pick(2);
    // 李四: expense 2 last month and income 16 this month, so the balances are 14, 16, -2, 14, and
    // empty.
    QCOMPARE(valueColumns(),
             (QList<QStringList>{
                 {"2", "", "2", "2", ""}, {"16", "16", "", "16", ""}, {"14", "16", "-2", "14", ""}}));
    pick(0);
    QCOMPARE(valueColumns(), everyone);
    // The labels stay through every view.
    QCOMPARE(grid()->cellText(2, 4), QStringLiteral("上月余额："));
}

void TestLedgerSummaryWindow::onlyAPickRecomputes()
{
    TestLedger ledger;
    addMembers(ledger, {QStringLiteral("李四")});
    addEntries(ledger, EntryKind::Expense, {{at(2024, 3, 1), 1, QStringLiteral("张三")}});
    openWindow();

    // A programmatic setCurrentIndex raises no activation. The grid keeps everyone's sums, here
    // 张三's 1, though 李四 is shown.
    memberList()->setCurrentIndex(1);
    QCOMPARE(grid()->cellText(0, 1), QStringLiteral("1"));
    // Re-picking the current item recomputes for 李四, who has no entries, so the cell empties.
    pick(1);
    QCOMPARE(grid()->cellText(0, 1), QString());
}

void TestLedgerSummaryWindow::eachPickReadsTheTablesAgain()
{
    TestLedger ledger;
    addEntries(ledger, EntryKind::Income, {{at(2024, 3, 1), 1}});
    openWindow();
    QCOMPARE(grid()->cellText(1, 3), QStringLiteral("1"));

    // The grid still shows 1 because nothing rereads the tables until a pick.
    addEntries(ledger, EntryKind::Income, {{at(2024, 3, 2), 2}});
    QCOMPARE(grid()->cellText(1, 3), QStringLiteral("1"));
    // Index 0 is already current, so this goes through the emitted activation. The reread gives 1
    // + 2 = 3.
    pick(0);
    QCOMPARE(grid()->cellText(1, 3), QStringLiteral("3"));
}

void TestLedgerSummaryWindow::randomLedgersMatchTheLiteralPasses_data()
{
    QTest::addColumn<LocalDateTime>("now");
    QTest::addColumn<quint32>("seed");
    // Fixed seeds make each random ledger the same on every run.
    QTest::newRow("March of a leap year") << at(2024, 3, 15, 10, 0) << 1u;
    QTest::newRow("New Year's Day at midnight") << at(2025, 1, 1) << 2u;
    QTest::newRow("New Year's Eve") << at(2024, 12, 31, 23, 59, 59) << 3u;
    QTest::newRow("the 29th of February") << at(2024, 2, 29, 12, 0) << 4u;
    // Month keys are texts: 0203 and November reads like 2031 and January.
    QTest::newRow("January 2031") << at(2031, 1, 10) << 5u;
}

void TestLedgerSummaryWindow::randomLedgersMatchTheLiteralPasses()
{
    QFETCH(LocalDateTime, now);
    QFETCH(quint32, seed);
    Clock::setFixed(now);
    QRandomGenerator random(seed);
    // The names cover a quote for the SQL quoting, a date-like text, the empty string, a trailing
    // space and the literal 全部.
    const QStringList members = {QStringLiteral("张三"),
                                 QStringLiteral("李四"),
                                 QStringLiteral("张三 "),
                                 QStringLiteral("全部"),
                                 QStringLiteral("O'Brien"),
                                 QStringLiteral("2024-03-01"),
                                 QString()};
    const auto randomDate = [&] {
        // In one case of ten the date is in 0203-11, whose month key can collide with the current
        // one. In another it is unset. Otherwise it falls from 800 days before to 399 days after
        // today's date.
        switch (random.bounded(10)) {
        case 0:
            return at(203, 11, 1 + random.bounded(30));
        case 1:
            return LocalDateTime(); // unset
        default:
            return now.dayOnly().addDays(random.bounded(-800, 400));
        }
    };
    const auto randomAmount = [&]() -> double {
        // The mix covers signed cents, large fractional values below 1e7, tenths from 0.1 to 2.9,
        // negative zero and positive cents up to 999.99.
        switch (random.bounded(6)) {
        case 0:
            return double(random.bounded(-5000, 5000)) / 100.0;
        case 1:
            return random.generateDouble() * 1e7;
        case 2:
            return double(random.bounded(1, 30)) / 10.0;
        case 3:
            return -0.0;
        default:
            return double(random.bounded(1, 100000)) / 100.0;
        }
    };

    TestLedger ledger;
    addMembers(ledger, members);
    for (const EntryKind kind : {EntryKind::Expense, EntryKind::Income}) {
        QList<Entry> entries;
        for (int i = 0; i < 400; ++i) {
            LocalDateTime date = randomDate();
            // A time of day must not move an entry to another period.
            if (date != LocalDateTime() && random.bounded(4) == 0)
                date = LocalDateTime::fromSeconds(date.seconds() + random.bounded(86400));
            entries.append({date, randomAmount(), members[random.bounded(int(members.size()))]});
        }
        addEntries(ledger, kind, entries);
    }
    openWindow();
    // LiteralSummary computes the expected sums on its own, and nullopt means every member.
    LiteralSummary literal;

    QCOMPARE(valueColumns(), literal.sums(std::nullopt));
    // Item 0 was checked just above. Each stored member, duplicates and the stored 全部 included, is
    // then picked in turn, and 全部 maps to nullopt.
    for (int index = 1; index < memberList()->count(); ++index) {
        pick(index);
        const QString member = memberList()->currentText();
        const bool everyone = member == QStringLiteral("全部");
        QCOMPARE(valueColumns(), literal.sums(everyone ? std::nullopt : std::optional<QString>(member)));
    }
    // Going back to item 0 from the last item must restore everyone's sums.
    pick(0);
    QCOMPARE(valueColumns(), literal.sums(std::nullopt));
}

// Creates the application and runs every private slot. The moc include is needed because the
// Q_OBJECT class is declared in this file.
QTEST_MAIN(TestLedgerSummaryWindow)
#include "test_ledgersummarywindow.moc"
