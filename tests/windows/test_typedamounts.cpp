// An amount typed on any of its three ways in (the expense box, the income box, a grid amount
// cell) is taken or refused alike, and a taken one shows and adds up as typed everywhere.

#include "entrywindow.h"
#include "exportprintwindow.h"
#include "gridcontrol.h"
#include "ledgersummarywindow.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "recordedmessages.h"
#include "testcontrols.h"
#include "testdates.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

namespace {

using F = MainWindowFixture;

// The ways an amount is typed in.
enum class AmountPath { ExpenseBox, IncomeBox, ExpenseCell, IncomeCell };

bool isExpense(AmountPath path)
{
    return path == AmountPath::ExpenseBox || path == AmountPath::ExpenseCell;
}

EntryKind kindOf(AmountPath path)
{
    return isExpense(path) ? EntryKind::Expense : EntryKind::Income;
}

bool isCell(AmountPath path)
{
    return path == AmountPath::ExpenseCell || path == AmountPath::IncomeCell;
}

const char* pathName(AmountPath path)
{
    switch (path) {
    case AmountPath::ExpenseBox:
        return "expense box";
    case AmountPath::IncomeBox:
        return "income box";
    case AmountPath::ExpenseCell:
        return "expense cell";
    case AmountPath::IncomeCell:
        return "income cell";
    }
    return "";
}

constexpr AmountPath allPaths[] = {AmountPath::ExpenseBox, AmountPath::IncomeBox, AmountPath::ExpenseCell,
                                   AmountPath::IncomeCell};

const QString journalTable = QStringLiteral("导出打印表");
// What a cell edit starts from.
const QString storedBefore = QStringLiteral("12.5");

QString entryTable(bool expense)
{
    return expense ? QStringLiteral("支出明细表") : QStringLiteral("收入明细表");
}

// The amount of the only entry of its kind and of its journal twin, as the file holds them.
QStringList storedAmounts(TestLedger& ledger, bool expense)
{
    QStringList amounts;
    for (const QStringList& row : ledger.rows(entryTable(expense)))
        amounts << row[expense ? 4 : 3];
    for (const QStringList& row : ledger.rows(journalTable))
        amounts << row[expense ? 3 : 5];
    return amounts;
}

QString negated(const QString& text)
{
    if (text == QStringLiteral("0"))
        return text;
    return text.startsWith(u'-') ? text.mid(1) : u'-' + text;
}

// A main window's fixture in mid-March over a ledger with a member and a category of each kind;
// for a cell edit also one entry of the path's kind, of 12.5, dated in that month.
std::unique_ptr<F> preparedFixture(AmountPath path)
{
    auto fixture = std::make_unique<F>(at(2026, 3, 15, 10, 30));
    TestLedger& ledger = fixture->ledger();
    ledger.addRow(QStringLiteral("记账成员表"), {{QStringLiteral("记账成员名称"), QStringLiteral("张三")}});
    ledger.addRow(QStringLiteral("支出类别表"), {{QStringLiteral("支出类别名称"), QStringLiteral("餐饮")}});
    ledger.addRow(QStringLiteral("收入类别表"), {{QStringLiteral("收入类别名称"), QStringLiteral("工资")}});
    if (isCell(path))
        ledger.addEntry(isExpense(path), at(2026, 3, 2), QStringLiteral("张三"),
                        isExpense(path) ? QStringLiteral("餐饮") : QStringLiteral("工资"), 12.5,
                        QStringLiteral("d"));
    return fixture;
}

// Types the amount on its path and commits it: the entry window's save (answering no to the next
// entry), or Enter in the cell's editor. Returns the main window.
MainWindow* typeAmount(F& fixture, AmountPath path, const QString& typed)
{
    const bool expense = isExpense(path);
    if (!isCell(path)) {
        fixture.setModalDriver([typed](QDialog* dialog) {
            auto* window = qobject_cast<EntryWindow*>(dialog);
            window->findChild<QComboBox*>(QStringLiteral("组合框1"))->setCurrentIndex(1);
            window->findChild<QComboBox*>(QStringLiteral("组合框2"))->setCurrentIndex(1);
            typeText(window->findChild<QLineEdit*>(QStringLiteral("编辑框1")), typed);
            window->findChild<QPlainTextEdit*>(QStringLiteral("编辑框2"))->setPlainText(QStringLiteral("d"));
            window->findChild<QPushButton*>(QStringLiteral("按钮1"))->click();
            // A refused amount leaves the window open; leave it as a user would.
            if (window->isVisible())
                window->findChild<QPushButton*>(QStringLiteral("按钮2"))->click();
            return window->result();
        });
    }
    MainWindow* main = fixture.open();
    if (!isCell(path)) {
        main->onToolbarButton(expense ? 1 : 3);
        return main;
    }
    if (!expense)
        main->onToolbarButton(3);
    typeIntoCell(*main->grid(kindOf(path)), 1, 3, typed);
    return main;
}

} // namespace

Q_DECLARE_METATYPE(AmountPath)

class TestTypedAmounts final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void aTakenAmountShowsAndAddsUpAsTyped_data();
    void aTakenAmountShowsAndAddsUpAsTyped();
    void aRefusedAmountStoresNothing_data();
    void aRefusedAmountStoresNothing();
};

void TestTypedAmounts::cleanup()
{
    takeShownMessages();
}

void TestTypedAmounts::aTakenAmountShowsAndAddsUpAsTyped_data()
{
    QTest::addColumn<AmountPath>("path");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    for (const AmountPath path : allPaths) {
        // The first four are exactly single-precision values whose single text is shorter.
        for (const char* typed :
             {"1048576.25", "-1048576.75", "317952.625", "4194303.75", "0.1", "200000.01"})
            QTest::addRow("%s %s", pathName(path), typed)
                << path << QString::fromLatin1(typed) << QString::fromLatin1(typed);
        QTest::addRow("%s full-width", pathName(path))
            << path << QStringLiteral("１２．５") << QStringLiteral("12.5");
    }
}

void TestTypedAmounts::aTakenAmountShowsAndAddsUpAsTyped()
{
    QFETCH(AmountPath, path);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    const bool expense = isExpense(path);
    const auto fixture = preparedFixture(path);
    MainWindow* main = typeAmount(*fixture, path, typed);
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(storedAmounts(fixture->ledger(), expense), QStringList(2, shown));
    QCOMPARE(columnTexts(*main->grid(kindOf(path)), 3), QStringList{shown});
    QCOMPARE(main->statusPartText(3), QStringLiteral("   ") + shown);

    // The summary: all time, this month, last month, this year, last year; the balance is income
    // minus expense.
    LedgerSummaryWindow summary;
    const auto* summaryGrid = summary.findChild<GridControl*>(QStringLiteral("高级表格1"));
    QVERIFY(summaryGrid);
    const QStringList sums{shown, shown, "", shown, ""};
    QCOMPARE(columnTexts(*summaryGrid, expense ? 1 : 3, 0), sums);
    const QString balance = expense ? negated(shown) : shown;
    QCOMPARE(columnTexts(*summaryGrid, 5, 0).mid(0, 2), (QStringList{balance, balance}));

    const ExportPrintWindow exportWindow(main);
    QCOMPARE(exportWindow.statusPartText(expense ? 3 : 5), shown);
}

void TestTypedAmounts::aRefusedAmountStoresNothing_data()
{
    QTest::addColumn<AmountPath>("path");
    QTest::addColumn<QString>("typed");
    for (const AmountPath path : allPaths) {
        for (const char* typed : {"-", "+", ".", "-.", "1,000", "1000000000000000"})
            QTest::addRow("%s %s", pathName(path), typed) << path << QString::fromLatin1(typed);
        QTest::addRow("%s 400 digits", pathName(path)) << path << QString(400, u'9');
    }
}

void TestTypedAmounts::aRefusedAmountStoresNothing()
{
    QFETCH(AmountPath, path);
    QFETCH(QString, typed);
    const bool expense = isExpense(path);
    const auto fixture = preparedFixture(path);
    const QList<QStringList> entriesBefore = fixture->ledger().rows(entryTable(expense));
    const QList<QStringList> journalBefore = fixture->ledger().rows(journalTable);
    MainWindow* main = typeAmount(*fixture, path, typed);
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(fixture->ledger().rows(entryTable(expense)), entriesBefore);
    QCOMPARE(fixture->ledger().rows(journalTable), journalBefore);
    if (isCell(path)) {
        // The cell shows again what the file holds, and the total stays.
        QCOMPARE(columnTexts(*main->grid(kindOf(path)), 3), QStringList{storedBefore});
        QCOMPARE(main->statusPartText(3), QStringLiteral("   ") + storedBefore);
        QCOMPARE(takeShownMessages(), QList<ShownMessage>{});
    } else {
        QCOMPARE(takeShownMessages(), (QList<ShownMessage>{{QStringLiteral("请输入金额"), 48}}));
        QCOMPARE(main->grid(kindOf(path))->rowCount(), 1);
    }
}

QTEST_MAIN(TestTypedAmounts)
#include "test_typedamounts.moc"
