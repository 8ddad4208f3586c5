#include "exportprintwindow.h"

#include "busyledgeraction.h"
#include "clock.h"
#include "datepaircheck.h"
#include "dayscan.h"
#include "entrykind.h"
#include "filterpick.h"
#include "formname.h"
#include "gridcontrol.h"
#include "journalscan.h"
#include "ledgerschema.h"
#include "messagebox.h"
#include "moneysum.h"
#include "namelists.h"
#include "recordsgridsource.h"
#include "screenfit.h"
#include "showntext.h"
#include "textforms.h"
#include "workbook.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>
#include <optional>
#include <vector>

QString exportMemberFilter;
int exportDayCount = 0;

namespace {

const QString allItems = QStringLiteral("全部");
const QString workbookTitle = QStringLiteral("Tavrelbook表格");
const QString noSpreadsheetMessage = QStringLiteral("Excel 程序创建失败！可能没有安装Excel2000");
constexpr int columnCount = 7;
constexpr int expenseAmountColumn = 3;
constexpr int incomeAmountColumn = 5;

// Where each field of the journal stands in "记录集2", found once per pass.
struct JournalFields
{
    explicit JournalFields(const Recordset& rs)
        : date(rs.fieldIndex(Ledger::dateField)), member(rs.fieldIndex(Ledger::memberField)),
          expenseCategory(rs.fieldIndex(namesOf(EntryKind::Expense).categoryField)),
          expenseAmount(rs.fieldIndex(namesOf(EntryKind::Expense).amountField)),
          incomeCategory(rs.fieldIndex(namesOf(EntryKind::Income).categoryField)),
          incomeAmount(rs.fieldIndex(namesOf(EntryKind::Income).amountField)),
          description(rs.fieldIndex(Ledger::journalDescriptionField))
    {
    }
    int date, member, expenseCategory, expenseAmount, incomeCategory, incomeAmount, description;
};

// The query's reads of the journal, straight from the recordset's rows.
class JournalRows final : public JournalRecords
{
public:
    JournalRows(std::shared_ptr<const TableRows> rows, const JournalFields& fields)
        : m_rows(std::move(rows)), m_fields(fields)
    {
    }
    int count() const override { return m_rows->count(); }
    LocalDateTime date(int record) const override { return m_rows->readDateTime(record, m_fields.date); }
    bool isMember(int record, const QString& name) const override
    {
        return m_rows->readsAsText(record, m_fields.member, name);
    }
    bool hasCategory(int record, EntryKind kind) const override
    {
        const int field = kind == EntryKind::Expense ? m_fields.expenseCategory : m_fields.incomeCategory;
        return !m_rows->readsAsText(record, field, QString());
    }

private:
    std::shared_ptr<const TableRows> m_rows;
    JournalFields m_fields;
};

// The seven cells of the journal's records as the grid shows them. With a kind given, the other
// kind's category and amount are not read: they show as the empty text and the text of 0.
std::shared_ptr<const GridRowSource> journalRowSource(const Recordset& rs,
                                                      std::optional<EntryKind> kind = std::nullopt)
{
    using Form = RecordsGridSource::Form;
    const JournalFields f(rs);
    const bool expense = !kind || *kind == EntryKind::Expense;
    const bool income = !kind || *kind == EntryKind::Income;
    return std::make_shared<RecordsGridSource>(
        rs.rows(),
        std::vector<RecordsGridSource::Column>{{f.date, Form::Date},
                                               {f.member, Form::Text},
                                               {f.expenseCategory, expense ? Form::Text : Form::Empty},
                                               {f.expenseAmount, expense ? Form::Amount : Form::Zero},
                                               {f.incomeCategory, income ? Form::Text : Form::Empty},
                                               {f.incomeAmount, income ? Form::Amount : Form::Zero},
                                               {f.description, Form::Text}});
}

std::optional<EntryKind> kindOf(const QString& listText)
{
    for (const EntryKind kind : {EntryKind::Expense, EntryKind::Income})
        if (listText == namesOf(kind).word)
            return kind;
    return std::nullopt;
}

} // namespace

ExportPrintWindow::ExportPrintWindow(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("导出与打印"));
    buildControls();
    onCreated();
    // The date boxes hold their first values by now, so the check greets nobody.
    connectEvents();
}

ExportPrintWindow::~ExportPrintWindow() = default;

void ExportPrintWindow::buildControls()
{
    m_exportButton = named(new QPushButton(QStringLiteral("导出EXCEL"), this), QStringLiteral("超级按钮1"));
    m_exportButton->setToolTip(QStringLiteral("快速导出Excel文件"));
    m_printButton = named(new QPushButton(QStringLiteral("打印数据"), this), QStringLiteral("超级按钮2"));
    m_printButton->setToolTip(QStringLiteral("打印数据结果"));
    auto* buttons = new QHBoxLayout;
    // Two buttons side by side, apart enough to read as two.
    buttons->setSpacing(12);
    buttons->addSpacing(24);
    buttons->addWidget(m_exportButton);
    buttons->addWidget(m_printButton);
    buttons->addStretch(1);

    auto* resultBox = named(new QGroupBox(QStringLiteral("数据结果"), this), QStringLiteral("分组框2"));
    m_grid = named(new GridControl(1, columnCount, true, resultBox), QStringLiteral("高级表格1"));
    auto* resultLayout = new QVBoxLayout(resultBox);
    resultLayout->addWidget(m_grid);
    buildStatusBar();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 0);
    layout->addLayout(buttons);
    layout->addWidget(buildFilterBox());
    layout->addWidget(resultBox, 1);
    layout->addWidget(m_statusBar);

    move(50, 50);
    resize(QSize(788, 665).expandedTo(sizeHint()));
    fitOnScreen(this);
    // The grid takes its size now, before the window is shown, so the column widths follow from it.
    layout->activate();
    resultLayout->activate();
}

QGroupBox* ExportPrintWindow::buildFilterBox()
{
    auto* box = named(new QGroupBox(QStringLiteral("筛选条件"), this), QStringLiteral("分组框1"));
    m_memberList = named(new NameList(box, 5), QStringLiteral("组合框1"));
    m_kindList = named(new QComboBox(box), QStringLiteral("组合框2"));
    m_startBox = named(new QDateTimeEdit(box), QStringLiteral("日期框1"));
    m_endBox = named(new QDateTimeEdit(box), QStringLiteral("日期框2"));
    DateBox::setUp(m_startBox);
    DateBox::setUp(m_endBox);
    m_queryButton = named(new QPushButton(QStringLiteral("查询"), box), QStringLiteral("按钮1"));

    auto* row = new QHBoxLayout(box);
    const auto addLabelled = [&](const QString& formName, const QString& text, QWidget* control) {
        row->addWidget(named(new QLabel(text, box), formName));
        row->addWidget(control);
        row->addSpacing(8);
    };
    addLabelled(QStringLiteral("标签1"), QStringLiteral("记账人："), m_memberList);
    addLabelled(QStringLiteral("标签4"), QStringLiteral("收支类型："), m_kindList);
    addLabelled(QStringLiteral("标签2"), QStringLiteral("开始日期："), m_startBox);
    addLabelled(QStringLiteral("标签3"), QStringLiteral("结束日期："), m_endBox);
    row->addStretch(1);
    row->addWidget(m_queryButton);
    return box;
}

void ExportPrintWindow::buildStatusBar()
{
    m_statusBar = named(new QStatusBar(this), QStringLiteral("状态条1"));
    m_statusBar->setSizeGripEnabled(false);
    const int widths[columnCount] = {200, 60, 80, 60, 80, 60, 0};
    const QString texts[columnCount] = {QStringLiteral("                    记录数量："),
                                        QString(),
                                        QStringLiteral("  支出总计："),
                                        QString(),
                                        QStringLiteral("  收入总计："),
                                        QString(),
                                        QString()};
    for (int part = 0; part < columnCount; ++part) {
        auto* label = new QLabel(texts[part], m_statusBar);
        label->setMinimumWidth(widths[part]);
        // The last part takes what is left of the bar.
        m_statusBar->addWidget(label, part == columnCount - 1 ? 1 : 0);
        m_statusParts[std::size_t(part)] = label;
    }
}

void ExportPrintWindow::connectEvents()
{
    connect(m_queryButton, &QPushButton::clicked, this, &ExportPrintWindow::onQueryClicked);
    // A pick by the user, not every change of the current item.
    connect(m_memberList, &QComboBox::activated, this, &ExportPrintWindow::onMemberSelected);
    connect(m_exportButton, &QPushButton::clicked, this, &ExportPrintWindow::onExportExcelClicked);
    connect(m_printButton, &QPushButton::clicked, this, &ExportPrintWindow::onPrintClicked);
    m_datePair = new DatePairCheck(
        m_startBox, m_endBox, [this] { onStartDateChanged(); }, [this] { onEndDateChanged(); }, this);
}

// ---- creation -------------------------------------------------------------------------------

void ExportPrintWindow::onCreated()
{
    // The end box starts at now, so the pair is in order and a query lists today.
    DateBox::setQuietly(m_startBox, Clock::firstDayOfMonth());
    DateBox::setQuietly(m_endBox, Clock::now());
    m_kindList->addItems({allItems, namesOf(EntryKind::Expense).word, namesOf(EntryKind::Income).word});
    m_kindList->setCurrentIndex(0);
    m_memberList->addItem(allItems);
    m_memberList->setCurrentIndex(0);
    setUpGrid();

    if (m_members.open(Ledger::memberTable)) {
        m_members.recordset.moveLast();
        fillMemberCombo();
    }
    if (m_journal.open(Ledger::journalTable)) {
        m_journal.recordset.moveLast();
        loadAllRows();
    }
    updateRecordCount();
    updateExpenseTotal();
    updateIncomeTotal();
}

void ExportPrintWindow::setUpGrid()
{
    const QString headers[columnCount] = {Ledger::dateField,
                                          Ledger::memberField,
                                          namesOf(EntryKind::Expense).categoryField,
                                          namesOf(EntryKind::Expense).amountField,
                                          namesOf(EntryKind::Income).categoryField,
                                          namesOf(EntryKind::Income).amountField,
                                          QStringLiteral("备注说明")};
    for (int column = 0; column < columnCount; ++column)
        m_grid->setCellText(0, column, headers[column]);
    // Seven equal columns across the room beside the scroll bar, so the last is never under it.
    const int width = m_grid->columnRoomWidth() / columnCount;
    for (int column = 0; column < columnCount; ++column)
        m_grid->setColumnWidth(column, width);
    for (const int column : {expenseAmountColumn, incomeAmountColumn})
        m_grid->setColumnOption(column, 2);
    m_grid->setBlockColour(0, 0, 0, columnCount - 1, 0xFFFFFF);
    m_grid->setBlockStyle(0, 0, m_grid->rowCount(), columnCount - 1, 2);
}

void ExportPrintWindow::fillMemberCombo()
{
    // Each name right after "全部".
    insertNamesFromLast(m_members.recordset, Ledger::memberNameField, {m_memberList}, 1);
}

void ExportPrintWindow::loadAllRows()
{
    // From the current record (the last) backwards: the whole journal, the row stored last on top,
    // whatever the date boxes and lists show.
    Recordset& rs = m_journal.recordset;
    const int count = rs.recordCount();
    std::vector<int> records;
    records.reserve(std::size_t(count));
    for (int record = rs.position(); record > rs.position() - count; --record)
        records.push_back(record);
    m_grid->insertRows(1, journalRowSource(rs), records);
    rs.moveTo(rs.position() - count);
}

// ---- the query ------------------------------------------------------------------------------

void ExportPrintWindow::onQueryClicked()
{
    // A ledger held by another program keeps the rows shown.
    const BusyLedgerAction action(this);
    if (m_journal.recordset.isOpen())
        m_journal.recordset.moveFirst();
    if (action.busy())
        return;
    exportMemberFilter = memberPick().value_or(QString());
    // The days the boxes show, whatever time of day they keep.
    exportDayCount = static_cast<int>(
        scanDayCount(DateBox::value(m_startBox).dayOnly(), DateBox::value(m_endBox).dayOnly()));
    m_grid->clearDataRows();
    scanDays();
    updateRecordCount();
    updateExpenseTotal();
    updateIncomeTotal();
}

void ExportPrintWindow::scanDays()
{
    const LocalDateTime start = DateBox::value(m_startBox);

    Recordset& rs = m_journal.recordset;
    if (!rs.isOpen())
        return;
    // One pass over the journal reads what decides each row, nothing more; the grid makes the
    // texts of the listed rows when it shows them.
    const std::optional<EntryKind> kind = kindOf(m_kindList->currentText());
    rs.moveFirst();
    const JournalRows journal(rs.rows(), JournalFields(rs));
    rs.moveTo(journal.count());
    const std::vector<int> listed = journalQueryRows(journal, {start, exportDayCount, memberPick(), kind});
    m_grid->insertRows(m_grid->rowCount(), journalRowSource(rs, kind), listed);
}

void ExportPrintWindow::onMemberSelected()
{
    exportMemberFilter = memberPick().value_or(QString());
}

std::optional<QString> ExportPrintWindow::memberPick() const
{
    return pickedName(m_memberList);
}

void ExportPrintWindow::onStartDateChanged()
{
    m_datePair->checkStart(&Clock::firstDayOfMonth);
}

void ExportPrintWindow::onEndDateChanged()
{
    m_datePair->checkEnd();
}

// ---- status bar -----------------------------------------------------------------------------

void ExportPrintWindow::updateRecordCount()
{
    m_statusParts[1]->setText(QString::number(m_grid->rowCount() - 1));
}

void ExportPrintWindow::updateTotal(int part, int column)
{
    // The exact sum of the shown amounts; with no row the part stays empty.
    const bool hasRows = m_grid->rowCount() > 1;
    m_statusParts[std::size_t(part)]->setText(hasRows ? m_grid->columnSum(column).text() : QString());
}

QString ExportPrintWindow::statusPartText(int part) const
{
    return part >= 0 && part < columnCount ? m_statusParts[std::size_t(part)]->text() : QString();
}

// ---- spreadsheet and printer ----------------------------------------------------------------

void ExportPrintWindow::onExportExcelClicked()
{
    if (!SpreadsheetProgram::isInstalled()) {
        MessageBoxes::show(noSpreadsheetMessage, MessageStyle::Error, this);
        return;
    }
    m_workbook = std::make_unique<Workbook>();
    m_workbook->setTitle(workbookTitle);
    // Grid cell (r, c) lands in the cell named by the c-th letter and r + 1.
    const int rows = m_grid->rowCount();
    for (int row = 0; row < rows; ++row) {
        const int columns = m_grid->columnCount();
        for (int column = 0; column < columns; ++column)
            writeExcelCell(Workbook::cellName(row, column), QString(), m_grid->cellText(row, column));
    }
    handOverWorkbook();
}

void ExportPrintWindow::writeExcelCell(const QString& startCell, const QString& endCell, const QString& text)
{
    if (m_workbook)
        m_workbook->setRange(startCell, endCell, text);
}

void ExportPrintWindow::handOverWorkbook()
{
    // The file's name is what the spreadsheet program shows in its caption. It stays in its own
    // private folder: the other program reads it after this window has gone.
    const QString folder = SpreadsheetProgram::newPrivateFolder();
    const QString path = folder + QStringLiteral("/") + workbookTitle + QStringLiteral(".xlsx");
    const bool saved = !folder.isEmpty() && m_workbook->save(path);
    m_workbook.reset();
    if (saved && !SpreadsheetProgram::open(path))
        MessageBoxes::show(noSpreadsheetMessage, MessageStyle::Error, this);
}

void ExportPrintWindow::onPrintClicked()
{
    m_grid->printGrid();
}
