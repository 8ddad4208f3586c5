#pragma once

#include "namedlisteditor.h"

class QTabWidget;

// "收支类别": the expense categories of 支出类别表 on tab 0 and the income categories of 收入类别表
// on tab 1. "删除" and "保存" act on the current tab; a save refreshes the main window's category
// filter list of that kind.
class CategoryWindow final : public NamedListWindow
{
    Q_OBJECT

public:
    explicit CategoryWindow(MainWindow* mainWindow, QWidget* parent = nullptr);
    ~CategoryWindow() override;
    Q_DISABLE_COPY_MOVE(CategoryWindow)

    // The category window while it is open, else none.
    static CategoryWindow* openWindow();

    // 0 expense, 1 income.
    int currentTab() const;
    void setCurrentTab(int tab);
    NamedListEditor* list(int tab) const { return m_lists[tab == 0 ? 0 : 1]; }
    NamedListEditor* currentList() const override { return list(currentTab()); }

    void onCreated();
    void onAddExpenseCategoryClicked();
    void onAddIncomeCategoryClicked();
    void onExpenseListMousePressed();
    void onIncomeListMousePressed();
    void onExpenseListMouseReleased();
    void onIncomeListMouseReleased();
    void onExpenseListRightClick();
    void onIncomeListRightClick();
    void fillExpenseCategoryList();
    void fillIncomeCategoryList();

private:
    void buildControls();

    QTabWidget* m_tabs = nullptr;                     // "选择夹1"
    NamedListEditor* m_lists[2] = {nullptr, nullptr}; // "超级列表框1", "超级列表框2" with their boxes
};
