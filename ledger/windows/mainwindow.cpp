/*
 * Builds and runs the program's main window: a toolbar of drawn buttons, expense and income tab
 * pages that each hold member and category filters, a date range and a grid, a status bar, a
 * clickable banner, and three pop-up menus. open() constructs the window and then runs onCreated.
 * onCreated fades the window in, sets the month range, sets up both grids, checks the server's
 * version file, opens the six table pairs and fills the grids and filter lists from them, reading
 * the income entries and later the journal ahead. The pairs live in m_pairs, indexed by pair
 * number minus one. releaseConnections and reopenConnections close and reopen them around a
 * restore, and recordset() reopens a pair first if its last reopen was given up on. The accessors
 * at the end let the other windows reach the grids, filter lists, status parts, menus and toolbar
 * buttons.
 */
#include "mainwindow.h"

#include "afterpaint.h"
#include "busywait.h"
#include "categorywindow.h"
#include "clock.h"
#include "datefilterwindow.h"
#include "downloadwindow.h"
#include "entrywindow.h"
#include "exportprintwindow.h"
#include "fadein.h"
#include "gridcontrol.h"
#include "http.h"
#include "ledgerschema.h"
#include "ledgersummarywindow.h"
#include "memberwindow.h"
#include "modal.h"
#include "passwordwindow.h"
#include "screenfit.h"
#include "settings.h"
#include "showntext.h"
#include "system.h"
#include "textforms.h"
#include "updatenoticewindow.h"

#include <QComboBox>
#include <QDesktopServices>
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

// Stays the title from construction, through the version read, until onCreated starts listing the
// expense pair and sets readyTitle.
const QString connectingTitle = QStringLiteral("正在连接服务器请稍候……");
const QString readyTitle = QStringLiteral("Tavrelbook");

// Passed to resize in the constructor, before fitOnScreen runs on the built layout.
constexpr int designWidth = 551;
constexpr int designHeight = 759;
// "数据库连接2", on the income entries, and "数据库连接6", on the journal.
constexpr int incomePair = 2;
// Also the number of pairs: onCreated sizes its opened array with it and opens pairs 1 to
// journalPair, but its listing loop stops below it, so the journal is never listed.
constexpr int journalPair = 6;

// The table of each pair, "数据库连接1" to "数据库连接6".
QString pairTable(int number)
{
    // Pair numbers start at 1; 6 and any number not listed fall to the export/print table.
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
    // 40 by 32 is the toolbar's icon size set in buildToolbar, so the picture is not scaled.
    QPixmap pixmap(40, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // The tile spans x 6 to 34, which leaves the right 6 pixels free for the drop-down arrow at x
    // 34 to 40.
    painter.drawRoundedRect(QRectF(6, 2, 28, 28), 7, 7);
    painter.setPen(Qt::white);
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(16);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRectF(6, 2, 28, 28), Qt::AlignCenter, sign);
    if (dropDown) {
        QPainterPath arrow;
        // A small downward triangle in the bottom right corner, filled with a darker shade of the
        // tile colour so it stands out against both the tile and the background.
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
    // No clear is needed: the gradient fill below covers every pixel.
    QPixmap pixmap(size);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The gradient runs diagonally, from the top left corner to the bottom right corner.
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(0x2f, 0x6f, 0x8f));
    gradient.setColorAt(1, QColor(0x5a, 0xa5, 0x8c));
    painter.fillRect(pixmap.rect(), gradient);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 28));
    // The two translucent circles lie partly outside the picture, one off the top right and one
    // off the bottom left. At a height of 144 the first has a radius of 129.6 pixels.
    painter.drawEllipse(QPointF(size.width() * 0.85, size.height() * 0.2), size.height() * 0.9,
                        size.height() * 0.9);
    painter.drawEllipse(QPointF(size.width() * 0.1, size.height() * 1.1), size.height() * 0.6,
                        size.height() * 0.6);
    painter.setPen(Qt::white);
    QFont title(QStringLiteral("WenQuanYi Micro Hei"));
    // The font sizes follow the height. At 144 pixels the title is 36 px and the subtitle is 16
    // px, since 144 / 9 is truncated in integer division.
    title.setPixelSize(size.height() / 4);
    title.setBold(true);
    painter.setFont(title);
    // The title is bottom-aligned within the top 62% of the height, and the subtitle starts at
    // 66%, so the gap between them scales with the banner.
    painter.drawText(QRectF(24, 0, size.width() - 48, size.height() * 0.62), Qt::AlignLeft | Qt::AlignBottom,
                     QStringLiteral("Tavrelbook 家庭记账"));
    QFont subtitle = title;
    subtitle.setBold(false);
    subtitle.setPixelSize(size.height() / 9);
    painter.setFont(subtitle);
    painter.drawText(QRectF(26, size.height() * 0.66, size.width() - 48, size.height() * 0.3),
                     Qt::AlignLeft | Qt::AlignTop, QStringLiteral("每一笔收支，清清楚楚"));
    return pixmap;
}

} // namespace

// Construction only builds the controls. The reading, the version check and any modal window come
// in onCreated, after the object is complete.
MainWindow* MainWindow::open()
{
    auto* window = new MainWindow;
    window->onCreated();
    return window;
}

MainWindow::MainWindow(QWidget* parent) : QWidget(parent)
{
    // The window deletes itself when closed, so a pointer returned by open() must not be used
    // after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(connectingTitle);
    resize(designWidth, designHeight);
    move(50, 50);
    // Fitted once the layout is built, so it is not made smaller than its controls need.

    auto* layout = new QVBoxLayout(this);
    // With no top margin, the toolbar sits flush with the top edge.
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
    // The numbers 1 and 2 become the suffixes of the page's object names, such as 编辑框1 and 高级表格2.
    // The Side passed in receives the page's filter lists, range box, button and grid.
    m_tabs->addTab(buildTabPage(side(EntryKind::Expense), 1), QStringLiteral("支出明细"));
    m_tabs->addTab(buildTabPage(side(EntryKind::Income), 2), QStringLiteral("收入明细"));
    // With stretch 1, the tabs take whatever height the toolbar, status bar and banner leave.
    layout->addWidget(m_tabs, 1);

    buildStatusBar();
    layout->addWidget(m_statusBar);
    buildBanner();
    layout->addWidget(m_banner);
    buildMenus();

    // Every tab switch, by the user or by code, refreshes the record count and total.
    // onToolbarButton blocks this signal and calls onTabChanged itself, so the refresh runs
    // exactly once there.
    connect(m_tabs, &QTabWidget::currentChanged, this, &MainWindow::onTabChanged);
    fitOnScreen(this);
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
    // The indexes are the odd numbers 1 to 13. They, not the loop position, key m_toolbarButtons
    // and are what onToolbarButton and onToolbarDropDown switch on.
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
        // This also fires for the two drop-down buttons, whose indexes 5 and 9 fall to
        // onToolbarButton's default case and do nothing.
        connect(button, &QToolButton::clicked, this, [this, index] { onToolbarButton(index); });
    }
}

void MainWindow::buildMenus()
{
    // Each menu and action gets its text as its object name. The lookup below and menu() depend on
    // that.
    const auto makeMenu = [this](const QString& title, const QStringList& items) {
        auto* menu = new QMenu(title, this);
        menu->setObjectName(title);
        for (const QString& item : items)
            menu->addAction(item)->setObjectName(item);
        return menu;
    };
    m_dataMenu = makeMenu(QStringLiteral("数据操作"), {QStringLiteral("备份数据"), QStringLiteral("还原数据"),
                                                       QStringLiteral("导出/打印")});
    m_settingsMenu =
        makeMenu(QStringLiteral("参数设置"), {QStringLiteral("收支类别"), QStringLiteral("记账成员")});
    m_rowMenu = makeMenu(QStringLiteral("修改删除"), {QStringLiteral("删除")});
    // findChild looks up an action by the object name set in makeMenu, so the strings in each
    // connect call must match the item texts exactly.
    const auto action = [](QMenu* menu, const QString& name) { return menu->findChild<QAction*>(name); };
    connect(action(m_dataMenu, QStringLiteral("备份数据")), &QAction::triggered, this,
            &MainWindow::onBackupMenu);
    connect(action(m_dataMenu, QStringLiteral("还原数据")), &QAction::triggered, this,
            &MainWindow::onRestoreMenu);
    connect(action(m_rowMenu, QStringLiteral("删除")), &QAction::triggered, this,
            &MainWindow::onDeleteMenuSelected);
    connect(action(m_dataMenu, QStringLiteral("导出/打印")), &QAction::triggered, this,
            &MainWindow::onExportPrintMenu);
    connect(action(m_settingsMenu, QStringLiteral("收支类别")), &QAction::triggered, this,
            &MainWindow::onCategoriesMenu);
    connect(action(m_settingsMenu, QStringLiteral("记账成员")), &QAction::triggered, this,
            &MainWindow::onMembersMenu);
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

    // The expense page uses 标签1/2 and 组合框1/2, and the income page uses 3/4, so the controls of the
    // two pages have distinct names.
    const int labelNumber = expense ? 1 : 3;
    auto* memberLabel = new QLabel(QStringLiteral("记账人："), page);
    memberLabel->setObjectName(QStringLiteral("标签%1").arg(labelNumber));
    s.memberList = new NameList(page, 5);
    s.memberList->setObjectName(QStringLiteral("组合框%1").arg(labelNumber));
    // Each list starts with the allItems entry, before onCreated adds the names from the tables.
    s.memberList->addItem(allItems);
    auto* categoryLabel = new QLabel(namesOf(kind).categoryField + QStringLiteral("："), page);
    categoryLabel->setObjectName(QStringLiteral("标签%1").arg(labelNumber + 1));
    s.categoryList = new NameList(page, 5);
    s.categoryList->setObjectName(QStringLiteral("组合框%1").arg(labelNumber + 1));
    s.categoryList->addItem(allItems);
    s.rangeText = new QLineEdit(page);
    s.rangeText->setObjectName(QStringLiteral("编辑框") + n);
    s.rangeText->setReadOnly(true);
    // Wide enough for a full range text, two ten-character dates joined by 至, plus 16 pixels for
    // the frame and padding.
    s.rangeText->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00至0000-00-00")) +
                                 16);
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
    // The grid spans all six columns of row 2, and that row takes all spare height.
    grid->addWidget(s.grid, 2, 0, 1, 6);
    grid->setRowStretch(2, 1);

    // Each connection picks the expense or income slot by the page's kind, so the two pages never
    // share a handler.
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
            expense ? &MainWindow::onExpenseCategoryFilterSelected
                    : &MainWindow::onIncomeCategoryFilterSelected);
    return page;
}

void MainWindow::buildStatusBar()
{
    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("状态条1"));
    m_statusBar->setSizeGripEnabled(false);
    // Only the fifth part stretches and takes the spare width. Parts 1, 3 and 4 start empty for
    // showRecordCount and showTotal to fill.
    const int widths[] = {100, 80, 100, 80, 200};
    const QString texts[] = {QStringLiteral("     记录数量："), QString(), QStringLiteral("     支出总计："),
                             QString(), QString()};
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
    // The fixed height of 144 matches the height of the first picture drawn below.
    m_banner->setFixedHeight(144);
    m_banner->setMinimumWidth(200);
    // The picture follows the label's width; it must not hold the window at its own width.
    m_banner->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // The first picture is drawn at 528 by 144, and eventFilter draws it again at the label's real
    // size on each resize.
    m_banner->setPixmap(bannerPicture(QSize(528, 144)));
    m_banner->setCursor(Qt::PointingHandCursor);
    // The window watches the banner's events so it can redraw the picture and catch clicks.
    m_banner->installEventFilter(this);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Drawn again at its new size rather than stretched.
    if (watched == m_banner && event->type() == QEvent::Resize && !m_banner->size().isEmpty())
        m_banner->setPixmap(bannerPicture(m_banner->size()));
    // A left press is consumed by returning true, so the label never sees it. Other buttons and
    // events pass on to the base filter.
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
    // Headers, column kinds and widths are set before any rows are listed.
    setUpGrid(side(EntryKind::Expense));
    setUpGrid(side(EntryKind::Income));

    // Without a web server there is nothing to check: a failed read would offer the download to
    // every login. "更新系统" still checks.
    versionMarker = QStringLiteral("qelvatro1.1");
    // versionFileDiffers compares the server file with versionMarker, set just above, and records
    // webServerAnswered, which decides whether the banner link is read below.
    if (SettingsStore::serverSettings().hasWebServer() && versionFileDiffers())
        openDownloadWindow();

    // A server that did not answer the version read is not waited on a second time.
    bannerLinkUrl = webServerAnswered
                        ? Http::read(Http::webServerFile(QStringLiteral("/zhidingwangzhi1.txt")))
                        : QByteArray();

    // Every table is opened first, so the income entries can be read on a worker while the
    // expense grid fills: the income grid then finds its rows read.
    std::array<bool, journalPair> opened{};
    // opened is indexed by pair number minus one. A pair that fails to open is skipped by the
    // listing loop and is not read ahead.
    for (int number = 1; number <= journalPair; ++number)
        opened[std::size_t(number - 1)] = openPair(number);
    if (opened[std::size_t(incomePair - 1)])
        recordset(incomePair).readAhead();
    for (int number = 1; number < journalPair; ++number) {
        if (!opened[std::size_t(number - 1)])
            continue;
        Recordset& rs = recordset(number);
        switch (number) {
        case 1:
        case 2: {
            const EntryKind kind = number == 1 ? EntryKind::Expense : EntryKind::Income;
            // The title turns to readyTitle as soon as the expense entries begin listing.
            if (number == 1)
                setWindowTitle(readyTitle);
            // Each side is listed from its first record with both filters cleared. The count and
            // total are shown after the expense side, because its tab, added first, is the current
            // one.
            rs.moveFirst();
            mainDayText.clear();
            side(kind).filter = {};
            addMatchingRows(kind);
            if (number == 1) {
                showRecordCount();
                showTotal();
            }
            break;
        }
        case 3:
            // The member and the category fills each start from the table's last record.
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
            // The income category table feeds two lists, so it is rewound to its first record
            // between the two fills.
            rs.moveFirst();
            fillIncomeCategoryDropDown();
            break;
        default:
            break;
        }
    }
    // The journal is for the export window and the cell edits, not for the grids: it is read
    // ahead once they are listed and painted, so the start does not wait for it.
    if (opened[std::size_t(journalPair - 1)])
        afterNextPaint(this, [this] {
            // The pair may have been closed by the time of the paint, as around a restore, so the
            // check is made when the callback runs.
            if (recordset(journalPair).isOpen())
                recordset(journalPair).readAhead();
        });
    markNextPaint(this, "listed");
}

void MainWindow::setDateRangeToCurrentMonth()
{
    // The range runs from the first day of this month to now. On the 20th of a month, both range
    // boxes show the 1st and the 20th joined by 至.
    rangeStart = Clock::firstDayOfMonth();
    rangeEnd = Clock::now();
    const QString text = dayToText(rangeStart) + QStringLiteral("至") + dayToText(rangeEnd);
    for (Side& s : m_sides)
        s.rangeText->setText(text);
}

void MainWindow::setUpGrid(Side& s)
{
    const EntryKindNames& names = namesOf(s.kind);
    GridControl* grid = s.grid;
    const QString headers[] = {Ledger::dateField, Ledger::memberField, names.categoryField, names.amountField,
                               names.descriptionField};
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
    // Each column gets a share of the grid width. At 600 pixels the widths are 100, 75, 85, 98 and
    // 240 after truncation, which together fill about 99.8% of the width.
    const double width = grid->gridWidth();
    const double divisors[] = {6, 8, 7, 6.1, 2.5};
    for (int column = 0; column < 5; ++column)
        grid->setColumnWidth(column, static_cast<int>(width / divisors[column]));
}

bool MainWindow::openPair(int number)
{
    // Returns whether the pair opened on its table. Unlike recordset(), this does not clamp the
    // number, so it must be 1 to 6.
    return m_pairs[static_cast<std::size_t>(number - 1)].open(pairTable(number));
}

// ---- toolbar, tabs, menus -------------------------------------------------------------------

void MainWindow::onToolbarButton(int index)
{
    // Indexes 1 and 3 switch to the matching tab with its signal blocked and refresh the status
    // once by hand. They then open the entry window modally, with this window passed in.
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
            runModal<ExpenseEntryWindow>(this);
        else
            runModal<IncomeEntryWindow>(this);
        break;
    }
    case 7:
        // The password and summary windows are run with no argument, unlike the entry windows.
        runModal<PasswordWindow>();
        break;
    case 11:
        runModal<LedgerSummaryWindow>();
        break;
    case 13:
        // "更新系统" always reads the version file, even when onCreated skipped the read because no
        // web server is set.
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
    // Only indexes 5 and 9 have menus. A press on any other button returns here without showing
    // anything.
    QMenu* menu = index == 5 ? m_dataMenu : index == 9 ? m_settingsMenu : nullptr;
    if (!menu)
        return;
    // Right below the button that raised it.
    QToolButton* button = m_toolbarButtons[index];
    // The menu pops up at the button's bottom-left corner, in screen coordinates.
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

void MainWindow::onTabChanged()
{
    showRecordCount();
    showTotal();
}

void MainWindow::onExpenseDateButton()
{
    runModal<DateFilterWindow>(this);
}

void MainWindow::onIncomeDateButton()
{
    runModal<DateFilterWindow>(this);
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
    // A cursor row of -1 means no row is under the cursor, so no delete menu is offered.
    if (side(kind).grid->cursorRow() != -1)
        m_rowMenu->popup(globalPosition);
}

void MainWindow::onExportPrintMenu()
{
    runModal<ExportPrintWindow>();
}

void MainWindow::onCategoriesMenu()
{
    runModal<CategoryWindow>(this);
}

void MainWindow::onMembersMenu()
{
    runModal<MemberWindow>(this);
}

// ---- connections around a restore -----------------------------------------------------------

void MainWindow::releaseConnections()
{
    // Only the connections are closed. The recordsets stay in m_pairs and are opened again by
    // reopenPair.
    for (LedgerTable& pair : m_pairs)
        pair.connection.close();
}

void MainWindow::reopenConnections()
{
    // All six pairs are reopened, including any that failed to open at start.
    for (int number = 1; number <= 6; ++number)
        reopenPair(number);
}

void MainWindow::reopenPair(int number)
{
    const auto index = static_cast<std::size_t>(number - 1);
    // The pair counts as held when BusyWait gave up at least once during this open. For example, a
    // counter of 4 before and 5 after marks it held, and recordset() then retries the reopen on
    // the next access.
    m_pairHeldAtReopen[index] = false;
    const std::uint64_t givenUp = BusyWait::timesGivenUp();
    if (openPair(number))
        m_pairs[index].recordset.moveFirst();
    m_pairHeldAtReopen[index] = BusyWait::timesGivenUp() != givenUp;
}

// ---- version check --------------------------------------------------------------------------

bool MainWindow::versionFileDiffers()
{
    // The body text is compared with versionMarker, and any other text counts as differing. Each
    // call also records whether the server answered.
    const Http::Reply reply = Http::get(Http::webServerFile(QStringLiteral("/qelvatro.txt")));
    webServerAnswered = reply.answered;
    return Http::bodyText(reply.body) != versionMarker;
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
    // Any tab index other than 1 counts as expense.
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
    // Numbers outside 1 to 6 are clamped, so 0 gives pair 1 and 9 gives the journal. A pair held
    // at its last reopen is reopened before its recordset is returned.
    const int pair = std::clamp(number, 1, 6);
    if (m_pairHeldAtReopen[static_cast<std::size_t>(pair - 1)])
        reopenPair(pair);
    return m_pairs[static_cast<std::size_t>(pair - 1)].recordset;
}

QString MainWindow::memberFilterValue(EntryKind kind) const
{
    // With no member filter set, the result is an empty string, the same as a filter whose text is
    // empty.
    return side(kind).filter.member.value_or(QString());
}

QString MainWindow::categoryFilterValue(EntryKind kind) const
{
    return side(kind).filter.category.value_or(QString());
}

QString MainWindow::statusPartText(int part) const
{
    // A part outside 0 to 4 gives an empty string rather than an invalid access.
    return part >= 0 && part < 5 ? m_statusParts[static_cast<std::size_t>(part)]->text() : QString();
}

QMenu* MainWindow::menu(const QString& title) const
{
    // The lookup is by the menu title, one of 数据操作, 参数设置 or 修改删除. Any other title gives null.
    for (QMenu* menu : {m_dataMenu, m_settingsMenu, m_rowMenu})
        if (menu->title() == title)
            return menu;
    return nullptr;
}

QToolButton* MainWindow::toolbarButton(int index) const
{
    // The bound of 14 covers indexes 0 to 13. buildToolbar fills only the odd ones, 1 to 13.
    return index >= 0 && index < 14 ? m_toolbarButtons[static_cast<std::size_t>(index)] : nullptr;
}
