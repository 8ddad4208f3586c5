#include "ledgersummarywindow.h"

#include "clock.h"
#include "formname.h"
#include "gridcontrol.h"
#include "ledgerschema.h"
#include "moneysum.h"
#include "system.h"
#include "textforms.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

namespace {

const QString allMembers = QStringLiteral("全部");

constexpr int periodCount = 5;
constexpr int columnCount = 6;
constexpr int expenseColumn = 1;
constexpr int incomeColumn = 3;
constexpr int balanceColumn = 5;
constexpr int designRowHeight = 30;
constexpr int designColumnWidth = 90;

// Columns 0, 2 and 4 of each period's row.
const std::array<std::array<const char16_t*, 3>, periodCount> labels = {{
    {u"总计支出：", u"总计收入：", u"账户余额："},
    {u"本月支出：", u"本月收入：", u"本月余额："},
    {u"上月支出：", u"上月收入：", u"上月余额："},
    {u"本年支出：", u"本年收入：", u"本年余额："},
    {u"上年支出：", u"上年收入：", u"上年余额："},
}};

constexpr std::array<LedgerSummaryWindow::Period, periodCount> periods = {
    LedgerSummaryWindow::Period::AllTime, LedgerSummaryWindow::Period::ThisMonth,
    LedgerSummaryWindow::Period::LastMonth, LedgerSummaryWindow::Period::ThisYear,
    LedgerSummaryWindow::Period::LastYear};

int valueColumn(EntryKind kind)
{
    return kind == EntryKind::Expense ? expenseColumn : incomeColumn;
}

// The decimal text of the year followed directly by that of the month, compared as text: it
// tells months apart the way the ledger always has, also for years of other lengths.
class MonthKey final
{
public:
    MonthKey(std::int64_t year, int month)
    {
        char* end = std::to_chars(m_text.data(), m_text.data() + m_text.size(), year).ptr;
        end = std::to_chars(end, m_text.data() + m_text.size(), month).ptr;
        m_length = static_cast<std::size_t>(end - m_text.data());
    }
    bool operator==(const MonthKey& other) const { return view() == other.view(); }

private:
    std::string_view view() const { return {m_text.data(), m_length}; }
    std::array<char, 32> m_text{};
    std::size_t m_length = 0;
};

MonthKey monthKeyOf(const CivilDate& date)
{
    return {date.year, date.month};
}

// The year and month one calendar month before a date: December of the year before in January.
MonthKey monthKeyBefore(const CivilDate& date)
{
    return date.month == 1 ? MonthKey(date.year - 1, 12) : MonthKey(date.year, date.month - 1);
}

} // namespace

LedgerSummaryWindow::LedgerSummaryWindow(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("总账明细"));
    buildControls();
    connectEvents();
    onCreated();
}

LedgerSummaryWindow::~LedgerSummaryWindow() = default;

void LedgerSummaryWindow::buildControls()
{
    m_memberLabel = named(new QLabel(QStringLiteral("记账人："), this), QStringLiteral("标签1"));
    m_memberList = named(new QComboBox(this), QStringLiteral("组合框1"));
    m_memberList->addItem(allMembers);
    m_memberList->setMinimumWidth(120);
    m_memberList->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_groupBox = named(new QGroupBox(QStringLiteral("总账列表"), this), QStringLiteral("分组框1"));
    m_grid = named(new GridControl(periodCount, columnCount, false, m_groupBox), QStringLiteral("高级表格1"));
    setUpGrid();

    auto* memberRow = new QHBoxLayout;
    memberRow->setSpacing(8);
    memberRow->addWidget(m_memberLabel);
    memberRow->addWidget(m_memberList);
    memberRow->addStretch(1);

    auto* groupLayout = new QVBoxLayout(m_groupBox);
    groupLayout->setContentsMargins(8, 8, 8, 8);
    groupLayout->addWidget(m_grid);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    layout->addLayout(memberRow);
    layout->addWidget(m_groupBox, 1);

    resize(QSize(581, 271).expandedTo(sizeHint()));
}

// Row height of the design, grown with the font; five rows and six columns always fill the box,
// and a larger window gives them more room.
void LedgerSummaryWindow::setUpGrid()
{
    QTableView* view = m_grid->view();
    const int rowHeight = std::max(designRowHeight, view->fontMetrics().height() + 12);
    for (QHeaderView* header : {view->verticalHeader(), view->horizontalHeader()})
        header->setSectionResizeMode(QHeaderView::Stretch);
    view->verticalHeader()->setMinimumSectionSize(rowHeight);
    fitColumnsToTexts();

    // Disabled, yet as readable as an enabled grid: only input is taken away.
    QPalette palette = view->palette();
    for (const QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::Base})
        palette.setColor(QPalette::Disabled, role, palette.color(QPalette::Active, role));
    view->setPalette(palette);
}

// Every column at least the design width and as wide as the widest text the grid shows, labels
// and sums alike (a double sum such as 12345.669921875 is long), so nothing is cut off; the window
// grows with the grid when it must.
void LedgerSummaryWindow::fitColumnsToTexts()
{
    QTableView* view = m_grid->view();
    const QFontMetrics metrics = view->fontMetrics();
    const QAbstractItemModel* model = view->model();
    int columnWidth = designColumnWidth;
    for (const auto& rowLabels : labels)
        for (const char16_t* label : rowLabels)
            columnWidth = std::max(columnWidth, metrics.horizontalAdvance(QString::fromUtf16(label)) + 16);
    for (int row = 0; row < model->rowCount(); ++row)
        for (int column = 0; column < model->columnCount(); ++column)
            columnWidth = std::max(columnWidth,
                                   metrics.horizontalAdvance(model->index(row, column).data().toString()) + 16);
    for (int column = 0; column < columnCount; ++column)
        m_grid->setColumnWidth(column, columnWidth);
    view->horizontalHeader()->setMinimumSectionSize(columnWidth);
    const int frame = 2 * view->frameWidth();
    m_grid->setMinimumSize(columnCount * columnWidth + frame,
                           periodCount * view->verticalHeader()->minimumSectionSize() + frame);
}

void LedgerSummaryWindow::connectEvents()
{
    // The user's pick, not every change of the current item.
    connect(m_memberList, &QComboBox::activated, this, &LedgerSummaryWindow::onMemberSelected);
}

void LedgerSummaryWindow::onCreated()
{
    for (int row = 0; row < periodCount; ++row)
        for (int i = 0; i < 3; ++i)
            m_grid->setCellText(row, 2 * i, QString::fromUtf16(labels[std::size_t(row)][std::size_t(i)]));
    m_grid->setBlockStyle(0, 0, periodCount - 1, columnCount - 1, 2);
    for (const int column : {expenseColumn, incomeColumn, balanceColumn}) {
        m_grid->setColumnKind(column, ColumnKind::Number);
        m_grid->setColumnOption(column, 2);
    }
    // The balance is income minus expense, kept by the grid itself.
    m_grid->setComputedColumn(incomeColumn, expenseColumn, 2, balanceColumn);
    m_grid->setEnabled(false);

    if (m_members.open(Ledger::memberTable)) {
        m_members.recordset.moveLast();
        fillMemberCombo();
    }
    // "now" is read once for all the sums: no one could tell the readings of one action apart.
    const LocalDateTime now = Clock::now();
    if (m_expenses.open(namesOf(EntryKind::Expense).entryTable))
        sumAllPeriods(EntryKind::Expense, Members::All, now);
    if (m_incomes.open(namesOf(EntryKind::Income).entryTable))
        sumAllPeriods(EntryKind::Income, Members::All, now);
    fitColumnsToTexts();
}

void LedgerSummaryWindow::fillMemberCombo()
{
    // Walking backwards and inserting each name right after "全部" lists them in stored order.
    Recordset& members = m_members.recordset;
    const int count = members.recordCount();
    for (int i = 0; i < count; ++i) {
        m_memberList->insertItem(1, members.readText(Ledger::memberNameField));
        members.movePrevious();
    }
}

void LedgerSummaryWindow::onMemberSelected()
{
    for (const int column : {expenseColumn, incomeColumn, balanceColumn})
        m_grid->clearBlock(0, column, periodCount - 1, column);
    // The test is on the text: a member named "全部" shows everyone's sums.
    const Members members = m_memberList->currentText() == allMembers ? Members::All : Members::Chosen;
    const LocalDateTime now = Clock::now();
    sumAllPeriods(EntryKind::Expense, members, now);
    sumAllPeriods(EntryKind::Income, members, now);
    fitColumnsToTexts();
}

void LedgerSummaryWindow::sumAllPeriods(EntryKind kind, Members members, const LocalDateTime& now)
{
    entries(kind).moveFirst();
    sumPeriods(kind, members, periods, now);
}

Recordset& LedgerSummaryWindow::entries(EntryKind kind)
{
    return kind == EntryKind::Expense ? m_expenses.recordset : m_incomes.recordset;
}

void LedgerSummaryWindow::sumInto(EntryKind kind, Period period, Members members)
{
    sumPeriods(kind, members, {&period, 1}, Clock::now());
}

void LedgerSummaryWindow::sumPeriods(EntryKind kind, Members members, std::span<const Period> wanted,
                                     const LocalDateTime& now)
{
    Recordset& records = entries(kind);
    const int memberIndex = records.fieldIndex(Ledger::memberField);
    const int dateIndex = records.fieldIndex(Ledger::dateField);
    const int amountIndex = records.fieldIndex(namesOf(kind).amountField);
    const QString member = m_memberList->currentText();
    const CivilDate today = now.civilDate();
    const int column = valueColumn(kind);

    // Each cell is a running sum. The sums are exact, so adding every passing amount to the cell's
    // text and writing the cell once gives the same text as reading and rewriting the cell at every
    // passing entry, without doing so.
    std::array<MoneySum, periodCount> sums;
    std::array<bool, periodCount> added{};
    for (const Period period : wanted)
        sums[std::size_t(period)].add(m_grid->cellText(static_cast<int>(period), column));
    const int count = records.recordCount();
    for (int i = 0; i < count; ++i, records.moveNext()) {
        if (members == Members::Chosen && records.readText(memberIndex) != member)
            continue;
        const QString amount = records.readText(amountIndex);
        const CivilDate day = records.readDateTime(dateIndex).civilDate();
        for (const Period period : wanted) {
            if (inPeriod(period, day, today)) {
                sums[std::size_t(period)].add(amount);
                added[std::size_t(period)] = true;
            }
        }
    }
    for (const Period period : wanted)
        if (added[std::size_t(period)])
            m_grid->setCellText(static_cast<int>(period), column, sums[std::size_t(period)].text());
}

bool LedgerSummaryWindow::inPeriod(Period period, const CivilDate& day, const CivilDate& today)
{
    switch (period) {
    case Period::AllTime:
        return true;
    case Period::ThisMonth:
        return monthKeyOf(day) == monthKeyOf(today);
    case Period::LastMonth:
        return monthKeyOf(day) == monthKeyBefore(today);
    case Period::ThisYear:
        return day.year == today.year;
    case Period::LastYear:
        return day.year == today.year - 1;
    }
    return false;
}
