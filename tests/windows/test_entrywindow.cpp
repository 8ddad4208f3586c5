/*
 * Tests for the expense and income entry windows. Each test seeds a TestLedger with member and
 * category lists before it makes a window, fills the combo boxes, amount box and description as a
 * user would, and saves. It then checks the recorded messages, the rows in the kind's detail table
 * and in 导出打印表, and, through MainWindowFixture, the main window's grid and status. The helpers
 * chain as addLists, makeWindow, fill and then a save; saveWith runs the whole chain.
 * takeShownMessages drains what the message boxes showed. An answer queued with
 * MessageBoxes::queueAnswer decides the question after a good save; with none queued, the save
 * takes the answer as no.
 */
#include "entrywindow.h"
#include "gridcontrol.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "recordedmessages.h"
#include "testcontrols.h"
#include "testdates.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

namespace {

using F = MainWindowFixture;

// Picks the concrete window by kind; with no parent, the returned unique_ptr is the window's only
// owner.
std::unique_ptr<EntryWindow> makeWindow(bool expense)
{
    if (expense)
        return std::make_unique<ExpenseEntryWindow>(nullptr);
    return std::make_unique<IncomeEntryWindow>(nullptr);
}

// Fills the window as a user would, typing the amount key by key, and returns it for the save.
void fill(EntryWindow* window, int member, int category, const QString& amount, const QString& description)
{
    // Index 0 is the "请选择" prompt that the creation test finds first in both boxes, so 1 picks the
    // first listed name and -1 leaves nothing chosen.
    window->findChild<QComboBox*>(QStringLiteral("组合框1"))->setCurrentIndex(member);
    window->findChild<QComboBox*>(QStringLiteral("组合框2"))->setCurrentIndex(category);
    auto* amountBox = window->findChild<QLineEdit*>(QStringLiteral("编辑框1"));
    // Without the clear, the typed keys would land beside whatever text the box already holds, and
    // the typed amount would not be the one tested.
    amountBox->clear();
    // typeText sends the text as key presses, so whatever the box does to typed input applies
    // here, which setting the text directly would skip.
    typeText(amountBox, amount);
    window->findChild<QPlainTextEdit*>(QStringLiteral("编辑框2"))->setPlainText(description);
}

// Stores two members, two expense categories and one income category, in the order the creation
// test expects after the prompt.
void addLists(TestLedger& ledger)
{
    for (const char* name : {"张三", "李四"})
        ledger.addRow(QStringLiteral("记账成员表"),
                      {{QStringLiteral("记账成员名称"), QString::fromUtf8(name)}});
    for (const char* name : {"餐饮", "交通"})
        ledger.addRow(QStringLiteral("支出类别表"),
                      {{QStringLiteral("支出类别名称"), QString::fromUtf8(name)}});
    ledger.addRow(QStringLiteral("收入类别表"), {{QStringLiteral("收入类别名称"), QStringLiteral("工资")}});
}

// A window of the kind over the ledger's lists, filled with the first member and category and
// saved.
std::unique_ptr<EntryWindow> saveWith(TestLedger& ledger, bool expense, const QString& amount,
                                      const QString& description)
{
    // The lists must be in the ledger before the window is made, since the window's boxes show
    // them from its creation on.
    addLists(ledger);
    auto window = makeWindow(expense);
    // Index 1 in both boxes picks 张三 and then 餐饮 for an expense or 工资 for an income.
    fill(window.get(), 1, 1, amount, description);
    // Calls the slot directly, not through 按钮1. The window is returned so a test can read its
    // amount box after a refused save.
    window->onSaveClicked();
    return window;
}

} // namespace

// Data-driven QTest slots: each _data function feeds the test of the same name row by row, and
// every test builds its own TestLedger so that no rows carry over.
class TestEntryWindow final : public QObject
{
    Q_OBJECT

private slots:
    void creationNamesTheKindAndListsInStoredOrder_data();
    void creationNamesTheKindAndListsInStoredOrder();
    void checksComeInOrder_data();
    void checksComeInOrder();
    void aSaveBooksTheEntryAndItsTwin_data();
    void aSaveBooksTheEntryAndItsTwin();
    void answeringYesKeepsTheWindowForTheNextEntry();
    void amountsAreStoredAsTyped_data();
    void amountsAreStoredAsTyped();
    void anAmountThatIsNoNumberIsRefused_data();
    void anAmountThatIsNoNumberIsRefused();
    void bothAmountBoxesKeepWhatIsTyped();
    void enterInABoxDoesNotSave_data();
    void enterInABoxDoesNotSave();
    void exitAndCloseBoxReloadTheMainWindow();
    void withoutLedgerTheListsStayEmpty();
    void anEntryWhoseTwinIsRefusedIsTakenBack();
    void aFieldTheTableLacksFailsTheSave_data();
    void aFieldTheTableLacksFailsTheSave();
};

void TestEntryWindow::creationNamesTheKindAndListsInStoredOrder_data()
{
    QTest::addColumn<bool>("expense");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("labels"); // 标签3 标签2 标签4 标签5
    QTest::addColumn<QStringList>("categories");
    // The expense row lists both expense categories after the prompt; the income row has only 工资.
    QTest::newRow("expense") << true << "新增支出"
                             << QStringList{"支出日期：", "支出类别：", "支出金额：", "支出说明："}
                             << QStringList{"请选择", "餐饮", "交通"};
    QTest::newRow("income") << false << "新增收入"
                            << QStringList{"收入日期：", "收入类别：", "收入金额：", "收入说明："}
                            << QStringList{"请选择", "工资"};
}

void TestEntryWindow::creationNamesTheKindAndListsInStoredOrder()
{
    QFETCH(bool, expense);
    QFETCH(QString, title);
    QFETCH(QStringList, labels);
    QFETCH(QStringList, categories);
    TestLedger ledger;
    addLists(ledger);
    auto window = makeWindow(expense);
    QCOMPARE(window->windowTitle(), title);
    // The names are looked up in the same order as the expected labels, so names[i] pairs with
    // labels[i].
    const char* names[] = {"标签3", "标签2", "标签4", "标签5"};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(window->findChild<QLabel*>(QString::fromUtf8(names[i]))->text(), labels[i]);
    // The description hint under 标签6 is the same for both kinds.
    QCOMPARE(window->findChild<QLabel*>(QStringLiteral("标签6"))->text(), QStringLiteral("200字以内"));
    QComboBox* members = window->findChild<QComboBox*>(QStringLiteral("组合框1"));
    QCOMPARE(comboItems(members), (QStringList{"请选择", "张三", "李四"}));
    // A new window starts at the prompt, not at the first member, so the member check can refuse
    // an untouched window.
    QCOMPARE(members->currentText(), QStringLiteral("请选择"));
    QCOMPARE(comboItems(window->findChild<QComboBox*>(QStringLiteral("组合框2"))), categories);
    // The member box is not editable, so only a listed name can be chosen.
    QVERIFY(!members->isEditable());
}

void TestEntryWindow::checksComeInOrder_data()
{
    QTest::addColumn<bool>("expense");
    QTest::addColumn<int>("member");
    QTest::addColumn<int>("category");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("description");
    QTest::addColumn<ShownMessage>("message");
    // Every refusal in this table carries the code 48 with its text.
    const auto warning = [](const char* text) { return ShownMessage{QString::fromUtf8(text), 48}; };
    // Each row leaves every later check failing too, so only the order picks the message.
    QTest::newRow("nothing at all") << true << 0 << 0 << ""
                                    << "" << warning("请选择记账人");
    QTest::newRow("no expense category on") << true << 1 << 0 << ""
                                            << "" << warning("请选择支出类别");
    QTest::newRow("no income category on") << false << 1 << 0 << ""
                                           << "" << warning("请选择收入类别");
    QTest::newRow("no amount on") << true << 1 << 1 << ""
                                  << "" << warning("请输入金额");
    QTest::newRow("no income amount on") << false << 1 << 1 << ""
                                         << "" << warning("请输入金额");
    QTest::newRow("no expense description") << true << 1 << 1 << "1"
                                            << "" << warning("请输入支出说明");
    // This row picks the second member, 李四, to show that any listed member passes the member
    // check.
    QTest::newRow("no income description") << false << 2 << 1 << "2"
                                           << "" << warning("请输入收入说明");
}

void TestEntryWindow::checksComeInOrder()
{
    QFETCH(bool, expense);
    QFETCH(int, member);
    QFETCH(int, category);
    QFETCH(QString, amount);
    QFETCH(QString, description);
    QFETCH(ShownMessage, message);
    TestLedger ledger;
    addLists(ledger);
    auto window = makeWindow(expense);
    fill(window.get(), member, category, amount, description);
    // Clicks 按钮1 instead of calling onSaveClicked, so the button's connection to the save is
    // covered too.
    window->findChild<QPushButton*>(QStringLiteral("按钮1"))->click();
    // Exactly one message: a refused save warns once and stops.
    QCOMPARE(takeShownMessages(), QList<ShownMessage>{message});
    QCOMPARE(ledger.rowCount(expense ? QStringLiteral("支出明细表") : QStringLiteral("收入明细表")), 0);
    QCOMPARE(ledger.rowCount(QStringLiteral("导出打印表")), 0);
    // A refused save leaves the typed amount in its box for the user to correct.
    QCOMPARE(window->findChild<QLineEdit*>(QStringLiteral("编辑框1"))->text(), amount);
}

void TestEntryWindow::aSaveBooksTheEntryAndItsTwin_data()
{
    QTest::addColumn<bool>("expense");
    QTest::addColumn<QStringList>("entry");
    QTest::addColumn<QStringList>("twin");
    // The expense row carries a leading "1" that the income row lacks. In 导出打印表 each twin fills
    // only its own kind's category and amount pair and leaves the other pair empty. The
    // description keeps its newline and quote as given.
    QTest::newRow("expense") << true
                             << QStringList{"1", "2026-03-10", "李四", "交通", "12.5", "地铁\n往返 's"}
                             << QStringList{"2026-03-10", "李四", "交通", "12.5", "", "", "地铁\n往返 's"};
    QTest::newRow("income") << false << QStringList{"2026-03-10", "李四", "工资", "12.5", "地铁\n往返 's"}
                            << QStringList{"2026-03-10", "李四", "", "", "工资", "12.5", "地铁\n往返 's"};
}

void TestEntryWindow::aSaveBooksTheEntryAndItsTwin()
{
    QFETCH(bool, expense);
    QFETCH(QStringList, entry);
    QFETCH(QStringList, twin);
    // The fixture's clock stands at 2026-03-15 10:30, and the entry date below is 2026-03-10 in
    // the same month, so the reloaded grid lists it.
    F fixture(at(2026, 3, 15, 10, 30));
    addLists(fixture.ledger());
    EntryWindow* seen = nullptr;
    // The driver gets the dialog that the toolbar button opens, fills and saves it, and returns
    // its result.
    fixture.setModalDriver([&](QDialog* dialog) {
        auto* window = qobject_cast<EntryWindow*>(dialog);
        seen = window;
        window->findChild<QDateEdit*>(QStringLiteral("日期框1"))->setDate(QDate(2026, 3, 10));
        // Member index 2 is 李四; category index 2 is 交通 for an expense and 1 is 工资 for an income.
        fill(window, 2, expense ? 2 : 1, QStringLiteral("12.5"), QStringLiteral("地铁\n往返 's"));
        window->findChild<QPushButton*>(QStringLiteral("按钮1"))->click(); // no answer queued: no
        return window->result();
    });
    MainWindow* main = fixture.open();
    // Toolbar button 1 opens the expense window and 3 the income window.
    main->onToolbarButton(expense ? 1 : 3);
    QVERIFY(seen);
    const QString table = expense ? QStringLiteral("支出明细表") : QStringLiteral("收入明细表");
    QCOMPARE(fixture.ledger().rows(table), QList<QStringList>{entry});
    QCOMPARE(fixture.ledger().rows(QStringLiteral("导出打印表")), QList<QStringList>{twin});
    // After a good save, one question with the code 36 asks whether to add the next entry, and its
    // text ends with the kind.
    QCOMPARE(
        takeShownMessages(),
        (QList<ShownMessage>{{QStringLiteral("保存成功是否增加下一条") + (expense ? "支出" : "收入"), 36}}));
    const EntryKind kind = expense ? EntryKind::Expense : EntryKind::Income;
    // Column 4 of the main grid shows the description, so the saved entry appears in the grid once
    // the window returns.
    QCOMPARE(columnTexts(*main->grid(kind), 4), QStringList{"地铁\n往返 's"});
    // Status parts 1 and 3 hold the count and the total, each with the leading spaces shown.
    QCOMPARE(main->statusPartText(1), QStringLiteral("   1"));
    QCOMPARE(main->statusPartText(3), QStringLiteral("   12.5"));
}

void TestEntryWindow::answeringYesKeepsTheWindowForTheNextEntry()
{
    F fixture(at(2026, 3, 15, 10, 30));
    addLists(fixture.ledger());
    MainWindow* main = fixture.open();
    ExpenseEntryWindow window(main);
    window.show();
    fill(&window, 1, 1, QStringLiteral("3"), QStringLiteral("早饭"));
    // The queued Yes answers the question after the first save, so the window should stay open for
    // another entry.
    MessageBoxes::queueAnswer(MessageAnswer::Yes);
    window.onSaveClicked();
    QVERIFY(window.isVisible());
    // After a yes, the amount and description are emptied but the member stays (see the next
    // check), ready for the next entry of the same member.
    QCOMPARE(window.findChild<QLineEdit*>(QStringLiteral("编辑框1"))->text(), QString());
    QCOMPARE(window.findChild<QPlainTextEdit*>(QStringLiteral("编辑框2"))->toPlainText(), QString());
    QCOMPARE(window.findChild<QComboBox*>(QStringLiteral("组合框1"))->currentText(), QStringLiteral("张三"));
    // Drops the first save's question so the next check sees only the second save's message.
    takeShownMessages();
    window.onSaveClicked();
    // The emptied amount now fails the amount check, which shows that the box really was cleared.
    QCOMPARE(takeShownMessages(), (QList<ShownMessage>{{QStringLiteral("请输入金额"), 48}}));
    // The same values twice make two entries and two twins.
    fill(&window, 1, 1, QStringLiteral("3"), QStringLiteral("早饭"));
    // No answer is queued this time, so the question is taken as no and the window closes.
    window.onSaveClicked();
    QVERIFY(!window.isVisible());
    QCOMPARE(fixture.ledger().rowCount(QStringLiteral("支出明细表")), 2);
    QCOMPARE(fixture.ledger().rowCount(QStringLiteral("导出打印表")), 2);
    // Both entries reach the main grid; column 3 holds their amounts.
    QCOMPARE(columnTexts(*main->grid(EntryKind::Expense), 3), (QStringList{"3", "3"}));
}

void TestEntryWindow::amountsAreStoredAsTyped_data()
{
    QTest::addColumn<bool>("expense");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("zero") << true << "0"
                          << "0";
    // A sign and decimals pass through as typed; "+.5" is written out as "0.5".
    QTest::newRow("negative") << true << "-25.75"
                              << "-25.75";
    QTest::newRow("beyond single precision") << true << "0.123456789"
                                             << "0.123456789";
    QTest::newRow("income with sign and point") << false << "+.5"
                                                << "0.5";
    for (const bool expense : {true, false}) {
        const char* kind = expense ? "expense" : "income";
        // Typed amounts whose single-precision text would be shorter, or that no single holds.
        for (const char* typed :
             {"1048576.25", "-1048576.75", "317952.625", "4194303.75", "0.1", "200000.01"})
            QTest::addRow("%s %s", kind, typed)
                << expense << QString::fromLatin1(typed) << QString::fromLatin1(typed);
        // What an input method types in full-width mode.
        QTest::addRow("%s full-width", kind)
            << expense << QStringLiteral("１２．５") << QStringLiteral("12.5");
        QTest::addRow("%s full-width minus", kind)
            << expense << QStringLiteral("－３") << QStringLiteral("-3");
    }
}

void TestEntryWindow::amountsAreStoredAsTyped()
{
    QFETCH(bool, expense);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    TestLedger ledger;
    // A description of three spaces still counts as given, since the save stores it (the last
    // check reads it back).
    saveWith(ledger, expense, typed, QStringLiteral("   "));
    const QString table = expense ? QStringLiteral("支出明细表") : QStringLiteral("收入明细表");
    QCOMPARE(ledger.rowCount(table), 1);
    // In the detail table the amount sits at index 4 for an expense, after the leading column, and
    // at 3 for an income. In 导出打印表 it sits at 3 for an expense and 5 for an income.
    QCOMPARE(ledger.rows(table).first()[expense ? 4 : 3], stored);
    QCOMPARE(ledger.rows(QStringLiteral("导出打印表")).first()[expense ? 3 : 5], stored);
    QCOMPARE(ledger.rows(table).first()[expense ? 5 : 4], QStringLiteral("   "));
}

void TestEntryWindow::anAmountThatIsNoNumberIsRefused_data()
{
    QTest::addColumn<bool>("expense");
    QTest::addColumn<QString>("typed");
    // The rows refused for both kinds include a bare sign or point, letters, an exponent, two
    // points, surrounding spaces, grouping commas (ASCII and full-width) and a sixteen-digit
    // number.
    for (const bool expense : {true, false})
        for (const char* typed : {"-", "+", ".", "-.", "abc", "1a2.5x", "1e5", "1.2.3", " 8 ", "1,000",
                                  "１，０００", "1000000000000000"})
            QTest::addRow("%s %s", expense ? "expense" : "income", typed)
                << expense << QString::fromUtf8(typed);
    // Too large to hold, however long: refused, never stored as 0.
    for (const bool expense : {true, false})
        for (const int digits : {310, 400})
            QTest::addRow("%s %d digits", expense ? "expense" : "income", digits)
                << expense << QString(digits, u'9');
}

void TestEntryWindow::anAmountThatIsNoNumberIsRefused()
{
    QFETCH(bool, expense);
    QFETCH(QString, typed);
    TestLedger ledger;
    const auto window = saveWith(ledger, expense, typed, QStringLiteral("说明"));
    // Any text that is not a number gives the same warning as an empty amount, "请输入金额" with the
    // code 48.
    QCOMPARE(takeShownMessages(), (QList<ShownMessage>{{QStringLiteral("请输入金额"), 48}}));
    QCOMPARE(ledger.rowCount(expense ? QStringLiteral("支出明细表") : QStringLiteral("收入明细表")), 0);
    QCOMPARE(ledger.rowCount(QStringLiteral("导出打印表")), 0);
    // The refused text stays in the box as typed.
    QCOMPARE(window->findChild<QLineEdit*>(QStringLiteral("编辑框1"))->text(), typed);
}

void TestEntryWindow::bothAmountBoxesKeepWhatIsTyped()
{
    TestLedger ledger;
    ExpenseEntryWindow expense(nullptr);
    IncomeEntryWindow income(nullptr);
    // Nothing is dropped on the way in: the save's one check takes or refuses the whole text, the
    // same in both boxes.
    for (EntryWindow* window : std::initializer_list<EntryWindow*>{&expense, &income}) {
        QLineEdit* amount = window->findChild<QLineEdit*>(QStringLiteral("编辑框1"));
        for (const QString& typed :
             {QStringLiteral("1a2.5x"), QStringLiteral("1,000"), QStringLiteral("１２．５")}) {
            amount->clear();
            typeText(amount, typed);
            // Each text reads back unchanged after typing, so neither box drops keys it would
            // later refuse.
            QCOMPARE(amount->text(), typed);
        }
    }
    // The description holds 200 characters at most.
    auto* description = expense.findChild<QPlainTextEdit*>(QStringLiteral("编辑框2"));
    description->setPlainText(QString(250, u'字'));
    // Setting the text in code is cut to 200 characters too; 250 come in and 200 stay.
    QCOMPARE(description->toPlainText().size(), 200);
}

void TestEntryWindow::enterInABoxDoesNotSave_data()
{
    QTest::addColumn<bool>("expense");
    QTest::addColumn<QString>("box");
    for (const bool expense : {true, false}) {
        const char* kind = expense ? "expense " : "income ";
        // Each kind gets one row for each of four controls; the row name joins the kind with the
        // control's object name.
        for (const char* box : {"日期框1", "编辑框1", "组合框1", "组合框2"})
            QTest::newRow((QByteArray(kind) + box).constData()) << expense << QString::fromUtf8(box);
    }
}

void TestEntryWindow::enterInABoxDoesNotSave()
{
    QFETCH(bool, expense);
    QFETCH(QString, box);
    TestLedger ledger;
    addLists(ledger);
    auto window = makeWindow(expense);
    // Everything a save needs is filled in: a press of "保存" would book the entry.
    fill(window.get(), 1, 1, QStringLiteral("12.5"), QStringLiteral("午饭"));
    // The window is shown so the key presses reach a visible control.
    window->show();
    auto* control = window->findChild<QWidget*>(box);
    QVERIFY(control);
    // Both the main Return key and the keypad Enter key are tried on the same control.
    QTest::keyClick(control, Qt::Key_Return);
    QTest::keyClick(control, Qt::Key_Enter);

    // No message at all: neither a warning nor the question after a save, so no save ran.
    QCOMPARE(takeShownMessages(), QList<ShownMessage>{});
    QCOMPARE(ledger.rowCount(expense ? QStringLiteral("支出明细表") : QStringLiteral("收入明细表")), 0);
    QCOMPARE(ledger.rowCount(QStringLiteral("导出打印表")), 0);
    // The window stays open, so the key did not trigger a dialog button either.
    QVERIFY(window->isVisible());
}

void TestEntryWindow::exitAndCloseBoxReloadTheMainWindow()
{
    F fixture(at(2026, 3, 15, 10, 30));
    addLists(fixture.ledger());
    // This entry is dated 2025-01-01, outside the fixture's current month of March 2026.
    fixture.ledger().addEntry(true, at(2025, 1, 1), "张三", "餐饮", 1, "old");
    MainWindow* main = fixture.open();
    // On opening, the main grid lists the old entry.
    QCOMPARE(columnTexts(*main->grid(EntryKind::Expense), 4), QStringList{"old"});
    {
        ExpenseEntryWindow window(main);
        window.show();
        // 按钮2 closes the window with Accepted.
        window.findChild<QPushButton*>(QStringLiteral("按钮2"))->click();
        QVERIFY(!window.isVisible());
        QCOMPARE(window.result(), int(QDialog::Accepted));
    }
    // After 按钮2, the grid has only its header row, so the main window was reloaded for the current
    // month, which holds nothing yet.
    QCOMPARE(main->grid(EntryKind::Expense)->rowCount(), 1); // the month holds nothing
    // Stored while no entry window is open, so only the next reload can show it.
    fixture.ledger().addEntry(true, at(2026, 3, 14), "张三", "餐饮", 1, "new");
    {
        ExpenseEntryWindow window(main);
        window.show();
        // The close box gives Rejected, yet the check after the block shows the main grid reloaded
        // all the same.
        QVERIFY(window.close()); // the close box
        QCOMPARE(window.result(), int(QDialog::Rejected));
    }
    QCOMPARE(columnTexts(*main->grid(EntryKind::Expense), 4), QStringList{"new"});
    // Neither way out shows a message.
    QCOMPARE(takeShownMessages(), QList<ShownMessage>{});
}

void TestEntryWindow::withoutLedgerTheListsStayEmpty()
{
    TestLedger ledger(TestLedger::NoLedger{});
    ExpenseEntryWindow window(nullptr);
    // With no ledger, the member box has no items at all, not even the prompt.
    QCOMPARE(window.findChild<QComboBox*>(QStringLiteral("组合框1"))->count(), 0);
    // -1 leaves both boxes without a choice, yet the save still ends in "保存失败" with the code 16
    // below, not in a member warning.
    fill(&window, -1, -1, QStringLiteral("1"), QStringLiteral("x"));
    window.show();
    window.onSaveClicked();
    // Nothing was stored, so nothing is reported as saved.
    QCOMPARE(takeShownMessages(), (QList<ShownMessage>{{QStringLiteral("保存失败"), 16}}));
    QVERIFY(window.isVisible());
    // The failed attempt does not create the ledger file.
    QVERIFY(!QFile::exists(ledger.ledgerPath()));
}

void TestEntryWindow::anEntryWhoseTwinIsRefusedIsTakenBack()
{
    TestLedger ledger;
    addLists(ledger);
    // The trigger aborts every insert into 导出打印表, so the twin always fails after the entry has
    // been written.
    ledger.execute(QStringLiteral(
        "CREATE TRIGGER full BEFORE INSERT ON 导出打印表 BEGIN SELECT RAISE(ABORT, 'full'); END;"));
    ExpenseEntryWindow window(nullptr);
    window.show();
    fill(&window, 1, 1, QStringLiteral("9"), QStringLiteral("x"));
    window.onSaveClicked();
    QCOMPARE(takeShownMessages(), (QList<ShownMessage>{{QStringLiteral("保存失败"), 16}}));
    // Both or neither: the entry does not stay without its twin.
    QCOMPARE(ledger.rowCount(QStringLiteral("支出明细表")), 0);
    // A failed save keeps the window open with the typed amount, as a refused one does.
    QVERIFY(window.isVisible());
    QCOMPARE(window.findChild<QLineEdit*>(QStringLiteral("编辑框1"))->text(), QStringLiteral("9"));
}

void TestEntryWindow::aFieldTheTableLacksFailsTheSave_data()
{
    QTest::addColumn<bool>("expense");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("field");
    QTest::newRow("expense table without its amount") << true << "支出明细表"
                                                      << "支出金额";
    QTest::newRow("income table without its amount") << false << "收入明细表"
                                                     << "收入金额";
    QTest::newRow("journal without the expense amount") << true << "导出打印表"
                                                        << "支出金额";
    QTest::newRow("journal without the description") << false << "导出打印表"
                                                     << "收支说明";
}

void TestEntryWindow::aFieldTheTableLacksFailsTheSave()
{
    QFETCH(bool, expense);
    QFETCH(QString, table);
    QFETCH(QString, field);
    TestLedger ledger;
    addLists(ledger);
    // Drops one column from one table, so the matching insert fails. The journal rows remove the
    // column the twin needs for one kind only.
    ledger.execute(QStringLiteral("ALTER TABLE \"%1\" DROP COLUMN \"%2\"").arg(table, field));
    auto window = makeWindow(expense);
    fill(window.get(), 1, 1, QStringLiteral("12.5"), QStringLiteral("half"));
    window->onSaveClicked();
    QCOMPARE(takeShownMessages(), (QList<ShownMessage>{{QStringLiteral("保存失败"), 16}}));
    // Neither the entry nor its twin: no half entry stays behind.
    QCOMPARE(ledger.rowCount(QStringLiteral("支出明细表")), 0);
    QCOMPARE(ledger.rowCount(QStringLiteral("收入明细表")), 0);
    QCOMPARE(ledger.rowCount(QStringLiteral("导出打印表")), 0);
}

QTEST_MAIN(TestEntryWindow)
#include "test_entrywindow.moc"
