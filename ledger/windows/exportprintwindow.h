#pragma once

#include "ledgertable.h"
#include "localdatetime.h"

#include <QDialog>
#include <QString>
#include <array>
#include <memory>
#include <optional>

class DatePairCheck;
class GridControl;
class QComboBox;
class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QPushButton;
class QStatusBar;
class Workbook;

// The query's state, kept from one opening or query to the next.
extern QString exportMemberFilter; // empty while the member list reads "全部"
extern int exportDayCount;         // days of the last query after its start day

// Lists the journal (导出打印表) in one grid with a status bar that counts the rows shown and totals
// their expense and income amounts. It opens on the whole journal, the row stored last on top;
// "查询" lists the rows of a date range, for one member or all, of one kind or both. The grid as
// shown goes to the desktop's spreadsheet program or to the printer. It never writes the ledger.
class ExportPrintWindow final : public QDialog
{
    Q_OBJECT

public:
    explicit ExportPrintWindow(QWidget* parent = nullptr);
    ~ExportPrintWindow() override;
    Q_DISABLE_COPY_MOVE(ExportPrintWindow)

    void onCreated();
    void onQueryClicked();
    void onMemberSelected();
    void onStartDateChanged();
    void onEndDateChanged();
    void onExportExcelClicked();
    void onPrintClicked();

    void fillMemberCombo();
    void loadAllRows();
    // Every day of the query in one pass over the journal, with the kind filter: the rows the
    // per-day passes and the filter leave, in their order.
    void scanDays();
    void updateRecordCount();
    void updateExpenseTotal() { updateTotal(3, 3); }
    void updateIncomeTotal() { updateTotal(5, 5); }
    // Writes a text into the workbook's cells from the start cell to the end cell (an empty end:
    // the start cell alone).
    void writeExcelCell(const QString& startCell, const QString& endCell, const QString& text);

    GridControl* grid() const { return m_grid; }
    const Recordset& journal() const { return m_journal.recordset; }
    QString statusPartText(int part) const;

private:
    void buildControls();
    QGroupBox* buildFilterBox();
    void buildStatusBar();
    void setUpGrid();
    void connectEvents();
    // The member picked in "组合框1": nothing for "全部".
    std::optional<QString> memberPick() const;
    // The exact sum of a grid column's shown amounts; the part stays empty without rows.
    void updateTotal(int part, int column);
    void handOverWorkbook();

    QPushButton* m_exportButton = nullptr; // "超级按钮1"
    QPushButton* m_printButton = nullptr;  // "超级按钮2"
    QComboBox* m_memberList = nullptr;     // "组合框1"
    QComboBox* m_kindList = nullptr;       // "组合框2"
    QDateTimeEdit* m_startBox = nullptr;   // "日期框1"
    QDateTimeEdit* m_endBox = nullptr;     // "日期框2"
    QPushButton* m_queryButton = nullptr;  // "按钮1"
    GridControl* m_grid = nullptr;         // "高级表格1"
    QStatusBar* m_statusBar = nullptr;     // "状态条1"
    std::array<QLabel*, 7> m_statusParts{};
    DatePairCheck* m_datePair = nullptr;

    LedgerTable m_members;                // "数据库连接1" / "记录集1", on 记账成员表
    LedgerTable m_journal;                // "数据库连接2" / "记录集2", on 导出打印表
    std::unique_ptr<Workbook> m_workbook; // "Excel工作簿1", while an export runs
};
