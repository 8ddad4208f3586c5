#pragma once

#include "busyledgeraction.h"
#include "dayscan.h"
#include "entrykind.h"
#include "ledgertable.h"
#include "localdatetime.h"
#include "modal.h"

#include <QByteArray>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class GridControl;
class GridRowSource;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QToolBar;
class QToolButton;

// The program's central window: expense and income entries in two grids, one per tab, each tab
// with its member and category filter lists, its range text and its "日期" button; a status bar
// with the record count and total of the shown tab; a toolbar that opens every other window.
class MainWindow final : public QWidget
{
    Q_OBJECT

public:
    // The first item of every filter list: no filter.
    static inline const QString allItems = QStringLiteral("全部");

    // Builds the window and runs its creation; the window is shown when this returns.
    static MainWindow* open();

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The creation, in its order: fade-in, date range, grid set-up, version check, banner link,
    // the six connections and the first fill of both grids and filter lists.
    void onCreated();

    void onToolbarButton(int index);
    void onToolbarDropDown(int index);
    void onTabChanged();
    void onExpenseDateButton();
    void onIncomeDateButton();
    void onBannerClicked();
    void onExpenseTabGridRightClick(const QPoint& globalPosition);
    void onIncomeTabGridRightClick(const QPoint& globalPosition);
    void onExportPrintMenu();
    void onCategoriesMenu();
    void onMembersMenu();

    // Status bar: the record count of the shown tab's table and the sum of its grid's amounts.
    void showRecordCount();
    void showTotal();
    // Reloads the shown tab from the last day of the previous month through today, then its
    // count and total; the filters, the range and the range text stay as they are.
    void loadCurrentMonth();

    // Filters: picking either list of a tab loads that tab over the date range with both lists.
    void onExpenseMemberFilterSelected() { applyFilters(EntryKind::Expense); }
    void onExpenseCategoryFilterSelected() { applyFilters(EntryKind::Expense); }
    void onIncomeMemberFilterSelected() { applyFilters(EntryKind::Income); }
    void onIncomeCategoryFilterSelected() { applyFilters(EntryKind::Income); }
    void applyFilters(EntryKind kind);
    // Sets a tab's filter values from its two lists: nothing while a list stands on its first
    // item "全部", else the picked name (a name stored as "全部" too).
    void takeFilterValues(EntryKind kind);
    // Loads a tab's grid day by day from start's day through start + dayCount days with its
    // filter values, without reading the table again.
    void loadMatchingDays(EntryKind kind, const LocalDateTime& start, std::int64_t dayCount);
    void onExpenseTabGridMouseReleased() { onGridMouseReleased(EntryKind::Expense); }
    void onIncomeTabGridMouseReleased() { onGridMouseReleased(EntryKind::Income); }
    void onGridMouseReleased(EntryKind kind);

    // A finished cell edit changes the entry and its journal twin; "删除" removes both.
    void onExpenseTabGridCellEdited() { onGridCellEdited(EntryKind::Expense); }
    void onIncomeTabGridCellEdited() { onGridCellEdited(EntryKind::Income); }
    void onGridCellEdited(EntryKind kind);
    void onDeleteMenuSelected();

    // Backup and restore of the ledger file in "数据备份".
    bool backupDatabase();
    void onBackupMenu();
    void onRestoreMenu();
    void onCanBeClosed();

    // Loaders and list fills.
    void addMatchingRows(EntryKind kind);
    void addMatchingExpenseRows() { addMatchingRows(EntryKind::Expense); }
    void addMatchingIncomeRows() { addMatchingRows(EntryKind::Income); }
    void fillMemberFilterCombos();
    void fillCategoryFilter(EntryKind kind);
    void fillExpenseCategoryFilter() { fillCategoryFilter(EntryKind::Expense); }
    void fillIncomeCategoryFilter() { fillCategoryFilter(EntryKind::Income); }
    void fillMemberDropDowns();
    void fillCategoryDropDown(EntryKind kind);
    void fillExpenseCategoryDropDown() { fillCategoryDropDown(EntryKind::Expense); }
    void fillIncomeCategoryDropDown() { fillCategoryDropDown(EntryKind::Income); }

    // Around a restore: nothing stays open on the ledger file in between.
    void releaseConnections();
    void reopenConnections();

    // Also notes whether the web server answered the read at all.
    bool versionFileDiffers();

    // The tab shown: 0 expense, 1 income.
    int currentTab() const;
    EntryKind currentKind() const;
    GridControl* grid(EntryKind kind) const;
    QComboBox* memberFilterList(EntryKind kind) const;
    QComboBox* categoryFilterList(EntryKind kind) const;
    QLineEdit* rangeTextBox(EntryKind kind) const;
    // "记录集1" to "记录集6".
    Recordset& recordset(int number);
    Recordset& entryRecordset(EntryKind kind) { return recordset(kind == EntryKind::Expense ? 1 : 2); }
    Recordset& categoryRecordset(EntryKind kind) { return recordset(kind == EntryKind::Expense ? 4 : 5); }
    QString statusPartText(int part) const;
    QMenu* menu(const QString& title) const;
    QToolButton* toolbarButton(int index) const;

    // Program-wide values owned here.
    LocalDateTime rangeStart;
    LocalDateTime rangeEnd;
    QString mainDayText;
    int mainDayCount = 0;
    int mainMatchPosition = 0;
    // A tab's filter values as texts: empty for "全部".
    QString memberFilterValue(EntryKind kind) const;
    QString categoryFilterValue(EntryKind kind) const;
    QByteArray bannerLinkUrl;
    QString versionMarker;
    bool webServerAnswered = false; // by the last version read
    int dateFilterDayCount = 0;
    int reloadDayCount = 0;
    LocalDateTime reloadBaseDate;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct Side
    {
        explicit Side(EntryKind k) : kind(k) {}
        EntryKind kind;
        GridControl* grid = nullptr;
        QComboBox* memberList = nullptr;
        QComboBox* categoryList = nullptr;
        QLineEdit* rangeText = nullptr;
        QPushButton* dateButton = nullptr;
        EntryFilter filter;
    };

    void buildToolbar();
    void buildMenus();
    QWidget* buildTabPage(Side& side, int number);
    void buildStatusBar();
    void buildBanner();
    void setUpGrid(Side& side);
    void setDateRangeToCurrentMonth();
    bool openPair(int number);
    // Opens a pair again and reads its table. One that met a file another program holds is opened
    // again when its recordset is next asked for, so that once the file is free the action
    // asking finds its table rather than an empty one.
    void reopenPair(int number);
    void onGridRightClick(EntryKind kind, const QPoint& globalPosition);
    // Appends the records at these positions (counted from firstPosition, to which they are
    // moved) of the tab's recordset to its grid, in this order.
    void appendRecords(EntryKind kind, int firstPosition, std::vector<int>& order);
    // The texts of the tab's records as its grid shows them, from the recordset's current rows.
    std::shared_ptr<const GridRowSource> entryRowSource(EntryKind kind);
    // Makes the record under a grid row's key the current record of the tab's recordset, and
    // tells whether it still holds what the row shows (every column but the one being edited).
    enum class RowEntry { Gone, Changed, Found };
    RowEntry locateRowEntry(EntryKind kind, int row, int editedColumn = -1);
    // Conditions that find the journal twin of the current entry: its stored values.
    QStringList twinConditions(EntryKind kind);
    // Every window this one opens runs modal to it and is gone when it has closed. A window
    // that works on this one is given it here (runModal<Window>(this)).
    template <typename Window, typename... Arguments> void runModal(Arguments... arguments)
    {
        // A window that could not read what it shows while another program held the ledger is
        // not shown: the user hears that the ledger is busy instead.
        std::optional<BusyLedgerAction> opening(std::in_place, this);
        Window window(arguments...);
        if (opening->busy())
            return;
        opening.reset();
        Modal::exec(&window, this);
    }
    void openDownloadWindow();
    void openUpdateNoticeWindow();
    Side& side(EntryKind kind) { return m_sides[kind == EntryKind::Expense ? 0 : 1]; }
    const Side& side(EntryKind kind) const { return m_sides[kind == EntryKind::Expense ? 0 : 1]; }

    std::array<Side, 2> m_sides{Side(EntryKind::Expense), Side(EntryKind::Income)};
    std::array<LedgerTable, 6> m_pairs;
    std::array<bool, 6> m_pairHeldAtReopen{};
    DayScanBuffers m_loadBuffers; // kept from one load to the next
    QToolBar* m_toolbar = nullptr;
    std::array<QToolButton*, 14> m_toolbarButtons{};
    QTabWidget* m_tabs = nullptr;
    QStatusBar* m_statusBar = nullptr;
    std::array<QLabel*, 5> m_statusParts{};
    QLabel* m_banner = nullptr;
    QMenu* m_dataMenu = nullptr;
    QMenu* m_settingsMenu = nullptr;
    QMenu* m_rowMenu = nullptr;
};
