/*
 * Exercises the program while another connection holds the ledger with BEGIN EXCLUSIVE. Each
 * action must give up in under a few seconds, show the busy warning exactly once, and leave both
 * the windows and the stored rows as they were. Once the other connection rolls back, the same
 * action must work at the next try. shownState takes a snapshot of what the main window shows. A
 * Probe widget records which paints and events reach it while an action is under way: the wait
 * must keep painting but hold back input, timers and queued calls until it ends.
 */
#include "datefilterwindow.h"
#include "entrywindow.h"
#include "exportprintwindow.h"
#include "gridcontrol.h"
#include "heartbeat.h"
#include "ledgersummarywindow.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "messagebox.h"
#include "otherconnection.h"
#include "recordedmessages.h"
#include "testcontrols.h"
#include "testdates.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

namespace {

// Tests compare against this message whole, both text and style, so a changed wording or style
// fails every held-ledger case.
const ShownMessage busyWarning{QStringLiteral("账本正被其他程序使用，请稍后再试"), 48};

using Action = std::function<void(MainWindow*)>;

// What the main window shows: both grids' descriptions and date ranges, the count and the total
// of the tab shown.
QStringList shownState(MainWindow* window)
{
    // The order is fixed: expense descriptions, income descriptions, the two range texts, then
    // status parts 1 and 3. QCOMPARE on the list checks position by position, and the date filter
    // row rewrites an entry by its index.
    QStringList state = columnTexts(*window->grid(EntryKind::Expense), 4);
    state << columnTexts(*window->grid(EntryKind::Income), 4);
    state << window->rangeTextBox(EntryKind::Expense)->text()
          << window->rangeTextBox(EntryKind::Income)->text();
    state << window->statusPartText(1) << window->statusPartText(3);
    return state;
}

// The date window's "确定" on a range that keeps every row of the fixture below.
void filterDates(MainWindow* window)
{
    DateFilterWindow dates(window);
    // March 2 is the earliest entry in the fixtures that use this helper. A range from then
    // through the 15th therefore keeps every row. The end box is left as the window set it.
    dates.findChild<QDateTimeEdit*>(QStringLiteral("日期框1"))->setDate(QDate(2026, 3, 2));
    dates.onOkClicked();
}

} // namespace

namespace {

// A window that notes what reached it, and whether an action was under way then.
class Probe final : public QWidget
{
public:
    // Set by the test only around the action, so anything arriving while the action runs can be
    // told apart from what comes after.
    bool underWay = false;
    // Counts paints during the action. Above zero means the wait still let windows paint.
    int paintedDuring = 0;
    // Each event handled, in arrival order, with " during" appended when it came while underWay
    // was set.
    QStringList handled;

    void note(const QString& what) { handled << what + (underWay ? QStringLiteral(" during") : QString()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (underWay)
            ++paintedDuring;
    }
    // Keys and clicks are noted rather than passed on, so the test sees exactly which input
    // reached the window.
    void keyPressEvent(QKeyEvent*) override { note(QStringLiteral("key")); }
    void mousePressEvent(QMouseEvent*) override { note(QStringLiteral("click")); }
};

} // namespace

// Lets QTest data columns carry a std::function action.
Q_DECLARE_METATYPE(Action)

class TestBusyLedger final : public QObject
{
    Q_OBJECT

private slots:
    void aHeldLedgerIsToldOnceAndChangesNothing_data();
    void aHeldLedgerIsToldOnceAndChangesNothing();
    void aQueryInAnOpenWindowKeepsWhatItShows_data();
    void aQueryInAnOpenWindowKeepsWhatItShows();
    void aSaveUnderAHeldLedgerStoresNothingAndWorksAtTheNextTry_data();
    void aSaveUnderAHeldLedgerStoresNothingAndWorksAtTheNextTry();
    void windowsPaintWhileAnActionWaitsAndNothingElseRuns();
    void aBackupOrRestoreUnderAHeldLedgerKeepsTheRowsAndTellsItsOwnFailure_data();
    void aBackupOrRestoreUnderAHeldLedgerKeepsTheRowsAndTellsItsOwnFailure();
};

void TestBusyLedger::aHeldLedgerIsToldOnceAndChangesNothing_data()
{
    QTest::addColumn<Action>("action");
    // The window the action opens once the ledger is free; none for a reload.
    QTest::addColumn<QString>("opens");
    // The date range the tab shows once the ledger is free; empty when it stays.
    QTest::addColumn<QString>("rangeOnceFree");
    // Rows that open a window name its class as fixture.openedWindows lists it. The other rows
    // only reload or filter.
    QTest::newRow("month reload") << Action([](MainWindow* w) { w->loadCurrentMonth(); }) << QString()
                                  << QString();
    QTest::newRow("filter") << Action([](MainWindow* w) { w->onExpenseMemberFilterSelected(); }) << QString()
                            << QString();
    QTest::newRow("expense entry window") << Action([](MainWindow* w) { w->onToolbarButton(1); })
                                          << QStringLiteral("ExpenseEntryWindow") << QString();
    QTest::newRow("income entry window") << Action([](MainWindow* w) { w->onToolbarButton(3); })
                                         << QStringLiteral("IncomeEntryWindow") << QString();
    QTest::newRow("member window") << Action([](MainWindow* w) { w->onMembersMenu(); })
                                   << QStringLiteral("MemberWindow") << QString();
    QTest::newRow("category window") << Action([](MainWindow* w) { w->onCategoriesMenu(); })
                                     << QStringLiteral("CategoryWindow") << QString();
    QTest::newRow("summary") << Action([](MainWindow* w) { w->onToolbarButton(11); })
                             << QStringLiteral("LedgerSummaryWindow") << QString();
    QTest::newRow("export window") << Action([](MainWindow* w) { w->onExportPrintMenu(); })
                                   << QStringLiteral("ExportPrintWindow") << QString();
    QTest::newRow("income category filter")
        << Action([](MainWindow* w) { w->onIncomeCategoryFilterSelected(); }) << QString() << QString();
    // Only the date filter changes what is shown once the ledger is free: its range replaces the
    // range text of the tab shown.
    QTest::newRow("date filter") << Action(filterDates) << QString()
                                 << QStringLiteral("2026-03-02至2026-03-15");
}

void TestBusyLedger::aHeldLedgerIsToldOnceAndChangesNothing()
{
    QFETCH(Action, action);
    QFETCH(QString, opens);
    QFETCH(QString, rangeOnceFree);
    MainWindowFixture fixture(at(2026, 3, 15, 10, 30));
    TestLedger& ledger = fixture.ledger();
    ledger.addRow(QStringLiteral("记账成员表"), {{QStringLiteral("记账成员名称"), QStringLiteral("张三")}});
    ledger.addEntry(true, at(2026, 3, 2), QStringLiteral("张三"), QStringLiteral("餐费"), 12.5,
                    QStringLiteral("a"));
    ledger.addEntry(true, at(2026, 3, 3), QStringLiteral("张三"), QStringLiteral("餐费"), 7.5,
                    QStringLiteral("b"));
    ledger.addEntry(false, at(2026, 3, 4), QStringLiteral("张三"), QStringLiteral("工资"), 20,
                    QStringLiteral("c"));
    MainWindow* window = fixture.open();
    // Both grids filled, and the tab the action ends on shown: what stands before the action.
    window->onToolbarButton(3);
    // Leaves the income tab shown only for the income entry window row, and the expense tab for
    // every other row.
    if (opens != QLatin1String("IncomeEntryWindow"))
        window->onToolbarButton(1);
    // Drops the setup's messages, so the later compare sees only what the action showed.
    takeShownMessages();
    // Counted after setup, so only windows the action itself opens are compared.
    const int openedBefore = fixture.openedWindows().size();
    const QStringList before = shownState(window);
    // With two expense rows and one income row, the snapshot holds 2 + 1 descriptions, 2 range
    // texts and 2 status texts, 7 in all. Any other size means a grid was not filled as expected.
    QCOMPARE(before.size(), 7);
    const QList<QStringList> storedBefore = ledger.rows(QStringLiteral("支出明细表"));

    OtherConnection other(ledger.ledgerPath());
    // From here until rollback, the exclusive lock makes every ledger access from the program find
    // the ledger busy.
    QVERIFY(other.execute(QStringLiteral("BEGIN EXCLUSIVE")));
    // Its report becomes the failure text if the action takes 3 seconds or more.
    const Heartbeat heartbeat;
    QElapsedTimer elapsed;
    elapsed.start();
    action(window);
    const qint64 waited = elapsed.elapsed();

    // Exactly one busy warning, even for actions that would read more than one table.
    QCOMPARE(takeShownMessages(), QList<ShownMessage>{busyWarning});
    QVERIFY2(waited < 3000, qPrintable(heartbeat.report(waited)));
    QCOMPARE(fixture.openedWindows().size(), openedBefore);
    // Whatever the action managed before giving up, nothing shown has changed.
    QCOMPARE(shownState(window), before);

    // Back to normal at the next try once the other program lets go.
    other.rollback();
    action(window);
    // The free try must show no message at all.
    QCOMPARE(takeShownMessages(), QList<ShownMessage>());
    const QStringList opened = fixture.openedWindows().mid(openedBefore);
    QCOMPARE(opened, opens.isEmpty() ? QStringList() : QStringList{opens});
    QStringList onceFree = before;
    if (!rangeOnceFree.isEmpty())
        onceFree[window->currentTab() == 0 ? 3 : 4] = rangeOnceFree;
    QCOMPARE(shownState(window), onceFree);
    // The stored expense rows stay the same through both tries, whatever the action.
    QCOMPARE(ledger.rows(QStringLiteral("支出明细表")), storedBefore);
}

namespace {

// A window opened on a free ledger, then asked again while another program holds it.
struct OpenWindow
{
    // Owns the window, so the raw pointers the two lambdas capture stay valid while the OpenWindow
    // lives.
    std::unique_ptr<QWidget> window;
    // Runs the window's query again, as a user's pick or button would.
    std::function<void()> query;
    // Reads back what the window shows, for the before and after compare.
    std::function<QStringList()> shown;
};
using WindowMaker = std::function<OpenWindow()>;

} // namespace

// Lets QTest data columns carry the window makers.
Q_DECLARE_METATYPE(WindowMaker)

namespace {

OpenWindow openSummary()
{
    auto window = std::make_unique<LedgerSummaryWindow>();
    LedgerSummaryWindow* summary = window.get();
    auto* grid = summary->findChild<GridControl*>(QStringLiteral("高级表格1"));
    // What is compared is columns 1 and 3 of the summary grid, one after the other.
    return {std::move(window), [summary] { summary->onMemberSelected(); },
            [grid] { return columnTexts(*grid, 1, 0) + columnTexts(*grid, 3, 0); }};
}

OpenWindow openExport()
{
    auto window = std::make_unique<ExportPrintWindow>();
    ExportPrintWindow* exportWindow = window.get();
    auto* grid = exportWindow->findChild<GridControl*>(QStringLiteral("高级表格1"));
    return {std::move(window), [exportWindow] { exportWindow->onQueryClicked(); },
            [grid, exportWindow] {
                // Column 0 of the export grid, followed by the window's status parts 1 and 3.
                return columnTexts(*grid, 0)
                       << exportWindow->statusPartText(1) << exportWindow->statusPartText(3);
            }};
}

} // namespace

void TestBusyLedger::aQueryInAnOpenWindowKeepsWhatItShows_data()
{
    QTest::addColumn<WindowMaker>("open");
    QTest::newRow("summary, member picked") << WindowMaker(openSummary);
    QTest::newRow("export query") << WindowMaker(openExport);
}

void TestBusyLedger::aQueryInAnOpenWindowKeepsWhatItShows()
{
    QFETCH(WindowMaker, open);
    MainWindowFixture fixture(at(2026, 3, 15, 10, 30));
    TestLedger& ledger = fixture.ledger();
    ledger.addRow(QStringLiteral("记账成员表"), {{QStringLiteral("记账成员名称"), QStringLiteral("张三")}});
    ledger.addEntry(true, at(2026, 3, 2), QStringLiteral("张三"), QStringLiteral("餐费"), 12.5,
                    QStringLiteral("a"));
    ledger.addEntry(false, at(2026, 3, 4), QStringLiteral("张三"), QStringLiteral("工资"), 20,
                    QStringLiteral("c"));
    OpenWindow opened = open();
    // The first query runs on a free ledger, so the window holds data before the held query.
    opened.query();
    takeShownMessages();
    const QStringList before = opened.shown();
    // The 12.5 entry must be shown, so an empty window left unchanged cannot pass the later
    // compares.
    QVERIFY(before.join(QString()).contains(QStringLiteral("12.5")));

    OtherConnection other(ledger.ledgerPath());
    QVERIFY(other.execute(QStringLiteral("BEGIN EXCLUSIVE")));
    QElapsedTimer elapsed;
    elapsed.start();
    opened.query();
    QVERIFY2(elapsed.elapsed() < 3000, qPrintable(QString::number(elapsed.elapsed())));
    QCOMPARE(takeShownMessages(), QList<ShownMessage>{busyWarning});
    // The held query keeps the rows shown earlier rather than clearing them.
    QCOMPARE(opened.shown(), before);

    other.rollback();
    opened.query();
    QCOMPARE(takeShownMessages(), QList<ShownMessage>());
    // A free query on unchanged rows shows the same as before.
    QCOMPARE(opened.shown(), before);
}

void TestBusyLedger::aSaveUnderAHeldLedgerStoresNothingAndWorksAtTheNextTry_data()
{
    QTest::addColumn<bool>("expense");
    QTest::newRow("expense") << true;
    QTest::newRow("income") << false;
}

void TestBusyLedger::aSaveUnderAHeldLedgerStoresNothingAndWorksAtTheNextTry()
{
    QFETCH(bool, expense);
    MainWindowFixture fixture(at(2026, 3, 15, 10, 30));
    TestLedger& ledger = fixture.ledger();
    ledger.addRow(QStringLiteral("记账成员表"), {{QStringLiteral("记账成员名称"), QStringLiteral("张三")}});
    ledger.addRow(QStringLiteral("支出类别表"), {{QStringLiteral("支出类别名称"), QStringLiteral("餐费")}});
    ledger.addRow(QStringLiteral("收入类别表"), {{QStringLiteral("收入类别名称"), QStringLiteral("工资")}});
    ledger.addEntry(expense, at(2026, 3, 2), QStringLiteral("张三"),
                    expense ? QStringLiteral("餐费") : QStringLiteral("工资"), 12.5, QStringLiteral("a"));
    const QString entryTable = expense ? QStringLiteral("支出明细表") : QStringLiteral("收入明细表");
    MainWindow* main = fixture.open();
    main->onToolbarButton(expense ? 1 : 3);
    takeShownMessages();
    const QStringList before = shownState(main);
    const QList<QStringList> storedBefore = ledger.rows(entryTable);
    // 导出打印表 also gains a row for each successful save, as the last check shows, so it is compared
    // alongside the entry table.
    const QList<QStringList> journalBefore = ledger.rows(QStringLiteral("导出打印表"));

    std::unique_ptr<EntryWindow> window;
    if (expense)
        window = std::make_unique<ExpenseEntryWindow>(main);
    else
        window = std::make_unique<IncomeEntryWindow>(main);
    // Shown, so the test can check that the window stays open after the failed save.
    window->show();
    window->findChild<QComboBox*>(QStringLiteral("组合框1"))->setCurrentIndex(1);
    window->findChild<QComboBox*>(QStringLiteral("组合框2"))->setCurrentIndex(1);
    window->findChild<QLineEdit*>(QStringLiteral("编辑框1"))->setText(QStringLiteral("3"));
    window->findChild<QPlainTextEdit*>(QStringLiteral("编辑框2"))->setPlainText(QStringLiteral("早饭"));

    OtherConnection other(ledger.ledgerPath());
    QVERIFY(other.execute(QStringLiteral("BEGIN EXCLUSIVE")));
    QElapsedTimer elapsed;
    elapsed.start();
    window->onSaveClicked();
    QVERIFY2(elapsed.elapsed() < 3000, qPrintable(QString::number(elapsed.elapsed())));
    QCOMPARE(takeShownMessages(), QList<ShownMessage>{busyWarning});
    // A failed save keeps the window open with what was typed, ready for the next try.
    QVERIFY(window->isVisible());
    QCOMPARE(shownState(main), before);
    other.rollback();
    QCOMPARE(ledger.rows(entryTable), storedBefore);
    QCOMPARE(ledger.rows(QStringLiteral("导出打印表")), journalBefore);

    // The same window saves at the next try once the other program lets go.
    window->onSaveClicked();
    // The first message after the successful save must carry style 32 | 4.
    QCOMPARE(takeShownMessages().value(0).style, 32 | 4);
    // Exactly one row more in the entry table and one more in 导出打印表.
    QCOMPARE(ledger.rows(entryTable).size(), storedBefore.size() + 1);
    QCOMPARE(ledger.rows(QStringLiteral("导出打印表")).size(), journalBefore.size() + 1);
}

void TestBusyLedger::windowsPaintWhileAnActionWaitsAndNothingElseRuns()
{
    MainWindowFixture fixture(at(2026, 3, 15, 10, 30));
    TestLedger& ledger = fixture.ledger();
    ledger.addEntry(true, at(2026, 3, 2), QStringLiteral("张三"), QStringLiteral("餐费"), 12.5,
                    QStringLiteral("a"));
    MainWindow* window = fixture.open();
    window->onToolbarButton(1);
    takeShownMessages();
    Probe probe;
    probe.resize(200, 100);
    probe.show();
    QVERIFY(QTest::qWaitForWindowExposed(&probe));
    // A short wait lets the first paints pass before the ledger is held.
    QTest::qWait(20);

    OtherConnection other(ledger.ledgerPath());
    QVERIFY(other.execute(QStringLiteral("BEGIN EXCLUSIVE")));
    // Asked before the action, each to be handled once control is back in the event loop.
    probe.update();
    QCoreApplication::postEvent(
        &probe, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
    QCoreApplication::postEvent(&probe,
                                new QMouseEvent(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5),
                                                Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QTimer timer;
    // The 1 ms timer is due long before the action ends, yet it must still not fire during the
    // action.
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, &probe, [&probe, &timer] {
        probe.note(QStringLiteral("timer"));
        // Stopped at its first run, so it is noted once and the count of 4 holds.
        timer.stop();
    });
    timer.start();
    QMetaObject::invokeMethod(
        &probe, [&probe] { probe.note(QStringLiteral("queued call")); }, Qt::QueuedConnection);
    QElapsedTimer elapsed;
    elapsed.start();
    // Only the action's own run is bracketed, so " during" marks exactly what reached the probe
    // inside it.
    probe.underWay = true;
    window->loadCurrentMonth();
    probe.underWay = false;
    const qint64 waited = elapsed.elapsed();

    QCOMPARE(takeShownMessages(), QList<ShownMessage>{busyWarning});
    // At least a second shows the action really waited for the lock. Under 3 seconds shows it gave
    // up in time.
    QVERIFY2(waited >= 1000 && waited < 3000, qPrintable(QString::number(waited)));
    QVERIFY(probe.paintedDuring > 0);
    // Nothing was handled during the wait: the key, the click, the timer and the queued call all
    // stayed queued.
    QCOMPARE(probe.handled, QStringList());
    // Once control is back in the event loop all four arrive, in no fixed order, so a set is
    // compared.
    QTRY_COMPARE(probe.handled.size(), 4);
    QCOMPARE(QSet<QString>(probe.handled.begin(), probe.handled.end()),
             (QSet<QString>{QStringLiteral("key"), QStringLiteral("click"), QStringLiteral("timer"),
                            QStringLiteral("queued call")}));
    other.rollback();
}

void TestBusyLedger::aBackupOrRestoreUnderAHeldLedgerKeepsTheRowsAndTellsItsOwnFailure_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<QList<ShownMessage>>("told");
    // How long the action may hold the GUI thread in all: one wait of the action's limit for a
    // backup; for a restore one for the copy and one for the reload after its message.
    QTest::addColumn<int>("withinMs");
    QTest::newRow("backup") << Action([](MainWindow* w) { w->onBackupMenu(); })
                            << QList<ShownMessage>{{QStringLiteral("数据备份失败"), 16}} << 3000;
    QTest::newRow("restore")
        << Action([](MainWindow* w) {
               // Answers Yes to the restore's confirmation, which is why the expected messages
               // begin with that question.
               MessageBoxes::queueAnswer(MessageAnswer::Yes);
               w->onRestoreMenu();
           })
        << QList<
               ShownMessage>{{QStringLiteral(
                                  "你确定要还原数据吗？在还原前请先备份数据，以免造成数据丢失！请谨慎使用！"),
                              4},
                             {QStringLiteral("数据还原失败"), 16}}
        << 4000;
}

void TestBusyLedger::aBackupOrRestoreUnderAHeldLedgerKeepsTheRowsAndTellsItsOwnFailure()
{
    QFETCH(Action, action);
    QFETCH(QList<ShownMessage>, told);
    QFETCH(int, withinMs);
    MainWindowFixture fixture(at(2026, 3, 15, 10, 30));
    TestLedger& ledger = fixture.ledger();
    ledger.addEntry(true, at(2026, 3, 2), QStringLiteral("张三"), QStringLiteral("餐费"), 12.5,
                    QStringLiteral("a"));
    ledger.addEntry(false, at(2026, 3, 4), QStringLiteral("张三"), QStringLiteral("工资"), 20,
                    QStringLiteral("c"));
    MainWindow* window = fixture.open();
    window->onToolbarButton(3);
    window->onToolbarButton(1);
    // A backup made while the ledger is free comes before the held action. Its message is dropped
    // next with the other setup messages.
    window->onBackupMenu();
    takeShownMessages();
    const QStringList before = shownState(window);

    OtherConnection other(ledger.ledgerPath());
    QVERIFY(other.execute(QStringLiteral("BEGIN EXCLUSIVE")));
    Probe probe;
    probe.show();
    QVERIFY(QTest::qWaitForWindowExposed(&probe));
    // A paint is requested before the action, so one is pending while the action runs.
    probe.update();
    QElapsedTimer elapsed;
    elapsed.start();
    probe.underWay = true;
    action(window);
    probe.underWay = false;
    const qint64 waited = elapsed.elapsed();

    QCOMPARE(takeShownMessages(), told);
    QVERIFY2(waited < withinMs, qPrintable(QString::number(waited)));
    // The probe painted while the backup or restore waited.
    QVERIFY(probe.paintedDuring > 0);
    // A failed backup or restore leaves the main window showing the same rows.
    QCOMPARE(shownState(window), before);

    // Once the other program lets go, the next action finds the ledger: a filter, which only
    // reads the rows, shows them again.
    other.rollback();
    window->onExpenseMemberFilterSelected();
    QCOMPARE(takeShownMessages(), QList<ShownMessage>());
    QCOMPARE(shownState(window), before);
}

QTEST_MAIN(TestBusyLedger)
#include "test_busyledger.moc"
