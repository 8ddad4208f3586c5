/*
 * Exercises the ledger's main window end to end: creation and what its grids, drop-downs, date
 * boxes and status bar show, the toolbar and its menus, the banner link, the fade-in steps and the
 * version check against a web server. Each test builds a throwaway ledger, then opens the window
 * through openWindow, which saves the server settings the window reads at creation. Around every
 * test, init pins the clock to 2026-03-15 10:30 and replaces modal dialogs and HTTP reads with
 * hooks that record or answer from fields, and cleanup undoes all of it. Tests that need a real
 * network clear the HTTP hook and point the settings at a StallingServer, timing the wait and
 * checking with a Heartbeat that the event loop kept running.
 */
#include "clock.h"
#include "fadein.h"
#include "gridcontrol.h"
#include "heartbeat.h"
#include "http.h"
#include "mainwindow.h"
#include "modal.h"
#include "programicon.h"
#include "settings.h"
#include "stallingserver.h"
#include "testcontrols.h"
#include "testdates.h"
#include "testledger.h"
#include "textforms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QtTest/qtestspontaneevent.h>
#include <limits>
#include <memory>

namespace {

// Receives what the program hands to the browser.
class BrowserStandIn final : public QObject
{
    Q_OBJECT

public:
    // Every URL handed over, in order; the banner test expects at most one, equal to the banner
    // text read.
    QList<QUrl> opened;
public slots:
    // Registered by name with QDesktopServices::setUrlHandler, so a URL the program asks to open
    // lands here instead of in a real browser or file viewer.
    void openUrl(const QUrl& url) { opened << url; }
};

} // namespace

// QtTest runs init before and cleanup after every private slot, and a slot ending in _data
// supplies the rows for the slot of the same name, so each row also gets a fresh window and
// ledger.
class TestMainWindow final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void creationListsEveryEntryNewestStoredFirst();
    void anEmptyLedgerShowsHeadersOnly();
    void bothGridsSizeTheirColumnsToTheShownWidth();
    void withoutALedgerTheWindowStillWorks();
    void theRangeOnTheFirstOfTheMonthIsOneDay();
    void newEntryButtonsSwitchTheTabAndShowItsCountAndTotal();
    void theTotalIsTheExactSumOfTheShownAmounts_data();
    void theTotalIsTheExactSumOfTheShownAmounts();
    void dropDownMenusOpenOnlyFromTheDropDownEvent();
    void aRightClickNeedsACursorRow();
    void releaseAndReopenLeaveTheGridsAndRecordsetsUsable();
    void theBannerOpensOnlyWebAddresses_data();
    void theBannerOpensOnlyWebAddresses();
    void fadeInOpacitiesFollowTheSpeed();
    void aDifferentVersionOffersTheDownloadDuringCreation_data();
    void aDifferentVersionOffersTheDownloadDuringCreation();
    void theUpdateButtonChecksTheVersionAgain();
    void aSilentWebServerHoldsCreationForOneBoundedWaitOnly();
    void theUpdateButtonWaitsOnASilentServerWithoutFreezing();
    void withoutAWebServerOnlyTheUpdateButtonChecks();
    void theWindowShowsTheProgramIcon();

private:
    // The default address is only a target for saved settings; the HTTP hook set in init answers
    // before any connection, so tests that keep the hook never reach it.
    MainWindow* openWindow(const QString& webServer = QStringLiteral("http://127.0.0.1:9"));
    // Owns the ledger file for the current test; it is reset only after the window is deleted in
    // cleanup.
    std::unique_ptr<TestLedger> m_ledger;
    // A QPointer, so it turns null if the window is destroyed; the silent-server test relies on
    // this to see whether a close request deleted the window.
    QPointer<MainWindow> m_window;
    QStringList m_opened; // windows run modally, with the tab current at that moment
    // Text served for the banner file; a test can overwrite it before opening the window.
    QByteArray m_bannerBody;
    // Text served for the version file; it equals the version the window accepts as current, so by
    // default no download is offered during creation.
    QByteArray m_versionBody = "qelvatro1.1";
};

// Sets the fixed clock and both hooks before each test; tests may override any of them afterwards,
// and cleanup restores the defaults.
void TestMainWindow::init()
{
    Clock::setFixed(at(2026, 3, 15, 10, 30));
    m_opened.clear();
    m_versionBody = "qelvatro1.1";
    // Dialogs are never shown: each is recorded as its class name and the window's current tab (-1
    // before the window exists), and 0 is returned as its result.
    Modal::setRunnerForTests([this](QDialog* dialog) {
        m_opened << QString::fromLatin1(dialog->metaObject()->className()) + u' ' +
                        QString::number(m_window ? m_window->currentTab() : -1);
        return 0;
    });
    m_bannerBody = "https://example.org/banner";
    // Only the version and banner files get an answer; any other URL reads as empty, the same as a
    // failed read.
    Http::setReaderForTests([this](const QString& url) -> QByteArray {
        if (url.endsWith(QLatin1String("/qelvatro.txt")))
            return m_versionBody;
        if (url.endsWith(QLatin1String("/zhidingwangzhi1.txt")))
            return m_bannerBody;
        return {};
    });
}

// Runs after each test, even a failed one, so a test that replaced a hook with a lambda capturing
// its locals is cleared here.
void TestMainWindow::cleanup()
{
    // The window is deleted while the ledger it opened still exists; deleting a null QPointer does
    // nothing, so tests that never opened a window pass through.
    delete m_window;
    m_ledger.reset();
    Http::setReaderForTests({});
    Modal::setRunnerForTests({});
    Clock::setFixed(std::nullopt);
}

MainWindow* TestMainWindow::openWindow(const QString& webServer)
{
    // Only the web address is set; the other three server fields stay empty.
    SettingsStore::saveServerSettings({webServer, {}, {}, {}});
    m_window = MainWindow::open();
    return m_window;
}

void TestMainWindow::creationListsEveryEntryNewestStoredFirst()
{
    m_ledger = std::make_unique<TestLedger>();
    TestLedger& ledger = *m_ledger;
    ledger.addEntry(true, at(2026, 3, 2), QStringLiteral("张三"), QStringLiteral("餐饮"), 12.5,
                    QStringLiteral("午饭"));
    ledger.addEntry(true, at(2025, 11, 30), QStringLiteral("李四"), QStringLiteral("交通"), 0.1,
                    QStringLiteral("去年"));
    ledger.addEntry(true, at(2026, 3, 1, 9, 15), QStringLiteral("张三"), QStringLiteral("餐饮"), 100000,
                    QStringLiteral("带时间"));
    ledger.addEntry(false, at(2026, 3, 5), QStringLiteral("李四"), QStringLiteral("工资"), 8000,
                    QStringLiteral("三月"));
    // Members and categories live in their own tables, separate from the entries, and the
    // drop-downs below are filled from these rows.
    for (const char* name : {"张三", "李四"})
        ledger.addRow(QStringLiteral("记账成员表"),
                      {{QStringLiteral("记账成员名称"), QString::fromUtf8(name)}});
    ledger.addRow(QStringLiteral("支出类别表"), {{QStringLiteral("支出类别名称"), QStringLiteral("餐饮")}});
    ledger.addRow(QStringLiteral("收入类别表"), {{QStringLiteral("收入类别名称"), QStringLiteral("工资")}});
    ledger.addRow(QStringLiteral("收入类别表"), {{QStringLiteral("收入类别名称"), QStringLiteral("奖金")}});

    // Four entries are stored; the expense grid gets the three expense ones, the income grid the
    // single income one.
    MainWindow* window = openWindow();
    QCOMPARE(window->windowTitle(), QStringLiteral("Tavrelbook"));
    QVERIFY(window->isVisible());
    GridControl* expense = window->findChild<GridControl*>(QStringLiteral("高级表格1"));
    GridControl* income = window->findChild<GridControl*>(QStringLiteral("高级表格2"));
    QVERIFY(expense && income);
    for (int c = 0; c < 5; ++c)
        QCOMPARE(expense->cellText(0, c),
                 (QStringList{"日期", "记账人", "支出类别", "支出金额", "支出说明"}[c]));
    QCOMPARE(income->cellText(0, 2), QStringLiteral("收入类别"));
    // Rows follow reverse storage order, not date order: the third stored entry comes first and
    // the 2025 entry sits between the two March ones. A stored time shows in full; a date alone
    // shows without one.
    QCOMPARE(columnTexts(*expense, 0), (QStringList{"2026-03-01 09:15:00", "2025-11-30", "2026-03-02"}));
    // Amounts show in their shortest form: 100000, not 100000.0.
    QCOMPARE(columnTexts(*expense, 3), (QStringList{"100000", "0.1", "12.5"}));
    QCOMPARE(columnTexts(*expense, 4), (QStringList{"带时间", "去年", "午饭"}));
    QCOMPARE(columnTexts(*income, 1), QStringList{"李四"});
    // Amounts align right and descriptions left in both grids.
    for (GridControl* grid : {expense, income}) {
        QCOMPARE(columnAlignment(*grid, 3), Qt::AlignRight);
        QCOMPARE(columnAlignment(*grid, 4), Qt::AlignLeft);
    }

    // Part 0 and part 2 are labels, parts 1 and 3 the count and total, each with leading blanks.
    QCOMPARE(window->statusPartText(0), QStringLiteral("     记录数量："));
    QCOMPARE(window->statusPartText(1), QStringLiteral("   3"));
    QCOMPARE(window->statusPartText(2), QStringLiteral("     支出总计："));
    // 100000 + 0.1 + 12.5 = 100012.6; the 2025-11-30 entry counts although it falls outside the
    // date range shown in the edit boxes.
    QCOMPARE(window->statusPartText(3), QStringLiteral("   100012.6"));

    // Each drop-down starts with "全部": boxes 1 and 3 list the members, box 2 the expense
    // categories, box 4 the income categories.
    QCOMPARE(comboItems(window->findChild<QComboBox*>(QStringLiteral("组合框1"))),
             (QStringList{"全部", "张三", "李四"}));
    QCOMPARE(comboItems(window->findChild<QComboBox*>(QStringLiteral("组合框3"))),
             (QStringList{"全部", "张三", "李四"}));
    QCOMPARE(comboItems(window->findChild<QComboBox*>(QStringLiteral("组合框2"))),
             (QStringList{"全部", "餐饮"}));
    QCOMPARE(comboItems(window->findChild<QComboBox*>(QStringLiteral("组合框4"))),
             (QStringList{"全部", "工资", "奖金"}));
    QCOMPARE(window->findChild<QComboBox*>(QStringLiteral("组合框1"))->currentText(), QStringLiteral("全部"));
    // Only the income category drop-down list is filled on creation.
    QCOMPARE(income->dropDownItems(), (QStringList{"工资", "奖金"}));
    QCOMPARE(income->columnKind(2), ColumnKind::DropDownList);
    QVERIFY(expense->dropDownItems().isEmpty());

    // Both date boxes show the range from the first of the month to today.
    for (const char* box : {"编辑框1", "编辑框2"})
        QCOMPARE(window->findChild<QLineEdit*>(QString::fromUtf8(box))->text(),
                 QStringLiteral("2026-03-01至2026-03-15"));
    // The range start keeps today's time of day, 10:30, on the first of the month.
    QCOMPARE(window->rangeStart, at(2026, 3, 1, 10, 30));
    QCOMPARE(window->rangeEnd, at(2026, 3, 15, 10, 30));
    // Both values come through the HTTP hook during creation, the banner text stored as raw bytes.
    QCOMPARE(window->bannerLinkUrl, QByteArray("https://example.org/banner"));
    QCOMPARE(window->versionMarker, QStringLiteral("qelvatro1.1"));
}

void TestMainWindow::anEmptyLedgerShowsHeadersOnly()
{
    m_ledger = std::make_unique<TestLedger>();
    MainWindow* window = openWindow();
    for (const char* name : {"高级表格1", "高级表格2"}) {
        GridControl* grid = window->findChild<GridControl*>(QString::fromUtf8(name));
        // Row 0 is the header row, so one row means no entries.
        QCOMPARE(grid->rowCount(), 1);
        QCOMPARE(grid->cellText(0, 0), QStringLiteral("日期"));
    }
    QCOMPARE(window->statusPartText(1), QStringLiteral("   0"));
    QCOMPARE(window->statusPartText(3), QStringLiteral("   0"));
    QCOMPARE(window->windowTitle(), QStringLiteral("Tavrelbook"));
}

// Each column's width is the grid width divided by its divisor, truncated: for a 600-pixel grid
// that gives 100, 75, 85, 98 and 240.
void TestMainWindow::bothGridsSizeTheirColumnsToTheShownWidth()
{
    m_ledger = std::make_unique<TestLedger>();
    MainWindow* window = openWindow();
    GridControl* expense = window->findChild<GridControl*>(QStringLiteral("高级表格1"));
    GridControl* income = window->findChild<GridControl*>(QStringLiteral("高级表格2"));
    // Without a laid-out width the divisions below would be made against a default width and
    // compare equal by accident.
    QVERIFY2(expense->gridWidth() >= 500, "the grid has its laid-out width at set-up");
    // The income tab is hidden while the grids are set up; its columns still fit its grid.
    const double divisors[] = {6, 8, 7, 6.1, 2.5};
    for (int column = 0; column < 5; ++column) {
        QCOMPARE(expense->columnWidth(column), int(expense->gridWidth() / divisors[column]));
        QCOMPARE(income->columnWidth(column), expense->columnWidth(column));
    }
    window->findChild<QTabWidget*>(QStringLiteral("选择夹1"))->setCurrentIndex(1);
    // Once the income tab is shown, its grid has the same width the columns were computed from.
    QCOMPARE(income->gridWidth(), expense->gridWidth());
}

void TestMainWindow::withoutALedgerTheWindowStillWorks()
{
    // NoLedger gives a setup without a ledger file, so creation has nothing to load.
    m_ledger = std::make_unique<TestLedger>(TestLedger::NoLedger{});
    MainWindow* window = openWindow();
    // The connecting title is never replaced, since loading never succeeds.
    QCOMPARE(window->windowTitle(), QStringLiteral("正在连接服务器请稍候……"));
    for (const char* name : {"组合框1", "组合框2", "组合框3", "组合框4"})
        QCOMPARE(comboItems(window->findChild<QComboBox*>(QString::fromUtf8(name))), QStringList{"全部"});
    QCOMPARE(window->findChild<GridControl*>(QStringLiteral("高级表格1"))->rowCount(), 1);
    // The count stays empty until a toolbar action fills the status bar.
    QCOMPARE(window->statusPartText(1), QString());
    // Button 3 still switches to the income tab and fills the status bar with a zero count.
    window->onToolbarButton(3);
    QCOMPARE(window->currentTab(), 1);
    QCOMPARE(window->statusPartText(1), QStringLiteral("   0"));
    QCOMPARE(window->statusPartText(2), QStringLiteral("     收入总计："));
    window->onToolbarDropDown(9);
    QVERIFY(window->menu(QStringLiteral("参数设置"))->isVisible());
    // None of these steps creates the missing ledger file.
    QVERIFY(!QFile::exists(m_ledger->ledgerPath()));
}

void TestMainWindow::theRangeOnTheFirstOfTheMonthIsOneDay()
{
    m_ledger = std::make_unique<TestLedger>();
    // On the first of the month at 00:05 the range runs from that day to that same day, and start
    // and end are the same moment.
    Clock::setFixed(at(2026, 1, 1, 0, 5));
    MainWindow* window = openWindow();
    QCOMPARE(window->findChild<QLineEdit*>(QStringLiteral("编辑框2"))->text(),
             QStringLiteral("2026-01-01至2026-01-01"));
    QCOMPARE(window->rangeStart, window->rangeEnd);
}

void TestMainWindow::newEntryButtonsSwitchTheTabAndShowItsCountAndTotal()
{
    m_ledger = std::make_unique<TestLedger>();
    m_ledger->addEntry(true, at(2026, 3, 2), QStringLiteral("A"), QStringLiteral("X"), 3,
                       QStringLiteral("d"));
    m_ledger->addEntry(false, at(2026, 3, 2), QStringLiteral("A"), QStringLiteral("Y"), 7.25,
                       QStringLiteral("d"));
    m_ledger->addEntry(false, at(2026, 3, 3), QStringLiteral("A"), QStringLiteral("Y"), 1,
                       QStringLiteral("d"));
    MainWindow* window = openWindow();
    // Button 3 opens the income entry window after switching tabs, since the dialog already sees
    // tab 1.
    window->onToolbarButton(3);
    QCOMPARE(m_opened, QStringList{"IncomeEntryWindow 1"});
    QCOMPARE(window->findChild<QTabWidget*>(QStringLiteral("选择夹1"))->currentIndex(), 1);
    QCOMPARE(window->statusPartText(1), QStringLiteral("   2"));
    QCOMPARE(window->statusPartText(2), QStringLiteral("     收入总计："));
    // Two income entries: 7.25 + 1 = 8.25.
    QCOMPARE(window->statusPartText(3), QStringLiteral("   8.25"));
    // Button 1 does the same for expenses: tab 0, one entry, total 3.
    window->onToolbarButton(1);
    QCOMPARE(m_opened.last(), QStringLiteral("ExpenseEntryWindow 0"));
    QCOMPARE(window->currentTab(), 0);
    QCOMPARE(window->statusPartText(1), QStringLiteral("   1"));
    QCOMPARE(window->statusPartText(3), QStringLiteral("   3"));
    // The user's own tab change shows the same.
    window->findChild<QTabWidget*>(QStringLiteral("选择夹1"))->setCurrentIndex(1);
    QCOMPARE(window->statusPartText(3), QStringLiteral("   8.25"));
}

void TestMainWindow::theTotalIsTheExactSumOfTheShownAmounts_data()
{
    // Each row lists the stored amounts and the text the status bar must show as their total.
    QTest::addColumn<QList<double>>("stored");
    QTest::addColumn<QString>("total");
    // A value that happens to be a single-precision value shows and adds every digit it holds.
    QTest::newRow("ten singles nearest 0.1") << QList<double>(10, double(0.1f)) << "1.0000000149011612";
    // Ten doubles of 0.1 must total 1, not the 0.9999999999999999 a plain running double sum
    // gives.
    QTest::newRow("ten tenths") << QList<double>(10, 0.1) << "1";
    // 12.5 - 0.25 + 0 - 2.25 + 0.1 - 0.1 = 10.
    QTest::newRow("mixed signs and zero") << QList<double>{12.5, -0.25, 0, -2.25, 0.1, -0.1} << "10";
    QTest::newRow("cents above 131072") << QList<double>{200000.01} << "200000.01";
    QTest::newRow("many with noise") << QList<double>(300, 0.07) << "21";
    QTest::newRow("typed amounts that are exactly single-precision")
        << QList<double>{1048576.25, -1048576.75, 317952.625, 4194303.75} << "4512255.875";
    const double huge = std::numeric_limits<float>::max();
    // Twice the largest float, written out as its full integer.
    QTest::newRow("two huge") << QList<double>{huge, huge} << "680564693277057719623408366969033850880";
}

void TestMainWindow::theTotalIsTheExactSumOfTheShownAmounts()
{
    QFETCH(QList<double>, stored);
    QFETCH(QString, total);
    m_ledger = std::make_unique<TestLedger>();
    // All rows go in one transaction; each row has only a date in March and an amount, with the
    // amount written as numberToText gives it.
    QString sql = QStringLiteral("BEGIN;");
    for (const double amount : stored)
        sql += QStringLiteral("INSERT INTO 支出明细表 (日期, 支出金额) VALUES ('2026-03-02', %1);")
                   .arg(numberToText(amount));
    m_ledger->execute(sql + QStringLiteral("COMMIT;"));
    MainWindow* window = openWindow();
    QCOMPARE(window->statusPartText(3), QStringLiteral("   ") + total);
    // The reload that a change runs shows the same.
    window->loadCurrentMonth();
    QCOMPARE(window->statusPartText(3), QStringLiteral("   ") + total);
    // With a single row, the grid cell shows the same text as the total.
    if (stored.size() == 1)
        QCOMPARE(window->grid(EntryKind::Expense)->cellText(1, 3), total);
}

void TestMainWindow::dropDownMenusOpenOnlyFromTheDropDownEvent()
{
    m_ledger = std::make_unique<TestLedger>();
    MainWindow* window = openWindow();
    QMenu* data = window->menu(QStringLiteral("数据操作"));
    QMenu* settings = window->menu(QStringLiteral("参数设置"));
    // Buttons 5 and 9 carry menus: a plain click opens neither a menu nor a window.
    window->onToolbarButton(5);
    window->onToolbarButton(9);
    QVERIFY(m_opened.isEmpty());
    QVERIFY(!data->isVisible());
    QVERIFY(!settings->isVisible());
    // Button 7 has no menu, so its drop-down event shows nothing.
    window->onToolbarDropDown(7);
    QVERIFY(!data->isVisible() && !settings->isVisible());
    window->onToolbarDropDown(5);
    QVERIFY(data->isVisible());
    data->hide();
    // From the button itself.
    QTest::mousePress(window->toolbarButton(9), Qt::LeftButton);
    QVERIFY(settings->isVisible());
    settings->hide();
    QStringList dataItems;
    for (QAction* action : data->actions())
        dataItems << action->text();
    QCOMPARE(dataItems, (QStringList{"备份数据", "还原数据", "导出/打印"}));
    QCOMPARE(window->toolbarButton(13)->toolTip(), QStringLiteral("更新系统"));
    // The plain buttons open their windows.
    window->onToolbarButton(7);
    window->onToolbarButton(11);
    QCOMPARE(m_opened, (QStringList{"PasswordWindow 0", "LedgerSummaryWindow 0"}));
    // So do the menu items.
    m_opened.clear();
    // Each item is looked up by object name in both menus and triggered in whichever holds it, so
    // the order recorded follows this list.
    for (const char* item : {"导出/打印", "收支类别", "记账成员"})
        for (QMenu* menu : {data, settings})
            if (QAction* action = menu->findChild<QAction*>(QString::fromUtf8(item)))
                action->trigger();
    // Both date buttons open the same filter window class.
    window->onExpenseDateButton();
    window->onIncomeDateButton();
    QCOMPARE(m_opened, (QStringList{"ExportPrintWindow 0", "CategoryWindow 0", "MemberWindow 0",
                                    "DateFilterWindow 0", "DateFilterWindow 0"}));
}

void TestMainWindow::aRightClickNeedsACursorRow()
{
    m_ledger = std::make_unique<TestLedger>();
    m_ledger->addEntry(true, at(2026, 3, 2), QStringLiteral("A"), QStringLiteral("X"), 3,
                       QStringLiteral("d"));
    MainWindow* window = openWindow();
    QMenu* rowMenu = window->menu(QStringLiteral("修改删除"));
    // The grid has an entry but no cursor row yet, so the right click shows nothing.
    window->onExpenseTabGridRightClick(QPoint(100, 100));
    QVERIFY(!rowMenu->isVisible());
    window->grid(EntryKind::Expense)->setCursorCell(1, 2);
    window->onExpenseTabGridRightClick(QPoint(100, 100));
    QVERIFY(rowMenu->isVisible());
    // The row menu holds a single delete action.
    QCOMPARE(rowMenu->actions().size(), 1);
    QCOMPARE(rowMenu->actions().first()->text(), QStringLiteral("删除"));
    rowMenu->hide();
    // The income grid has no cursor row, so its right click shows no menu while the expense grid
    // does.
    window->onIncomeTabGridRightClick(QPoint(100, 100));
    QVERIFY(!rowMenu->isVisible());
}

void TestMainWindow::releaseAndReopenLeaveTheGridsAndRecordsetsUsable()
{
    m_ledger = std::make_unique<TestLedger>();
    m_ledger->addEntry(true, at(2026, 3, 2), QStringLiteral("A"), QStringLiteral("X"), 3,
                       QStringLiteral("d"));
    MainWindow* window = openWindow();
    // After release, the first recordset reports no records.
    window->releaseConnections();
    QCOMPARE(window->recordset(1).recordCount(), 0);
    // Nothing holds the file: it can be replaced while released.
    QVERIFY(QFile::remove(m_ledger->ledgerPath()));
    TestLedger other;
    other.addEntry(true, at(2026, 3, 3), QStringLiteral("B"), QStringLiteral("Y"), 4, QStringLiteral("e"));
    other.addEntry(true, at(2026, 3, 4), QStringLiteral("C"), QStringLiteral("Z"), 5, QStringLiteral("f"));
    QVERIFY(QFile::copy(other.ledgerPath(), m_ledger->ledgerPath()));
    // The current directory is set to the ledger's directory before reopening.
    QDir::setCurrent(m_ledger->directory());

    // Reopening restores the title but does not reload the grid: it still shows entry A from the
    // first ledger, while the recordsets read the replaced file.
    window->reopenConnections();
    QCOMPARE(window->windowTitle(), QStringLiteral("Tavrelbook"));
    QCOMPARE(columnTexts(*window->grid(EntryKind::Expense), 1), QStringList{"A"});
    // All six recordsets are open again.
    for (int number = 1; number <= 6; ++number)
        QVERIFY(window->recordset(number).isOpen());
    Recordset& entries = window->recordset(1);
    // The replaced ledger has two entries, and the first one read is B's.
    QCOMPARE(entries.recordCount(), 2);
    QCOMPARE(entries.readText(QStringLiteral("记账人")), QStringLiteral("B"));
    // Recordset 6 reads the description of that same first entry.
    QCOMPARE(window->recordset(6).readText(QStringLiteral("收支说明")), QStringLiteral("e"));
}

void TestMainWindow::theBannerOpensOnlyWebAddresses_data()
{
    // Each row gives the banner text read and whether a click must open it.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("opened");
    QTest::newRow("https") << QByteArray("https://example.org/a?b=1") << true;
    QTest::newRow("http") << QByteArray("http://example.org/") << true;
    QTest::newRow("empty: the read failed") << QByteArray() << false;
    QTest::newRow("a local file") << QByteArray("file:///etc/passwd") << false;
    QTest::newRow("a program") << QByteArray("/usr/bin/xterm") << false;
    // A leading blank is enough to refuse the text.
    QTest::newRow("blank before") << QByteArray(" http://example.org/") << false;
}

void TestMainWindow::theBannerOpensOnlyWebAddresses()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, opened);
    m_ledger = std::make_unique<TestLedger>();
    m_bannerBody = body;
    BrowserStandIn browser;
    for (const char* scheme : {"http", "https", "file"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &browser, "openUrl");
    MainWindow* window = openWindow();
    // The banner opens on a left mouse press on the picture box.
    QTest::mousePress(window->findChild<QWidget*>(QStringLiteral("图片框1")), Qt::LeftButton);
    for (const char* scheme : {"http", "https", "file"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    QCOMPARE(browser.opened.size(), opened ? 1 : 0);
    if (opened)
        QCOMPARE(browser.opened.first().toString(), QString::fromUtf8(body));
}

void TestMainWindow::fadeInOpacitiesFollowTheSpeed()
{
    // Speed 10 gives 40 steps, and the last step is always fully opaque at 255.
    const std::vector<int> expected{5,   11,  18,  24,  31,  37,  43,  50,  56,  63,  69,  75,  82,  88,
                                    95,  101, 107, 114, 120, 127, 133, 139, 146, 152, 159, 165, 171, 178,
                                    184, 191, 197, 203, 210, 216, 223, 229, 235, 242, 248, 255};
    QCOMPARE(fadeInOpacities(10), expected);
    // In each checked case the number of steps is four times the speed: 1 gives 4, 10 gives 40, 64
    // gives 256.
    QCOMPARE(fadeInOpacities(64).size(), std::size_t(256));
    QCOMPARE(fadeInOpacities(1), (std::vector<int>{63, 127, 191, 255}));
    // The test expects the platform check to report false where it runs.
    QVERIFY(!isWindowsNtFamily());
}

void TestMainWindow::aDifferentVersionOffersTheDownloadDuringCreation_data()
{
    // Each row gives the version text read and whether the download window must open during
    // creation.
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<bool>("offered");
    QTest::newRow("same") << QByteArray("qelvatro1.1") << false;
    QTest::newRow("the read failed") << QByteArray() << true;
    QTest::newRow("newer") << QByteArray("qelvatro1.2") << true;
    // The comparison is byte for byte: a line end, a byte order mark or a different letter case
    // each count as another version.
    QTest::newRow("a line end after it") << QByteArray("qelvatro1.1\n") << true;
    QTest::newRow("a byte order mark before it") << QByteArray("\xEF\xBB\xBFqelvatro1.1") << true;
    QTest::newRow("other case") << QByteArray("Qelvatro1.1") << true;
}

void TestMainWindow::aDifferentVersionOffersTheDownloadDuringCreation()
{
    QFETCH(QByteArray, version);
    QFETCH(bool, offered);
    m_ledger = std::make_unique<TestLedger>();
    m_ledger->addEntry(true, at(2026, 3, 2), QStringLiteral("A"), QStringLiteral("X"), 3,
                       QStringLiteral("d"));
    m_versionBody = version;
    QString seenWhileOpen;
    // This runner replaces the one from init, so the test sees nothing recorded in m_opened.
    Modal::setRunnerForTests([&](QDialog* dialog) {
        // Creation waits for the window: no entry is shown yet and the first title stands.
        auto* main = qobject_cast<MainWindow*>(dialog->parentWidget());
        seenWhileOpen = QString::fromLatin1(dialog->metaObject()->className()) + u' ' + main->windowTitle() +
                        u' ' + QString::number(main->grid(EntryKind::Expense)->rowCount());
        return 0;
    });
    MainWindow* window = openWindow();
    // While the download window runs, the window still has the connecting title and headers only,
    // one row.
    QCOMPARE(seenWhileOpen, offered ? QStringLiteral("DownloadWindow 正在连接服务器请稍候…… 1") : QString());
    // Creation went on after the window closed.
    QCOMPARE(window->grid(EntryKind::Expense)->rowCount(), 2);
}

void TestMainWindow::theUpdateButtonChecksTheVersionAgain()
{
    m_ledger = std::make_unique<TestLedger>();
    MainWindow* window = openWindow();
    // The first press finds the same version and shows a notice; after the served version changes,
    // the second press offers the download.
    window->onToolbarButton(13);
    m_versionBody = "qelvatro2.0";
    window->onToolbarButton(13);
    QCOMPARE(m_opened, (QStringList{"UpdateNoticeWindow 0", "DownloadWindow 0"}));
}

// The download window comes within 12 s of the creation's start, the window's thread running all
// the while, and the banner is not read from a server that did not answer the version read.
void TestMainWindow::aSilentWebServerHoldsCreationForOneBoundedWaitOnly()
{
    // The server accepts connections and never answers.
    StallingServer silent(StallingServer::Kind::Silent);
    QVERIFY(silent.isRunning());
    m_ledger = std::make_unique<TestLedger>();
    m_ledger->addEntry(true, at(2026, 3, 2), QStringLiteral("A"), QStringLiteral("X"), 3,
                       QStringLiteral("d"));
    // Clearing the hook makes the window read over the network from the silent server.
    Http::setReaderForTests({});
    SettingsStore::saveServerSettings({QStringLiteral("http://") + silent.address(), {}, {}, {}});
    QElapsedTimer clock;
    // Tracks whether the event loop kept running during the wait.
    const Heartbeat heartbeat;
    qint64 offeredAfter = -1;
    bool keptUp = false;
    Modal::setRunnerForTests([&](QDialog* dialog) {
        if (QString::fromLatin1(dialog->metaObject()->className()) == QLatin1String("DownloadWindow")) {
            // The time is taken when the download dialog starts, after the version read gave up.
            offeredAfter = clock.elapsed();
            keptUp = heartbeat.keptUpWith(offeredAfter);
        }
        return 0;
    });

    // The close box pressed while the creation waits: the window must not go from under it.
    bool closeRequested = false;
    // The close event fires from the event loop 500 ms in, while creation is still waiting, and is
    // marked spontaneous so it is handled like the user's close box.
    QTimer::singleShot(500, this, [&] {
        QCloseEvent closeBox;
        QSpontaneKeyEvent::setSpontaneous(&closeBox);
        for (QWidget* window : QApplication::topLevelWidgets()) {
            // Only a main window that already has a native window handle gets the event.
            if (qobject_cast<MainWindow*>(window) && window->windowHandle()) {
                closeRequested = true;
                QApplication::sendEvent(window->windowHandle(), &closeBox);
            }
        }
    });

    clock.start();
    m_window = MainWindow::open();

    // The timer fired, so the close request did reach a window during creation.
    QVERIFY(closeRequested);
    QVERIFY(m_window);
    // Lets any deferred deletion run; the QPointer would then be null.
    QTest::qWait(50); // a deferred deletion would run now
    QVERIFY(m_window && m_window->isVisible());
    QVERIFY2(offeredAfter >= 0 && offeredAfter < 12000, qPrintable(QString::number(offeredAfter)));
    QVERIFY2(keptUp, qPrintable(heartbeat.report(offeredAfter)));
    // Only one connection is made: the banner is not read once the version read failed, so the
    // banner link stays empty.
    QCOMPARE(silent.acceptedConnections(), 1);
    QCOMPARE(m_window->bannerLinkUrl, QByteArray());
    // Creation still loaded the entry after the wait.
    QCOMPARE(m_window->grid(EntryKind::Expense)->rowCount(), 2);
}

void TestMainWindow::theUpdateButtonWaitsOnASilentServerWithoutFreezing()
{
    m_ledger = std::make_unique<TestLedger>();
    // The window is created with the default address and the HTTP hook, so creation itself never
    // waits.
    MainWindow* window = openWindow();
    StallingServer silent(StallingServer::Kind::Silent);
    QVERIFY(silent.isRunning());
    // Only the update press that follows reads from the silent server.
    Http::setReaderForTests({});
    SettingsStore::saveServerSettings({QStringLiteral("http://") + silent.address(), {}, {}, {}});
    QElapsedTimer clock;
    const Heartbeat heartbeat;

    clock.start();
    window->onToolbarButton(13);

    const qint64 waited = clock.elapsed();
    // A version read that gets no answer offers the download, shown on tab 0.
    QCOMPARE(m_opened, QStringList{QStringLiteral("DownloadWindow 0")});
    QVERIFY2(waited < 12000, qPrintable(QString::number(waited)));
    QVERIFY2(heartbeat.keptUpWith(waited), qPrintable(heartbeat.report(waited)));
}

void TestMainWindow::withoutAWebServerOnlyTheUpdateButtonChecks()
{
    m_ledger = std::make_unique<TestLedger>();
    m_ledger->addEntry(true, at(2026, 3, 2), QStringLiteral("A"), QStringLiteral("X"), 3,
                       QStringLiteral("d"));
    QStringList shown;
    // Records each dialog's class and the text of its label named 标签1, or an empty text if it has
    // none.
    Modal::setRunnerForTests([&shown](QDialog* dialog) {
        const auto* label = dialog->findChild<QLabel*>(QStringLiteral("标签1"));
        shown << QString::fromLatin1(dialog->metaObject()->className()) + u' ' +
                     (label ? label->text() : QString());
        return 0;
    });
    // An empty web address: creation makes no version check and opens no dialog, yet still loads
    // the entries.
    MainWindow* window = openWindow(QString());
    QCOMPARE(shown, QStringList{});
    QCOMPARE(window->grid(EntryKind::Expense)->rowCount(), 2);

    window->onToolbarButton(13);
    // The update button still checks and reports the failed connection in the download window.
    QCOMPARE(shown, QStringList{QStringLiteral("DownloadWindow 服务器连接失败")});
}

void TestMainWindow::theWindowShowsTheProgramIcon()
{
    m_ledger = std::make_unique<TestLedger>();
    // Called before opening, so the window is created with the program icon.
    useProgramIcon();
    MainWindow* window = openWindow();
    const QImage icon = shownIcon(window);
    QCOMPARE(icon.size(), QSize(32, 32));
    QCOMPARE(icon.pixelColor(7, 16), QColor(0x24, 0x58, 0x73)); // the book's spine
}

QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
