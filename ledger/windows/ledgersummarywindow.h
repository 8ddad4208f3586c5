#pragma once

#include "database.h"
#include "entrykind.h"
#include "ledgertable.h"
#include "localdatetime.h"

#include <QDialog>
#include <span>

class GridControl;
class QComboBox;
class QGroupBox;
class QLabel;

// The household's expense and income totals and balance over five periods, for all members or
// for the one chosen in the member list. It only reads the ledger, and works the sums out when it
// opens and at every member pick.
class LedgerSummaryWindow final : public QDialog
{
    Q_OBJECT

public:
    // The grid's rows, one per period.
    enum class Period { AllTime, ThisMonth, LastMonth, ThisYear, LastYear };
    // Whose entries a sum takes: everyone's, or the member list's current text's.
    enum class Members { All, Chosen };

    explicit LedgerSummaryWindow(QWidget* parent = nullptr);
    ~LedgerSummaryWindow() override;
    Q_DISABLE_COPY_MOVE(LedgerSummaryWindow)

    void onCreated();
    void onMemberSelected();
    void fillMemberCombo();

    // Each adds the amounts of its table's passing entries into its value cell, from the current
    // record on, which the caller has moved to the first.
    void sumExpenseTotal() { sumInto(EntryKind::Expense, Period::AllTime, Members::All); }
    void sumExpenseThisMonth() { sumInto(EntryKind::Expense, Period::ThisMonth, Members::All); }
    void sumExpenseLastMonth() { sumInto(EntryKind::Expense, Period::LastMonth, Members::All); }
    void sumExpenseThisYear() { sumInto(EntryKind::Expense, Period::ThisYear, Members::All); }
    void sumExpenseLastYear() { sumInto(EntryKind::Expense, Period::LastYear, Members::All); }
    void sumMemberExpenseTotal() { sumInto(EntryKind::Expense, Period::AllTime, Members::Chosen); }
    void sumMemberExpenseThisMonth() { sumInto(EntryKind::Expense, Period::ThisMonth, Members::Chosen); }
    void sumMemberExpenseLastMonth() { sumInto(EntryKind::Expense, Period::LastMonth, Members::Chosen); }
    void sumMemberExpenseThisYear() { sumInto(EntryKind::Expense, Period::ThisYear, Members::Chosen); }
    void sumMemberExpenseLastYear() { sumInto(EntryKind::Expense, Period::LastYear, Members::Chosen); }
    void sumIncomeTotal() { sumInto(EntryKind::Income, Period::AllTime, Members::All); }
    void sumIncomeThisMonth() { sumInto(EntryKind::Income, Period::ThisMonth, Members::All); }
    void sumIncomeLastMonth() { sumInto(EntryKind::Income, Period::LastMonth, Members::All); }
    void sumIncomeThisYear() { sumInto(EntryKind::Income, Period::ThisYear, Members::All); }
    void sumIncomeLastYear() { sumInto(EntryKind::Income, Period::LastYear, Members::All); }
    void sumMemberIncomeTotal() { sumInto(EntryKind::Income, Period::AllTime, Members::Chosen); }
    void sumMemberIncomeThisMonth() { sumInto(EntryKind::Income, Period::ThisMonth, Members::Chosen); }
    void sumMemberIncomeLastMonth() { sumInto(EntryKind::Income, Period::LastMonth, Members::Chosen); }
    void sumMemberIncomeThisYear() { sumInto(EntryKind::Income, Period::ThisYear, Members::Chosen); }
    void sumMemberIncomeLastYear() { sumInto(EntryKind::Income, Period::LastYear, Members::Chosen); }

    // One sum routine: the table of the kind, the row of the period, the members given.
    void sumInto(EntryKind kind, Period period, Members members);

private:
    void buildControls();
    void setUpGrid();
    void fitColumnsToTexts();
    void connectEvents();
    // The five sums of one kind from the first record, as seen at `now`.
    void sumAllPeriods(EntryKind kind, Members members, const LocalDateTime& now);
    // Adds the amounts of the kind's passing entries into the cells of the given periods, in one
    // pass from the current record: each entry is read once for all of them.
    void sumPeriods(EntryKind kind, Members members, std::span<const Period> wanted,
                    const LocalDateTime& now);
    Recordset& entries(EntryKind kind);

    QLabel* m_memberLabel = nullptr;   // "标签1"
    QComboBox* m_memberList = nullptr; // "组合框1"
    QGroupBox* m_groupBox = nullptr;   // "分组框1"
    GridControl* m_grid = nullptr;     // "高级表格1"

    LedgerTable m_members;  // "数据库连接1" / "记录集1", on 记账成员表
    LedgerTable m_expenses; // "数据库连接2" / "记录集2", on 支出明细表
    LedgerTable m_incomes;  // "数据库连接3" / "记录集3", on 收入明细表
};
