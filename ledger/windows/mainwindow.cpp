#include "mainwindow.h"

#include "categorywindow.h"
#include "clock.h"
#include "datefilterwindow.h"
#include "dayscan.h"
#include "downloadwindow.h"
#include "entrywindow.h"
#include "exportprintwindow.h"
#include "fadein.h"
#include "findcondition.h"
#include "memberwindow.h"
#include "messagebox.h"
#include "modal.h"
#include "passwordwindow.h"
#include "recordmatching.h"
#include "gridcontrol.h"
#include "http.h"
#include "ledgerschema.h"
#include "ledgersummarywindow.h"
#include "system.h"
#include "textforms.h"
#include "updatenoticewindow.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QSaveFile>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString connectingTitle = QStringLiteral("正在连接服务器请稍候……");
const QString readyTitle = QStringLiteral("Tavrelbook");
const QString allItems = QStringLiteral("全部");
const QString backupFolder = QStringLiteral("数据备份");

constexpr int designWidth = 551;
constexpr int designHeight = 759;

// The table of each pair, "数据库连接1" to "数据库连接6".
QString pairTable(int number)
{
    switch (number) {
    case 1:
        return namesOf(EntryKind::Expense).entryTable;
    case 2:
        return namesOf(EntryKind::Income).entryTable;
    case 3:
        return QStringLiteral("记账成员表");
    case 4:
        return namesOf(EntryKind::Expense).categoryTable;
    case 5:
        return namesOf(EntryKind::Income).categoryTable;
    default:
        return QStringLiteral("导出打印表");
    }
}

// Toolbar pictures, drawn rather than shipped: a rounded tile with a sign in it.
QIcon toolbarIcon(const QColor& colour, const QString& sign, bool dropDown)
{
    QPixmap pixmap(40, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(QRectF(6, 2, 28, 28), 7, 7);
    painter.setPen(Qt::white);
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(16);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRectF(6, 2, 28, 28), Qt::AlignCenter, sign);
    if (dropDown) {
        QPainterPath arrow;
        arrow.moveTo(34, 24);
        arrow.lineTo(40, 24);
        arrow.lineTo(37, 28);
        arrow.closeSubpath();
        painter.fillPath(arrow, colour.darker(130));
    }
    return QIcon(pixmap);
}

QPixmap bannerPicture(const QSize& size)
{
    QPixmap pixmap(size);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(0x2f, 0x6f, 0x8f));
    gradient.setColorAt(1, QColor(0x5a, 0xa5, 0x8c));
    painter.fillRect(pixmap.rect(), gradient);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 28));
    painter.drawEllipse(QPointF(size.width() * 0.85, size.height() * 0.2), size.height() * 0.9, size.height() * 0.9);
    painter.drawEllipse(QPointF(size.width() * 0.1, size.height() * 1.1), size.height() * 0.6, size.height() * 0.6);
    painter.setPen(Qt::white);
    QFont title(QStringLiteral("WenQuanYi Micro Hei"));
    title.setPixelSize(size.height() / 4);
    title.setBold(true);
    painter.setFont(title);
    painter.drawText(QRectF(24, 0, size.width() - 48, size.height() * 0.62), Qt::AlignLeft | Qt::AlignBottom,
                     QStringLiteral("Tavrelbook 家庭记账"));
    QFont subtitle = title;
    subtitle.setBold(false);
    subtitle.setPixelSize(size.height() / 9);
    painter.setFont(subtitle);
    painter.drawText(QRectF(26, size.height() * 0.66, size.width() - 48, size.height() * 0.3), Qt::AlignLeft | Qt::AlignTop,
                     QStringLiteral("每一笔收支，清清楚楚"));
    return pixmap;
}

} // namespace

QPointer<MainWindow> MainWindow::s_instance;

MainWindow* MainWindow::open()
{
    auto* window = new MainWindow;
    window->onCreated();
    return window;
}

MainWindow* MainWindow::instance()
{
    return s_instance.data();
}

MainWindow::MainWindow(QWidget* parent) : QWidget(parent)
{
    s_instance = this;
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(connectingTitle);
    resize(designWidth, designHeight);
    move(50, 50);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 8);
    layout->setSpacing(6);
    buildToolbar();
    layout->addWidget(m_toolbar);
    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("分隔条1"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("选择夹1"));
    m_tabs->addTab(buildTabPage(side(EntryKind::Expense), 1), QStringLiteral("支出明细"));
    m_tabs->addTab(buildTabPage(side(EntryKind::Income), 2), QStringLiteral("收入明细"));
    layout->addWidget(m_tabs, 1);

    buildStatusBar();
    layout->addWidget(m_statusBar);
    buildBanner();
    layout->addWidget(m_banner);
    buildMenus();

    connect(m_tabs, &QTabWidget::currentChanged, this, &MainWindow::onTabChanged);
}

MainWindow::~MainWindow() = default;

// ---- building the window --------------------------------------------------------------------

void MainWindow::buildToolbar()
{
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("工具条1"));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolbar->setIconSize(QSize(40, 32));
    struct Item
    {
        int index;
        QString caption;
        QColor colour;
        QString sign;
        bool dropDown;
    };
    const Item items[] = {
        {1, QStringLiteral("新增支出"), QColor(0xd9, 0x6c, 0x4f), QStringLiteral("支"), false},
        {3, QStringLiteral("新增收入"), QColor(0x3f, 0x9e, 0x6e), QStringLiteral("收"), false},
        {5, QStringLiteral("数据操作"), QColor(0x4a, 0x7f, 0xb5), QStringLiteral("数"), true},
        {7, QStringLiteral("修改密码"), QColor(0x8a, 0x6f, 0xb8), QStringLiteral("密"), false},
        {9, QStringLiteral("参数设置"), QColor(0x5f, 0x86, 0x96), QStringLiteral("设"), true},
        {11, QStringLiteral("总账明细"), QColor(0xc4, 0x93, 0x3f), QStringLiteral("账"), false},
        {13, QStringLiteral("更新系统"), QColor(0x56, 0x8f, 0xa6), QStringLiteral("新"), false},
    };
    for (const Item& item : items) {
        m_toolbar->addSeparator();
        auto* button = new QToolButton(m_toolbar);
        button->setObjectName(item.caption);
        button->setText(item.caption);
        button->setToolTip(item.caption);
        button->setIcon(toolbarIcon(item.colour, item.sign, item.dropDown));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        m_toolbar->addWidget(button);
        m_toolbarButtons[item.index] = button;
        const int index = item.index;
        // A drop-down button raises its drop-down event from the whole button, on press; its
        // click does nothing of its own.
        if (item.dropDown)
            connect(button, &QToolButton::pressed, this, [this, index] { onToolbarDropDown(index); });
        connect(button, &QToolButton::clicked, this, [this, index] { onToolbarButton(index); });
    }
}

void MainWindow::buildMenus()
{
    const auto makeMenu = [this](const QString& title, const QStringList& items) {
        auto* menu = new QMenu(title, this);
        menu->setObjectName(title);
        for (const QString& item : items)
            menu->addAction(item)->setObjectName(item);
        return menu;
    };
    m_dataMenu = makeMenu(QStringLiteral("数据操作"),
                          {QStringLiteral("备份数据"), QStringLiteral("还原数据"), QStringLiteral("导出/打印")});
    m_settingsMenu = makeMenu(QStringLiteral("参数设置"), {QStringLiteral("收支类别"), QStringLiteral("记账成员")});
    m_rowMenu = makeMenu(QStringLiteral("修改删除"), {QStringLiteral("删除")});
    const auto action = [](QMenu* menu, const QString& name) { return menu->findChild<QAction*>(name); };
    connect(action(m_dataMenu, QStringLiteral("备份数据")), &QAction::triggered, this, &MainWindow::onBackupMenu);
    connect(action(m_dataMenu, QStringLiteral("还原数据")), &QAction::triggered, this, &MainWindow::onRestoreMenu);
    connect(action(m_rowMenu, QStringLiteral("删除")), &QAction::triggered, this, &MainWindow::onDeleteMenuSelected);
    connect(action(m_dataMenu, QStringLiteral("导出/打印")), &QAction::triggered, this, &MainWindow::onExportPrintMenu);
    connect(action(m_settingsMenu, QStringLiteral("收支类别")), &QAction::triggered, this, &MainWindow::onCategoriesMenu);
    connect(action(m_settingsMenu, QStringLiteral("记账成员")), &QAction::triggered, this, &MainWindow::onMembersMenu);
}

QWidget* MainWindow::buildTabPage(Side& s, int number)
{
    const EntryKind kind = s.kind;
    const bool expense = kind == EntryKind::Expense;
    const QString n = QString::number(number);
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(8, 4, 8, 8);
    grid->setHorizontalSpacing(6);

    auto* hint = new QLabel(QStringLiteral("注：左键双击表格修改指定数据，右键单击表格删除指定数据！"), page);
    hint->setObjectName(QStringLiteral("透明标签") + n);
    hint->setAttribute(Qt::WA_TranslucentBackground);
    hint->setStyleSheet(QStringLiteral("color: palette(mid);"));
    grid->addWidget(hint, 0, 0, 1, 6, Qt::AlignRight);

    const int labelNumber = expense ? 1 : 3;
    auto* memberLabel = new QLabel(QStringLiteral("记账人："), page);
    memberLabel->setObjectName(QStringLiteral("标签%1").arg(labelNumber));
    s.memberList = new QComboBox(page);
    s.memberList->setObjectName(QStringLiteral("组合框%1").arg(labelNumber));
    s.memberList->addItem(allItems);
    auto* categoryLabel = new QLabel(namesOf(kind).categoryField + QStringLiteral("："), page);
    categoryLabel->setObjectName(QStringLiteral("标签%1").arg(labelNumber + 1));
    s.categoryList = new QComboBox(page);
    s.categoryList->setObjectName(QStringLiteral("组合框%1").arg(labelNumber + 1));
    s.categoryList->addItem(allItems);
    for (QComboBox* list : {s.memberList, s.categoryList}) {
        list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        list->setMinimumContentsLength(5);
    }
    s.rangeText = new QLineEdit(page);
    s.rangeText->setObjectName(QStringLiteral("编辑框") + n);
    s.rangeText->setReadOnly(true);
    s.rangeText->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00至0000-00-00")) + 16);
    s.dateButton = new QPushButton(QStringLiteral("日期"), page);
    s.dateButton->setObjectName(QStringLiteral("超级按钮") + n);
    grid->addWidget(memberLabel, 1, 0);
    grid->addWidget(s.memberList, 1, 1);
    grid->addWidget(categoryLabel, 1, 2);
    grid->addWidget(s.categoryList, 1, 3);
    grid->addWidget(s.rangeText, 1, 4);
    grid->addWidget(s.dateButton, 1, 5);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->setColumnStretch(4, 2);

    s.grid = new GridControl(1, 5, true, page);
    s.grid->setObjectName(QStringLiteral("高级表格") + n);
    grid->addWidget(s.grid, 2, 0, 1, 6);
    grid->setRowStretch(2, 1);

    connect(s.dateButton, &QPushButton::clicked, this,
            expense ? &MainWindow::onExpenseDateButton : &MainWindow::onIncomeDateButton);
    connect(s.grid, &GridControl::rightButtonPressed, this,
            expense ? &MainWindow::onExpenseTabGridRightClick : &MainWindow::onIncomeTabGridRightClick);
    connect(s.grid, &GridControl::leftButtonReleased, this,
            expense ? &MainWindow::onExpenseTabGridMouseReleased : &MainWindow::onIncomeTabGridMouseReleased);
    connect(s.grid, &GridControl::cellEditFinished, this,
            expense ? &MainWindow::onExpenseTabGridCellEdited : &MainWindow::onIncomeTabGridCellEdited);
    connect(s.memberList, &QComboBox::activated, this,
            expense ? &MainWindow::onExpenseMemberFilterSelected : &MainWindow::onIncomeMemberFilterSelected);
    connect(s.categoryList, &QComboBox::activated, this,
            expense ? &MainWindow::onExpenseCategoryFilterSelected : &MainWindow::onIncomeCategoryFilterSelected);
    return page;
}

void MainWindow::buildStatusBar()
{
    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("状态条1"));
    m_statusBar->setSizeGripEnabled(false);
    const int widths[] = {100, 80, 100, 80, 200};
    const QString texts[] = {QStringLiteral("     记录数量："), QString(), QStringLiteral("     支出总计："), QString(), QString()};
    for (int part = 0; part < 5; ++part) {
        auto* label = new QLabel(texts[part], m_statusBar);
        label->setMinimumWidth(widths[part]);
        m_statusBar->addWidget(label, part == 4 ? 1 : 0);
        m_statusParts[part] = label;
    }
}

void MainWindow::buildBanner()
{
    m_banner = new QLabel(this);
    m_banner->setObjectName(QStringLiteral("图片框1"));
    m_banner->setFixedHeight(144);
    m_banner->setMinimumWidth(200);
    // The picture follows the label's width; it must not hold the window at its own width.
    m_banner->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_banner->setPixmap(bannerPicture(QSize(528, 144)));
    m_banner->setCursor(Qt::PointingHandCursor);
    m_banner->installEventFilter(this);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Drawn again at its new size rather than stretched.
    if (watched == m_banner && event->type() == QEvent::Resize && !m_banner->size().isEmpty())
        m_banner->setPixmap(bannerPicture(m_banner->size()));
    if (watched == m_banner && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        onBannerClicked();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- creation -------------------------------------------------------------------------------

void MainWindow::onCreated()
{
    fadeInWindow(this, 10);
    setDateRangeToCurrentMonth();
    setUpGrid(side(EntryKind::Expense));
    setUpGrid(side(EntryKind::Income));

    versionMarker = QStringLiteral("qelvatro1.1");
    if (versionFileDiffers())
        openDownloadWindow();

    bannerLinkUrl = Http::read(Http::webServerFile(QStringLiteral("/zhidingwangzhi1.txt")));

    for (int number = 1; number <= 6; ++number) {
        if (!openPair(number))
            continue;
        Recordset& rs = recordset(number);
        switch (number) {
        case 1:
        case 2: {
            const EntryKind kind = number == 1 ? EntryKind::Expense : EntryKind::Income;
            if (number == 1)
                setWindowTitle(readyTitle);
            rs.moveFirst();
            mainDayText.clear();
            mainPatternLength = 0;
            memberFilterValue(kind).clear();
            categoryFilterValue(kind).clear();
            addMatchingRows(kind);
            if (number == 1) {
                showRecordCount();
                showTotal();
            }
            break;
        }
        case 3:
            rs.moveLast();
            fillMemberFilterCombos();
            break;
        case 4:
            rs.moveLast();
            fillExpenseCategoryFilter();
            break;
        case 5:
            rs.moveLast();
            fillIncomeCategoryFilter();
            rs.moveFirst();
            fillIncomeCategoryDropDown();
            break;
        default:
            break;
        }
    }
}

void MainWindow::setDateRangeToCurrentMonth()
{
    const LocalDateTime now = Clock::now();
    rangeStart = now.addDays(-(now.date().day() - 1));
    rangeEnd = Clock::now();
    const QString text = dayToText(rangeStart) + QStringLiteral("至") + dayToText(rangeEnd);
    for (Side& s : m_sides)
        s.rangeText->setText(text);
}

void MainWindow::setUpGrid(Side& s)
{
    const EntryKindNames& names = namesOf(s.kind);
    GridControl* grid = s.grid;
    const QString headers[] = {Ledger::dateField, Ledger::memberField, names.categoryField, names.amountField, names.descriptionField};
    for (int column = 0; column < 5; ++column)
        grid->setCellText(0, column, headers[column]);
    grid->setBlockStyle(0, 0, grid->rowCount(), 5, 2);
    grid->setColumnKind(0, ColumnKind::Date);
    grid->setColumnKind(3, ColumnKind::Number);
    grid->setColumnKind(4, ColumnKind::Text);
    grid->setColumnOption(3, 2);
    grid->setBlockColour(0, 0, 0, 4, 0xFFFFFF);
    // The page of the tab not shown has never been laid out, so its grid still has a default
    // width: give the page the shown page's size first, so the widths fit the grid the user sees.
    QWidget* page = grid->parentWidget();
    if (page != m_tabs->currentWidget() && page->layout()) {
        page->setGeometry(m_tabs->currentWidget()->geometry());
        page->layout()->activate();
    }
    const double width = grid->gridWidth();
    const double divisors[] = {6, 8, 7, 6.1, 2.5};
    for (int column = 0; column < 5; ++column)
        grid->setColumnWidth(column, static_cast<int>(width / divisors[column]));
}

bool MainWindow::openPair(int number)
{
    return m_pairs[static_cast<std::size_t>(number - 1)].open(pairTable(number));
}

// ---- loaders and list fills -----------------------------------------------------------------

void MainWindow::addMatchingRows(EntryKind kind)
{
    Side& s = side(kind);
    const EntryKindNames& names = namesOf(kind);
    Recordset& rs = entryRecordset(kind);
    const int date = rs.fieldIndex(Ledger::dateField);
    const int member = rs.fieldIndex(Ledger::memberField);
    const int category = rs.fieldIndex(names.categoryField);
    const int amount = rs.fieldIndex(names.amountField);
    const int description = rs.fieldIndex(names.descriptionField);
    const QString pattern = mainDayText + s.memberFilter + s.categoryFilter;
    const int count = rs.recordCount();
    for (int i = 0; i < count; ++i) {
        const QString dateText = dateToText(rs.readDateTime(date));
        const QString memberName = rs.readText(member);
        const QString categoryName = rs.readText(category);
        // The member name counts only while the member list names someone.
        const QString key = dateText + (s.memberList->currentText() == allItems ? QString() : memberName) + categoryName;
        mainMatchPosition = static_cast<int>(key.indexOf(pattern)) + 1;
        if (mainMatchPosition > 0) {
            s.grid->insertRow(1);
            s.grid->setCellText(1, 0, dateText);
            s.grid->setCellText(1, 1, memberName);
            s.grid->setCellText(1, 2, categoryName);
            s.grid->setCellText(1, 3, numberToText(rs.readSingle(amount)));
            s.grid->setCellText(1, 4, rs.readText(description));
        }
        rs.moveNext();
    }
}

void MainWindow::fillListFromLast(Recordset& rs, const QString& field, const QList<QComboBox*>& lists)
{
    // Walking backwards and inserting behind "全部" leaves the names in stored order.
    const int count = rs.recordCount();
    for (int i = 0; i < count; ++i) {
        const QString name = rs.readText(field);
        for (QComboBox* list : lists)
            list->insertItem(1, name);
        rs.movePrevious();
    }
}

void MainWindow::fillMemberFilterCombos()
{
    fillListFromLast(recordset(3), Ledger::memberNameField, {side(EntryKind::Expense).memberList, side(EntryKind::Income).memberList});
}

void MainWindow::fillCategoryFilter(EntryKind kind)
{
    fillListFromLast(categoryRecordset(kind), namesOf(kind).categoryNameField, {side(kind).categoryList});
}

void MainWindow::fillMemberDropDowns()
{
    Recordset& rs = recordset(3);
    const int count = rs.recordCount();
    for (int i = 0; i < count; ++i) {
        const QString name = rs.readText(Ledger::memberNameField);
        for (Side& s : m_sides) {
            s.grid->addDropDownItem(name);
            s.grid->setColumnKind(1, ColumnKind::DropDownList);
        }
        rs.moveNext();
    }
}

void MainWindow::fillCategoryDropDown(EntryKind kind)
{
    Recordset& rs = categoryRecordset(kind);
    GridControl* grid = side(kind).grid;
    const int count = rs.recordCount();
    for (int i = 0; i < count; ++i) {
        grid->addDropDownItem(rs.readText(namesOf(kind).categoryNameField));
        grid->setColumnKind(2, ColumnKind::DropDownList);
        rs.moveNext();
    }
}

// ---- day-by-day loads ----------------------------------------------------------------------

void MainWindow::appendRecords(EntryKind kind, int firstPosition, const std::vector<int>& order)
{
    const EntryKindNames& names = namesOf(kind);
    Recordset& rs = entryRecordset(kind);
    GridControl* grid = side(kind).grid;
    const int date = rs.fieldIndex(Ledger::dateField);
    const int member = rs.fieldIndex(Ledger::memberField);
    const int category = rs.fieldIndex(names.categoryField);
    const int amount = rs.fieldIndex(names.amountField);
    const int description = rs.fieldIndex(names.descriptionField);
    for (const int index : order) {
        rs.moveTo(firstPosition + index);
        const int row = grid->rowCount();
        grid->insertRow(row);
        grid->setCellText(row, 0, dateToText(rs.readDateTime(date)));
        grid->setCellText(row, 1, rs.readText(member));
        grid->setCellText(row, 2, rs.readText(category));
        grid->setCellText(row, 3, numberToText(rs.readSingle(amount)));
        grid->setCellText(row, 4, rs.readText(description));
    }
    rs.moveTo(rs.recordCount());
}

void MainWindow::loadCurrentMonth()
{
    const int tab = currentTab();
    if (tab != 0 && tab != 1)
        return;
    const EntryKind kind = currentKind();
    GridControl* grid = side(kind).grid;
    grid->clearDataRows();
    const LocalDateTime now = Clock::now();
    reloadDayCount = now.date().day();
    reloadBaseDate = now.addDays(-reloadDayCount);
    Recordset& rs = entryRecordset(kind);
    rs.openTable(namesOf(kind).entryTable);
    rs.moveFirst();
    // One pass over the dates stands in for a pass per day; only the rows shown are read whole.
    const int first = rs.position();
    const int date = rs.fieldIndex(Ledger::dateField);
    std::vector<LocalDateTime> dates;
    dates.reserve(static_cast<std::size_t>(rs.recordCount()));
    for (int i = rs.recordCount(); i > 0; --i) {
        dates.push_back(rs.readDateTime(date));
        rs.moveNext();
    }
    appendRecords(kind, first, rowsOnDays(dates, reloadBaseDate, reloadDayCount));
    reloadScanDay = reloadBaseDate.addDays(reloadDayCount).dayOnly();
    showRecordCount();
    showTotal();
}

void MainWindow::takeFilterValues(EntryKind kind)
{
    Side& s = side(kind);
    const auto valueOf = [](const QComboBox* list) {
        return list->currentText() == allItems ? QString() : list->currentText();
    };
    s.memberFilter = valueOf(s.memberList);
    s.categoryFilter = valueOf(s.categoryList);
}

void MainWindow::applyFilters(EntryKind kind)
{
    takeFilterValues(kind);
    mainDayCount = static_cast<int>(scanDayCount(rangeStart, rangeEnd));
    loadMatchingDays(kind, rangeStart, mainDayCount);
}

void MainWindow::loadMatchingDays(EntryKind kind, const LocalDateTime& start, std::int64_t dayCount)
{
    Side& s = side(kind);
    s.grid->clearDataRows();
    Recordset& rs = entryRecordset(kind);
    rs.moveFirst();
    const int first = rs.position();
    const int date = rs.fieldIndex(Ledger::dateField);
    const int member = rs.fieldIndex(Ledger::memberField);
    const int category = rs.fieldIndex(namesOf(kind).categoryField);
    std::vector<PatternRecord> records;
    records.reserve(static_cast<std::size_t>(rs.recordCount()));
    for (int i = rs.recordCount(); i > 0; --i) {
        records.push_back({dateToText(rs.readDateTime(date)), rs.readText(member), rs.readText(category)});
        rs.moveNext();
    }
    PatternScan scan;
    scan.start = start;
    scan.dayCount = dayCount;
    scan.memberFilter = s.memberFilter;
    scan.categoryFilter = s.categoryFilter;
    scan.keyHoldsMember = s.memberList->currentText() != allItems;
    appendRecords(kind, first, rowsMatchingPattern(records, scan));
    // As the last day's pass leaves them.
    mainDayText = dayToText(start.addDays(std::max<std::int64_t>(dayCount, 0)));
    mainPatternLength = static_cast<int>((mainDayText + s.memberFilter + s.categoryFilter).toUtf8().size());
}

void MainWindow::onGridMouseReleased(EntryKind kind)
{
    GridControl* grid = side(kind).grid;
    if (grid->cursorColumn() == 1) {
        grid->clearDropDownList();
        grid->setColumnKind(1, ColumnKind::Text);
        recordset(3).moveFirst();
        fillMemberDropDowns();
    }
    if (grid->cursorColumn() == 2) {
        grid->clearDropDownList();
        grid->setColumnKind(2, ColumnKind::Text);
        categoryRecordset(kind).moveFirst();
        fillCategoryDropDown(kind);
    }
}

// ---- cell edit and deletion -----------------------------------------------------------------

// Find conditions from a grid row's cells: the entry table's fields, or the journal's, where the
// description is "收支说明". A column may be left out (the one just edited).
QStringList MainWindow::rowConditions(EntryKind kind, int row, int skipColumn, bool journal) const
{
    const EntryKindNames& names = namesOf(kind);
    const QString fields[] = {Ledger::dateField, Ledger::memberField, names.categoryField, names.amountField,
                              journal ? Ledger::journalDescriptionField : names.descriptionField};
    const GridControl* grid = side(kind).grid;
    QStringList conditions;
    for (int column = 0; column < 5; ++column)
        if (column != skipColumn)
            conditions << makeFindCondition(fields[column], grid->cellText(row, column));
    return conditions;
}

namespace {

// Writes a cell's text into a field in the kind of its column; false when the text is no date.
bool writeCell(Recordset& rs, const QString& field, int column, const QString& text)
{
    if (column == 0) {
        const auto date = textToDate(text);
        if (!date)
            return false;
        rs.writeDateTime(field, date->dayOnly());
    } else if (column == 3) {
        rs.writeSingle(field, toSingle(textToNumber(text)));
    } else {
        rs.writeText(field, text);
    }
    return true;
}

} // namespace

void MainWindow::onGridCellEdited(EntryKind kind)
{
    GridControl* grid = side(kind).grid;
    const int row = grid->cursorRow();
    const int column = grid->cursorColumn();
    if (row < 1 || column < 0 || column > 4)
        return;
    Recordset& entries = entryRecordset(kind);
    if (!findMatchingRecord(entries, rowConditions(kind, row, column, false)))
        return;
    const QString text = grid->cellText(row, column);
    // A date cell holds a day: anything that does not read as one is not written.
    if (!writeCell(entries, grid->cellText(0, column), column, text))
        return;
    entries.update();
    Recordset& journal = recordset(6);
    if (findMatchingRecord(journal, rowConditions(kind, row, column, true))) {
        const EntryKindNames& names = namesOf(kind);
        const QString journalFields[] = {Ledger::dateField, Ledger::memberField, names.categoryField, names.amountField,
                                         Ledger::journalDescriptionField};
        writeCell(journal, journalFields[column], column, text);
        journal.update();
    }
    grid->clearDataRows();
    loadCurrentMonth();
}

void MainWindow::onDeleteMenuSelected()
{
    const int tab = currentTab();
    if (tab != 0 && tab != 1)
        return;
    const EntryKind kind = currentKind();
    GridControl* grid = side(kind).grid;
    const int row = grid->cursorRow();
    if (row < 1) {
        MessageBoxes::show(QStringLiteral("请选择要删除的数据"), MessageStyle::Question, this);
        return;
    }
    Recordset& entries = entryRecordset(kind);
    Recordset& journal = recordset(6);
    if (!findMatchingRecord(entries, rowConditions(kind, row, -1, false)))
        return;
    // An entry whose twin is lost is not deleted: both go, or neither.
    if (!findMatchingRecord(journal, rowConditions(kind, row, -1, true)))
        return;
    const QString question = QStringLiteral("你确定要删除‘") + grid->cellText(row, 2) + QStringLiteral("’的") +
                             namesOf(kind).word + QStringLiteral("数据吗？");
    if (MessageBoxes::show(question, MessageStyle::YesNo, this) != MessageAnswer::Yes)
        return;
    entries.deleteCurrent();
    entries.update();
    journal.deleteCurrent();
    journal.update();
    loadCurrentMonth();
}

// ---- backup and restore ---------------------------------------------------------------------

namespace {

// Replaces target with a copy of source in one step, so a failed copy leaves target as it was.
bool replaceWithCopy(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    char buffer[1 << 16];
    for (;;) {
        const qint64 read = in.read(buffer, sizeof buffer);
        if (read < 0) {
            out.cancelWriting();
            return false;
        }
        if (read == 0)
            break;
        if (out.write(buffer, read) != read) {
            out.cancelWriting();
            return false;
        }
    }
    return out.commit();
}

QString backupPath()
{
    return QDir(System::dataPath(backupFolder)).filePath(Ledger::fileName);
}

} // namespace

bool MainWindow::backupDatabase()
{
    QDir().mkpath(System::dataPath(backupFolder));
    return replaceWithCopy(System::ledgerPath(), backupPath());
}

void MainWindow::onBackupMenu()
{
    if (backupDatabase())
        MessageBoxes::show(QStringLiteral("数据备份成功"), MessageStyle::Information, this);
    else
        MessageBoxes::show(QStringLiteral("数据备份失败"), MessageStyle::Error, this);
}

void MainWindow::onRestoreMenu()
{
    const QString question =
        QStringLiteral("你确定要还原数据吗？在还原前请先备份数据，以免造成数据丢失！请谨慎使用！");
    if (MessageBoxes::show(question, MessageStyle::YesNo, this) != MessageAnswer::Yes)
        return;
    releaseConnections();
    // A missing backup must not become an empty ledger: only an existing file is copied back.
    const bool restored = QFileInfo::exists(backupPath()) && replaceWithCopy(backupPath(), System::ledgerPath());
    reopenConnections();
    if (restored) {
        loadCurrentMonth();
        MessageBoxes::show(QStringLiteral("数据还原成功"), MessageStyle::Information, this);
    } else {
        MessageBoxes::show(QStringLiteral("数据还原失败"), MessageStyle::Error, this);
    }
    loadCurrentMonth();
}

void MainWindow::onCanBeClosed()
{
    backupDatabase();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    onCanBeClosed();
    event->accept();
}

// ---- status bar -----------------------------------------------------------------------------

void MainWindow::showRecordCount()
{
    const int tab = currentTab();
    if (tab != 0 && tab != 1)
        return;
    const EntryKind kind = currentKind();
    m_statusParts[1]->setText(QStringLiteral("   ") + QString::number(entryRecordset(kind).recordCount()));
    m_statusParts[2]->setText(QStringLiteral("     ") + namesOf(kind).word + QStringLiteral("总计："));
}

void MainWindow::showTotal()
{
    const int tab = currentTab();
    if (tab != 0 && tab != 1)
        return;
    GridControl* grid = side(currentKind()).grid;
    // The total is kept in single precision, each addition made in double.
    float sum = 0;
    const int rows = grid->rowCount();
    for (int row = 1; row < rows; ++row)
        sum = static_cast<float>(static_cast<double>(sum) + textToNumber(grid->cellText(row, 3)));
    m_statusParts[3]->setText(QStringLiteral("   ") + numberToText(sum));
}

// ---- toolbar, tabs, menus -------------------------------------------------------------------

void MainWindow::onToolbarButton(int index)
{
    switch (index) {
    case 1:
    case 3: {
        const int tab = index == 1 ? 0 : 1;
        {
            const QSignalBlocker blocker(m_tabs);
            m_tabs->setCurrentIndex(tab);
        }
        onTabChanged();
        if (index == 1)
            runModal<ExpenseEntryWindow>();
        else
            runModal<IncomeEntryWindow>();
        break;
    }
    case 7:
        runModal<PasswordWindow>();
        break;
    case 11:
        runModal<LedgerSummaryWindow>();
        break;
    case 13:
        if (versionFileDiffers())
            openDownloadWindow();
        else
            openUpdateNoticeWindow();
        break;
    default:
        break; // the drop-down buttons open their menus from their drop-down event only
    }
}

void MainWindow::onToolbarDropDown(int index)
{
    QMenu* menu = index == 5 ? m_dataMenu : index == 9 ? m_settingsMenu : nullptr;
    if (!menu)
        return;
    // Right below the button that raised it.
    QToolButton* button = m_toolbarButtons[index];
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

void MainWindow::onTabChanged()
{
    showRecordCount();
    showTotal();
}

void MainWindow::onExpenseDateButton()
{
    runModal<DateFilterWindow>();
}

void MainWindow::onIncomeDateButton()
{
    runModal<DateFilterWindow>();
}

void MainWindow::onBannerClicked()
{
    // Only a web address goes to the browser; anything else the server sent is left alone.
    const QString link = Http::bodyText(bannerLinkUrl);
    if (link.startsWith(QLatin1String("http://")) || link.startsWith(QLatin1String("https://")))
        QDesktopServices::openUrl(QUrl(link));
}

void MainWindow::onExpenseTabGridRightClick(const QPoint& globalPosition)
{
    onGridRightClick(EntryKind::Expense, globalPosition);
}

void MainWindow::onIncomeTabGridRightClick(const QPoint& globalPosition)
{
    onGridRightClick(EntryKind::Income, globalPosition);
}

void MainWindow::onGridRightClick(EntryKind kind, const QPoint& globalPosition)
{
    if (side(kind).grid->cursorRow() != -1)
        m_rowMenu->popup(globalPosition);
}

void MainWindow::onExportPrintMenu()
{
    runModal<ExportPrintWindow>();
}

void MainWindow::onCategoriesMenu()
{
    runModal<CategoryWindow>();
}

void MainWindow::onMembersMenu()
{
    runModal<MemberWindow>();
}

// ---- connections around a restore -----------------------------------------------------------

void MainWindow::releaseConnections()
{
    for (LedgerTable& pair : m_pairs)
        pair.connection.close();
}

void MainWindow::reopenConnections()
{
    for (int number = 1; number <= 6; ++number)
        if (openPair(number))
            recordset(number).moveFirst();
}

// ---- version check --------------------------------------------------------------------------

bool MainWindow::versionFileDiffers()
{
    return Http::bodyText(Http::read(Http::webServerFile(QStringLiteral("/qelvatro.txt")))) != versionMarker;
}

void MainWindow::openDownloadWindow()
{
    runModal<DownloadWindow>();
}

void MainWindow::openUpdateNoticeWindow()
{
    runModal<UpdateNoticeWindow>();
}

// ---- access for the other windows -----------------------------------------------------------

int MainWindow::currentTab() const
{
    return m_tabs->currentIndex();
}

EntryKind MainWindow::currentKind() const
{
    return currentTab() == 1 ? EntryKind::Income : EntryKind::Expense;
}

GridControl* MainWindow::grid(EntryKind kind) const
{
    return side(kind).grid;
}

QComboBox* MainWindow::memberFilterList(EntryKind kind) const
{
    return side(kind).memberList;
}

QComboBox* MainWindow::categoryFilterList(EntryKind kind) const
{
    return side(kind).categoryList;
}

QLineEdit* MainWindow::rangeTextBox(EntryKind kind) const
{
    return side(kind).rangeText;
}

Recordset& MainWindow::recordset(int number)
{
    return m_pairs[static_cast<std::size_t>(std::clamp(number, 1, 6) - 1)].recordset;
}

QString& MainWindow::memberFilterValue(EntryKind kind)
{
    return side(kind).memberFilter;
}

QString& MainWindow::categoryFilterValue(EntryKind kind)
{
    return side(kind).categoryFilter;
}

QString MainWindow::statusPartText(int part) const
{
    return part >= 0 && part < 5 ? m_statusParts[static_cast<std::size_t>(part)]->text() : QString();
}

QMenu* MainWindow::menu(const QString& title) const
{
    for (QMenu* menu : {m_dataMenu, m_settingsMenu, m_rowMenu})
        if (menu->title() == title)
            return menu;
    return nullptr;
}

QToolButton* MainWindow::toolbarButton(int index) const
{
    return index >= 0 && index < 14 ? m_toolbarButtons[static_cast<std::size_t>(index)] : nullptr;
}
