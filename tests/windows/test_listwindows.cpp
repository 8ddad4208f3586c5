/*
 * Qt Test suite that drives the member list window and the two-tab category window (expense tab 0,
 * income tab 1) over a test ledger. It checks three things: what the lists show, what the ledger
 * tables store, and which message boxes were shown. Each test gets a fresh MainWindowFixture from
 * init and fills tables with addNames. It then acts through simulated mouse and key events or by
 * calling the windows' slots directly. shownRows and storedRows reduce both sides to "序号 name"
 * strings so they compare directly. Answers to yes/no questions are queued with
 * MessageBoxes::queueAnswer before the action that asks, and takeShownMessages drains the record
 * of shown messages.
 */
#include "categorywindow.h"
#include "gridcontrol.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "memberwindow.h"
#include "modal.h"
#include "otherconnection.h"
#include "recordedmessages.h"
#include "renamedialog.h"
#include "showntext.h"
#include "testcontrols.h"
#include "testdates.h"
#include "testledger.h"

#include <QAbstractItemDelegate>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace {

// Ledger table names used as they stand; nameFieldOf derives each table's name column from them.
const QString memberTable = QStringLiteral("记账成员表");
const QString expenseTable = QStringLiteral("支出类别表");
const QString incomeTable = QStringLiteral("收入类别表");

// The member table has its own name column; for any other table the last character is dropped and
// "名称" appended, e.g. "支出类别表" chopped(1) gives "支出类别", so the field is "支出类别名称".
QString nameFieldOf(const QString& table)
{
    return table == memberTable ? QStringLiteral("记账成员名称") : table.chopped(1) + QStringLiteral("名称");
}

// Stores each (序号, name) pair as one row, in the order given; numbers need not be consecutive or
// sorted, which lets tests check that windows show rows as stored rather than renumbered or
// sorted.
void addNames(TestLedger& ledger, const QString& table, const QList<std::pair<int, QString>>& rows)
{
    for (const auto& [number, name] : rows)
        ledger.addRow(table, {{QStringLiteral("序号"), number}, {nameFieldOf(table), name}});
}

// What a list shows: "序号 name" per row, top first.
QStringList shownRows(const NamedListEditor* list)
{
    // Reads the list row by row from the top, joining the shown number and name with one space, so
    // "1 甲" means number 1 and name 甲.
    QStringList rows;
    for (int row = 0; row < list->rowCount(); ++row)
        rows << list->numberAt(row) + u' ' + list->nameAt(row);
    return rows;
}

// What a table holds: "序号 name" per stored row.
QStringList storedRows(const TestLedger& ledger, const QString& table)
{
    QStringList rows;
    // Joins every stored field of a row with a space; the tables built by addNames hold the number
    // then the name, giving the same form as shownRows.
    for (const QStringList& fields : ledger.rows(table))
        rows << fields.join(u' ');
    return rows;
}

// Viewport coordinates of a row's centre; the mouse helpers send their events to the viewport, so
// points must be in its coordinates.
QPoint rowCentre(const NamedListView* view, int row)
{
    return view->visualItemRect(view->topLevelItem(row)).center();
}

// Below the last row: a place in the list that holds no row.
QPoint emptyPlace(const NamedListView* view)
{
    // 10 px from the left and 3 px above the viewport's bottom; this holds no row only while the
    // rows do not reach the bottom of the viewport.
    return {10, view->viewport()->height() - 3};
}

// Press, a move to the midpoint, a move to the target, then release, all on the viewport, so the
// view sees movement between the press and the release as in a real drag.
void dragOnViewport(NamedListView* view, QPoint from, QPoint to)
{
    QWidget* viewport = view->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    QTest::mouseMove(viewport, (from + to) / 2);
    QTest::mouseMove(viewport, to);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
}

// Drags from the centre of one row to the centre of another; the window must be shown for the rows
// to have real geometry.
void drag(NamedListView* view, int fromRow, int toRow)
{
    dragOnViewport(view, rowCentre(view, fromRow), rowCentre(view, toRow));
}

// Makes the row current directly, without mouse events, so no press or release handler of the
// window runs.
void select(NamedListEditor* list, int row)
{
    list->view()->setCurrentItem(list->view()->topLevelItem(row));
}

// Tests that send real mouse events show the window first and wait until it is exposed, so row
// rectangles and hit tests are valid.
void showAndWait(QWidget* window)
{
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
}

// Returns the first visible RenameDialog among top-level widgets, or nullptr when none is visible;
// the dialog has no parent, so it is found here rather than among a window's children.
RenameDialog* renameDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<RenameDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// Delivers pending DeferredDelete events now, so objects that called deleteLater are destroyed
// before the next check and QPointers to them read null.
void deleteLaterObjects()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// One private slot per behaviour; each slot ending in _data supplies the rows for the test slot of
// the same name.
class TestListWindows final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void listsShowTheStoredRowsAsStored();
    void addAppendsTheRowCountAndTheNameAsTyped();
    void addWithAnEmptyNameShowsThatListsMessage_data();
    void addWithAnEmptyNameShowsThatListsMessage();
    void deleteAsksThenRenumbers_data();
    void deleteAsksThenRenumbers();
    void deleteWithoutASelectionIsRefused_data();
    void deleteWithoutASelectionIsRefused();
    void aDragSwapsTwoNamesAndKeepsTheNumbers();
    void aClickOnOneRowChangesNothing();
    void aPressWithoutASelectedRowSwapsNothing();
    void aReleaseNeverTakesANameFromTheOtherList();
    void theMemberDragBelongsToTheMemberWindow();
    void theRightPressOpensThePopUpOnlyOverASelectedRow();
    void eachPopUpItemDoesWhatItSays();
    void theMemberListTakesTheFocusWhenItOpens();
    void saveStoresTheListInOrderAndRefreshesTheMainWindow();
    void savingACategoryTabRefreshesOnlyItsKind_data();
    void savingACategoryTabRefreshesOnlyItsKind();
    void savingAnEmptiedListKeepsTheTable();
    void saveWithoutAMainWindowStillSaves();
    void aSaveUnderAHeldLedgerIsToldAndWorksOnceFree_data();
    void aSaveUnderAHeldLedgerIsToldAndWorksOnceFree();
    void exitDiscardsUnsavedWork();
    void enterInTheNameBoxDoesNotSave_data();
    void enterInTheNameBoxDoesNotSave();
    void withoutALedgerTheListsStartEmpty();
    void aHugeNameShowsCutOnOneRow();

    void renameWritesTheSelectedRowOfTheExpenseTab();
    void renameRefusesAnEmptyNameWithItsLabel();
    void renameFollowsTheTabAndRowAtTheClick();
    void renameWithoutASelectedRowWritesNothing();
    void renameWithoutAnOwnerWindowDoesNothing();
    void renameTestsTheCategoryWindowFirst();
    void renameTakesInputWhileTheCategoryWindowHoldsTheMainWindow();
    void modifyAgainSetsTheOpenDialogUpAgain();

private:
    // Rebuilt by init for every test, so each test starts from its own ledger and main window.
    std::unique_ptr<MainWindowFixture> m_fixture;
    // Points into the fixture; valid only between init and the reset in cleanup.
    TestLedger* m_ledger = nullptr;
};

void TestListWindows::init()
{
    // A new fixture at the moment given by at(), so each test starts from the same fixed clock and
    // an empty ledger.
    m_fixture = std::make_unique<MainWindowFixture>(at(2026, 3, 15, 10, 30));
    m_ledger = &m_fixture->ledger();
}

void TestListWindows::cleanup()
{
    // Deleting nullptr does nothing when no rename dialog is visible; the dialog goes first, then
    // pending deferred deletes, then the fixture, so nothing from one test is left for the next to
    // find.
    delete renameDialog();
    deleteLaterObjects();
    m_fixture.reset();
}

void TestListWindows::listsShowTheStoredRowsAsStored()
{
    addNames(*m_ledger, memberTable, {{1, "甲"}, {2, "乙"}, {5, "丙"}});
    // Stored out of number order on purpose: the expense tab must show "3 餐饮" before "1 交通".
    addNames(*m_ledger, expenseTable, {{3, "餐饮"}, {1, "交通"}});
    addNames(*m_ledger, incomeTable, {{7, "工资"}});

    MemberWindow members(m_fixture->window());
    QCOMPARE(members.windowTitle(), QStringLiteral("记账成员"));
    QCOMPARE(shownRows(members.list()), (QStringList{"1 甲", "2 乙", "5 丙"}));
    const QTreeWidgetItem* header = members.list()->view()->headerItem();
    QCOMPARE(header->text(0), QStringLiteral("序号"));
    QCOMPARE(header->text(1), QStringLiteral("成员姓名"));
    // Labels, the group box and the buttons are found by object name, so renaming an object in the
    // window breaks these lookups.
    QCOMPARE(members.findChild<QLabel*>(QStringLiteral("标签1"))->text(), QStringLiteral("记账成员："));
    QCOMPARE(members.findChild<QWidget*>(QStringLiteral("分组框1"))->property("title").toString(),
             QStringLiteral("成员列表"));
    QCOMPARE(members.findChild<QPushButton*>(QStringLiteral("按钮2"))->text(), QStringLiteral("保存"));
    QCOMPARE(members.findChild<QPushButton*>(QStringLiteral("按钮3"))->text(), QStringLiteral("退出"));

    CategoryWindow categories(m_fixture->window());
    QCOMPARE(categories.windowTitle(), QStringLiteral("收支类别"));
    QCOMPARE(shownRows(categories.list(0)), (QStringList{"3 餐饮", "1 交通"}));
    QCOMPARE(shownRows(categories.list(1)), QStringList{"7 工资"});
    QCOMPARE(categories.findChild<NamedListView*>(QStringLiteral("超级列表框2"))->headerItem()->text(1),
             QStringLiteral("收入类别名称"));
    QCOMPARE(categories.findChild<QPushButton*>(QStringLiteral("按钮4"))->text(), QStringLiteral("增加"));
    auto* tabs = categories.findChild<QTabWidget*>(QStringLiteral("选择夹1"));
    QCOMPARE(tabs->tabText(0), QStringLiteral("支出类别"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("收入类别"));
    // Opening either window with a ledger present shows no message.
    QVERIFY(takeShownMessages().isEmpty());
}

void TestListWindows::addAppendsTheRowCountAndTheNameAsTyped()
{
    addNames(*m_ledger, memberTable, {{1, "甲"}, {2, "乙"}, {5, "丙"}});
    MemberWindow window(m_fixture->window());
    auto* edit = window.findChild<QLineEdit*>(QStringLiteral("编辑框1"));
    auto* add = window.findChild<QPushButton*>(QStringLiteral("按钮1"));
    edit->setText(QStringLiteral(" 丁 "));
    // A click on the add button works without showing the window.
    QTest::mouseClick(add, Qt::LeftButton);
    // A successful add clears the name box.
    QCOMPARE(edit->text(), QString());
    // The same name twice: no check against the names already listed.
    edit->setText(QStringLiteral("甲"));
    window.onAddClicked();
    // The new number is the row count plus one, not the largest number plus one: with rows 1, 2, 5
    // the name " 丁 " gets 4 and the next name gets 5, the same number 丙 already has. The name
    // keeps its spaces, hence "4  丁 ".
    QCOMPARE(shownRows(window.list()), (QStringList{"1 甲", "2 乙", "5 丙", "4  丁 ", "5 甲"}));
    QVERIFY(takeShownMessages().isEmpty());
    // Nothing reaches the table before "保存".
    QCOMPARE(m_ledger->rowCount(memberTable), 3);

    // The save writes the list as shown, the duplicated number 5 included.
    window.onSaveClicked();
    QCOMPARE(storedRows(*m_ledger, memberTable), (QStringList{"1 甲", "2 乙", "5 丙", "4  丁 ", "5 甲"}));
}

void TestListWindows::addWithAnEmptyNameShowsThatListsMessage_data()
{
    // The message style travels as an int and is compared with each ShownMessage's style.
    QTest::addColumn<int>("list"); // -1 the member list, else the category tab
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("style");
    QTest::newRow("member") << -1 << "请输入成员名称" << int(MessageStyle::Warning);
    QTest::newRow("expense") << 0 << "请输入支出类别名称" << int(MessageStyle::Warning);
    // Only the income list's empty-name message is plain; the other two show a warning.
    QTest::newRow("income: no icon") << 1 << "请输入收入类别名称" << int(MessageStyle::Plain);
}

void TestListWindows::addWithAnEmptyNameShowsThatListsMessage()
{
    QFETCH(int, list);
    QFETCH(QString, message);
    QFETCH(int, style);
    addNames(*m_ledger, memberTable, {{1, "甲"}});
    addNames(*m_ledger, expenseTable, {{1, "餐饮"}});
    addNames(*m_ledger, incomeTable, {{1, "工资"}});
    // Owns whichever window is built through the NamedListWindow base, so both branches share the
    // rest of the test.
    std::unique_ptr<NamedListWindow> window;
    NamedListEditor* editor = nullptr;
    QPushButton* add = nullptr;
    if (list < 0) {
        auto* members = new MemberWindow(m_fixture->window());
        window.reset(members);
        editor = members->list();
        add = members->findChild<QPushButton*>(QStringLiteral("按钮1"));
    } else {
        auto* categories = new CategoryWindow(m_fixture->window());
        window.reset(categories);
        // The tab is made current before the click so the add acts on that tab's list.
        categories->setCurrentTab(list);
        editor = categories->list(list);
        // Each tab has its own add button: "按钮3" for expense, "按钮4" for income; the member
        // window's is "按钮1".
        add = categories->findChild<QPushButton*>(list == 0 ? QStringLiteral("按钮3")
                                                            : QStringLiteral("按钮4"));
    }
    QTest::mouseClick(add, Qt::LeftButton);
    QCOMPARE(takeShownMessages(), (QList<ShownMessage>{{message, style}}));
    // The refused add leaves the single stored row alone.
    QCOMPARE(editor->rowCount(), 1);
}

void TestListWindows::deleteAsksThenRenumbers_data()
{
    QTest::addColumn<bool>("member");
    QTest::addColumn<QString>("question");
    QTest::addColumn<int>("style");
    // Member and category deletes ask differently worded questions in different box styles, both
    // naming the selected row's name.
    QTest::newRow("member") << true << "你确定要删除‘乙’成员吗？" << int(MessageStyle::YesNo);
    QTest::newRow("category") << false << "你确定要删除‘乙’的数据吗？" << int(MessageStyle::QuestionYesNo);
}

void TestListWindows::deleteAsksThenRenumbers()
{
    QFETCH(bool, member);
    QFETCH(QString, question);
    QFETCH(int, style);
    // Numbers with gaps, so the renumbering after a delete is visible.
    const QList<std::pair<int, QString>> stored{{1, "甲"}, {2, "乙"}, {5, "丙"}, {9, "丁"}};
    addNames(*m_ledger, member ? memberTable : expenseTable, stored);
    std::unique_ptr<NamedListWindow> window;
    if (member)
        window = std::make_unique<MemberWindow>(m_fixture->window());
    else
        window = std::make_unique<CategoryWindow>(m_fixture->window());
    // The category window starts on the expense tab, which is where the rows were stored for the
    // category case.
    NamedListEditor* list = window->currentList();
    // Row 1 holds "乙", the name both questions quote.
    select(list, 1);

    // The answer is queued before the call that asks; "No" must leave the list exactly as it was.
    MessageBoxes::queueAnswer(MessageAnswer::No);
    window->onDeleteMenu();
    QCOMPARE(takeShownMessages(), (QList<ShownMessage>{{question, style}}));
    QCOMPARE(shownRows(list), (QStringList{"1 甲", "2 乙", "5 丙", "9 丁"}));

    MessageBoxes::queueAnswer(MessageAnswer::Yes);
    window->onDeleteMenu();
    QCOMPARE(takeShownMessages(), (QList<ShownMessage>{{question, style}}));
    // After "Yes" the remaining rows are renumbered from the top: 丙 goes from 5 to 2 and 丁 from 9
    // to 3, while 甲 keeps 1.
    QCOMPARE(shownRows(list), (QStringList{"1 甲", "2 丙", "3 丁"}));
    // The delete changes only the list; the table still holds all four rows until a save.
    QCOMPARE(m_ledger->rowCount(member ? memberTable : expenseTable), 4);
}

void TestListWindows::deleteWithoutASelectionIsRefused_data()
{
    QTest::addColumn<bool>("member");
    QTest::addColumn<int>("style");
    // The same text is shown in both windows, with a question icon and only OK for members and as
    // an error for categories.
    QTest::newRow("member: question icon, OK only") << true << int(MessageStyle::Question);
    QTest::newRow("category: error") << false << int(MessageStyle::Error);
}

void TestListWindows::deleteWithoutASelectionIsRefused()
{
    QFETCH(bool, member);
    QFETCH(int, style);
    addNames(*m_ledger, member ? memberTable : incomeTable, {{1, "甲"}});
    std::unique_ptr<NamedListWindow> window;
    if (member) {
        window = std::make_unique<MemberWindow>(m_fixture->window());
    } else {
        auto categories = std::make_unique<CategoryWindow>(m_fixture->window());
        // On the income tab nothing is selected, so currentList is the income list without a
        // selection.
        categories->setCurrentTab(1);
        window = std::move(categories);
    }
    window->onDeleteMenu();
    QCOMPARE(takeShownMessages(), (QList<ShownMessage>{{QStringLiteral("请选择要删除的数据"), style}}));
    // The refused delete removes nothing.
    QCOMPARE(window->currentList()->rowCount(), 1);
}

void TestListWindows::aDragSwapsTwoNamesAndKeepsTheNumbers()
{
    addNames(*m_ledger, expenseTable, {{1, "A"}, {2, "B"}, {3, "C"}, {4, "D"}});
    CategoryWindow window(m_fixture->window());
    showAndWait(&window);
    NamedListView* view = window.list(0)->view();
    // Dragging row 0 onto row 3 swaps just those two names (A and D); B and C stay put and the
    // numbers stay with their positions.
    drag(view, 0, 3);
    QCOMPARE(shownRows(window.list(0)), (QStringList{"1 D", "2 B", "3 C", "4 A"}));
    // Upwards as well.
    drag(view, 2, 1);
    QCOMPARE(shownRows(window.list(0)), (QStringList{"1 D", "2 C", "3 B", "4 A"}));
    // Swaps change only the list, never the table.
    QCOMPARE(storedRows(*m_ledger, expenseTable), (QStringList{"1 A", "2 B", "3 C", "4 D"}));
}

void TestListWindows::aClickOnOneRowChangesNothing()
{
    addNames(*m_ledger, memberTable, {{1, "A"}, {2, "B"}});
    MemberWindow window(m_fixture->window());
    showAndWait(&window);
    NamedListView* view = window.list()->view();
    // A press and release on the same row select it.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rowCentre(view, 1));
    QCOMPARE(view->selectedRow(), 1);
    // The click leaves the order as it was.
    QCOMPARE(shownRows(window.list()), (QStringList{"1 A", "2 B"}));
}

void TestListWindows::aPressWithoutASelectedRowSwapsNothing()
{
    addNames(*m_ledger, expenseTable, {{1, "A"}, {2, "B"}, {3, "C"}});
    CategoryWindow window(m_fixture->window());
    showAndWait(&window);
    NamedListView* view = window.list(0)->view();
    // No row is selected before the press.
    QCOMPARE(view->selectedRow(), -1);
    // The press lands on no row while none is selected, so the release on row 1 has nothing to
    // swap.
    dragOnViewport(view, emptyPlace(view), rowCentre(view, 1));
    QCOMPARE(shownRows(window.list(0)), (QStringList{"1 A", "2 B", "3 C"}));
    // A release with no press before it in this window swaps nothing either.
    MemberWindow members(m_fixture->window());
    select(members.list(), 0);
    // Called directly with a row selected in the member list but no press ever recorded in the
    // member window.
    members.onListMouseReleased();
    QCOMPARE(shownRows(window.list(0)), (QStringList{"1 A", "2 B", "3 C"}));
}

void TestListWindows::aReleaseNeverTakesANameFromTheOtherList()
{
    addNames(*m_ledger, expenseTable, {{1, "A"}, {2, "B"}});
    addNames(*m_ledger, incomeTable, {{1, "X"}, {2, "Y"}});
    CategoryWindow window(m_fixture->window());
    showAndWait(&window);
    NamedListView* expense = window.list(0)->view();
    // A real press on expense row 0 is recorded in the expense list.
    QTest::mousePress(expense->viewport(), Qt::LeftButton, {}, rowCentre(expense, 0));
    window.setCurrentTab(1);
    NamedListView* income = window.list(1)->view();
    select(window.list(1), 1);
    // The release on the income list, with income row 1 selected, does not pair with the press
    // made in the expense list, so neither list changes.
    window.onIncomeListMouseReleased();
    QCOMPARE(shownRows(window.list(0)), (QStringList{"1 A", "2 B"}));
    QCOMPARE(shownRows(window.list(1)), (QStringList{"1 X", "2 Y"}));
    // A press in the income list then makes the swap there.
    drag(income, 1, 0);
    // The real drag within the income list swaps X and Y; the expense list is untouched.
    QCOMPARE(shownRows(window.list(1)), (QStringList{"1 Y", "2 X"}));
    QCOMPARE(shownRows(window.list(0)), (QStringList{"1 A", "2 B"}));
}

void TestListWindows::theMemberDragBelongsToTheMemberWindow()
{
    addNames(*m_ledger, memberTable, {{1, "P"}, {2, "Q"}, {3, "R"}});
    addNames(*m_ledger, expenseTable, {{1, "A"}, {2, "B"}});
    CategoryWindow categories(m_fixture->window());
    MemberWindow members(m_fixture->window());
    // Only the member window is shown, because only it receives real mouse events here.
    showAndWait(&members);
    select(categories.list(0), 0);
    // Records a press in the category window's expense list with expense row 0 selected.
    categories.onExpenseListMousePressed();
    select(members.list(), 2);
    // The member window's release has no press of its own to pair with, so the member list keeps
    // its order.
    members.onListMouseReleased();
    QCOMPARE(shownRows(members.list()), (QStringList{"1 P", "2 Q", "3 R"}));
    // A real drag inside the member list swaps P and R, and the category list stays as it was.
    drag(members.list()->view(), 2, 0);
    QCOMPARE(shownRows(members.list()), (QStringList{"1 R", "2 Q", "3 P"}));
    QCOMPARE(shownRows(categories.list(0)), (QStringList{"1 A", "2 B"}));
}

void TestListWindows::theRightPressOpensThePopUpOnlyOverASelectedRow()
{
    addNames(*m_ledger, memberTable, {{1, "P"}, {2, "Q"}});
    MemberWindow window(m_fixture->window());
    showAndWait(&window);
    NamedListView* view = window.list()->view();
    // The pop-up menu is a child of the window named "修改删除".
    QMenu* menu = window.findChild<QMenu*>(QStringLiteral("修改删除"));
    QVERIFY(menu);
    // A right press on empty space opens nothing.
    QTest::mousePress(view->viewport(), Qt::RightButton, {}, emptyPlace(view));
    QVERIFY(!menu->isVisible());
    // A right press on row 1 selects that row and opens the menu.
    QTest::mousePress(view->viewport(), Qt::RightButton, {}, rowCentre(view, 1));
    QVERIFY(menu->isVisible());
    QCOMPARE(view->selectedRow(), 1);
    QStringList actions;
    for (const QAction* action : menu->actions())
        actions << action->text();
    // Exactly two items, in this order.
    QCOMPARE(actions, (QStringList{"修改", "删除"}));
    // Closes the pop-up before the window is destroyed.
    menu->hide();
}

void TestListWindows::eachPopUpItemDoesWhatItSays()
{
    addNames(*m_ledger, memberTable, {{1, "P"}, {2, "Q"}});
    MemberWindow window(m_fixture->window());
    select(window.list(), 1);
    // Finds a pop-up action by its text on each call; nullptr when no action has that text.
    const auto item = [&](const QString& text) {
        const QList<QAction*> actions = window.findChild<QMenu*>(QStringLiteral("修改删除"))->actions();
        const auto found =
            std::find_if(actions.begin(), actions.end(), [&](QAction* a) { return a->text() == text; });
        return found == actions.end() ? nullptr : *found;
    };

    // "修改" opens the rename dialog without a message and without changing the list.
    item(QStringLiteral("修改"))->trigger();
    QVERIFY(renameDialog());
    QCOMPARE(takeShownMessages(), QList<ShownMessage>{});
    QCOMPARE(shownRows(window.list()), (QStringList{"1 P", "2 Q"}));
    // The dialog is removed here so the check after the delete sees only what "删除" does.
    delete renameDialog();

    MessageBoxes::queueAnswer(MessageAnswer::Yes);
    item(QStringLiteral("删除"))->trigger();
    // "删除" asks the member question naming Q; the queued "Yes" removes row 2 and opens no dialog.
    QCOMPARE(takeShownMessages(),
             (QList<ShownMessage>{{QStringLiteral("你确定要删除‘Q’成员吗？"), MessageStyle::YesNo}}));
    QCOMPARE(shownRows(window.list()), QStringList{"1 P"});
    QVERIFY(!renameDialog());
}

void TestListWindows::theMemberListTakesTheFocusWhenItOpens()
{
    addNames(*m_ledger, memberTable, {{1, "P"}});
    {
        // The inner scope destroys this window before the second one is built.
        MemberWindow window(m_fixture->window());
        QCOMPARE(window.focusWidget(), window.list()->view());
    }
    // Without a ledger the focus is left where the platform puts it.
    QFile::remove(m_ledger->ledgerPath());
    MemberWindow window(m_fixture->window());
    // The ledger file was removed before this window was built.
    QVERIFY(window.focusWidget() != window.list()->view());
}

void TestListWindows::saveStoresTheListInOrderAndRefreshesTheMainWindow()
{
    addNames(*m_ledger, memberTable, {{1, "P"}, {2, "Q"}, {3, "R"}});
    // An expense entry that names member Q, used below to show that the grid keeps that name after
    // the members are reordered.
    m_ledger->addEntry(true, at(2026, 3, 2), QStringLiteral("Q"), QStringLiteral("餐饮"), 5,
                       QStringLiteral("午饭"));
    MainWindow* main = m_fixture->open();
    GridControl* grid = main->grid(EntryKind::Expense);
    // Grid row count before the save, to show that saving members does not reload the grid.
    const int gridRows = grid->rowCount();

    MemberWindow window(m_fixture->window());
    showAndWait(&window);
    // Dragging row 2 onto row 0 swaps P and R, giving R, Q, P; "S" is then added as row 4 and
    // "按钮2" ("保存") is clicked.
    drag(window.list()->view(), 2, 0);
    window.list()->nameEdit()->setText(QStringLiteral("S"));
    window.onAddClicked();
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("按钮2")), Qt::LeftButton);

    // The table is rewritten in the shown order with the shown numbers.
    QCOMPARE(storedRows(*m_ledger, memberTable), (QStringList{"1 R", "2 Q", "3 P", "4 S"}));
    QCOMPARE(shownRows(window.list()), (QStringList{"1 R", "2 Q", "3 P", "4 S"}));
    QCOMPARE(takeShownMessages(),
             (QList<ShownMessage>{{QStringLiteral("保存成功"), MessageStyle::Information}}));
    // Both member drop-downs of the main window are filled again: "全部" followed by the names in
    // their saved order.
    for (const char* name : {"组合框1", "组合框3"})
        QCOMPARE(comboItems(main->findChild<QComboBox*>(QString::fromUtf8(name))),
                 (QStringList{"全部", "R", "Q", "P", "S"}));
    // The expense category filter still holds only "全部", since no category was stored.
    QCOMPARE(comboItems(main->categoryFilterList(EntryKind::Expense)), QStringList{"全部"});
    // The grids are not reloaded; the entry keeps its member's name.
    QCOMPARE(grid->rowCount(), gridRows);
    // The grid row still shows "Q", the name it was loaded with.
    QCOMPARE(grid->cellText(1, 1), QStringLiteral("Q"));
}

void TestListWindows::aSaveUnderAHeldLedgerIsToldAndWorksOnceFree_data()
{
    // The category window's tab; none for the member window.
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("table");
    // -1 selects the member window; 0 and 1 are the category tabs.
    QTest::newRow("members") << -1 << memberTable;
    QTest::newRow("expense categories") << 0 << expenseTable;
    QTest::newRow("income categories") << 1 << incomeTable;
}

void TestListWindows::aSaveUnderAHeldLedgerIsToldAndWorksOnceFree()
{
    QFETCH(int, tab);
    QFETCH(QString, table);
    addNames(*m_ledger, table, {{1, "P"}, {2, "Q"}});
    // The main window is opened so the save also runs its refresh path.
    m_fixture->open();
    std::unique_ptr<NamedListWindow> window;
    NamedListEditor* list = nullptr;
    if (tab < 0) {
        auto* members = new MemberWindow(m_fixture->window());
        window.reset(members);
        list = members->list();
        showAndWait(members);
        list->nameEdit()->setText(QStringLiteral("S"));
        members->onAddClicked();
    } else {
        auto* categories = new CategoryWindow(m_fixture->window());
        window.reset(categories);
        list = categories->list(tab);
        showAndWait(categories);
        // The tab is made current after showing, so the add and the save act on that tab.
        categories->setCurrentTab(tab);
        list->nameEdit()->setText(QStringLiteral("S"));
        if (tab == 0)
            categories->onAddExpenseCategoryClicked();
        else
            categories->onAddIncomeCategoryClicked();
    }

    OtherConnection other(m_ledger->ledgerPath());
    // A second connection to the same ledger file takes an exclusive transaction, so the window's
    // write cannot get through.
    QVERIFY(other.execute(QStringLiteral("BEGIN EXCLUSIVE")));
    QElapsedTimer elapsed;
    elapsed.start();
    window->onSaveClicked();
    // The save must give up in under 3000 ms instead of waiting for the lock; a failure prints the
    // elapsed milliseconds.
    QVERIFY2(elapsed.elapsed() < 3000, qPrintable(QString::number(elapsed.elapsed())));
    QCOMPARE(takeShownMessages(), (QList<ShownMessage>{{QStringLiteral("账本正被其他程序使用，请稍后再试"),
                                                        MessageStyle::Warning}}));
    // The refused save keeps the unsaved row "3 S" in the list for another try.
    QCOMPARE(shownRows(list), (QStringList{"1 P", "2 Q", "3 S"}));
    // Rolling back ends the other connection's transaction and frees the ledger.
    other.rollback();
    // Nothing from the refused save reached the table.
    QCOMPARE(storedRows(*m_ledger, table), (QStringList{"1 P", "2 Q"}));

    // The same window saves at the next try once the other program lets go.
    window->onSaveClicked();
    QCOMPARE(takeShownMessages(),
             (QList<ShownMessage>{{QStringLiteral("保存成功"), MessageStyle::Information}}));
    QCOMPARE(storedRows(*m_ledger, table), (QStringList{"1 P", "2 Q", "3 S"}));
}

void TestListWindows::savingACategoryTabRefreshesOnlyItsKind_data()
{
    QTest::addColumn<int>("tab");
    QTest::newRow("expense") << 0;
    QTest::newRow("income") << 1;
}

void TestListWindows::savingACategoryTabRefreshesOnlyItsKind()
{
    QFETCH(int, tab);
    // The kind whose tab is saved, and the other kind, whose unsaved change must not be stored.
    const EntryKind saved = tab == 0 ? EntryKind::Expense : EntryKind::Income;
    const EntryKind other = tab == 0 ? EntryKind::Income : EntryKind::Expense;
    const QString tables[] = {expenseTable, incomeTable};
    addNames(*m_ledger, expenseTable, {{1, "餐饮"}, {2, "交通"}});
    addNames(*m_ledger, incomeTable, {{1, "工资"}, {2, "奖金"}});
    // Both tables as stored before any change, indexed by tab.
    const QStringList storedBefore[] = {storedRows(*m_ledger, expenseTable),
                                        storedRows(*m_ledger, incomeTable)};
    MainWindow* main = m_fixture->open();
    QComboBox* otherFilter = main->categoryFilterList(other);
    // Index 2 is a name past "全部"; the pick shows whether the other kind's filter is rebuilt.
    otherFilter->setCurrentIndex(2);
    const QStringList otherItems = comboItems(otherFilter);

    CategoryWindow window(m_fixture->window());
    // Makes the tab current, types the name into that tab's name box and calls that tab's add
    // slot.
    const auto addName = [&](int onTab, const QString& name) {
        window.setCurrentTab(onTab);
        window.list(onTab)->nameEdit()->setText(name);
        if (onTab == 0)
            window.onAddExpenseCategoryClicked();
        else
            window.onAddIncomeCategoryClicked();
    };
    // The other tab gets an unsaved name first; the saved tab's add comes last, so it is current
    // when the save runs.
    addName(1 - tab, QStringLiteral("未存"));
    addName(tab, QStringLiteral("新"));
    window.onSaveClicked();

    QCOMPARE(takeShownMessages(),
             (QList<ShownMessage>{{QStringLiteral("保存成功"), MessageStyle::Information}}));
    // The saved table gains the added row numbered 3, one past its two stored rows.
    QCOMPARE(storedRows(*m_ledger, tables[tab]), storedBefore[tab] + QStringList{"3 新"});
    // The other table is untouched even though its list holds an unsaved row.
    QCOMPARE(storedRows(*m_ledger, tables[1 - tab]), storedBefore[1 - tab]);
    // The saved kind's filter is "全部" followed by its names in stored order, the new one last.
    QCOMPARE(comboItems(main->categoryFilterList(saved)),
             QStringList{"全部"} +
                 (tab == 0 ? QStringList{"餐饮", "交通", "新"} : QStringList{"工资", "奖金", "新"}));
    // The other kind's filter list was not stripped: it still shows the user's pick.
    QCOMPARE(comboItems(otherFilter), otherItems);
    QCOMPARE(otherFilter->currentIndex(), 2);
    // The other tab still shows its unsaved row.
    QCOMPARE(shownRows(window.list(1 - tab)).last(), QStringLiteral("3 未存"));
    // The grid's category drop-down reads the saved kind's recordset again.
    Recordset& categories = main->categoryRecordset(saved);
    categories.moveFirst();
    // With two stored names plus "新", the saved kind's recordset holds 3 records.
    QCOMPARE(categories.recordCount(), 3);
}

void TestListWindows::savingAnEmptiedListKeepsTheTable()
{
    addNames(*m_ledger, memberTable, {{1, "P"}, {2, "Q"}});
    MainWindow* main = m_fixture->open();
    {
        MemberWindow window(m_fixture->window());
        // Each pass selects the top row and deletes it with a queued "Yes", so two passes empty
        // the list.
        for (int i = 0; i < 2; ++i) {
            select(window.list(), 0);
            MessageBoxes::queueAnswer(MessageAnswer::Yes);
            window.onDeleteMenu();
        }
        QCOMPARE(window.list()->rowCount(), 0);
        // Discards the two delete questions so only the save's message is checked.
        takeShownMessages();
        window.onSaveClicked();
        // Saving an empty list is refused with an error and the table is not cleared.
        QCOMPARE(takeShownMessages(),
                 (QList<ShownMessage>{{QStringLiteral("没有要保存的数据"), MessageStyle::Error}}));
    }
    QCOMPARE(storedRows(*m_ledger, memberTable), (QStringList{"1 P", "2 Q"}));
    // The main window's member filter keeps its stored names, so nothing was refreshed.
    QCOMPARE(comboItems(main->memberFilterList(EntryKind::Income)), (QStringList{"全部", "P", "Q"}));
    MemberWindow again(m_fixture->window());
    // A newly opened window reads the untouched table again.
    QCOMPARE(shownRows(again.list()), (QStringList{"1 P", "2 Q"}));
}

void TestListWindows::saveWithoutAMainWindowStillSaves()
{
    addNames(*m_ledger, expenseTable, {{1, "A"}, {2, "B"}});
    // No main window was opened in this test, yet the save still writes.
    CategoryWindow window(m_fixture->window());
    select(window.list(0), 0);
    MessageBoxes::queueAnswer(MessageAnswer::Yes);
    window.onDeleteMenu();
    window.onSaveClicked();
    // The last message is the save's; the first was the delete question.
    QCOMPARE(takeShownMessages().last(),
             (ShownMessage{QStringLiteral("保存成功"), MessageStyle::Information}));
    // A, deleted, is gone and B is stored renumbered as 1.
    QCOMPARE(storedRows(*m_ledger, expenseTable), QStringList{"1 B"});
}

void TestListWindows::exitDiscardsUnsavedWork()
{
    addNames(*m_ledger, memberTable, {{1, "P"}});
    {
        MemberWindow window(m_fixture->window());
        // While open, the window is the one that openWindow returns.
        QCOMPARE(MemberWindow::openWindow(), &window);
        window.list()->nameEdit()->setText(QStringLiteral("Q"));
        window.onAddClicked();
        // "按钮3" is the member window's "退出" button.
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("按钮3")), Qt::LeftButton);
        // After the exit openWindow returns nullptr, though the object lives until the end of the
        // scope.
        QCOMPARE(MemberWindow::openWindow(), nullptr);
    }
    {
        CategoryWindow window(m_fixture->window());
        window.reject(); // the close box and Esc
        QCOMPARE(CategoryWindow::openWindow(), nullptr);
    }
    // The unsaved "Q" never reached the table.
    QCOMPARE(storedRows(*m_ledger, memberTable), QStringList{"1 P"});
    // Exiting with unsaved work asks nothing.
    QVERIFY(takeShownMessages().isEmpty());
}

void TestListWindows::enterInTheNameBoxDoesNotSave_data()
{
    QTest::addColumn<bool>("member");
    QTest::addColumn<QString>("nameBox");
    QTest::newRow("member") << true << QStringLiteral("编辑框1");
    // Both category tabs have their own name box: "编辑框1" on the expense tab, "编辑框2" on the income
    // tab.
    QTest::newRow("expense category") << false << QStringLiteral("编辑框1");
    QTest::newRow("income category") << false << QStringLiteral("编辑框2");
}

void TestListWindows::enterInTheNameBoxDoesNotSave()
{
    QFETCH(bool, member);
    QFETCH(QString, nameBox);
    addNames(*m_ledger, memberTable, {{1, "P"}});
    addNames(*m_ledger, expenseTable, {{1, "餐饮"}});
    addNames(*m_ledger, incomeTable, {{1, "工资"}});
    std::unique_ptr<QDialog> window;
    if (member)
        window = std::make_unique<MemberWindow>(m_fixture->window());
    else
        window = std::make_unique<CategoryWindow>(m_fixture->window());
    window->show();
    auto* edit = window->findChild<QLineEdit*>(nameBox);
    // The income name box is on tab 1, so that tab is made current first.
    if (!member && nameBox == QStringLiteral("编辑框2"))
        window->findChild<QTabWidget*>(QStringLiteral("选择夹1"))->setCurrentIndex(1);
    // An unsaved change that a press of "保存" would store.
    edit->setText(QStringLiteral("Q"));
    // The matching add button: "按钮1" for members, "按钮3" for the expense tab, "按钮4" for the income
    // tab.
    QTest::mouseClick(window->findChild<QPushButton*>(member ? QStringLiteral("按钮1")
                                                      : nameBox == QStringLiteral("编辑框1")
                                                          ? QStringLiteral("按钮3")
                                                          : QStringLiteral("按钮4")),
                      Qt::LeftButton);
    edit->setText(QStringLiteral("R"));
    // Both Return and Enter are pressed in the name box.
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Enter);

    // Neither key led to a save: no message, the window is still open and all three tables are as
    // stored.
    QVERIFY(takeShownMessages().isEmpty());
    QVERIFY(window->isVisible());
    QCOMPARE(storedRows(*m_ledger, memberTable), QStringList{"1 P"});
    QCOMPARE(storedRows(*m_ledger, expenseTable), QStringList{"1 餐饮"});
    QCOMPARE(storedRows(*m_ledger, incomeTable), QStringList{"1 工资"});
}

void TestListWindows::aHugeNameShowsCutOnOneRow()
{
    // Twice shownTextLimit copies of one character, then a line break and a second line.
    const QString huge = QString(2 * shownTextLimit, u'名') + QStringLiteral("\n第二行");
    addNames(*m_ledger, memberTable, {{1, huge}, {2, "乙"}});
    MemberWindow window(m_fixture->window());
    NamedListView* view = window.list()->view();
    QCOMPARE(view->topLevelItem(0)->text(1), huge); // the list holds the whole name
    // A style option built as the view would use it, so the delegate's size hint matches what is
    // drawn.
    QStyleOptionViewItem option;
    option.font = view->font();
    option.fontMetrics = view->fontMetrics();
    option.features = QStyleOptionViewItem::HasDisplay;
    const QAbstractItemModel* model = view->model();
    // Size hints for the name column, row 0 holding the huge name and row 1 a short one.
    const QSize hugeSize = view->itemDelegate()->sizeHint(option, model->index(0, 1));
    const QSize shortSize = view->itemDelegate()->sizeHint(option, model->index(1, 1));
    // Equal heights: the name is shown on one row, the second line not drawn below it.
    QCOMPARE(hugeSize.height(), shortSize.height());
    // The width falls between shownTextLimit − 4 and shownTextLimit + 4 widths of "名", so about
    // shownTextLimit characters are shown.
    QVERIFY(hugeSize.width() <=
            view->fontMetrics().horizontalAdvance(QStringLiteral("名")) * (shownTextLimit + 4));
    QVERIFY(hugeSize.width() >
            view->fontMetrics().horizontalAdvance(QStringLiteral("名")) * (shownTextLimit - 4));
}

void TestListWindows::withoutALedgerTheListsStartEmpty()
{
    // QVERIFY proves the ledger file existed before it is removed.
    QVERIFY(QFile::remove(m_ledger->ledgerPath()));
    MemberWindow members(m_fixture->window());
    CategoryWindow categories(m_fixture->window());
    QCOMPARE(members.list()->rowCount(), 0);
    QCOMPARE(categories.list(0)->rowCount(), 0);
    QCOMPARE(categories.list(1)->rowCount(), 0);
    // Opening windows without a ledger shows no message.
    QVERIFY(takeShownMessages().isEmpty());
    members.list()->nameEdit()->setText(QStringLiteral("P"));
    members.onAddClicked();
    QCOMPARE(shownRows(members.list()), QStringList{"1 P"});
    // Nothing reached a ledger: the save says so, and the unsaved row stays for another try.
    members.onSaveClicked();
    // The failed save is reported as an error.
    QCOMPARE(takeShownMessages(), (QList<ShownMessage>{{QStringLiteral("保存失败"), MessageStyle::Error}}));
    QCOMPARE(shownRows(members.list()), QStringList{"1 P"});
    // The save does not create a ledger file.
    QVERIFY(!QFile::exists(m_ledger->ledgerPath()));
}

// ---- the rename dialog ----------------------------------------------------------------------

void TestListWindows::renameWritesTheSelectedRowOfTheExpenseTab()
{
    // Number 7 shows that a rename keeps the row's own number.
    addNames(*m_ledger, expenseTable, {{1, "餐饮"}, {7, "交通"}});
    {
        CategoryWindow window(m_fixture->window());
        select(window.list(0), 1);
        // Opens the rename dialog for the expense tab's selected row, filled with its name.
        window.onModifyMenu();
        // QPointer turns null when the dialog is deleted, which the check after the click relies
        // on.
        QPointer<RenameDialog> dialog = renameDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("支出类别修改"));
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("标签1"))->text(),
                 QStringLiteral("支出类别名称："));
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("编辑框1"));
        QCOMPARE(edit->text(), QStringLiteral("交通"));
        // The dialog is neither modal nor parented, so it is a top-level window that renameDialog
        // can find.
        QVERIFY(!dialog->isModal());
        QCOMPARE(dialog->parentWidget(), nullptr);
        edit->setText(QStringLiteral(" 出行 "));
        // "按钮1" in the dialog applies the new name.
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("按钮1")), Qt::LeftButton);
        deleteLaterObjects();
        // After a successful rename the dialog is gone once deferred deletes are delivered.
        QVERIFY(!dialog);
        // The new name keeps its spaces and row 7 keeps its number.
        QCOMPARE(shownRows(window.list(0)), (QStringList{"1 餐饮", "7  出行 "}));
        // Exiting without a save leaves the table with the old name.
        window.onExitClicked();
    }
    QCOMPARE(storedRows(*m_ledger, expenseTable), (QStringList{"1 餐饮", "7 交通"}));
    QVERIFY(takeShownMessages().isEmpty());
}

void TestListWindows::renameTakesInputWhileTheCategoryWindowHoldsTheMainWindow()
{
    addNames(*m_ledger, expenseTable, {{1, "餐饮"}, {2, "交通"}});
    MainWindow* main = m_fixture->open();
    QTabBar* tabs = main->findChild<QTabWidget*>(QStringLiteral("选择夹1"))->tabBar();
    Modal::setRunnerForTests({}); // the category window really runs modal
    QStringList rowsAfterRename;
    int tabAfterClick = -1;
    // A zero-delay timer runs inside the modal loop started by onCategoriesMenu, so all of these
    // steps happen while the category window is open.
    QTimer::singleShot(0, this, [&] {
        CategoryWindow* window = CategoryWindow::openWindow();
        QVERIFY(window);
        select(window->list(0), 1);
        window->onModifyMenu();
        // Guards against a missing dialog; the comparison after the run then shows the failure.
        if (RenameDialog* dialog = renameDialog()) {
            dialog->findChild<QLineEdit*>(QStringLiteral("编辑框1"))->setText(QStringLiteral("出行"));
            clickAsUser(dialog->findChild<QPushButton*>(QStringLiteral("按钮1")));
        }
        rowsAfterRename = shownRows(window->list(0));
        // A click on the main window's second tab while the category window is modal.
        clickAsUser(tabs, tabs->tabRect(1).center());
        tabAfterClick = main->currentTab();
        clickAsUser(window->findChild<QPushButton*>(QStringLiteral("按钮2"))); // "退出"
    });
    // Returns only after the timer's lambda has clicked "退出" and the modal run has ended.
    main->onCategoriesMenu();
    deleteLaterObjects();

    QCOMPARE(rowsAfterRename, (QStringList{"1 餐饮", "2 出行"}));
    QCOMPARE(tabAfterClick, 0); // the main window took no click
    // The window is gone once deferred deletes are delivered.
    QVERIFY(!CategoryWindow::openWindow());
    clickAsUser(tabs, tabs->tabRect(1).center());
    QCOMPARE(main->currentTab(), 1); // and takes it once the category window has closed
}

void TestListWindows::renameRefusesAnEmptyNameWithItsLabel()
{
    addNames(*m_ledger, memberTable, {{1, "P"}});
    MemberWindow window(m_fixture->window());
    select(window.list(), 0);
    window.onModifyMenu();
    RenameDialog* dialog = renameDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("记账成员修改"));
    dialog->findChild<QLineEdit*>(QStringLiteral("编辑框1"))->clear();
    // Called with an empty name box.
    dialog->onModifyClicked();
    deleteLaterObjects();
    QCOMPARE(takeShownMessages(),
             (QList<ShownMessage>{{QStringLiteral("记账成员名称：不能为空"), MessageStyle::Warning}}));
    // The refused rename leaves the same dialog open.
    QCOMPARE(renameDialog(), dialog);
    QCOMPARE(shownRows(window.list()), QStringList{"1 P"});
}

void TestListWindows::renameFollowsTheTabAndRowAtTheClick()
{
    addNames(*m_ledger, expenseTable, {{1, "餐饮"}});
    addNames(*m_ledger, incomeTable, {{1, "工资"}, {2, "奖金"}});
    CategoryWindow window(m_fixture->window());
    select(window.list(0), 0);
    // The dialog opens for the expense tab's row 0.
    window.onModifyMenu();
    RenameDialog* dialog = renameDialog();
    QVERIFY(dialog);
    window.setCurrentTab(1);
    // The income tab and its row 1 are made current after the dialog opened.
    select(window.list(1), 1);
    dialog->findChild<QLineEdit*>(QStringLiteral("编辑框1"))->setText(QStringLiteral("红包"));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("支出类别修改"));
    // The rename goes to the tab and row current at the click, so income row 2 becomes "红包",
    // though the title still names the expense tab.
    dialog->onModifyClicked();
    QCOMPARE(shownRows(window.list(1)), (QStringList{"1 工资", "2 红包"}));
    QCOMPARE(shownRows(window.list(0)), QStringList{"1 餐饮"});
}

void TestListWindows::renameWithoutASelectedRowWritesNothing()
{
    addNames(*m_ledger, incomeTable, {{1, "工资"}});
    CategoryWindow window(m_fixture->window());
    window.setCurrentTab(1);
    select(window.list(1), 0);
    window.onModifyMenu();
    QPointer<RenameDialog> dialog = renameDialog();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("收入类别修改"));
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("标签1"))->text(), QStringLiteral("收入类别名称："));
    // The selection is cleared after the dialog opened.
    window.list(1)->view()->clearSelection();
    dialog->findChild<QLineEdit*>(QStringLiteral("编辑框1"))->setText(QStringLiteral("奖金"));
    dialog->onModifyClicked();
    // The dialog closes and is deleted even though nothing was written.
    deleteLaterObjects();
    QVERIFY(!dialog);
    // Without a selected row the name stays "工资".
    QCOMPARE(shownRows(window.list(1)), QStringList{"1 工资"});
}

void TestListWindows::renameWithoutAnOwnerWindowDoesNothing()
{
    addNames(*m_ledger, expenseTable, {{1, "餐饮"}});
    auto window = std::make_unique<CategoryWindow>(m_fixture->window());
    select(window->list(0), 0);
    window->onModifyMenu();
    QPointer<RenameDialog> dialog = renameDialog();
    // The owner window exits and is destroyed while its dialog stays open.
    window->onExitClicked();
    window.reset();
    dialog->findChild<QLineEdit*>(QStringLiteral("编辑框1"))->setText(QStringLiteral("新"));
    // Without an owner window the click writes nothing, shows no message and leaves the dialog
    // open.
    dialog->onModifyClicked();
    deleteLaterObjects();
    QVERIFY(dialog && dialog->isVisible());
    QVERIFY(takeShownMessages().isEmpty());
    // Closing the dialog leads to its deletion once deferred deletes are delivered.
    QVERIFY(dialog->close());
    deleteLaterObjects();
    QVERIFY(!dialog);
    QCOMPARE(storedRows(*m_ledger, expenseTable), QStringList{"1 餐饮"});

    // Opened with no list window at all, the dialog stays blank.
    RenameDialog blank;
    QCOMPARE(blank.windowTitle(), QString());
    QCOMPARE(blank.findChild<QLabel*>(QStringLiteral("标签1"))->text(), QString());
}

void TestListWindows::renameTestsTheCategoryWindowFirst()
{
    addNames(*m_ledger, memberTable, {{1, "P"}});
    addNames(*m_ledger, incomeTable, {{1, "工资"}});
    MemberWindow members(m_fixture->window());
    CategoryWindow categories(m_fixture->window());
    categories.setCurrentTab(1);
    select(categories.list(1), 0);
    select(members.list(), 0);
    // The member window asks for the rename, yet the dialog is set up from the category window's
    // selected income row.
    members.onModifyMenu();
    RenameDialog* dialog = renameDialog();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("收入类别修改"));
    QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("编辑框1"))->text(), QStringLiteral("工资"));
    dialog->findChild<QLineEdit*>(QStringLiteral("编辑框1"))->setText(QStringLiteral("薪水"));
    // The rename lands in the category list; the member list keeps "P".
    dialog->onModifyClicked();
    QCOMPARE(shownRows(categories.list(1)), QStringList{"1 薪水"});
    QCOMPARE(shownRows(members.list()), QStringList{"1 P"});
}

void TestListWindows::modifyAgainSetsTheOpenDialogUpAgain()
{
    addNames(*m_ledger, memberTable, {{1, "P"}, {2, "Q"}});
    MemberWindow window(m_fixture->window());
    select(window.list(), 0);
    window.onModifyMenu();
    RenameDialog* first = renameDialog();
    select(window.list(), 1);
    // A second modify while the dialog is visible reuses it instead of opening another.
    window.onModifyMenu();
    QCOMPARE(renameDialog(), first);
    // The reused dialog is filled again with the newly selected row's name.
    QCOMPARE(first->findChild<QLineEdit*>(QStringLiteral("编辑框1"))->text(), QStringLiteral("Q"));
}

// Creates the application object and runs every private slot in declaration order, calling init
// before and cleanup after each one; the moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_MAIN(TestListWindows)
#include "test_listwindows.moc"
