// Every action is stored whole or not at all: an entry with its journal twin, a list save. A kill
// in the middle, a write the file refuses, a vacuum or a truncation by another program leave no
// half action behind and never hit another entry than the one shown.

#include "database.h"
#include "entrywindow.h"
#include "gridcontrol.h"
#include "gridtexts.h"
#include "ledgerschema.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "memberwindow.h"
#include "otherconnection.h"
#include "recordedmessages.h"
#include "testdates.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>
#include <algorithm>

namespace {

using F = MainWindowFixture;

const QString expenseTable = QStringLiteral("支出明细表");
const QString incomeTable = QStringLiteral("收入明细表");
const QString journal = QStringLiteral("导出打印表");
const QString memberTable = QStringLiteral("记账成员表");
// "now" of every test: the current month is March 2026.
LocalDateTime now()
{
    return at(2026, 3, 15, 10, 30);
}

// Each entry as the journal row its twin must be, and the journal rows themselves: the rows of one
// list that the other lacks, counted both ways. 0 when every entry has its twin and every twin its
// entry.
int brokenPairs(const TestLedger& ledger)
{
    const QChar separator(0x1f);
    QStringList entries;
    for (const QStringList& e : ledger.rows(expenseTable))
        entries << QStringList{e[1], e[2], e[3], e[4], {}, {}, e[5]}.join(separator);
    for (const QStringList& e : ledger.rows(incomeTable))
        entries << QStringList{e[0], e[1], {}, {}, e[2], e[3], e[4]}.join(separator);
    QStringList twins;
    for (const QStringList& j : ledger.rows(journal))
        twins << j.join(separator);
    std::sort(entries.begin(), entries.end());
    std::sort(twins.begin(), twins.end());
    QStringList unmatched;
    std::set_symmetric_difference(entries.begin(), entries.end(), twins.begin(), twins.end(),
                                  std::back_inserter(unmatched));
    return int(unmatched.size());
}

QStringList storedMembers(const TestLedger& ledger)
{
    QStringList members;
    for (const QStringList& row : ledger.rows(memberTable))
        members << row.join(u' ');
    return members;
}

void addLists(TestLedger& ledger)
{
    for (int i = 1; i <= 3; ++i)
        ledger.addRow(memberTable, {{QStringLiteral("序号"), i},
                                    {Ledger::memberNameField, QStringLiteral("名%1").arg(i)}});
    ledger.addRow(QStringLiteral("支出类别表"), {{QStringLiteral("支出类别名称"), QStringLiteral("餐饮")}});
}

// Runs an action of the windows in a child process on the test's ledger; false when the child
// could not be run to its end (or its kill).
bool runChild(const TestLedger& ledger, const QStringList& arguments, QProcess& child)
{
    child.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/ledger_action"));
    child.setArguments(QStringList{ledger.directory()} + arguments);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start();
    return child.waitForStarted() && child.waitForFinished(60000);
}

// The table again, with its fields but without a key column of its own, as a ledger made
// elsewhere holds it: a vacuum may renumber its rows' keys.
void dropKeyColumn(TestLedger& ledger, const QString& table)
{
    QStringList columns;
    QStringList names;
    for (const TableSchema& schema : Ledger::tables())
        if (schema.name == table)
            for (const FieldSchema& field : schema.fields) {
                columns << QStringLiteral("\"%1\" %2").arg(field.name, Ledger::declaredTypeOf(field.kind));
                names << QStringLiteral("\"%1\"").arg(field.name);
            }
    ledger.execute(
        QStringLiteral("CREATE TABLE old AS SELECT * FROM \"%1\"; DROP TABLE \"%1\"; "
                       "CREATE TABLE \"%1\" (%2); INSERT INTO \"%1\" SELECT %3 FROM old; DROP TABLE old;")
            .arg(table, columns.join(u','), names.join(u',')));
}

} // namespace

class TestWholeActions final : public QObject
{
    Q_OBJECT

private slots:
    void aKillInsideAnActionLeavesItDoneOrNotDone_data();
    void aKillInsideAnActionLeavesItDoneOrNotDone();
    void aSaveWhoseTwinIsRefusedLeavesNoEntryInAnyRows();
    void aCellEditWhoseTwinIsRefusedChangesNothing();
    void aDeletionWhoseTwinIsRefusedDeletesNothing();
    void aListSaveRefusedHalfWayKeepsTheOldList();
    void aCellEditAfterAVacuumChangesOnlyTheShownEntry_data();
    void aCellEditAfterAVacuumChangesOnlyTheShownEntry();
    void aDeletionAfterAVacuumDeletesOnlyTheShownEntry_data();
    void aDeletionAfterAVacuumDeletesOnlyTheShownEntry();
    void aLedgerTruncatedUnderTheMainWindowGivesNoCrash();
};

void TestWholeActions::aKillInsideAnActionLeavesItDoneOrNotDone_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("killAtWrite");
    // A save, an edit and a deletion write twice (entry, then twin); a list save of four names
    // writes five times (delete all, then one row each).
    for (const char* action : {"save", "edit", "delete"})
        for (int write = 1; write <= 2; ++write)
            QTest::addRow("%s, killed after write %d", action, write) << QString::fromLatin1(action) << write;
    for (int write = 1; write <= 5; ++write)
        QTest::addRow("list save, killed after write %d", write) << QStringLiteral("list-save") << write;
}

void TestWholeActions::aKillInsideAnActionLeavesItDoneOrNotDone()
{
    QFETCH(QString, action);
    QFETCH(int, killAtWrite);
    TestLedger ledger;
    addLists(ledger);
    ledger.addEntry(true, at(2026, 3, 2), QStringLiteral("名1"), QStringLiteral("餐饮"), 12.5f,
                    QStringLiteral("lunch"));
    ledger.addEntry(true, at(2026, 3, 3), QStringLiteral("名2"), QStringLiteral("餐饮"), 7,
                    QStringLiteral("tea"));
    const QList<QStringList> entriesBefore = ledger.rows(expenseTable);
    const QStringList membersBefore = storedMembers(ledger);

    QProcess child;
    QVERIFY(
        runChild(ledger, {action, QStringLiteral("--kill-at-write"), QString::number(killAtWrite)}, child));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    QCOMPARE(integrityOf(ledger.ledgerPath()), QStringLiteral("ok"));
    QCOMPARE(brokenPairs(ledger), 0);
    // Killed before its commit, the action is not done at all.
    QCOMPARE(ledger.rows(expenseTable), entriesBefore);
    QCOMPARE(storedMembers(ledger), membersBefore);
}

void TestWholeActions::aSaveWhoseTwinIsRefusedLeavesNoEntryInAnyRows()
{
    F fixture(now());
    addLists(fixture.ledger());
    MainWindow* window = fixture.open();
    fixture.ledger().execute(QStringLiteral(
        "CREATE TRIGGER full BEFORE INSERT ON 导出打印表 BEGIN SELECT RAISE(ABORT, 'full'); END;"));
    ExpenseEntryWindow entry(window);
    entry.findChild<QComboBox*>(QStringLiteral("组合框1"))->setCurrentIndex(1);
    entry.findChild<QComboBox*>(QStringLiteral("组合框2"))->setCurrentIndex(1);
    entry.findChild<QLineEdit*>(QStringLiteral("编辑框1"))->setText(QStringLiteral("9"));
    entry.findChild<QPlainTextEdit*>(QStringLiteral("编辑框2"))->setPlainText(QStringLiteral("x"));
    MessageBoxes::takeShown();
    entry.onSaveClicked();
    QCOMPARE(takeShownMessages(), (QList<ShownMessage>{{QStringLiteral("保存失败"), 16}}));
    QCOMPARE(fixture.ledger().rowCount(expenseTable), 0);
    // The rolled-back entry is not shown from anything a recordset of the process kept.
    window->loadCurrentMonth();
    QCOMPARE(window->grid(EntryKind::Expense)->rowCount(), 1);
}

void TestWholeActions::aCellEditWhoseTwinIsRefusedChangesNothing()
{
    F fixture(now());
    fixture.ledger().addEntry(true, at(2026, 3, 2), "A", "餐饮", 12.5f, "lunch");
    const QList<QStringList> entries = fixture.ledger().rows(expenseTable);
    const QList<QStringList> twins = fixture.ledger().rows(journal);
    MainWindow* window = fixture.open();
    fixture.ledger().execute(QStringLiteral(
        "CREATE TRIGGER full BEFORE UPDATE ON 导出打印表 BEGIN SELECT RAISE(ABORT, 'full'); END;"));
    GridControl* grid = window->grid(EntryKind::Expense);
    grid->setCellText(1, 3, QStringLiteral("99"));
    grid->setCursorCell(1, 3);
    window->onExpenseTabGridCellEdited();
    QCOMPARE(fixture.ledger().rows(expenseTable), entries);
    QCOMPARE(fixture.ledger().rows(journal), twins);
    // The reload shows what the file holds, not the write that was taken back.
    QCOMPARE(columnTexts(*grid, 3), QStringList{"12.5"});
}

void TestWholeActions::aDeletionWhoseTwinIsRefusedDeletesNothing()
{
    F fixture(now());
    fixture.ledger().addEntry(false, at(2026, 3, 2), "A", "工资", 5, "keep");
    const QList<QStringList> entries = fixture.ledger().rows(incomeTable);
    MainWindow* window = fixture.open();
    window->onToolbarButton(3);
    fixture.ledger().execute(QStringLiteral(
        "CREATE TRIGGER full BEFORE DELETE ON 导出打印表 BEGIN SELECT RAISE(ABORT, 'full'); END;"));
    window->grid(EntryKind::Income)->setCursorCell(1, 0);
    MessageBoxes::queueAnswer(MessageAnswer::Yes);
    window->onDeleteMenuSelected();
    QCOMPARE(fixture.ledger().rows(incomeTable), entries);
    QCOMPARE(fixture.ledger().rowCount(journal), 1);
    QCOMPARE(columnTexts(*window->grid(EntryKind::Income), 4), QStringList{"keep"});
}

void TestWholeActions::aListSaveRefusedHalfWayKeepsTheOldList()
{
    F fixture(now());
    addLists(fixture.ledger());
    MainWindow* window = fixture.open();
    const QStringList before = storedMembers(fixture.ledger());
    // The table takes the first two rows of the new list, then refuses.
    fixture.ledger().execute(QStringLiteral("CREATE TRIGGER full BEFORE INSERT ON 记账成员表 "
                                            "WHEN (SELECT count(*) FROM 记账成员表) >= 2 "
                                            "BEGIN SELECT RAISE(ABORT, 'full'); END;"));
    MemberWindow members(window);
    members.findChild<QLineEdit*>(QStringLiteral("编辑框1"))->setText(QStringLiteral("名4"));
    members.onAddClicked();
    MessageBoxes::takeShown();
    members.onSaveClicked();
    QCOMPARE(takeShownMessages(), (QList<ShownMessage>{{QStringLiteral("保存失败"), 16}}));
    QCOMPARE(storedMembers(fixture.ledger()), before);
    // A list read again after the failed save is the stored one, whole.
    MemberWindow again(window);
    QCOMPARE(again.list()->rowCount(), 3);
}

void TestWholeActions::aCellEditAfterAVacuumChangesOnlyTheShownEntry_data()
{
    QTest::addColumn<bool>("expense");
    QTest::addColumn<bool>("keyless");
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("storedAmounts"); // of B and C
    QTest::addColumn<QStringList>("shownAmounts");
    for (const bool expense : {true, false}) {
        const char* kind = expense ? "expense" : "income";
        // A ledger made elsewhere: B's row names C, A's row names B; nothing is written and the
        // grid shows what the file holds.
        QTest::addRow("%s, keyless, B's row", kind)
            << expense << true << 2 << QStringList{"5", "5"} << QStringList{"5", "5"};
        QTest::addRow("%s, keyless, A's row", kind)
            << expense << true << 3 << QStringList{"5", "5"} << QStringList{"5", "5"};
        // The first-ledger tool's tables keep their keys: B is changed; A's row names nothing.
        QTest::addRow("%s, tool, B's row", kind)
            << expense << false << 2 << QStringList{"8", "5"} << QStringList{"5", "8"};
        QTest::addRow("%s, tool, A's row", kind)
            << expense << false << 3 << QStringList{"5", "5"} << QStringList{"5", "5", "8"};
    }
}

namespace {

// Entries A, B and C (C on top); another program deletes A and vacuums the file, which gives a
// table without a key column of its own new keys: B takes A's, C takes B's.
MainWindow* openThenVacuum(F& fixture, bool expense, bool keyless)
{
    TestLedger& ledger = fixture.ledger();
    if (keyless)
        for (const QString& table : {expenseTable, incomeTable, journal})
            dropKeyColumn(ledger, table);
    for (const char* name : {"A", "B", "C"})
        ledger.addEntry(expense, at(2026, 3, 2), QString::fromLatin1(name), "餐饮", 5,
                        QString::fromLatin1(name));
    MainWindow* window = fixture.open();
    if (!expense)
        window->onToolbarButton(3);
    ledger.execute(
        QStringLiteral(
            "DELETE FROM \"%1\" WHERE 记账人 = 'A'; DELETE FROM 导出打印表 WHERE 记账人 = 'A'; VACUUM;")
            .arg(expense ? expenseTable : incomeTable));
    return window;
}

// The amounts of the stored entries, in stored order.
QStringList storedAmounts(const TestLedger& ledger, bool expense)
{
    QStringList amounts;
    for (const QStringList& entry : ledger.rows(expense ? expenseTable : incomeTable))
        amounts << entry[entry.size() - 2];
    return amounts;
}

} // namespace

void TestWholeActions::aCellEditAfterAVacuumChangesOnlyTheShownEntry()
{
    QFETCH(bool, expense);
    QFETCH(bool, keyless);
    QFETCH(int, row);
    QFETCH(QStringList, storedAmounts);
    QFETCH(QStringList, shownAmounts);
    F fixture(now());
    MainWindow* window = openThenVacuum(fixture, expense, keyless);
    GridControl* grid = window->grid(expense ? EntryKind::Expense : EntryKind::Income);
    QCOMPARE(columnTexts(*grid, 1), (QStringList{"C", "B", "A"}));
    grid->setCellText(row, 3, QStringLiteral("8"));
    grid->setCursorCell(row, 3);
    expense ? window->onExpenseTabGridCellEdited() : window->onIncomeTabGridCellEdited();
    QCOMPARE(::storedAmounts(fixture.ledger(), expense), storedAmounts);
    QCOMPARE(brokenPairs(fixture.ledger()), 0);
    QCOMPARE(columnTexts(*grid, 3), shownAmounts);
}

void TestWholeActions::aDeletionAfterAVacuumDeletesOnlyTheShownEntry_data()
{
    QTest::addColumn<bool>("keyless");
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("storedMembers"); // of the entries left
    QTest::addColumn<QStringList>("shownMembers");
    QTest::newRow("keyless, B's row") << true << 2 << QStringList{"B", "C"} << QStringList{"C", "B"};
    QTest::newRow("keyless, A's row") << true << 3 << QStringList{"B", "C"} << QStringList{"C", "B"};
    QTest::newRow("tool, B's row") << false << 2 << QStringList{"C"} << QStringList{"C"};
    QTest::newRow("tool, A's row") << false << 3 << QStringList{"B", "C"} << QStringList{"C", "B", "A"};
}

void TestWholeActions::aDeletionAfterAVacuumDeletesOnlyTheShownEntry()
{
    QFETCH(bool, keyless);
    QFETCH(int, row);
    QFETCH(QStringList, storedMembers);
    QFETCH(QStringList, shownMembers);
    F fixture(now());
    MainWindow* window = openThenVacuum(fixture, true, keyless);
    GridControl* grid = window->grid(EntryKind::Expense);
    grid->setCursorCell(row, 0);
    MessageBoxes::queueAnswer(MessageAnswer::Yes);
    window->onDeleteMenuSelected();
    QStringList members;
    for (const QStringList& entry : fixture.ledger().rows(expenseTable))
        members << entry[2];
    QCOMPARE(members, storedMembers);
    QCOMPARE(brokenPairs(fixture.ledger()), 0);
    QCOMPARE(columnTexts(*grid, 1), shownMembers);
}

void TestWholeActions::aLedgerTruncatedUnderTheMainWindowGivesNoCrash()
{
    TestLedger ledger;
    for (int day = 1; day <= 28; ++day)
        ledger.addEntry(day % 2 == 0, at(2026, 3, day), "A", "餐饮", float(day),
                        QStringLiteral("day %1").arg(day));
    ledger.addJournalRows(2000);
    // The main window reads the file in a child, which must survive what it reads.
    QProcess child;
    QVERIFY(runChild(ledger, {QStringLiteral("truncate")}, child));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    // An unreadable ledger: the grids are empty.
    QVERIFY(QString::fromUtf8(child.readAllStandardOutput())
                .split(u'\n')
                .contains(QStringLiteral("rows after truncation: 0")));
}

QTEST_MAIN(TestWholeActions)
#include "test_wholeactions.moc"
