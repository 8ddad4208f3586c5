/*
 * Qt Test cases drive a ledger program's main window against a SQLite ledger file and check what
 * its grids, status bar, message boxes and backup folder hold afterwards. Each case builds a
 * MainWindowFixture set to a given moment, books entries through the fixture's ledger or another
 * connection, opens the window, then calls its slots directly as a click would. Message boxes take
 * their answers from a queue, where no queued answer counts as no, and are recorded, so a case
 * queues its answer before the call that asks. Helpers in the anonymous namespace locate the
 * backup, spoil files in chosen ways and read columns back with SQL, so expectations come from the
 * stored file as well as from the window.
 */
#include "afterpaint.h"
#include "clock.h"
#include "exportprintwindow.h"
#include "gridcontrol.h"
#include "loginwindow.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "otherconnection.h"
#include "recordedmessages.h"
#include "testcontrols.h"
#include "testdates.h"
#include "testfiles.h"
#include "textforms.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

namespace {

using F = MainWindowFixture;

// Table names as the ledger stores them; the expense and income entry tables and the journal that
// holds each entry's twin row.
const QString expenseTable = QStringLiteral("支出明细表");
const QString incomeTable = QStringLiteral("收入明细表");
const QString journal = QStringLiteral("导出打印表");
// Folder beside the ledger where backups and dated copies are written; several cases list its
// contents by this name.
const QString backupFolder = QStringLiteral("数据备份");

// The single backup path, the folder name joined with the fixed file name, beside the ledger in
// its directory.
QString backupOf(TestLedger& ledger)
{
    return QDir(ledger.directory()).filePath(QStringLiteral("数据备份/ACCJZ.mdb"));
}

// Reads descriptions straight from the file in insertion order (rowid ascending), so checks see
// what was stored and not what a grid shows.
QStringList expenseDescriptions(const QString& path)
{
    return queryColumn(path, QStringLiteral("SELECT \"支出说明\" FROM \"支出明细表\" ORDER BY rowid"));
}

// The main window over a ledger of one expense entry, with a backup of it made.
MainWindow* openWithBackup(MainWindowFixture& fixture, const char* description)
{
    // The entry is stored before the window opens, so the backup made next already holds it and
    // the window's first load shows it.
    fixture.ledger().addEntry(true, at(2026, 3, 2), "A", "x", 1, QString::fromUtf8(description));
    MainWindow* window = fixture.open();
    // Returns null when the backup fails, so each caller checks the pointer with QVERIFY before
    // going on.
    return window->backupDatabase() ? window : nullptr;
}

// Backups that are no sound ledger, each written over a good backup.
enum class BadBackup { Truncated, Random, Empty, Foreign, TableMissing, PageCorrupted };

// Rows enough for pages of their own, then the last page overwritten: every table still stands,
// one of them is broken.
void corruptAPage(const QString& path)
{
    {
        // The connection is scoped so it closes before the file is read as bytes below; the
        // hundred inserted rows of about a thousand hex characters each push the journal table
        // onto pages of its own.
        OtherConnection fill(path);
        QVERIFY(fill.execute(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100) "
                           "INSERT INTO \"导出打印表\" (\"收支说明\") SELECT hex(randomblob(500)) FROM n")));
    }
    QByteArray bytes = readAll(path);
    // SQLite keeps the page size big-endian at header offset 16; bytes 0x10 and 0x00 there give
    // (16 << 8) | 0 = 4096.
    const int pageSize = (quint8(bytes[16]) << 8) | quint8(bytes[17]);
    // More than four pages are required so that the overwritten last page holds row data and not
    // the schema; overwriting the schema would make the table count below fail.
    QVERIFY(bytes.size() > 4 * pageSize);
    // Replaces exactly the final page with filler bytes, leaving the header and schema pages as
    // they were.
    bytes.replace(bytes.size() - pageSize, pageSize, QByteArray(pageSize, '\xa5'));
    QVERIFY(writeFile(path, bytes));
    // The damage must show up to an integrity check while, below, the seven tables still list, so
    // a check that only reads the schema would pass this file.
    QVERIFY(integrityOf(path) != QStringLiteral("ok"));
    QCOMPARE(queryColumn(path, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")).size(),
             7);
}

// Turns a good backup (or ledger) into one of the bad kinds; a failing QVERIFY here records the
// failure and returns from this helper only.
void spoil(const QString& backup, BadBackup how)
{
    switch (how) {
    case BadBackup::Truncated: {
        const QByteArray whole = readAll(backup);
        // Keeps the first half of the bytes, e.g. 8192 of 16384, so the header survives but later
        // pages are gone.
        QVERIFY(writeFile(backup, whole.left(whole.size() / 2)));
        break;
    }
    case BadBackup::Random: {
        QByteArray noise(16384, Qt::Uninitialized);
        // A fixed seed makes the noise the same on every run; fillRange writes size / 4 words of
        // 32 bits, covering all 16384 bytes.
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        QVERIFY(writeFile(backup, noise));
        break;
    }
    case BadBackup::Empty:
        // A zero-byte file, not a missing one.
        QVERIFY(writeFile(backup, {}));
        break;
    case BadBackup::Foreign: {
        // Emptied first so the connection opened next builds a fresh database holding only a table
        // of its own, none of the ledger's.
        QVERIFY(writeFile(backup, {}));
        OtherConnection made(backup);
        QVERIFY(made.execute(QStringLiteral(
            "CREATE TABLE notes (title TEXT, body TEXT); INSERT INTO notes VALUES ('a', 'b');")));
        break;
    }
    case BadBackup::TableMissing: {
        OtherConnection edit(backup);
        // The database stays valid, but one of the ledger's tables is gone.
        QVERIFY(edit.execute(QStringLiteral("DROP TABLE \"收入类别表\"")));
        break;
    }
    case BadBackup::PageCorrupted:
        corruptAPage(backup);
        break;
    }
}

// What stands in the backup folder, hidden files included.
QStringList backupFolderFiles(TestLedger& ledger)
{
    // Hidden and system entries are listed too, so a leftover dot-file would make a comparison
    // with an exact list fail.
    return QDir(QDir(ledger.directory()).filePath(backupFolder))
        .entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// The descriptions the export window lists, top first.
QStringList exportedDescriptions(const ExportPrintWindow& window)
{
    // The grid is found by its object name; when none matches, the helper returns an empty list
    // instead of dereferencing null.
    const auto* grid = window.findChild<GridControl*>(QStringLiteral("高级表格1"));
    // The descriptions sit in the grid's last column.
    return grid ? columnTexts(*grid, grid->columnCount() - 1) : QStringList();
}

// The journal's descriptions as the file holds them, the row stored last first.
QStringList storedJournalDescriptions(const QString& path)
{
    // Newest rowid first, the order the export window is expected to list.
    return queryColumn(path, QStringLiteral("SELECT \"收支说明\" FROM \"导出打印表\" ORDER BY rowid DESC"));
}

} // namespace

// Registers the enum with Qt's meta-type system so QTest::addColumn<BadBackup> and QFETCH can
// carry it in data rows.
Q_DECLARE_METATYPE(BadBackup)

class TestMainWindowData final : public QObject
{
    Q_OBJECT

private slots:
    // Each slot ending in _data fills the table its namesake runs once per row; QTest pairs them
    // by name, so renaming one alone breaks that pairing.
    void theMonthReloadRunsFromTheLastDayOfThePreviousMonth_data();
    void theMonthReloadRunsFromTheLastDayOfThePreviousMonth();
    void theMonthReloadIgnoresFiltersAndReadsTheTableAgain();
    void filtersListWhatWasPicked_data();
    void filtersListWhatWasPicked();
    void aMemberNamedAllIsAMemberLikeAnyOther();
    void aFilterLeavesTheStatusBarAsItWas();
    void dropDownListsFillOnReleaseOverTheirColumn();
    void aCellEditChangesTheEntryAndItsTwin_data();
    void aCellEditChangesTheEntryAndItsTwin();
    void aCellEditChangesOnlyTheEntryItsRowShows_data();
    void aCellEditChangesOnlyTheEntryItsRowShows();
    void aCellEditOfOneOfTwoEqualEntriesChangesTheOneItsRowShows();
    void aCellEditWithoutTwinChangesTheEntryOnly();
    void deletionRemovesExactlyTheEntryItsRowShows_data();
    void deletionRemovesExactlyTheEntryItsRowShows();
    void aDeletionOfAnEntryRemovedMeanwhileDoesNothing();
    void deletionRemovesBothOrNeither();
    void backupsReplaceTheOneCopy();
    void restoreBringsTheBackupBack();
    void restoreReloadsAroundItsMessages_data();
    void restoreReloadsAroundItsMessages();
    void closingMakesASilentBackupAndNeverFails();
    void aBackupWaitsForAWriterAndNeverKeepsATornCopy_data();
    void aBackupWaitsForAWriterAndNeverKeepsATornCopy();
    void restoreRefusesABackupThatIsNoSoundLedger_data();
    void restoreRefusesABackupThatIsNoSoundLedger();
    void restoreWaitsForAWriterAndLeavesItsLedgerAlone();
    void restoreReplacesALedgerThatIsNoDatabase();
    void backupsAreOwnerOnlyFromTheFirstByte();
    void aBackupOfWhatIsNoLedgerKeepsTheOldBackup_data();
    void aBackupOfWhatIsNoLedgerKeepsTheOldBackup();
    void leftoversOfAnInterruptedBackupAreRemoved_data();
    void leftoversOfAnInterruptedBackupAreRemoved();
    void closingKeepsOneDatedCopyADayForFourteenDays();
    void restoreUnderAWriterTellsWithinTwoSeconds_data();
    void restoreUnderAWriterTellsWithinTwoSeconds();
    void restoreLeavesAReadOnlyLedgerAlone_data();
    void restoreLeavesAReadOnlyLedgerAlone();
    void anAmountCellKeepsItsCents();
    void aCellTextOfTheWrongKindIsNotStored_data();
    void aCellTextOfTheWrongKindIsNotStored();
    void theExportWindowTakesTheJournalReadOnceTheWindowIsPainted();
    void theExportWindowListsARowStoredSinceCreation_data();
    void theExportWindowListsARowStoredSinceCreation();
    void closingTheMainWindowWhileItReadsTheJournal();
    void theJournalASaveWroteReachesTheExportWindowUnread();
};

void TestMainWindowData::theMonthReloadRunsFromTheLastDayOfThePreviousMonth_data()
{
    // "now" is the moment the fixture fixes as the present; "shown" is the expense grid's
    // description column after the month reload, top row first.
    QTest::addColumn<LocalDateTime>("now");
    QTest::addColumn<QStringList>("shown");
    // Entries: 12-30, 12-31, 01-01 a, 01-01 b, 01-01 09:00 (time of day), 02-27, 02-28, 03-01,
    // 03-15, 03-16.
    QTest::newRow("mid-month") << at(2026, 3, 15, 10, 30) << QStringList{"0315", "0301", "0228"};
    // On the 1st the range still reaches back to the last day of February, so 0228 shows; 0227 is
    // outside it.
    QTest::newRow("the 1st") << at(2026, 3, 1, 0, 1) << QStringList{"0301", "0228"};
    // Across a year boundary the previous month is December, so 12-31 shows and 12-30 does not; of
    // the two entries on 01-01 the one stored later is listed first.
    QTest::newRow("new year") << at(2026, 1, 1, 23, 59) << QStringList{"0101b", "0101a", "1231"};
    // 2026 is no leap year, so February ends on the 28th, the day "now" falls on; 03-01 and later
    // lie ahead of now and stay out.
    QTest::newRow("end of February") << at(2026, 2, 28, 12, 0) << QStringList{"0228", "0227"};
}

void TestMainWindowData::theMonthReloadRunsFromTheLastDayOfThePreviousMonth()
{
    QFETCH(LocalDateTime, now);
    QFETCH(QStringList, shown);
    // The fixture is built before any entry, with its clock at "now".
    F fixture(now);
    const struct
    {
        LocalDateTime date;
        const char* description;
    } entries[] = {{at(2025, 12, 30), "1230"}, {at(2025, 12, 31), "1231"},   {at(2026, 1, 1), "0101a"},
                   {at(2026, 1, 1), "0101b"},  {at(2026, 1, 1, 9), "0101t"}, {at(2026, 2, 27), "0227"},
                   {at(2026, 2, 28), "0228"},  {at(2026, 3, 1), "0301"},     {at(2026, 3, 15), "0315"},
                   {at(2026, 3, 16), "0316"}};
    // Every entry has amount 1.5 and is an expense, so only the expense grid and its sums are
    // involved.
    for (const auto& entry : entries)
        fixture.ledger().addEntry(true, entry.date, QStringLiteral("A"), QStringLiteral("B"), 1.5,
                                  QString::fromLatin1(entry.description));
    MainWindow* window = fixture.open();
    // Called explicitly on top of what open() loaded, to check the reload itself.
    window->loadCurrentMonth();
    GridControl* grid = window->grid(EntryKind::Expense);
    QCOMPARE(columnTexts(*grid, 4), shown);
    // Status part 1 is expected to read 10 in every row, the ten entries stored, however many the
    // range shows.
    QCOMPARE(window->statusPartText(1), QStringLiteral("   10"));
    // Part 3 follows the rows shown at 1.5 each: mid-month shows three, so 1.5 * 3 gives "   4.5".
    QCOMPARE(window->statusPartText(3), QStringLiteral("   ") + QString::number(1.5 * shown.size()));
}

void TestMainWindowData::theMonthReloadIgnoresFiltersAndReadsTheTableAgain()
{
    F fixture(at(2026, 3, 15, 10, 30));
    TestLedger& ledger = fixture.ledger();
    // Both members exist in the member table so the filter list offers them.
    for (const char* name : {"A", "B"})
        ledger.addRow(QStringLiteral("记账成员表"),
                      {{QStringLiteral("记账成员名称"), QString::fromLatin1(name)}});
    ledger.addEntry(false, at(2026, 3, 2), QStringLiteral("A"), QStringLiteral("工资"), 10,
                    QStringLiteral("a"));
    ledger.addEntry(false, at(2026, 3, 3), QStringLiteral("B"), QStringLiteral("工资"), 20,
                    QStringLiteral("b"));
    MainWindow* window = fixture.open();
    window->onToolbarButton(3); // the income tab; the entry window closes at once
    // pickItem both sets the item and fires the activation that filters, unlike a bare
    // setCurrentText.
    pickItem(window->memberFilterList(EntryKind::Income), QStringLiteral("A"));
    QCOMPARE(columnTexts(*window->grid(EntryKind::Income), 4), QStringList{"a"});
    // Booked elsewhere meanwhile.
    ledger.addEntry(false, at(2026, 3, 4), QStringLiteral("B"), QStringLiteral("奖金"), 5,
                    QStringLiteral("c"));
    // The reload drops the member filter and reads the table again, so the entry booked behind the
    // window's back appears.
    window->loadCurrentMonth();
    // Newest date first: c (03-04), b (03-03), a (03-02).
    QCOMPARE(columnTexts(*window->grid(EntryKind::Income), 4), (QStringList{"c", "b", "a"}));
    // The combo still shows the member picked even though the grid no longer filters by it.
    QCOMPARE(window->memberFilterList(EntryKind::Income)->currentText(), QStringLiteral("A"));
    QCOMPARE(window->statusPartText(1), QStringLiteral("   3"));
    // 10 + 20 + 5 = 35, the sum of all three income amounts after the reload.
    QCOMPARE(window->statusPartText(3), QStringLiteral("   35"));
    // The other tab is left as it was.
    QCOMPARE(window->grid(EntryKind::Expense)->rowCount(), 1);
}

void TestMainWindowData::filtersListWhatWasPicked_data()
{
    // Texts as set on the two combos; "全部" is the all item, which leaves that criterion
    // unfiltered.
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QStringList>("shown");
    // Range 03-01 10:30 to 03-15 10:30. Entries (description = day + who + what):
    // 2张餐 03-02 张 餐; 2张三饮 03-02 张三 餐饮; 5B餐 03-05 B 餐; 1张t 03-01 09:00 张 交通;
    // 16张餐 03-16 张 餐 (after the range); 15B餐 03-15 B 餐.
    QTest::newRow("all") << "全部"
                         << "全部" << QStringList{"15B餐", "5B餐", "2张三饮", "2张餐", "1张t"};
    // Matching is on the whole name: the member 张 does not take in 张三's entry.
    QTest::newRow("张 is not 张三") << "张"
                                    << "全部" << QStringList{"2张餐", "1张t"};
    QTest::newRow("张三") << "张三"
                          << "全部" << QStringList{"2张三饮"};
    // Likewise a category matches whole: 餐 leaves out 餐饮.
    QTest::newRow("餐 is not 餐饮") << "全部"
                                    << "餐" << QStringList{"15B餐", "5B餐", "2张餐"};
    QTest::newRow("member and category") << "B"
                                         << "餐" << QStringList{"15B餐", "5B餐"};
    // The 09:00 entry of 03-01 is listed although its clock time precedes the range start of
    // 10:30.
    QTest::newRow("a time of day is listed under its day") << "张"
                                                           << "交通" << QStringList{"1张t"};
    // Both criteria must hold; no entry is by 张三 in 交通, so the grid is left with no entry rows.
    QTest::newRow("nothing") << "张三"
                             << "交通" << QStringList{};
}

void TestMainWindowData::filtersListWhatWasPicked()
{
    QFETCH(QString, member);
    QFETCH(QString, category);
    QFETCH(QStringList, shown);
    F fixture(at(2026, 3, 15, 10, 30));
    TestLedger& ledger = fixture.ledger();
    for (const char* name : {"张", "张三", "B"})
        ledger.addRow(QStringLiteral("记账成员表"),
                      {{QStringLiteral("记账成员名称"), QString::fromUtf8(name)}});
    for (const char* name : {"餐", "餐饮", "交通"})
        ledger.addRow(QStringLiteral("支出类别表"),
                      {{QStringLiteral("支出类别名称"), QString::fromUtf8(name)}});
    ledger.addEntry(true, at(2026, 3, 2), "张", "餐", 1, "2张餐");
    ledger.addEntry(true, at(2026, 3, 2), "张三", "餐饮", 1, "2张三饮");
    ledger.addEntry(true, at(2026, 3, 5), "B", "餐", 1, "5B餐");
    ledger.addEntry(true, at(2026, 3, 1, 9), "张", "交通", 1, "1张t");
    ledger.addEntry(true, at(2026, 3, 16), "张", "餐", 1, "16张餐");
    ledger.addEntry(true, at(2026, 3, 15), "B", "餐", 1, "15B餐");
    MainWindow* window = fixture.open();
    // The member is set without activation; the category pick afterwards is what applies both
    // criteria.
    window->memberFilterList(EntryKind::Expense)->setCurrentText(member);
    pickItem(window->categoryFilterList(EntryKind::Expense), category);
    QCOMPARE(columnTexts(*window->grid(EntryKind::Expense), 4), shown);
    // The window's member filter value is empty for the all item and the member's name otherwise.
    QCOMPARE(window->memberFilterValue(EntryKind::Expense), member == u"全部" ? QString() : member);
}

void TestMainWindowData::aMemberNamedAllIsAMemberLikeAnyOther()
{
    F fixture(at(2026, 3, 15, 10, 30));
    TestLedger& ledger = fixture.ledger();
    // A member literally named like the all item, stored after 张.
    for (const char* name : {"张", "全部"})
        ledger.addRow(QStringLiteral("记账成员表"),
                      {{QStringLiteral("记账成员名称"), QString::fromUtf8(name)}});
    ledger.addEntry(false, at(2026, 3, 2), "张", "工资", 1, "张's");
    ledger.addEntry(false, at(2026, 3, 3), "全部", "工资", 1, "全部's");
    MainWindow* window = fixture.open();
    window->onToolbarButton(3);
    QComboBox* members = window->memberFilterList(EntryKind::Income);
    // The all item comes first, then the members in stored order, so the name appears twice: index
    // 0 is the all item, index 2 the member.
    QCOMPARE(comboItems(members), (QStringList{"全部", "张", "全部"}));
    GridControl* grid = window->grid(EntryKind::Income);
    // The index is set and activated(int) emitted by hand, as a user's pick would, since picking
    // by text could not tell the two apart.
    members->setCurrentIndex(2);
    emit members->activated(2);
    QCOMPARE(columnTexts(*grid, 4), QStringList{"全部's"});
    QCOMPARE(window->memberFilterValue(EntryKind::Income), QStringLiteral("全部"));
    members->setCurrentIndex(0);
    emit members->activated(0);
    QCOMPARE(columnTexts(*grid, 4), (QStringList{"全部's", "张's"}));
    // Back on index 0 the filter value is empty again and both entries show.
    QCOMPARE(window->memberFilterValue(EntryKind::Income), QString());
}

void TestMainWindowData::aFilterLeavesTheStatusBarAsItWas()
{
    F fixture(at(2026, 3, 15, 10, 30));
    fixture.ledger().addRow(QStringLiteral("记账成员表"),
                            {{QStringLiteral("记账成员名称"), QStringLiteral("A")}});
    // Entry "b" is booked to a member B who is not in the member table; the filter list can only
    // offer A.
    fixture.ledger().addEntry(true, at(2026, 3, 2), "A", "x", 2, "a");
    fixture.ledger().addEntry(true, at(2026, 3, 3), "B", "x", 3, "b");
    MainWindow* window = fixture.open();
    pickItem(window->memberFilterList(EntryKind::Expense), QStringLiteral("A"));
    QCOMPARE(columnTexts(*window->grid(EntryKind::Expense), 4), QStringList{"a"});
    // After the filter the grid shows one row, yet part 3 keeps the unfiltered sum 2 + 3 = 5.
    QCOMPARE(window->statusPartText(3), QStringLiteral("   5"));
    // A tab change recomputes the status bar from the grid as it now stands: the one entry of
    // amount 2.
    window->onTabChanged();
    QCOMPARE(window->statusPartText(3), QStringLiteral("   2"));
    QCOMPARE(window->statusPartText(1), QStringLiteral("   2"));
}

void TestMainWindowData::dropDownListsFillOnReleaseOverTheirColumn()
{
    F fixture(at(2026, 3, 15, 10, 30));
    TestLedger& ledger = fixture.ledger();
    ledger.addEntry(true, at(2026, 3, 2), "A", "x", 2, "a");
    ledger.addEntry(false, at(2026, 3, 2), "A", "y", 2, "a");
    // Only an income category is stored at first, and no member.
    ledger.addRow(QStringLiteral("收入类别表"), {{QStringLiteral("收入类别名称"), QStringLiteral("工资")}});
    MainWindow* window = fixture.open();
    GridControl* expense = window->grid(EntryKind::Expense);
    GridControl* income = window->grid(EntryKind::Income);
    // No member stored: the column stays a text column.
    expense->setCursorCell(1, 1);
    // The release handler reads the grid's cursor cell to decide which column becomes a drop-down
    // list.
    window->onExpenseTabGridMouseReleased();
    QCOMPARE(expense->columnKind(1), ColumnKind::Text);

    // Members and an expense category are now stored; the handler reads the lists anew on each
    // release.
    for (const char* name : {"张三", "李四"})
        ledger.addRow(QStringLiteral("记账成员表"),
                      {{QStringLiteral("记账成员名称"), QString::fromUtf8(name)}});
    ledger.addRow(QStringLiteral("支出类别表"), {{QStringLiteral("支出类别名称"), QStringLiteral("餐饮")}});
    window->onExpenseTabGridMouseReleased();
    QCOMPARE(expense->columnKind(1), ColumnKind::DropDownList);
    QCOMPARE(income->columnKind(1), ColumnKind::DropDownList);
    QCOMPARE(expense->dropDownItems(), (QStringList{"张三", "李四"}));
    // The asserts show the income grid's list holding the income category ahead of the members,
    // filled by a release over the expense grid.
    QCOMPARE(income->dropDownItems(), (QStringList{"工资", "张三", "李四"}));
    expense->setCursorCell(1, 2);
    window->onExpenseTabGridMouseReleased();
    QCOMPARE(expense->dropDownItems(), QStringList{"餐饮"});
    QCOMPARE(expense->columnKind(2), ColumnKind::DropDownList);
    // Column 4 holds the description: releasing over it neither makes it a drop-down nor replaces
    // the items left from column 2.
    expense->setCursorCell(1, 4);
    window->onExpenseTabGridMouseReleased();
    QCOMPARE(expense->dropDownItems(), QStringList{"餐饮"});
}

void TestMainWindowData::aCellEditChangesTheEntryAndItsTwin_data()
{
    QTest::addColumn<bool>("expense");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    // The entry row as read back, for expenses after dropping the leading field (see the mid
    // below); the journal row spreads the category and amount into the expense or income pair and
    // leaves the other pair empty.
    QTest::addColumn<QStringList>("entryAfter"); // 日期 记账人 category amount description
    QTest::addColumn<QStringList>("journalAfter"); // 日期 记账人 支出类别 支出金额 收入类别 收入金额 收支说明
    QTest::addColumn<int>("shownRows");
    // An apostrophe in the text must be stored literally, so a text spliced into SQL unquoted
    // would fail here.
    QTest::newRow("expense description")
        << true << 4 << "Tom's dinner" << QStringList{"2026-03-02", "A", "餐饮", "12.5", "Tom's dinner"}
        << QStringList{"2026-03-02", "A", "餐饮", "12.5", "", "", "Tom's dinner"} << 1;
    // Column 3 is the amount; the stored text of 0.1 must read back "0.1".
    QTest::newRow("income amount") << false << 3 << "0.1"
                                   << QStringList{"2026-03-02", "A", "餐饮", "0.1", "it's"}
                                   << QStringList{"2026-03-02", "A", "", "", "餐饮", "0.1", "it's"} << 1;
    // Moving the date out of the shown month reloads the grid, which then holds no entry row.
    QTest::newRow("date out of the month")
        << true << 0 << "2026-01-20" << QStringList{"2026-01-20", "A", "餐饮", "12.5", "it's"}
        << QStringList{"2026-01-20", "A", "餐饮", "12.5", "", "", "it's"} << 0;
    QTest::newRow("member") << false << 1 << "李四"
                            << QStringList{"2026-03-02", "李四", "餐饮", "12.5", "it's"}
                            << QStringList{"2026-03-02", "李四", "", "", "餐饮", "12.5", "it's"} << 1;
}

void TestMainWindowData::aCellEditChangesTheEntryAndItsTwin()
{
    QFETCH(bool, expense);
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(QStringList, entryAfter);
    QFETCH(QStringList, journalAfter);
    QFETCH(int, shownRows);
    F fixture(at(2026, 3, 15, 10, 30));
    // One entry with its journal twin, dated inside the month so the window shows it in row 1.
    fixture.ledger().addEntry(expense, at(2026, 3, 2), "A", "餐饮", 12.5, "it's");
    MainWindow* window = fixture.open();
    const EntryKind kind = expense ? EntryKind::Expense : EntryKind::Income;
    if (!expense)
        window->onToolbarButton(3);
    GridControl* grid = window->grid(kind);
    // The text is placed first and the cursor set after, so the edit handler finds both the new
    // text and the cell it belongs to.
    grid->setCellText(1, column, text);
    grid->setCursorCell(1, column);
    expense ? window->onExpenseTabGridCellEdited() : window->onIncomeTabGridCellEdited();
    // Expense rows carry one leading field more than income rows, hence the mid(1) for expenses
    // only.
    const QStringList entry = fixture.ledger().rows(expense ? expenseTable : incomeTable).first();
    QCOMPARE(entry.mid(expense ? 1 : 0), entryAfter);
    QCOMPARE(fixture.ledger().rows(journal).first(), journalAfter);
    // Row 0 of the grid holds no entry; entries start at row 1.
    QCOMPARE(grid->rowCount() - 1, shownRows);
}

void TestMainWindowData::aCellEditChangesOnlyTheEntryItsRowShows_data()
{
    QTest::addColumn<bool>("expense");
    QTest::addColumn<int>("column");
    // The two entries differ only in the edited column, so a match on every other column cannot
    // tell them apart.
    QTest::addColumn<QString>("first");  // the edited column's text of the entry stored first
    QTest::addColumn<QString>("second"); // ... of the entry stored second, shown on top
    QTest::addColumn<QString>("edited");
    // Otherwise the two entries are equal: 2026-03-02, O'Neil, 餐饮, 12, Tom's.
    QTest::newRow("amount") << true << 3 << "12"
                            << "15"
                            << "18";
    QTest::newRow("date") << true << 0 << "2026-03-02"
                          << "2026-03-03"
                          << "2026-03-05";
    QTest::newRow("member") << true << 1 << "O'Neil"
                            << "李四"
                            << "王五";
    QTest::newRow("category") << true << 2 << "餐饮"
                              << "交通"
                              << "书";
    QTest::newRow("description") << true << 4 << "Tom's"
                                 << "Ann's"
                                 << "Bob's";
    QTest::newRow("income amount") << false << 3 << "12"
                                   << "15"
                                   << "18";
    QTest::newRow("income description") << false << 4 << "Tom's"
                                        << "Ann's"
                                        << "Bob's";
}

void TestMainWindowData::aCellEditChangesOnlyTheEntryItsRowShows()
{
    QFETCH(bool, expense);
    QFETCH(int, column);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, edited);
    F fixture(at(2026, 3, 15, 10, 30));
    const QStringList base{"2026-03-02", "O'Neil", "餐饮", "12", "Tom's"};
    // Builds the base entry with one cell replaced, e.g. column 3 set to "15" gives an amount of
    // 15.
    const auto withCell = [&](const QString& text) {
        QStringList cells = base;
        cells[column] = text;
        return cells;
    };
    // Stored in order, so "second" lands in row 1 of the grid, the newest stored first.
    for (const QStringList& cells : {withCell(first), withCell(second)})
        fixture.ledger().addEntry(expense, *textToDate(cells[0]), cells[1], cells[2], cells[3].toDouble(),
                                  cells[4]);
    MainWindow* window = fixture.open();
    const EntryKind kind = expense ? EntryKind::Expense : EntryKind::Income;
    if (!expense)
        window->onToolbarButton(3);
    GridControl* grid = window->grid(kind);
    // Confirms the top row shows the entry stored second before it is edited.
    QCOMPARE(grid->cellText(1, column), second);
    grid->setCellText(1, column, edited);
    grid->setCursorCell(1, column);
    expense ? window->onExpenseTabGridCellEdited() : window->onIncomeTabGridCellEdited();

    const QList<QStringList> entries = fixture.ledger().rows(expense ? expenseTable : incomeTable);
    QCOMPARE(entries[0].mid(expense ? 1 : 0), withCell(first));
    // Only the entry shown in row 1 changes; the entry stored first keeps its cells.
    QCOMPARE(entries[1].mid(expense ? 1 : 0), withCell(edited));
    // Journal rows: 日期 记账人 支出类别 支出金额 收入类别 收入金额 收支说明.
    const auto twin = [&](const QStringList& cells) {
        return expense ? QStringList{cells[0], cells[1], cells[2], cells[3], "", "", cells[4]}
                       : QStringList{cells[0], cells[1], "", "", cells[2], cells[3], cells[4]};
    };
    // The journal holds exactly the untouched twin and the edited one, in storage order.
    QCOMPARE(fixture.ledger().rows(journal),
             (QList<QStringList>{twin(withCell(first)), twin(withCell(edited))}));
}

void TestMainWindowData::aCellEditOfOneOfTwoEqualEntriesChangesTheOneItsRowShows()
{
    F fixture(at(2026, 3, 15, 10, 30));
    for (int i = 0; i < 2; ++i)
        fixture.ledger().addEntry(true, at(2026, 3, 2), "A", "餐饮", 5, "same");
    MainWindow* window = fixture.open();
    GridControl* grid = window->grid(EntryKind::Expense);
    // Row 1 shows the entry stored last; its twin is the first journal record equal to it.
    grid->setCellText(1, 3, QStringLiteral("7"));
    grid->setCursorCell(1, 3);
    window->onExpenseTabGridCellEdited();
    const auto entries = fixture.ledger().rows(expenseTable);
    // Column 4 of an expense row read back is its amount (column 0 is the leading field).
    QCOMPARE(entries[0][4], QStringLiteral("5"));
    QCOMPARE(entries[1][4], QStringLiteral("7"));
    // The first journal record is the one changed, though the entry changed is the second one
    // stored.
    QCOMPARE(fixture.ledger().rows(journal)[0][3], QStringLiteral("7"));
    QCOMPARE(fixture.ledger().rows(journal)[1][3], QStringLiteral("5"));
    // The grid is refreshed: the edited top row reads 7 and the other keeps 5.
    QCOMPARE(columnTexts(*grid, 3), (QStringList{"7", "5"}));
}

void TestMainWindowData::aCellEditWithoutTwinChangesTheEntryOnly()
{
    F fixture(at(2026, 3, 15, 10, 30));
    // The trailing false stores the entry without a journal twin; it is stored first, so it shows
    // in row 2.
    fixture.ledger().addEntry(true, at(2026, 3, 2), "A", "餐饮", 5, "lonely", false);
    fixture.ledger().addEntry(true, at(2026, 3, 2), "A", "餐饮", 5, "other");
    MainWindow* window = fixture.open();
    GridControl* grid = window->grid(EntryKind::Expense);
    QCOMPARE(grid->cellText(2, 4), QStringLiteral("lonely"));
    grid->setCellText(2, 2, QStringLiteral("交通"));
    grid->setCursorCell(2, 2);
    window->onExpenseTabGridCellEdited();
    // The entry itself takes the new category.
    QCOMPARE(fixture.ledger().rows(expenseTable)[0][3], QStringLiteral("交通"));
    QCOMPARE(fixture.ledger().rows(journal).size(), 1);
    // With no twin to match, the one journal row, belonging to "other", keeps its category.
    QCOMPARE(fixture.ledger().rows(journal)[0][2], QStringLiteral("餐饮"));
    // An entry removed meanwhile through another connection: the edit changes and reloads nothing.
    QCOMPARE(grid->cellText(1, 4), QStringLiteral("other"));
    // Removed through the fixture's connection while the grid still shows the row.
    fixture.ledger().execute(QStringLiteral("DELETE FROM 支出明细表 WHERE 支出说明 = 'other'"));
    grid->setCellText(1, 4, QStringLiteral("changed"));
    grid->setCursorCell(1, 4);
    window->onExpenseTabGridCellEdited();
    // The cell keeps the typed text because no reload follows a write that matched nothing.
    QCOMPARE(grid->cellText(1, 4), QStringLiteral("changed"));
    QCOMPARE(fixture.ledger().rowCount(expenseTable), 1);
    // Column 6 of a journal row is its description; the orphaned twin stays unchanged.
    QCOMPARE(fixture.ledger().rows(journal)[0][6], QStringLiteral("other"));
}

void TestMainWindowData::deletionRemovesBothOrNeither()
{
    F fixture(at(2026, 3, 15, 10, 30));
    // The category contains an apostrophe, which must reach the question's text as it is.
    fixture.ledger().addEntry(false, at(2026, 3, 2), "A", "工资's", 5, "keep");
    fixture.ledger().addEntry(false, at(2026, 3, 3), "A", "工资's", 6, "go");
    fixture.ledger().addEntry(false, at(2026, 3, 4), "A", "奖金", 7, "no twin", false);
    MainWindow* window = fixture.open();
    window->onToolbarButton(3);
    GridControl* grid = window->grid(EntryKind::Income);
    // Clears whatever opening the window recorded, so the next check sees only the deletion's
    // messages.
    MessageBoxes::takeShown();

    window->onDeleteMenuSelected();
    // With no row picked, the deletion only asks the user to choose one; nothing is deleted.
    QCOMPARE(takeShownMessages(), (QList<ShownMessage>{{QStringLiteral("请选择要删除的数据"), 32}}));

    // Rows run newest first: 1 "no twin" (03-04), 2 "go" (03-03), 3 "keep" (03-02).
    grid->setCursorCell(2, 0); // "go"
    MessageBoxes::queueAnswer(MessageAnswer::No);
    window->onDeleteMenuSelected();
    QCOMPARE(takeShownMessages(),
             (QList<ShownMessage>{{QStringLiteral("你确定要删除‘工资's’的收入数据吗？"), 4}}));
    // Answered no: all three entries stay.
    QCOMPARE(fixture.ledger().rowCount(incomeTable), 3);

    MessageBoxes::queueAnswer(MessageAnswer::Yes);
    window->onDeleteMenuSelected();
    // Answered yes: the entry and its twin both go, leaving two entries and only the twin of
    // "keep".
    QCOMPARE(fixture.ledger().rowCount(incomeTable), 2);
    QCOMPARE(fixture.ledger().rowCount(journal), 1);
    QCOMPARE(fixture.ledger().rows(journal)[0][6], QStringLiteral("keep"));
    QCOMPARE(columnTexts(*grid, 4), (QStringList{"no twin", "keep"}));

    grid->setCursorCell(1, 4); // without twin: nothing is asked, nothing deleted
    window->onDeleteMenuSelected();
    // The one message taken here is the question of the confirmed deletion above, not taken until
    // now; the twinless row added none.
    QCOMPARE(takeShownMessages(),
             (QList<ShownMessage>{{QStringLiteral("你确定要删除‘工资's’的收入数据吗？"), 4}}));
    QCOMPARE(fixture.ledger().rowCount(incomeTable), 2);
}

void TestMainWindowData::deletionRemovesExactlyTheEntryItsRowShows_data()
{
    QTest::addColumn<double>("secondAmount");
    // Entries differing in amount, then two identical ones; either way row 1 shows the one stored
    // second.
    QTest::newRow("amounts 12 and 15") << 15.0;
    QTest::newRow("duplicates") << 12.0;
}

void TestMainWindowData::deletionRemovesExactlyTheEntryItsRowShows()
{
    QFETCH(double, secondAmount);
    F fixture(at(2026, 3, 15, 10, 30));
    fixture.ledger().addEntry(true, at(2026, 3, 2), "O'Neil", "餐饮", 12, "lunch");
    fixture.ledger().addEntry(true, at(2026, 3, 2), "O'Neil", "餐饮", secondAmount, "lunch");
    // Snapshots taken before the window opens, to compare against what survives the deletion.
    const QList<QStringList> entries = fixture.ledger().rows(expenseTable);
    const QList<QStringList> twins = fixture.ledger().rows(journal);
    MainWindow* window = fixture.open();
    window->grid(EntryKind::Expense)->setCursorCell(1, 0); // the entry stored second
    MessageBoxes::queueAnswer(MessageAnswer::Yes);
    window->onDeleteMenuSelected();
    QCOMPARE(takeShownMessages(),
             (QList<ShownMessage>{{QStringLiteral("你确定要删除‘餐饮’的支出数据吗？"), 4}}));
    // The entry stored first stays, with its number.
    QCOMPARE(fixture.ledger().rows(expenseTable), QList<QStringList>{entries[0]});
    // Full-row comparisons, leading number included, so deleting the earlier entry and keeping its
    // copy would fail here even in the duplicate case.
    QCOMPARE(fixture.ledger().rows(journal), QList<QStringList>{twins[0]});
}

void TestMainWindowData::aDeletionOfAnEntryRemovedMeanwhileDoesNothing()
{
    F fixture(at(2026, 3, 15, 10, 30));
    fixture.ledger().addEntry(true, at(2026, 3, 2), "A", "餐饮", 12, "lunch");
    MainWindow* window = fixture.open();
    // Removed behind the window, which still shows the entry in row 1.
    fixture.ledger().execute(QStringLiteral("DELETE FROM 支出明细表"));
    window->grid(EntryKind::Expense)->setCursorCell(1, 0);
    window->onDeleteMenuSelected();
    // No question is shown for an entry that is no longer stored.
    QCOMPARE(takeShownMessages(), QList<ShownMessage>{});
    // The journal twin is untouched.
    QCOMPARE(fixture.ledger().rowCount(journal), 1);
}

void TestMainWindowData::backupsReplaceTheOneCopy()
{
    F fixture(at(2026, 3, 15, 10, 30));
    MainWindow* window = fixture.open();
    // The same path backupOf builds, written out here.
    const QString backup = QDir(fixture.ledger().directory()).filePath(QStringLiteral("数据备份/ACCJZ.mdb"));
    window->onBackupMenu();
    fixture.ledger().addEntry(true, at(2026, 3, 2), "A", "x", 1, "later");
    // The second backup takes the entry added since the first; the content check below proves the
    // copy was replaced.
    window->onBackupMenu();
    QCOMPARE(takeShownMessages(), (QList<ShownMessage>{{QStringLiteral("数据备份成功"), 64},
                                                       {QStringLiteral("数据备份成功"), 64}}));
    QCOMPARE(integrityOf(backup), QStringLiteral("ok"));
    QCOMPARE(contentOf(backup), contentOf(fixture.ledger().ledgerPath()));
    // Two backups leave one file in the folder.
    QCOMPARE(QDir(fixture.ledger().directory() + QStringLiteral("/数据备份")).entryList(QDir::Files).size(),
             1);
    // Without a ledger the backup fails, and the existing backup must not be emptied by that
    // attempt.
    QFile::remove(fixture.ledger().ledgerPath());
    window->onBackupMenu();
    QCOMPARE(takeShownMessages(), (QList<ShownMessage>{{QStringLiteral("数据备份失败"), 16}}));
    QVERIFY(!readAll(backup).isEmpty());
}

void TestMainWindowData::restoreBringsTheBackupBack()
{
    F fixture(at(2026, 3, 15, 10, 30));
    TestLedger& ledger = fixture.ledger();
    ledger.addEntry(true, at(2026, 3, 2), "A", "x", 1, "backed up");
    ledger.addEntry(false, at(2026, 3, 2), "A", "x", 1, "income before");
    MainWindow* window = fixture.open();
    // Byte snapshot of the ledger, to prove a failed restore writes nothing.
    const QByteArray before = readAll(ledger.ledgerPath());

    window->onRestoreMenu(); // no answer queued: no
    QCOMPARE(takeShownMessages(),
             (QList<ShownMessage>{
                 {QStringLiteral("你确定要还原数据吗？在还原前请先备份数据，以免造成数据丢失！请谨慎使用！"),
                  4}}));
    MessageBoxes::queueAnswer(MessageAnswer::Yes);
    // Nothing has been backed up yet, so this restore fails.
    window->onRestoreMenu(); // no backup yet
    const QList<ShownMessage> refused = takeShownMessages();
    // At least the question and the outcome; only the last message, the failure, is pinned.
    QVERIFY(refused.size() >= 2);
    QCOMPARE(refused.last(), (ShownMessage{QStringLiteral("数据还原失败"), 16}));
    QCOMPARE(readAll(ledger.ledgerPath()), before);
    QCOMPARE(columnTexts(*window->grid(EntryKind::Expense), 4), QStringList{"backed up"});

    // The backup holds "backed up" and "income before" only; both later entries are missing from
    // it.
    QVERIFY(window->backupDatabase());
    ledger.addEntry(true, at(2026, 3, 3), "A", "x", 1, "after backup");
    ledger.addEntry(false, at(2026, 3, 3), "A", "x", 1, "income after");
    // Reloads the shown tab so the expense grid shows the later entry before the restore.
    window->onTabChanged();
    MessageBoxes::queueAnswer(MessageAnswer::Yes);
    window->onRestoreMenu();
    const QList<ShownMessage> restored = takeShownMessages();
    QVERIFY(restored.size() >= 2);
    QCOMPARE(restored.last(), (ShownMessage{QStringLiteral("数据还原成功"), 64}));
    // After the restore the expense table again holds only the backed-up entry.
    QCOMPARE(ledger.rowCount(QStringLiteral("支出明细表")), 1);
    QCOMPARE(columnTexts(*window->grid(EntryKind::Expense), 4), QStringList{"backed up"});
    QCOMPARE(window->statusPartText(1), QStringLiteral("   1"));
    // The other tab keeps its rows until it is reloaded.
    QCOMPARE(columnTexts(*window->grid(EntryKind::Income), 4), QStringList{"income before"});
    // The reopened recordsets work on the restored file.
    QCOMPARE(window->recordset(6).recordCount(), 2);
}

void TestMainWindowData::restoreReloadsAroundItsMessages_data()
{
    const QString question =
        QStringLiteral("你确定要还原数据吗？在还原前请先备份数据，以免造成数据丢失！请谨慎使用！");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("backup");
    QTest::addColumn<QList<ShownMessage>>("messages");
    // What the expense grid shows while the outcome message is up, and what it shows after the
    // call returns.
    QTest::addColumn<QStringList>("shownAtTheMessage");
    QTest::addColumn<QStringList>("shownAfter");
    // The grid shows "after backup" and "backed up" while the ledger holds "unseen" as well.
    const QStringList stale{"after backup", "backed up"};
    // No restore: the question is the only message, so the callback never records and the grid
    // keeps the stale rows.
    QTest::newRow("no: nothing reloaded")
        << false << true << QList<ShownMessage>{{question, 4}} << QStringList{} << stale;
    // Without a backup the restore fails; the grid is not reloaded before the message but is
    // after, so "unseen" and "behind" appear.
    QTest::newRow("failed: the message, then a reload")
        << true << false << QList<ShownMessage>{{question, 4}, {QStringLiteral("数据还原失败"), 16}} << stale
        << QStringList{"behind", "unseen", "after backup", "backed up"};
    // A restore reloads before its message (the grid shows the backup only) and again after
    // (showing "behind", booked into the restored ledger).
    QTest::newRow("restored: a reload, the message, a reload")
        << true << true << QList<ShownMessage>{{question, 4}, {QStringLiteral("数据还原成功"), 64}}
        << QStringList{"backed up"} << QStringList{"behind", "backed up"};
}

void TestMainWindowData::restoreReloadsAroundItsMessages()
{
    QFETCH(bool, yes);
    QFETCH(bool, backup);
    QFETCH(QList<ShownMessage>, messages);
    QFETCH(QStringList, shownAtTheMessage);
    QFETCH(QStringList, shownAfter);
    F fixture(at(2026, 3, 15, 10, 30));
    TestLedger& ledger = fixture.ledger();
    ledger.addEntry(true, at(2026, 3, 2), "A", "x", 1, "backed up");
    MainWindow* window = fixture.open();
    if (backup)
        QVERIFY(window->backupDatabase());
    ledger.addEntry(true, at(2026, 3, 3), "A", "x", 1, "after backup");
    // The grid now shows "after backup" and "backed up"; "unseen", added next, is in the file but
    // not on screen.
    window->loadCurrentMonth();
    ledger.addEntry(true, at(2026, 3, 4), "A", "x", 1, "unseen");

    // What the grid shows while the outcome's message stands; an entry booked meanwhile shows
    // only after a reload that follows the message.
    QStringList shownAtMessage;
    MessageBoxes::whileShown([&](const MessageBoxes::Shown& shown) {
        // Skips the question; only the outcome message is sampled.
        if (shown.style == 4)
            return;
        shownAtMessage = columnTexts(*window->grid(EntryKind::Expense), 4);
        // Booked while the outcome message stands, so only a reload after it can show this entry.
        ledger.addEntry(true, at(2026, 3, 5), "A", "x", 1, "behind");
    });
    MessageBoxes::queueAnswer(yes ? MessageAnswer::Yes : MessageAnswer::No);
    window->onRestoreMenu();
    // Clears the callback so later message boxes in the process do not run it.
    MessageBoxes::whileShown({});
    QCOMPARE(takeShownMessages(), messages);
    QCOMPARE(shownAtMessage, shownAtTheMessage);
    QCOMPARE(columnTexts(*window->grid(EntryKind::Expense), 4), shownAfter);
}

void TestMainWindowData::closingMakesASilentBackupAndNeverFails()
{
    F fixture(at(2026, 3, 15, 10, 30));
    MainWindow* window = fixture.open();
    // Booked after opening, so only a backup made at close can contain it.
    fixture.ledger().addEntry(true, at(2026, 3, 2), "A", "x", 1, "at close");
    QVERIFY(window->close());
    QCOMPARE(contentOf(backupOf(fixture.ledger())), contentOf(fixture.ledger().ledgerPath()));
    QVERIFY(expenseDescriptions(backupOf(fixture.ledger())).contains(QStringLiteral("at close")));

    F second(at(2026, 3, 15, 10, 30));
    // A file where the backup folder should be: the copy fails, the close goes ahead.
    QFile blocker(QDir(second.ledger().directory()).filePath(QStringLiteral("数据备份")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    MainWindow* other = second.open();
    QPointer<MainWindow> guard(other);
    // close() must still return true and no message may appear.
    QVERIFY(other->close());
    QCOMPARE(takeShownMessages(), QList<ShownMessage>{});
}

void TestMainWindowData::aBackupWaitsForAWriterAndNeverKeepsATornCopy_data()
{
    // Whether the other connection's uncommitted pages have reached the ledger file or stay in its
    // own cache; the second column says whether a close or the menu triggers the backup.
    QTest::addColumn<bool>("pagesInFile");
    QTest::addColumn<bool>("onClose");
    QTest::newRow("writer's pages in the file, menu") << true << false;
    QTest::newRow("writer's pages in the file, close") << true << true;
    QTest::newRow("writer's pages in its cache, menu") << false << false;
    QTest::newRow("writer's pages in its cache, close") << false << true;
}

void TestMainWindowData::aBackupWaitsForAWriterAndNeverKeepsATornCopy()
{
    QFETCH(bool, pagesInFile);
    QFETCH(bool, onClose);
    F fixture(at(2026, 3, 15, 10, 30));
    TestLedger& ledger = fixture.ledger();
    MainWindow* window = openWithBackup(fixture, "first");
    QVERIFY(window);
    const QByteArray goodBackup = readAll(backupOf(ledger));
    // Committed before the writer starts, so a backup that goes ahead must contain it.
    ledger.addEntry(true, at(2026, 3, 3), "A", "x", 1, "second");

    OtherConnection writer(ledger.ledgerPath());
    // Starts an uncommitted write on another connection and keeps it open for the rest of the
    // test.
    QVERIFY(pagesInFile ? writer.holdWriteWithPagesInFile() : writer.holdWriteInCache());
    if (onClose)
        QVERIFY(window->close());
    else
        window->onBackupMenu();
    const QList<ShownMessage> shown = takeShownMessages();
    if (pagesInFile) {
        // The ledger is held until the wait runs out: the earlier backup stays as it was.
        if (!onClose)
            QCOMPARE(shown, (QList<ShownMessage>{{QStringLiteral("数据备份失败"), 16}}));
        // The backup made with the writer holding the file is dropped, and the earlier good backup
        // is kept byte for byte.
        QCOMPARE(readAll(backupOf(ledger)), goodBackup);
    } else {
        // Readers may go on beside a writer that keeps its pages: the backup is the stored ledger.
        if (!onClose)
            QCOMPARE(shown, (QList<ShownMessage>{{QStringLiteral("数据备份成功"), 64}}));
        QCOMPARE(integrityOf(backupOf(ledger)), QStringLiteral("ok"));
        // Only committed rows, first and second, reach the copy; nothing of the writer's open
        // transaction.
        QCOMPARE(expenseDescriptions(backupOf(ledger)), (QStringList{"first", "second"}));
    }
    if (onClose) {
        // A close never shows a message, whatever the backup's outcome.
        QCOMPARE(shown, QList<ShownMessage>{});
        // The day's dated copy is the backup the close made, or nothing when it made none.
        if (pagesInFile)
            QCOMPARE(backupFolderFiles(ledger), QStringList{"ACCJZ.mdb"});
        else
            QCOMPARE(
                contentOf(QDir(ledger.directory()).filePath(QStringLiteral("数据备份/ACCJZ-2026-03-15.mdb"))),
                contentOf(backupOf(ledger)));
    }
    // Ends the writer's transaction so the fixture can tear down the ledger.
    writer.rollback();
}

void TestMainWindowData::restoreRefusesABackupThatIsNoSoundLedger_data()
{
    QTest::addColumn<BadBackup>("how");
    QTest::newRow("truncated") << BadBackup::Truncated;
    QTest::newRow("random bytes") << BadBackup::Random;
    QTest::newRow("empty") << BadBackup::Empty;
    QTest::newRow("another program's database") << BadBackup::Foreign;
    QTest::newRow("a table missing") << BadBackup::TableMissing;
    QTest::newRow("a page corrupted") << BadBackup::PageCorrupted;
}

void TestMainWindowData::restoreRefusesABackupThatIsNoSoundLedger()
{
    QFETCH(BadBackup, how);
    F fixture(at(2026, 3, 15, 10, 30));
    TestLedger& ledger = fixture.ledger();
    MainWindow* window = openWithBackup(fixture, "kept");
    QVERIFY(window);
    // The ledger itself is left whole; only its backup is spoiled.
    spoil(backupOf(ledger), how);
    const QByteArray before = readAll(ledger.ledgerPath());

    MessageBoxes::queueAnswer(MessageAnswer::Yes);
    window->onRestoreMenu();
    QCOMPARE(
        takeShownMessages(),
        (QList<ShownMessage>{
            {QStringLiteral("你确定要还原数据吗？在还原前请先备份数据，以免造成数据丢失！请谨慎使用！"), 4},
            {QStringLiteral("数据还原失败"), 16}}));
    // A refused restore writes nothing to the ledger and the grid keeps its entry.
    QCOMPARE(readAll(ledger.ledgerPath()), before);
    QCOMPARE(columnTexts(*window->grid(EntryKind::Expense), 4), QStringList{"kept"});
}

void TestMainWindowData::restoreWaitsForAWriterAndLeavesItsLedgerAlone()
{
    F fixture(at(2026, 3, 15, 10, 30));
    TestLedger& ledger = fixture.ledger();
    MainWindow* window = openWithBackup(fixture, "backed up");
    QVERIFY(window);
    OtherConnection writer(ledger.ledgerPath());
    // The held write keeps its pages in the file while the restore runs.
    QVERIFY(writer.holdWriteWithPagesInFile());
    // The file's bytes with the writer's pages, compared after the failed restore.
    const QByteArray held = readAll(ledger.ledgerPath());

    MessageBoxes::queueAnswer(MessageAnswer::Yes);
    window->onRestoreMenu();
    QCOMPARE(takeShownMessages().last(), (ShownMessage{QStringLiteral("数据还原失败"), 16}));
    QCOMPARE(readAll(ledger.ledgerPath()), held);
    // The writer finishes on the very file it wrote: nothing of its work is lost.
    QVERIFY(writer.execute(QStringLiteral("COMMIT")));
    QCOMPARE(integrityOf(ledger.ledgerPath()), QStringLiteral("ok"));
    // More than the one backed-up description: the writer's work committed into the file the
    // restore left in place.
    QVERIFY(expenseDescriptions(ledger.ledgerPath()).size() > 1);
}

void TestMainWindowData::restoreReplacesALedgerThatIsNoDatabase()
{
    F fixture(at(2026, 3, 15, 10, 30));
    TestLedger& ledger = fixture.ledger();
    MainWindow* window = openWithBackup(fixture, "backed up");
    QVERIFY(window);
    // Connections are released first so the file can be overwritten and then reopened onto what is
    // no database.
    window->releaseConnections();
    // 8192 bytes of filler, lacking a SQLite header.
    QVERIFY(writeFile(ledger.ledgerPath(), QByteArray(8192, '\x5a')));
    window->reopenConnections();

    MessageBoxes::queueAnswer(MessageAnswer::Yes);
    window->onRestoreMenu();
    // Unlike a sound ledger under a writer, a ledger that is no database is replaced by the
    // backup.
    QCOMPARE(takeShownMessages().last(), (ShownMessage{QStringLiteral("数据还原成功"), 64}));
    QCOMPARE(integrityOf(ledger.ledgerPath()), QStringLiteral("ok"));
    QCOMPARE(columnTexts(*window->grid(EntryKind::Expense), 4), QStringList{"backed up"});
}

void TestMainWindowData::backupsAreOwnerOnlyFromTheFirstByte()
{
    // With umask 022 a file made with default modes would be 0666 & ~022 = 0644, so 0600 here
    // shows the code sets modes itself.
    const Umask umask(022);
    F fixture(at(2026, 3, 15, 10, 30));
    MainWindow* window = fixture.open();
    QVERIFY(window->backupDatabase());
    // The folder is owner-only as well, 0700.
    QCOMPARE(modeOf(QDir(fixture.ledger().directory()).filePath(backupFolder)), mode_t(0700));
    QCOMPARE(modeOf(backupOf(fixture.ledger())), mode_t(0600));
    // A backup replaced is owner-only too, and nothing else is left in the folder.
    QVERIFY(window->backupDatabase());
    QCOMPARE(modeOf(backupOf(fixture.ledger())), mode_t(0600));
    // No temporary file is left beside the replaced backup, hidden ones included.
    QCOMPARE(
        QDir(QDir(fixture.ledger().directory()).filePath(backupFolder)).entryList(QDir::Files | QDir::Hidden),
        QStringList{"ACCJZ.mdb"});
}

void TestMainWindowData::aBackupOfWhatIsNoLedgerKeepsTheOldBackup_data()
{
    QTest::addColumn<BadBackup>("how");
    QTest::addColumn<bool>("onClose");
    // Spoil kinds applied to the ledger instead of the backup, each tried by menu and by close.
    const std::pair<const char*, BadBackup> spoiled[] = {{"a 0-byte ledger", BadBackup::Empty},
                                                         {"another program's database", BadBackup::Foreign},
                                                         {"a page corrupted", BadBackup::PageCorrupted}};
    for (const auto& [name, how] : spoiled) {
        // addRow formats the row name, e.g. "a page corrupted, menu".
        QTest::addRow("%s, menu", name) << how << false;
        QTest::addRow("%s, close", name) << how << true;
    }
}

void TestMainWindowData::aBackupOfWhatIsNoLedgerKeepsTheOldBackup()
{
    QFETCH(BadBackup, how);
    QFETCH(bool, onClose);
    F fixture(at(2026, 3, 15, 10, 30));
    TestLedger& ledger = fixture.ledger();
    MainWindow* window = openWithBackup(fixture, "kept");
    QVERIFY(window);
    const QByteArray goodBackup = readAll(backupOf(ledger));
    // The ledger is spoiled after the good backup exists, so any backup made now must be refused.
    spoil(ledger.ledgerPath(), how);

    if (onClose)
        QVERIFY(window->close());
    else
        window->onBackupMenu();
    const QList<ShownMessage> told{{QStringLiteral("数据备份失败"), 16}};
    // The menu reports the failure; a close shows nothing.
    QCOMPARE(takeShownMessages(), onClose ? QList<ShownMessage>{} : told);
    QCOMPARE(readAll(backupOf(ledger)), goodBackup);
    // No dated copy of it is kept, and no temporary copy is left behind.
    QCOMPARE(backupFolderFiles(ledger), QStringList{"ACCJZ.mdb"});
}

void TestMainWindowData::leftoversOfAnInterruptedBackupAreRemoved_data()
{
    QTest::addColumn<QString>("next");
    QTest::newRow("the next backup") << QStringLiteral("backup");
    QTest::newRow("the next close") << QStringLiteral("close");
    QTest::newRow("the next start") << QStringLiteral("start");
}

void TestMainWindowData::leftoversOfAnInterruptedBackupAreRemoved()
{
    QFETCH(QString, next);
    F fixture(at(2026, 3, 15, 10, 30));
    TestLedger& ledger = fixture.ledger();
    const QDir folder(QDir(ledger.directory()).filePath(backupFolder));
    QVERIFY(folder.mkpath(QStringLiteral(".")));
    // What a backup killed midway leaves: its temporary copies, and a copy's journal.
    const QStringList leftovers{"ACCJZ.mdb.Xq3Zt9", "ACCJZ.mdb.Xq3Zt9-journal",
                                "ACCJZ-2026-03-14.mdb.a1B2c3"};
    // Files of the user's own stay, also those named much like a temporary copy.
    const QStringList others{"ACCJZ.mdb.orig", "ACCJZ.mdb.1234567", "ACCJZ.mdb.Xq3Zt9.txt",
                             "ACCJZ-access.mdb", "说明.txt"};
    for (const QString& name : leftovers + others)
        QVERIFY(writeFile(folder.filePath(name), readAll(ledger.ledgerPath())));

    if (next == QLatin1String("start")) {
        // Only constructing the login window, before any main window, must remove the leftovers;
        // it is destroyed at the end of the block.
        const std::unique_ptr<LoginWindow> login = std::make_unique<LoginWindow>();
    } else {
        MainWindow* window = fixture.open();
        if (next == QLatin1String("backup"))
            window->onBackupMenu();
        else
            QVERIFY(window->close());
    }
    for (const QString& name : leftovers)
        QVERIFY2(!folder.exists(name), qPrintable(name));
    for (const QString& name : others)
        QVERIFY2(folder.exists(name), qPrintable(name));
}

void TestMainWindowData::closingKeepsOneDatedCopyADayForFourteenDays()
{
    const Umask umask(022);
    F fixture(at(2026, 3, 1, 8, 0));
    TestLedger& ledger = fixture.ledger();
    const QDir folder(QDir(ledger.directory()).filePath(backupFolder));
    QVERIFY(folder.mkpath(QStringLiteral(".")));
    // Named much like a dated copy, but none: never pruned.
    const QStringList others{"ACCJZ-access.mdb",     "ACCJZ-2026-3-1.mdb",    "ACCJZ-2020-02-01.mdb.txt",
                             "ACCJZ-2020-02-01.MDB", "xACCJZ-2020-02-01.mdb", "ACCJZ-2020-02-01-1.mdb"};
    for (const QString& name : others)
        QVERIFY(writeFile(folder.filePath(name), "not a backup"));
    // A dated copy from long ago, the oldest of all.
    QVERIFY(writeFile(folder.filePath(QStringLiteral("ACCJZ-2025-12-31.mdb")), readAll(ledger.ledgerPath())));
    const auto datedCopies = [&folder] {
        // Matches only ACCJZ-YYYY-MM-DD.mdb exactly, the shape the test treats as a dated copy;
        // static so it is compiled once.
        static const QRegularExpression dated(QStringLiteral("^ACCJZ-\\d{4}-\\d{2}-\\d{2}\\.mdb$"));
        return folder.entryList(QDir::Files, QDir::Name).filter(dated);
    };
    const auto datedName = [](int day) {
        // Pads the day to two digits: day 3 gives "ACCJZ-2026-03-03.mdb".
        return QStringLiteral("ACCJZ-2026-03-%1.mdb").arg(day, 2, 10, QChar(u'0'));
    };

    MainWindow* window = fixture.open();
    // Two closes a day for sixteen days; the clock is moved before each, so each close sees its
    // own date.
    for (int day = 1; day <= 16; ++day) {
        Clock::setFixed(at(2026, 3, day, 8, 0));
        ledger.addEntry(true, at(2026, 3, day), "A", "x", 1, QStringLiteral("morning %1").arg(day));
        // Runs the window's close-time work without closing it, so the loop can go on with the
        // same window.
        window->onCanBeClosed();
        Clock::setFixed(at(2026, 3, day, 21, 0));
        ledger.addEntry(true, at(2026, 3, day), "A", "x", 1, QStringLiteral("evening %1").arg(day));
        window->onCanBeClosed();
    }
    QStringList lastFourteen;
    for (int day = 3; day <= 16; ++day)
        lastFourteen << datedName(day);
    // Sixteen days leave fourteen copies, days 3 to 16; days 1 and 2 and the 2025 copy are pruned.
    QCOMPARE(datedCopies(), lastFourteen);
    for (const QString& name : others)
        QVERIFY2(folder.exists(name), qPrintable(name));
    // Each day's copy is the ledger at that day's first close: whole and owner-only.
    for (int day = 3; day <= 16; ++day) {
        const QString copy = folder.filePath(datedName(day));
        QCOMPARE(integrityOf(copy), QStringLiteral("ok"));
        // The last description is the morning's, so the evening close of the same day did not
        // replace the day's copy.
        QCOMPARE(expenseDescriptions(copy).last(), QStringLiteral("morning %1").arg(day));
        QCOMPARE(modeOf(copy), mode_t(0600));
    }
    // The one backup beside them is the ledger at the last close.
    QCOMPARE(contentOf(backupOf(ledger)), contentOf(ledger.ledgerPath()));

    // Closing the window keeps the day's copy.
    Clock::setFixed(at(2026, 3, 17, 9, 0));
    // A real close on the 17th writes that day's copy and prunes day 3, keeping fourteen.
    QVERIFY(window->close());
    QCOMPARE(datedCopies(), lastFourteen.mid(1) << datedName(17));
    // The copy is the ledger at this close, whose last entry is the evening of the 16th.
    QCOMPARE(expenseDescriptions(folder.filePath(datedName(17))).last(), QStringLiteral("evening 16"));
}

void TestMainWindowData::restoreUnderAWriterTellsWithinTwoSeconds_data()
{
    // Runs the timing check with the writer's pages either in the file or in its own cache.
    QTest::addColumn<bool>("pagesInFile");
    QTest::newRow("writer's pages in the file") << true;
    QTest::newRow("writer's pages in its cache") << false;
}

void TestMainWindowData::restoreUnderAWriterTellsWithinTwoSeconds()
{
    QFETCH(bool, pagesInFile);
    F fixture(at(2026, 3, 15, 10, 30));
    TestLedger& ledger = fixture.ledger();
    MainWindow* window = openWithBackup(fixture, "backed up");
    QVERIFY(window);
    OtherConnection writer(ledger.ledgerPath());
    QVERIFY(pagesInFile ? writer.holdWriteWithPagesInFile() : writer.holdWriteInCache());
    const QByteArray held = readAll(ledger.ledgerPath());

    QElapsedTimer clock;
    qint64 toldAfter = -1;
    // Records, from the timer started below, when the error message appears.
    MessageBoxes::whileShown([&](const MessageBoxes::Shown& shown) {
        if (shown.style == MessageStyle::Error)
            toldAfter = clock.elapsed();
    });
    MessageBoxes::queueAnswer(MessageAnswer::Yes);
    clock.start();
    window->onRestoreMenu();
    const qint64 whole = clock.elapsed();
    MessageBoxes::whileShown({});
    QCOMPARE(takeShownMessages().last(), (ShownMessage{QStringLiteral("数据还原失败"), 16}));
    // The failure must be told within two seconds of the menu call.
    QVERIFY2(toldAfter >= 0 && toldAfter < 2000,
             qPrintable(QStringLiteral("told after %1 ms").arg(toldAfter)));
    // The reload behind the message waits no longer than that once more.
    QVERIFY2(whole - toldAfter < 2500,
             qPrintable(QStringLiteral("reloaded in %1 ms").arg(whole - toldAfter)));
    QCOMPARE(readAll(ledger.ledgerPath()), held);
    // Ends the writer's transaction before teardown.
    writer.rollback();
}

void TestMainWindowData::restoreLeavesAReadOnlyLedgerAlone_data()
{
    QTest::addColumn<bool>("noDatabase");
    QTest::newRow("a ledger") << false;
    QTest::newRow("a file that is no database") << true;
}

void TestMainWindowData::restoreLeavesAReadOnlyLedgerAlone()
{
    QFETCH(bool, noDatabase);
    F fixture(at(2026, 3, 15, 10, 30));
    TestLedger& ledger = fixture.ledger();
    MainWindow* window = openWithBackup(fixture, "backed up");
    QVERIFY(window);
    ledger.addEntry(true, at(2026, 3, 3), "A", "x", 1, "after backup");
    // Also tried with a ledger that is no database, which a restore would otherwise replace.
    if (noDatabase) {
        window->releaseConnections();
        QVERIFY(writeFile(ledger.ledgerPath(), QByteArray(8192, '\x5a')));
        window->reopenConnections();
    }
    // Marked read-only: as root the file system would let it be written all the same.
    QVERIFY(QFile::setPermissions(ledger.ledgerPath(),
                                  QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    // The read-only ledger's bytes, compared after the restore attempt.
    const QByteArray before = readAll(ledger.ledgerPath());

    MessageBoxes::queueAnswer(MessageAnswer::Yes);
    window->onRestoreMenu();
    QCOMPARE(takeShownMessages().last(), (ShownMessage{QStringLiteral("数据还原失败"), 16}));
    QCOMPARE(readAll(ledger.ledgerPath()), before);
    // 0444 matches the three read bits set above; the restore must not change the mode.
    QCOMPARE(modeOf(ledger.ledgerPath()), mode_t(0444));
    // No temporary file named after the ledger is left in its directory.
    QCOMPARE(
        QDir(ledger.directory()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("ACCJZ.mdb.")),
        QStringList{});
}

void TestMainWindowData::anAmountCellKeepsItsCents()
{
    F fixture(at(2026, 3, 15, 10, 30));
    fixture.ledger().addEntry(true, at(2026, 3, 2), "A", "餐饮", 12.5, "d");
    MainWindow* window = fixture.open();
    GridControl* grid = window->grid(EntryKind::Expense);
    // A large amount with cents; the edit must store and show it with both decimals.
    grid->setCellText(1, 3, QStringLiteral("200000.01"));
    grid->setCursorCell(1, 3);
    window->onExpenseTabGridCellEdited();
    QCOMPARE(fixture.ledger().rows(expenseTable).first()[4], QStringLiteral("200000.01"));
    QCOMPARE(fixture.ledger().rows(journal).first()[3], QStringLiteral("200000.01"));
    QCOMPARE(columnTexts(*grid, 3), QStringList{"200000.01"});
    // The status sum shows the cents as well.
    QCOMPARE(window->statusPartText(3), QStringLiteral("   200000.01"));
}

void TestMainWindowData::aCellTextOfTheWrongKindIsNotStored_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    // Each text is of the wrong kind for its column; a sign alone or a point alone are not
    // numbers.
    QTest::newRow("amount: a sign alone") << 3 << "-";
    QTest::newRow("amount: a point alone") << 3 << ".";
    QTest::newRow("amount: letters") << 3 << "abc";
    // Twenty-one digits, too large to hold as an amount, must not be stored rounded or wrapped.
    QTest::newRow("amount: too large to hold") << 3 << "100000000000000000000";
    // February 2026 has no 30th, so this text names no date.
    QTest::newRow("date: no date") << 0 << "2026-02-30";
}

void TestMainWindowData::aCellTextOfTheWrongKindIsNotStored()
{
    QFETCH(int, column);
    QFETCH(QString, text);
    F fixture(at(2026, 3, 15, 10, 30));
    fixture.ledger().addEntry(true, at(2026, 3, 2), "A", "餐饮", 12.5, "d");
    const auto entriesBefore = fixture.ledger().rows(expenseTable);
    const auto journalBefore = fixture.ledger().rows(journal);
    MainWindow* window = fixture.open();
    GridControl* grid = window->grid(EntryKind::Expense);
    grid->setCellText(1, column, text);
    grid->setCursorCell(1, column);
    window->onExpenseTabGridCellEdited();
    // Entry and journal both compare equal to the snapshots taken before the window opened.
    QCOMPARE(fixture.ledger().rows(expenseTable), entriesBefore);
    QCOMPARE(fixture.ledger().rows(journal), journalBefore);
}

// The main window reads the journal ahead once its grids are painted, as a user first sees them:
// this waits for that paint and whatever the window queued after it.
void waitUntilPainted(MainWindow* window)
{
    bool painted = false;
    // The callback runs after the window's next paint.
    afterNextPaint(window, [&painted] { painted = true; });
    // Schedules a paint, which the event loop delivers while QTRY_VERIFY waits.
    window->update();
    QTRY_VERIFY(painted);
    // Runs the events the window queued after the paint, such as starting the read.
    QCoreApplication::processEvents();
}

void TestMainWindowData::theExportWindowTakesTheJournalReadOnceTheWindowIsPainted()
{
    F fixture(at(2026, 3, 20));
    // 3000 journal rows are stored before the window opens, for the window's worker to read.
    fixture.ledger().addJournalRows(3000);
    MainWindow* window = fixture.open();
    waitUntilPainted(window);
    // Waits until the recordset the export window's rows are compared with has finished reading
    // ahead.
    QTRY_VERIFY(!window->recordset(6).isReadingAhead());
    const ExportPrintWindow exportWindow(window);
    // The export list equals the file's journal descriptions, newest stored first.
    QCOMPARE(exportedDescriptions(exportWindow), storedJournalDescriptions(fixture.ledger().ledgerPath()));
    // The main window's worker read them; the export window holds those rows rather than its own.
    QCOMPARE(exportWindow.journal().rows(), window->recordset(6).rows());
}

void TestMainWindowData::theExportWindowListsARowStoredSinceCreation_data()
{
    QTest::addColumn<bool>("byThisProcess");
    // workerDone waits for the read-ahead before the row is added; otherwise the row may be added
    // while the worker still reads.
    QTest::addColumn<bool>("workerDone");
    QTest::newRow("another program, worker done") << false << true;
    QTest::newRow("this process, worker done") << true << true;
    QTest::newRow("another program, worker maybe running") << false << false;
    QTest::newRow("this process, worker maybe running") << true << false;
}

void TestMainWindowData::theExportWindowListsARowStoredSinceCreation()
{
    QFETCH(bool, byThisProcess);
    QFETCH(bool, workerDone);
    F fixture(at(2026, 3, 20));
    fixture.ledger().addJournalRows(3000);
    MainWindow* window = fixture.open();
    waitUntilPainted(window);
    if (workerDone)
        QTRY_VERIFY(!window->recordset(6).isReadingAhead());
    const QString path = fixture.ledger().ledgerPath();
    if (byThisProcess) {
        // As an entry window stores an entry's twin: through a connection of its own.
        LedgerTable journalTable;
        // A separate table object, with a connection of its own, writes the row.
        QVERIFY(journalTable.open(journal));
        journalTable.recordset.addNew();
        journalTable.recordset.writeText(QStringLiteral("收支说明"), QStringLiteral("added"));
        QVERIFY(journalTable.recordset.update());
    } else {
        // Through the fixture's connection, as another program would.
        fixture.ledger().addRow(journal, {{QStringLiteral("收支说明"), QStringLiteral("added")}});
    }
    const ExportPrintWindow exportWindow(window);
    QCOMPARE(exportedDescriptions(exportWindow), storedJournalDescriptions(path));
    // The row stored after the window opened is listed on top.
    QCOMPARE(exportedDescriptions(exportWindow).first(), QStringLiteral("added"));
}

void TestMainWindowData::closingTheMainWindowWhileItReadsTheJournal()
{
    F fixture(at(2026, 3, 20));
    // 20000 rows, so the worker is likely still reading when the window is deleted.
    fixture.ledger().addJournalRows(20000);
    MainWindow* closed = fixture.open();
    waitUntilPainted(closed);
    // The window is deleted right after its first paint, while its worker may still be reading.
    delete closed;
    // Nothing of the closed window's read is left for the next window to wait on or take.
    MainWindow* window = fixture.open();
    waitUntilPainted(window);
    const ExportPrintWindow exportWindow(window);
    // The new window lists every row, none lost or taken twice from the closed window's read.
    QCOMPARE(exportedDescriptions(exportWindow).size(), 20000);
    QCOMPARE(exportWindow.journal().rows(), window->recordset(6).rows());
}

void TestMainWindowData::theJournalASaveWroteReachesTheExportWindowUnread()
{
    F fixture(at(2026, 3, 20));
    fixture.ledger().addJournalRows(3000);
    MainWindow* window = fixture.open();
    waitUntilPainted(window);
    QTRY_VERIFY(!window->recordset(6).isReadingAhead());
    // Row handles held before the save, compared after it.
    const auto expenseRows = window->recordset(1).rows();
    const auto journalRows = window->recordset(6).rows();
    {
        // As an entry window saves: the entry, then its twin, each through a connection of its
        // own; the main window reloads its month while the window is still open.
        LedgerTable entries;
        QVERIFY(entries.open(expenseTable));
        entries.recordset.addNew();
        entries.recordset.writeDateTime(QStringLiteral("日期"), at(2026, 3, 20));
        entries.recordset.writeText(QStringLiteral("支出说明"), QStringLiteral("added"));
        QVERIFY(entries.recordset.update());
        LedgerTable journalTable;
        QVERIFY(journalTable.open(journal));
        journalTable.recordset.addNew();
        journalTable.recordset.writeDateTime(QStringLiteral("日期"), at(2026, 3, 20));
        journalTable.recordset.writeText(QStringLiteral("收支说明"), QStringLiteral("added"));
        QVERIFY(journalTable.recordset.update());
        // Called while both table objects are still in scope.
        window->loadCurrentMonth();
    }
    // The reload shows the entry from the rows the save patched.
    QCOMPARE(window->recordset(1).rows(), expenseRows);
    // Row 1 shows the entry added on 03-20, the latest date in the month.
    QCOMPARE(window->grid(EntryKind::Expense)->cellText(1, 4), QStringLiteral("added"));
    const ExportPrintWindow exportWindow(window);
    QCOMPARE(exportedDescriptions(exportWindow), storedJournalDescriptions(fixture.ledger().ledgerPath()));
    // The export window lists the twin added by the save on top, matching the file.
    QCOMPARE(exportedDescriptions(exportWindow).first(), QStringLiteral("added"));
    // The save patched the journal rows the main window holds, and the export window took them.
    QCOMPARE(exportWindow.journal().rows(), journalRows);
}

// Provides main(), creating the application and running every slot of the test class; the moc
// include below supplies the Q_OBJECT code for a class defined in this file.
QTEST_MAIN(TestMainWindowData)
#include "test_mainwindow_data.moc"
