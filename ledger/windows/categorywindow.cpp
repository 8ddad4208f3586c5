/*
 * Shows the expense and income category lists as two tabs of one window, each tab holding a
 * NamedListEditor built by the NamedListWindow base. The constructor builds the controls,
 * registers the window with trackWhileOpen, then opens both lists. Each click, mouse and fill
 * handler forwards to the editor of its own tab, so the expense and income sides never share a row
 * or selection. currentList, which the base's save and delete act on, follows the visible tab
 * through currentTab.
 */
#include "categorywindow.h"

#include "screenfit.h"

#include <QTabWidget>
#include <QVBoxLayout>

namespace {

constexpr int designWidth = 421;
constexpr int designHeight = 517;

// Wraps the list in a plain page with its own vertical layout, so the list fills the tab page
// instead of sitting at its natural size.
QWidget* pageHolding(QWidget* content)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(content);
    return page;
}

} // namespace

CategoryWindow::CategoryWindow(MainWindow* mainWindow, QWidget* parent) : NamedListWindow(mainWindow, parent)
{
    setWindowTitle(QStringLiteral("收支类别"));
    buildControls();
    trackWhileOpen(this);
    onCreated();
}

CategoryWindow::~CategoryWindow() = default;

CategoryWindow* CategoryWindow::openWindow()
{
    return openWindowOf<CategoryWindow>();
}

void CategoryWindow::buildControls()
{
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("选择夹1"));
    // Slot 0 is expense and slot 1 income, the same order as the tabs added below; list(),
    // currentTab() and the handlers all rely on this match.
    m_lists[0] = makeList(NamedList::ExpenseCategories, nullptr);
    m_lists[1] = makeList(NamedList::IncomeCategories, nullptr);
    m_tabs->addTab(pageHolding(m_lists[0]), QStringLiteral("支出类别"));
    m_tabs->addTab(pageHolding(m_lists[1]), QStringLiteral("收入类别"));
    connectList(m_lists[0], &CategoryWindow::onAddExpenseCategoryClicked,
                &CategoryWindow::onExpenseListMousePressed, &CategoryWindow::onExpenseListMouseReleased,
                &CategoryWindow::onExpenseListRightClick);
    connectList(m_lists[1], &CategoryWindow::onAddIncomeCategoryClicked,
                &CategoryWindow::onIncomeListMousePressed, &CategoryWindow::onIncomeListMouseReleased,
                &CategoryWindow::onIncomeListRightClick);

    auto* column = new QVBoxLayout(this);
    column->addWidget(m_tabs, 1);
    column->addLayout(makeSaveExitButtons(QStringLiteral("按钮1"), QStringLiteral("按钮2")));
    // The window opens at its design size of 421 by 517, and fitOnScreen is given that size to
    // work from.
    resize(designWidth, designHeight);
    fitOnScreen(this);
}

int CategoryWindow::currentTab() const
{
    // Any index other than 1 maps to 0, so the result always names a valid slot of m_lists.
    return m_tabs->currentIndex() == 1 ? 1 : 0;
}

void CategoryWindow::setCurrentTab(int tab)
{
    m_tabs->setCurrentIndex(tab);
}

// Each tab opens on its own: a failed connection leaves only its own list empty.
void CategoryWindow::onCreated()
{
    for (NamedListEditor* list : m_lists)
        list->open();
}

void CategoryWindow::onAddExpenseCategoryClicked()
{
    m_lists[0]->add();
}

void CategoryWindow::onAddIncomeCategoryClicked()
{
    m_lists[1]->add();
}

void CategoryWindow::onExpenseListMousePressed()
{
    m_lists[0]->rememberPressedRow();
}

void CategoryWindow::onIncomeListMousePressed()
{
    m_lists[1]->rememberPressedRow();
}

void CategoryWindow::onExpenseListMouseReleased()
{
    m_lists[0]->swapWithRemembered();
}

void CategoryWindow::onIncomeListMouseReleased()
{
    m_lists[1]->swapWithRemembered();
}

void CategoryWindow::onExpenseListRightClick()
{
    popUpMenuOver(m_lists[0]);
}

void CategoryWindow::onIncomeListRightClick()
{
    popUpMenuOver(m_lists[1]);
}

void CategoryWindow::fillExpenseCategoryList()
{
    m_lists[0]->fill();
}

void CategoryWindow::fillIncomeCategoryList()
{
    m_lists[1]->fill();
}
