#include "ledgersummarywindow.h"

#include "busyledgeraction.h"
#include "clock.h"
#include "formname.h"
#include "gridcontrol.h"
#include "ledgerschema.h"
#include "moneysum.h"
#include "namelists.h"
#include "screenfit.h"
#include "showntext.h"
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
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

using Wide = __int128;

// Seconds since the ledger's day 0 (1899-12-30) at the start of the first day of a month; any
// year, with room to spare.
Wide monthStartSeconds(Wide year, int month)
{
    // Days from the civil date, counting years from March so that a leap day ends its year.
    const Wide shiftedYear = month <= 2 ? year - 1 : year;
    const Wide era = (shiftedYear >= 0 ? shiftedYear : shiftedYear - 399) / 400;
    const Wide yearOfEra = shiftedYear - era * 400;
    const int dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5;
    const Wide dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const Wide daysSince1970 = era * 146097 + dayOfEra - 719468;
    return (daysSince1970 + 25569) * LocalDateTime::secondsPerDay;
}

// A stretch of stored date values, first and last second included. A day's seconds give its
// civil date in order, so the dates of whole months or years are one stretch of seconds each.
struct SecondsRange
{
    std::int64_t first = 0;
    std::int64_t last = -1;

    // From the start of one month up to the start of another.
    static SecondsRange between(Wide begin, Wide end)
    {
        constexpr Wide lowest = std::numeric_limits<std::int64_t>::min();
        constexpr Wide highest = std::numeric_limits<std::int64_t>::max();
        return {static_cast<std::int64_t>(std::clamp(begin, lowest, highest)),
                static_cast<std::int64_t>(std::clamp(end - 1, lowest, highest))};
    }
    bool contains(std::int64_t seconds) const { return first <= seconds && seconds <= last; }
};

// The decimal text of the year followed directly by that of the month. The ledger has always told
// months apart by this text alone, so months of different years can share it: 0201-12 and 2011-02
// both read "20112".
std::string monthKey(std::int64_t year, int month)
{
    std::array<char, 32> text{};
    char* end = std::to_chars(text.data(), text.data() + text.size(), year).ptr;
    end = std::to_chars(end, text.data() + text.size(), month).ptr;
    return {text.data(), end};
}

// Whether a text is the decimal text of a year, as monthKey writes it: no leading zero, no "-0".
std::optional<std::int64_t> yearOfText(std::string_view text)
{
    const std::string_view digits = text.starts_with('-') ? text.substr(1) : text;
    if (digits.empty() || (digits.front() == '0' && (digits.size() > 1 || text.size() > digits.size())))
        return std::nullopt;
    std::int64_t year = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), year);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return year;
}

// The dates whose month key is the given one, as one stretch per month: a month text is "1" to
// "12", so a key splits into a year and a month in at most two ways.
std::vector<SecondsRange> monthsOfKey(std::string_view key)
{
    std::vector<SecondsRange> ranges;
    for (const std::size_t monthLength : {std::size_t(1), std::size_t(2)}) {
        if (key.size() <= monthLength)
            continue;
        const std::string_view monthText = key.substr(key.size() - monthLength);
        int month = 0;
        std::from_chars(monthText.data(), monthText.data() + monthText.size(), month);
        if (monthText.front() == '0' || month < 1 || month > 12)
            continue;
        if (const auto year = yearOfText(key.substr(0, key.size() - monthLength))) {
            const Wide begin = monthStartSeconds(*year, month);
            const Wide end =
                month == 12 ? monthStartSeconds(Wide(*year) + 1, 1) : monthStartSeconds(*year, month + 1);
            ranges.push_back(SecondsRange::between(begin, end));
        }
    }
    return ranges;
}

SecondsRange yearRange(std::int64_t year)
{
    return SecondsRange::between(monthStartSeconds(year, 1), monthStartSeconds(Wide(year) + 1, 1));
}

// The stored date values a period takes, as seen on one day.
std::vector<SecondsRange> periodRanges(LedgerSummaryWindow::Period period, const CivilDate& today)
{
    using Period = LedgerSummaryWindow::Period;
    switch (period) {
    case Period::AllTime:
        return {SecondsRange::between(std::numeric_limits<std::int64_t>::min(),
                                      Wide(std::numeric_limits<std::int64_t>::max()) + 1)};
    case Period::ThisMonth:
        return monthsOfKey(monthKey(today.year, today.month));
    case Period::LastMonth:
        // One calendar month before: December of the year before in January.
        return monthsOfKey(today.month == 1 ? monthKey(today.year - 1, 12)
                                            : monthKey(today.year, today.month - 1));
    case Period::ThisYear:
        return {yearRange(today.year)};
    case Period::LastYear:
        return {yearRange(today.year - 1)};
    }
    return {};
}

// A record's amount goes into one part: the one of the set of periods it falls in, a set of bits
// by the periods' places in the pass. A period's sum is the sum of the parts whose set holds it;
// the sums are exact, so the parts give the same sum as adding each amount to each of its
// periods, with one addition a record.
struct PeriodPart
{
    MoneySum sum;
    bool added = false;
};
using PeriodParts = std::array<PeriodPart, std::size_t(1) << periodCount>;

// Adds the parts that hold the period at a place of the pass; false when none took an entry.
bool addPartsOfPeriod(const PeriodParts& parts, std::size_t place, MoneySum& sum)
{
    bool added = false;
    for (std::size_t periodSet = 0; periodSet < parts.size(); ++periodSet) {
        if ((periodSet >> place & 1) != 0 && parts[periodSet].added) {
            sum.add(parts[periodSet].sum.text());
            added = true;
        }
    }
    return added;
}

bool inRanges(const std::vector<SecondsRange>& ranges, std::int64_t seconds)
{
    return std::any_of(ranges.begin(), ranges.end(),
                       [&](const SecondsRange& range) { return range.contains(seconds); });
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
    m_memberList = named(new NameList(this), QStringLiteral("组合框1"));
    m_memberList->addItem(allMembers);
    m_memberList->setMinimumWidth(120);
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
    fitOnScreen(this);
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
            columnWidth = std::max(
                columnWidth, metrics.horizontalAdvance(model->index(row, column).data().toString()) + 16);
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
    // Each name right after "全部".
    insertNamesFromLast(m_members.recordset, Ledger::memberNameField, {m_memberList}, 1);
}

void LedgerSummaryWindow::onMemberSelected()
{
    // A ledger held by another program keeps the sums shown.
    const BusyLedgerAction action(this);
    for (const EntryKind kind : {EntryKind::Expense, EntryKind::Income})
        entries(kind).moveFirst();
    if (action.busy())
        return;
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
    const std::shared_ptr<const TableRows> rows = records.rows();
    const int memberIndex = records.fieldIndex(Ledger::memberField);
    const int dateIndex = records.fieldIndex(Ledger::dateField);
    const int amountIndex = records.fieldIndex(namesOf(kind).amountField);
    const int count = rows->count();
    // A number field reads as the text of its value: the value is summed without the text.
    const bool amountIsNumber = count > 0 && amountIndex >= 0 && rows->kind(amountIndex) == FieldKind::Double;
    const QString member = m_memberList->currentText();
    const int column = valueColumn(kind);

    Q_ASSERT(wanted.size() <= std::size_t(periodCount));
    // Each period's dates worked out once: a record is placed by its stored seconds alone.
    const CivilDate today = now.civilDate();
    std::vector<std::vector<SecondsRange>> dates;
    dates.reserve(wanted.size());
    for (const Period period : wanted)
        dates.push_back(periodRanges(period, today));

    PeriodParts parts;

    // The pass reads the records from the current one on, as many as the table holds; a read
    // with no current record gives empty fields.
    const int start = records.position();
    const auto holds = [&](int record, int field) { return record >= 0 && record < count && field >= 0; };
    for (int record = start; record < start + count; ++record) {
        if (members == Members::Chosen &&
            !(holds(record, memberIndex) ? rows->readsAsText(record, memberIndex, member) : member.isEmpty()))
            continue;
        const std::int64_t seconds =
            holds(record, dateIndex) ? rows->readDateTime(record, dateIndex).seconds() : 0;
        std::size_t periodSet = 0;
        for (std::size_t i = 0; i < dates.size(); ++i)
            if (inRanges(dates[i], seconds))
                periodSet |= std::size_t(1) << i;
        if (periodSet == 0)
            continue;
        PeriodPart& part = parts[periodSet];
        if (!holds(record, amountIndex))
            part.sum.add(QString());
        else if (amountIsNumber)
            part.sum.addAmount(rows->readDouble(record, amountIndex));
        else
            part.sum.add(rows->readText(record, amountIndex));
        part.added = true;
    }
    records.moveTo(start + count);

    // Each cell is a running sum: adding the passing amounts to the cell's text and writing the
    // cell once gives the same text as reading and rewriting it at every passing entry.
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const int row = static_cast<int>(wanted[i]);
        MoneySum sum;
        sum.add(m_grid->cellText(row, column));
        if (addPartsOfPeriod(parts, i, sum))
            m_grid->setCellText(row, column, sum.text());
    }
}
