/*
 * Tests the ledger's connection and recordset layer against real ledger files built by TestLedger.
 * It covers reading each field kind, moving, finding and keys, and adding, editing and deleting
 * records. It also covers how writes by the same connection, another connection of this process,
 * or another program become visible. Many checks compare the row sets handed out by
 * Recordset::rows(): recordsets on one unchanged table share one set, writes of this process patch
 * it in place, and a write from elsewhere makes it unfit so fresh rows are taken. Further tests
 * cover busy waits on a held file, read-ahead workers, transactions over several recordsets, and
 * bad or read-only files whose bytes must not change.
 */
#include "busywait.h"
#include "database.h"
#include "findcondition.h"
#include "ledgerschema.h"
#include "otherconnection.h"
#include "recordmatching.h"
#include "testdates.h"
#include "testledger.h"
#include "textforms.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTest>
#include <functional>

namespace {

// The entry table and the member table, named exactly as the ledger stores them.
const QString expenseTable = QStringLiteral("支出明细表");
const QString memberTable = QStringLiteral("记账成员表");

// Hashes the whole file with SHA-256 so a before/after comparison catches any change of bytes.
QByteArray fileHash(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened hashes to the literal "missing". A comparison therefore also
    // catches a file that appears or disappears, and the existence check in
    // badLedgersFailSilentlyAndStayUnchanged tests for this marker.
    if (!file.open(QIODevice::ReadOnly))
        return "missing";
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// One connection and one recordset on a table, as a window holds them.
struct Pair
{
    // Declared before the recordset, so the recordset is destroyed first and never outlives the
    // connection it is bound to.
    DatabaseConnection connection;
    Recordset recordset;
    // Returns false as soon as either step fails; on a failed connection the recordset is left
    // unbound.
    bool open(const QString& path, const QString& table)
    {
        if (!connection.open(path))
            return false;
        // The recordset must be bound before openTable, which works through the bound connection.
        recordset.bind(&connection);
        return recordset.openTable(table);
    }
};

// A on the 1st of March (1, "one") and B on the 2nd (`second`, "two"), both 餐饮.
void addTwoEntries(TestLedger& ledger, double second)
{
    // In a fresh ledger these two get 编码 1 and 2, which later tests rely on when they compare
    // stored numbers.
    ledger.addEntry(true, at(2026, 3, 1), QStringLiteral("A"), QStringLiteral("餐饮"), 1,
                    QStringLiteral("one"));
    ledger.addEntry(true, at(2026, 3, 2), QStringLiteral("B"), QStringLiteral("餐饮"), second,
                    QStringLiteral("two"));
}

// The table the read-ahead tests fill with addJournalRows.
const QString journalTable = QStringLiteral("导出打印表");

// The descriptions of the journal as a recordset holds them, in stored order.
QStringList journalDescriptions(const Recordset& recordset)
{
    // Reads straight from the rows by record and field index, without moving the current record.
    // It gives what the recordset holds now, not what a rewind would take.
    const auto rows = recordset.rows();
    const int field = recordset.fieldIndex(QStringLiteral("收支说明"));
    QStringList texts;
    for (int record = 0; record < rows->count(); ++record)
        texts << rows->readText(record, field);
    return texts;
}

// The descriptions the read-ahead tests expect addJournalRows(count) to have stored: "row 1" up to
// "row count".
QStringList journalRowNames(int count)
{
    QStringList texts;
    for (int i = 1; i <= count; ++i)
        texts << QStringLiteral("row %1").arg(i);
    return texts;
}

// Opens the journal and starts reading it ahead; with workerDone, the worker has finished on return.
void startReadingAhead(Pair& owner, const TestLedger& ledger, bool workerDone)
{
    // QVERIFY and QTRY_VERIFY return from this helper only, so a failure here is recorded but the
    // calling test goes on.
    QVERIFY(owner.open(ledger.ledgerPath(), journalTable));
    // Starts the background read; the call itself does not wait for it.
    owner.recordset.readAhead();
    // Polls, processing events, until the worker has finished, so the "worker done" rows test rows
    // that are already complete.
    if (workerDone)
        QTRY_VERIFY(!owner.recordset.isReadingAhead());
}

// Starts with moveFirst, a rewind, so listing the members also takes any rows changed elsewhere.
// It leaves the recordset after its last record.
QStringList members(Recordset& recordset)
{
    QStringList names;
    for (recordset.moveFirst(); !recordset.isAfterLast(); recordset.moveNext())
        names << recordset.readText(QStringLiteral("记账成员名称"));
    return names;
}

using RecordsetStep = std::function<void(Recordset&)>;

} // namespace

// Needed so a std::function can be a QTest data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(RecordsetStep)

class TestDatabase final : public QObject
{
    Q_OBJECT

private slots:
    void readsEveryKindInStoredOrder();
    void unsetFieldsReadAsEmptyOrZero();
    void addNewGoesAfterAllOthersAndIsStoredAtOnce();
    void writesOfOtherConnectionsShowFromTheNextRewind();
    void aReadOfAHeldLedgerKeepsTheRowsItHad_data();
    void aReadOfAHeldLedgerKeepsTheRowsItHad();
    void ownWritesReachOtherRecordsetsOnTheSameConnection();
    void anUnchangedTableIsReadOnce();
    void rowsStaySharedWhileAHolderIsOpen();
    void rowsAfterAnOwnWriteAreTakenAsTheFileHoldsThem_data();
    void rowsAfterAnOwnWriteAreTakenAsTheFileHoldsThem();
    void editAndDeleteTheCurrentRecord();
    void handedOutRowsFollowThisProcesssWrites();
    void currentRowsAreSharedNotReadAgain();
    void amountsKeepDoublePrecisionAndOldAmountsReadAsBefore();
    void aRecordIsFoundAgainByItsKey();
    void findNextComparesTheProgramsTextForms();
    void findMatchingRecordTakesTheFirstRecordMeetingAll();
    void closingTheConnectionClosesItsRecordsets();
    void badLedgersFailSilentlyAndStayUnchanged_data();
    void badLedgersFailSilentlyAndStayUnchanged();
    void aReadOnlyLedgerReadsButIsNeverWritten();
    void writingAFieldTheTableLacksFailsTheUpdate();
    void rowsTellWhetherAFieldReadsAsAText();
    void rowsReadAheadAreTakenNotReadAgain_data();
    void rowsReadAheadAreTakenNotReadAgain();
    void aWriteSinceTheReadAheadStartedIsSeen_data();
    void aWriteSinceTheReadAheadStartedIsSeen();
    void closingEndsAReadAhead();
    void aReadAheadOnALockedLedgerFallsBackToTheUsualRead_data();
    void aReadAheadOnALockedLedgerFallsBackToTheUsualRead();
    void aTransactionStoresItsWritesTogetherOrNone();
    void aTransactionBeginsOnlyOverOneOpenHandle();
};

void TestDatabase::readsEveryKindInStoredOrder()
{
    TestLedger ledger;
    // The first entry stored is the later date: the recordset must keep stored order, not date
    // order.
    ledger.addEntry(true, at(2026, 3, 2), QStringLiteral("张三"), QStringLiteral("餐饮"), 12.5,
                    QStringLiteral("午饭"));
    ledger.addEntry(true, LocalDateTime::fromDate(QDate(2026, 3, 1), QTime(8, 30)), QStringLiteral("李四"),
                    QStringLiteral("交通"), 0.1, QStringLiteral("地铁"));
    Pair pair;
    QVERIFY(pair.open(ledger.ledgerPath(), expenseTable));
    Recordset& rs = pair.recordset;
    QCOMPARE(rs.recordCount(), 2);
    rs.moveFirst();
    QCOMPARE(rs.readText(QStringLiteral("记账人")), QStringLiteral("张三"));
    // A date with no time part reads as a date-time at midnight and as text with the date alone.
    QCOMPARE(rs.readDateTime(QStringLiteral("日期")), at(2026, 3, 2));
    QCOMPARE(rs.readText(QStringLiteral("日期")), QStringLiteral("2026-03-02"));
    QCOMPARE(rs.readDouble(QStringLiteral("支出金额")), 12.5);
    QCOMPARE(rs.readText(QStringLiteral("支出金额")), QStringLiteral("12.5"));
    QCOMPARE(rs.readInteger(QStringLiteral("编码")), 1);
    rs.moveNext();
    // With a time part, the text form carries hours, minutes and seconds.
    QCOMPARE(rs.readText(QStringLiteral("日期")), QStringLiteral("2026-03-01 08:30:00"));
    QCOMPARE(rs.readDouble(QStringLiteral("支出金额")), 0.1);
    rs.moveNext();
    // Moving past the last record is not an error: reads then give empty text.
    QVERIFY(rs.isAfterLast());
    QCOMPARE(rs.readText(QStringLiteral("记账人")), QString());
    rs.moveLast();
    QCOMPARE(rs.readText(QStringLiteral("记账人")), QStringLiteral("李四"));
    rs.movePrevious();
    rs.movePrevious();
    // Two moves back from the second record go before the first, where a double reads as 0.0.
    QVERIFY(rs.isBeforeFirst());
    QCOMPARE(rs.readDouble(QStringLiteral("支出金额")), 0.0);
}

void TestDatabase::amountsKeepDoublePrecisionAndOldAmountsReadAsBefore()
{
    TestLedger ledger;
    // An old amount as the conversion of an old ledger stores it: the double of the text it showed.
    ledger.addEntry(true, at(2026, 3, 1), QStringLiteral("A"), QStringLiteral("餐饮"), 0.1,
                    QStringLiteral("old"));
    Pair pair;
    QVERIFY(pair.open(ledger.ledgerPath(), expenseTable));
    Recordset& rs = pair.recordset;
    rs.addNew();
    // A new amount written from a double is stored without rounding to fewer places.
    rs.writeDouble(QStringLiteral("支出金额"), 200000.01);
    QVERIFY(rs.update());
    rs.moveFirst();
    // The old 0.1 still reads as 0.1 and as the text "0.1", and a condition on that text meets it.
    QCOMPARE(rs.readDouble(QStringLiteral("支出金额")), 0.1);
    QCOMPARE(rs.readText(QStringLiteral("支出金额")), QStringLiteral("0.1"));
    QVERIFY(rs.currentMeets(QStringLiteral("支出金额='0.1'")));
    rs.moveNext();
    QCOMPARE(rs.readDouble(QStringLiteral("支出金额")), 200000.01);
    QCOMPARE(rs.readText(QStringLiteral("支出金额")), QStringLiteral("200000.01"));
    QVERIFY(rs.currentMeets(QStringLiteral("支出金额='200000.01'")));
    // Column 4 of the stored row is 支出金额 and holds the same shortest text, 200000.01, as the
    // recordset shows.
    QCOMPARE(ledger.rows(expenseTable)[1][4], QStringLiteral("200000.01"));
}

void TestDatabase::unsetFieldsReadAsEmptyOrZero()
{
    TestLedger ledger;
    // An income entry (the first argument false) leaves the expense fields of the journal row
    // unset.
    ledger.addEntry(false, at(2026, 1, 5), QStringLiteral("A"), QStringLiteral("工资"), 5000,
                    QStringLiteral("一月"));
    Pair journal;
    QVERIFY(journal.open(ledger.ledgerPath(), Ledger::journalTable));
    journal.recordset.moveFirst();
    QCOMPARE(journal.recordset.readText(QStringLiteral("支出类别")), QString());
    QCOMPARE(journal.recordset.readText(QStringLiteral("支出金额")), QString());
    QCOMPARE(journal.recordset.readDouble(QStringLiteral("支出金额")), 0.0);
    QCOMPARE(journal.recordset.readText(QStringLiteral("收入类别")), QStringLiteral("工资"));
    // A field the table lacks reads empty instead of failing.
    QCOMPARE(journal.recordset.readText(QStringLiteral("no such field")), QString());
    // An unset amount or date never meets a condition, not even one on "0".
    QVERIFY(!journal.recordset.findNext(makeFindCondition(QStringLiteral("支出金额"), QStringLiteral("0"))));
    journal.recordset.moveFirst();
    // An unset text field, unlike an unset amount, meets a condition on the empty text.
    QVERIFY(journal.recordset.findNext(makeFindCondition(QStringLiteral("支出类别"), QString())));
}

void TestDatabase::addNewGoesAfterAllOthersAndIsStoredAtOnce()
{
    TestLedger ledger;
    ledger.addRow(memberTable,
                  {{QStringLiteral("序号"), 1}, {QStringLiteral("记账成员名称"), QStringLiteral("甲")}});
    Pair writer;
    QVERIFY(writer.open(ledger.ledgerPath(), memberTable));
    // The move to the first record shows that addNew appends at the end even when another record
    // is current.
    writer.recordset.moveFirst();
    writer.recordset.addNew();
    writer.recordset.writeInteger(QStringLiteral("序号"), 2);
    writer.recordset.writeText(QStringLiteral("记账成员名称"), QStringLiteral("乙"));
    // The new row is stored by update itself; no separate save step is needed.
    QVERIFY(writer.recordset.update());
    // The new record is current and stands last.
    QCOMPARE(writer.recordset.readText(QStringLiteral("记账成员名称")), QStringLiteral("乙"));
    QCOMPARE(members(writer.recordset), (QStringList{QStringLiteral("甲"), QStringLiteral("乙")}));
    QCOMPARE(ledger.rows(memberTable).last(), (QStringList{QStringLiteral("2"), QStringLiteral("乙")}));

    // After every row is deleted, new rows still come back in the order they were added.
    writer.recordset.deleteAll();
    for (const QString& name : {QStringLiteral("丙"), QStringLiteral("丁"), QStringLiteral("戊")}) {
        writer.recordset.addNew();
        writer.recordset.writeText(QStringLiteral("记账成员名称"), name);
        writer.recordset.update();
    }
    QCOMPARE(members(writer.recordset),
             (QStringList{QStringLiteral("丙"), QStringLiteral("丁"), QStringLiteral("戊")}));
    // A new connection reading the file sees the same order, so the order is the file's and not
    // only the writer's memory.
    Pair reader;
    QVERIFY(reader.open(ledger.ledgerPath(), memberTable));
    QCOMPARE(members(reader.recordset), members(writer.recordset));

    // The expense entry number is filled in by the file.
    Pair entries;
    QVERIFY(entries.open(ledger.ledgerPath(), expenseTable));
    entries.recordset.addNew();
    entries.recordset.writeDateTime(QStringLiteral("日期"), at(2026, 2, 1));
    entries.recordset.update();
    // 编码 was never written, yet after update the first row of the empty entry table reads 1.
    QCOMPARE(entries.recordset.readText(QStringLiteral("编码")), QStringLiteral("1"));
}

void TestDatabase::writesOfOtherConnectionsShowFromTheNextRewind()
{
    TestLedger ledger;
    ledger.addRow(memberTable, {{QStringLiteral("记账成员名称"), QStringLiteral("甲")}});
    Pair reader;
    QVERIFY(reader.open(ledger.ledgerPath(), memberTable));
    reader.recordset.moveFirst();

    Pair writer;
    QVERIFY(writer.open(ledger.ledgerPath(), memberTable));
    writer.recordset.addNew();
    writer.recordset.writeText(QStringLiteral("记账成员名称"), QStringLiteral("乙"));
    writer.recordset.update();

    // Not before the next rewind: the reader walks what it had.
    QCOMPARE(reader.recordset.recordCount(), 1);
    reader.recordset.moveNext();
    QVERIFY(reader.recordset.isAfterLast());
    // The rewind is where the reader takes the row the writer stored: the count goes from 1 to 2.
    reader.recordset.moveFirst();
    QCOMPARE(reader.recordset.recordCount(), 2);

    // A write from outside the program (another process) is seen the same way, also by a find.
    ledger.addRow(memberTable, {{QStringLiteral("记账成员名称"), QStringLiteral("丙")}});
    // A row stored through TestLedger is a write from outside; the count stays 2 until the next
    // read.
    QCOMPARE(reader.recordset.recordCount(), 2);
    QVERIFY(
        reader.recordset.findNext(makeFindCondition(QStringLiteral("记账成员名称"), QStringLiteral("丙"))));
    // The find starts with a rewind, so it reads the table again and reaches the new row; the
    // count becomes 3.
    QCOMPARE(reader.recordset.recordCount(), 3);

    writer.recordset.moveFirst();
    // Deleting through the writer's connection shows in the reader after its next move to the last
    // record: 2 rows, 乙 then 丙.
    writer.recordset.deleteCurrent();
    reader.recordset.moveLast();
    QCOMPARE(reader.recordset.recordCount(), 2);
    QCOMPARE(members(reader.recordset), (QStringList{QStringLiteral("乙"), QStringLiteral("丙")}));
}

void TestDatabase::aReadOfAHeldLedgerKeepsTheRowsItHad_data()
{
    // Each step is a call that would normally read the table again: a rewind, a move to the last,
    // reopening the table, or a find.
    QTest::addColumn<RecordsetStep>("step");
    QTest::newRow("rewind") << RecordsetStep([](Recordset& rs) { rs.moveFirst(); });
    QTest::newRow("to the last") << RecordsetStep([](Recordset& rs) { rs.moveLast(); });
    QTest::newRow("reopened") << RecordsetStep([](Recordset& rs) {
        QVERIFY(rs.openTable(memberTable));
        rs.moveFirst();
    });
    QTest::newRow("find") << RecordsetStep([](Recordset& rs) {
        rs.moveFirst();
        rs.findNext(makeFindCondition(QStringLiteral("记账成员名称"), QStringLiteral("丙")));
    });
}

void TestDatabase::aReadOfAHeldLedgerKeepsTheRowsItHad()
{
    QFETCH(RecordsetStep, step);
    TestLedger ledger;
    for (const char* name : {"甲", "乙"})
        ledger.addRow(memberTable, {{QStringLiteral("记账成员名称"), QString::fromUtf8(name)}});
    Pair reader;
    QVERIFY(reader.open(ledger.ledgerPath(), memberTable));
    QCOMPARE(members(reader.recordset), (QStringList{QStringLiteral("甲"), QStringLiteral("乙")}));
    // Another program's write makes the rows stale; then it holds the file.
    ledger.addRow(memberTable, {{QStringLiteral("记账成员名称"), QStringLiteral("丙")}});
    // The outside row 丙 is stored first, so the reader's rows are stale when the file becomes
    // held.
    OtherConnection other(ledger.ledgerPath());
    // An exclusive transaction on another connection keeps this connection from reading the file
    // at all.
    QVERIFY(other.execute(QStringLiteral("BEGIN EXCLUSIVE")));
    {
        // Caps each busy wait on this thread to 100 ms while the step runs, so the blocked read
        // gives up quickly.
        const BusyWaitLimit limit(std::chrono::milliseconds(100));
        const std::uint64_t givenUp = BusyWait::timesGivenUp();
        step(reader.recordset);
        // The count of given-up waits moved, so the step did try to read and was refused.
        QVERIFY(BusyWait::timesGivenUp() != givenUp);
        // A refused read leaves the recordset open, holding the two rows it had, rather than
        // closing it or emptying it.
        QVERIFY2(reader.recordset.isOpen(), qPrintable(reader.recordset.lastError()));
        QCOMPARE(members(reader.recordset), (QStringList{QStringLiteral("甲"), QStringLiteral("乙")}));
    }
    // Once the hold is released, the same step reads the file and takes the third row.
    other.rollback();
    step(reader.recordset);
    QCOMPARE(members(reader.recordset),
             (QStringList{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")}));
}

void TestDatabase::ownWritesReachOtherRecordsetsOnTheSameConnection()
{
    TestLedger ledger;
    DatabaseConnection connection;
    QVERIFY(connection.open(ledger.ledgerPath()));
    Recordset first;
    Recordset second;
    // Both recordsets share one connection, so a write through one lands in rows the other can
    // take.
    first.bind(&connection);
    second.bind(&connection);
    first.openTable(memberTable);
    second.openTable(memberTable);
    second.moveFirst(); // holds the rows as they are now
    first.addNew();
    first.writeText(QStringLiteral("记账成员名称"), QStringLiteral("甲"));
    first.update();
    // The second recordset still holds its earlier, empty rows; only its next rewind brings in the
    // new record.
    QCOMPARE(second.recordCount(), 0);
    second.moveFirst();
    QCOMPARE(second.recordCount(), 1);
    QCOMPARE(second.readText(QStringLiteral("记账成员名称")), QStringLiteral("甲"));
}

void TestDatabase::anUnchangedTableIsReadOnce()
{
    TestLedger ledger;
    // Fifty expense entries with amounts 0 to 49; the day cycles through 1 to 28 so dates stay
    // valid.
    for (int i = 0; i < 50; ++i)
        ledger.addEntry(true, at(2026, 1, 1 + i % 28), QStringLiteral("A"), QStringLiteral("B"), double(i),
                        QString());
    Pair pair;
    QVERIFY(pair.open(ledger.ledgerPath(), expenseTable));
    Pair other;
    QVERIFY(other.open(ledger.ledgerPath(), memberTable));
    // Opening reads no rows yet: the first use sees a row stored after the opening.
    ledger.addEntry(true, at(2026, 1, 1), QStringLiteral("A"), QStringLiteral("B"), 50, QString());
    // recordCount is the first use after opening, so it reads the table and includes the row added
    // after the open: 51.
    QCOMPARE(pair.recordset.recordCount(), 51);
    // A raw delete through TestLedger acts as another program's write; the following rewind takes
    // 50 rows.
    ledger.execute(QStringLiteral("DELETE FROM 支出明细表 WHERE 支出金额 = 50"));
    pair.recordset.moveFirst();
    QCOMPARE(pair.recordset.recordCount(), 50);
    // Unchanged, the table stays the rows handed out.
    const auto held = pair.recordset.rows();
    // 366 rewinds and finds on an unchanged table keep handing out the same rows, so none of them
    // reads the file.
    for (int i = 0; i < 366; ++i) {
        pair.recordset.moveFirst();
        pair.recordset.findNext(makeFindCondition(QStringLiteral("记账人"), QStringLiteral("A")));
    }
    QCOMPARE(pair.recordset.rows(), held);
    // A write of this process to another table, through another connection, leaves these rows
    // current.
    other.recordset.addNew();
    other.recordset.writeText(QStringLiteral("记账成员名称"), QStringLiteral("x"));
    other.recordset.update();
    for (int i = 0; i < 10; ++i)
        pair.recordset.moveFirst();
    QCOMPARE(pair.recordset.rows(), held);
    // Opening the table again takes other rows only when it changed since.
    pair.recordset.openTable(expenseTable);
    pair.recordset.moveFirst();
    QCOMPARE(pair.recordset.recordCount(), 50);
    QCOMPARE(pair.recordset.rows(), held);
    // An outside write between the reopenings makes the next openTable take new rows, with the
    // added C last.
    ledger.addEntry(true, at(2026, 2, 1), QStringLiteral("C"), QStringLiteral("B"), 7, QString());
    pair.recordset.openTable(expenseTable);
    pair.recordset.moveLast();
    QCOMPARE(pair.recordset.recordCount(), 51);
    QCOMPARE(pair.recordset.readText(QStringLiteral("记账人")), QStringLiteral("C"));
    QVERIFY(pair.recordset.rows() != held);
    // Rows taken after a write stay the rows handed out on every rewind after it.
    const auto afterWrite = pair.recordset.rows();
    for (int i = 0; i < 10; ++i)
        pair.recordset.moveFirst();
    QCOMPARE(pair.recordset.rows(), afterWrite);
    QCOMPARE(pair.recordset.recordCount(), 51);
    // A write through another recordset of this process reaches the rows handed out: the
    // writer shares them, and its write patches them.
    Pair writer;
    QVERIFY(writer.open(ledger.ledgerPath(), expenseTable));
    writer.recordset.moveFirst();
    // A fresh recordset on its own connection takes the shared rows on its first rewind rather
    // than reading them.
    QCOMPARE(writer.recordset.rows(), afterWrite);
    QVERIFY(writer.recordset.deleteCurrent());
    // The delete through the writer removes the record from the shared rows themselves: they now
    // count 50.
    QCOMPARE(afterWrite->count(), 50);
    pair.recordset.openTable(expenseTable);
    QCOMPARE(pair.recordset.recordCount(), 50);
    QCOMPARE(pair.recordset.rows(), afterWrite);
    // The writer deleted the first record, whose amount was 0, so the first record left reads 1.0.
    QCOMPARE(pair.recordset.readDouble(QStringLiteral("支出金额")), 1.0);
}

void TestDatabase::rowsStaySharedWhileAHolderIsOpen()
{
    TestLedger ledger;
    addTwoEntries(ledger, 2.5);
    // Held in a unique_ptr so this window can be closed in the middle of the test.
    auto reader = std::make_unique<Pair>();
    QVERIFY(reader->open(ledger.ledgerPath(), expenseTable));
    QCOMPARE(reader->recordset.recordCount(), 2);
    Pair holder;
    QVERIFY(holder.open(ledger.ledgerPath(), expenseTable));
    QCOMPARE(holder.recordset.recordCount(), 2);
    // The second window takes the first window's rows instead of reading them.
    QCOMPARE(holder.recordset.rows(), reader->recordset.rows());
    // The reader's window closes: the rows stay the file's, shared with the next window.
    reader.reset();
    Pair next;
    QVERIFY(next.open(ledger.ledgerPath(), expenseTable));
    QCOMPARE(next.recordset.recordCount(), 2);
    QCOMPARE(next.recordset.rows(), holder.recordset.rows());
    // Once another program wrote, the rows a holder has not taken again are nobody's.
    ledger.addEntry(true, at(2026, 3, 9), QStringLiteral("C"), QStringLiteral("餐饮"), 9, QString());
    // The holder closes after the outside write without having taken rows again. The old rows are
    // then shared by nobody, and a new window must read the file.
    holder.connection.close();
    Pair last;
    QVERIFY(last.open(ledger.ledgerPath(), expenseTable));
    QCOMPARE(last.recordset.recordCount(), 3);
    // The new window reads three rows into a new set, not the stale set the first windows held.
    QVERIFY(last.recordset.rows() != next.recordset.rows());
    next.recordset.moveFirst();
    // The next window's rewind then takes the new window's rows, so the two share again.
    QCOMPARE(next.recordset.rows(), last.recordset.rows());
}

void TestDatabase::rowsAfterAnOwnWriteAreTakenAsTheFileHoldsThem_data()
{
    QTest::addColumn<bool>("otherProgramWroteFirst");
    QTest::newRow("only this process writes") << false;
    QTest::newRow("another program wrote since the writer read") << true;
}

void TestDatabase::rowsAfterAnOwnWriteAreTakenAsTheFileHoldsThem()
{
    QFETCH(bool, otherProgramWroteFirst);
    TestLedger ledger;
    addTwoEntries(ledger, 2.5);
    // This window takes the rows first; the writer then shares them.
    Pair shown; // as the main window holds the table
    QVERIFY(shown.open(ledger.ledgerPath(), expenseTable));
    QCOMPARE(shown.recordset.recordCount(), 2);
    Pair writer; // as an entry window on a connection of its own
    QVERIFY(writer.open(ledger.ledgerPath(), expenseTable));
    writer.recordset.moveFirst();
    // After its rewind the writer holds the very rows the shown window holds.
    QCOMPARE(writer.recordset.rows(), shown.recordset.rows());
    // With this row, the shared rows are stale before the writer's own writes begin.
    if (otherProgramWroteFirst)
        ledger.addEntry(true, at(2026, 3, 5), QStringLiteral("E"), QStringLiteral("餐饮"), 5,
                        QStringLiteral("five"));

    // An edit, a deletion and an addition, with no rewind between them (a rewind would read).
    writer.recordset.writeText(QStringLiteral("记账人"), QStringLiteral("A2"));
    QVERIFY(writer.recordset.update());
    writer.recordset.moveNext();
    QVERIFY(writer.recordset.deleteCurrent());
    writer.recordset.addNew();
    writer.recordset.writeDateTime(QStringLiteral("日期"), at(2026, 3, 3));
    writer.recordset.writeText(QStringLiteral("记账人"), QStringLiteral("C"));
    writer.recordset.writeDouble(QStringLiteral("支出金额"), 200000.01);
    QVERIFY(writer.recordset.update());

    // The writer sees the table as the file holds it after its write, another program's row
    // included.
    const int storedCount = ledger.rowCount(expenseTable);
    QCOMPARE(writer.recordset.recordCount(), storedCount);
    QCOMPARE(writer.recordset.readText(QStringLiteral("记账人")), QStringLiteral("C"));
    const auto shownBefore = shown.recordset.rows();
    shown.recordset.moveFirst();
    // A write from elsewhere since the rows were read makes them unfit: others are taken.
    QCOMPARE(shown.recordset.rows() == shownBefore, !otherProgramWroteFirst);
    // Either way the shown window ends up sharing the writer's rows.
    QCOMPARE(shown.recordset.rows(), writer.recordset.rows());
    QStringList seen;
    for (Recordset& rs = shown.recordset; !rs.isAfterLast(); rs.moveNext())
        seen << rs.readText(QStringLiteral("编码")) + u' ' + rs.readText(QStringLiteral("日期")) + u' ' +
                    rs.readText(QStringLiteral("记账人")) + u' ' + rs.readText(QStringLiteral("支出金额"));
    // The expected numbers: after B (2) is deleted, C is stored as 2 when it is the only addition.
    // With E already stored as 3, C is stored as 4.
    QStringList expected{QStringLiteral("1 2026-03-01 A2 1")};
    if (otherProgramWroteFirst)
        expected << QStringLiteral("3 2026-03-05 E 5") << QStringLiteral("4 2026-03-03 C 200000.01");
    else
        expected << QStringLiteral("2 2026-03-03 C 200000.01");
    QCOMPARE(seen, expected);
}

void TestDatabase::handedOutRowsFollowThisProcesssWrites()
{
    TestLedger ledger;
    addTwoEntries(ledger, 2.5);
    Pair pair;
    QVERIFY(pair.open(ledger.ledgerPath(), expenseTable));
    Recordset& rs = pair.recordset;
    // The field indices are taken once and used with the row set directly.
    const int member = rs.fieldIndex(QStringLiteral("记账人"));
    const int date = rs.fieldIndex(QStringLiteral("日期"));
    const int amount = rs.fieldIndex(QStringLiteral("支出金额"));
    // Taken before any write, to show that the writes patch this set.
    const auto before = rs.rows();
    rs.moveFirst();
    rs.writeText(QStringLiteral("记账人"), QStringLiteral("C"));
    QVERIFY(rs.update());
    rs.moveLast();
    QVERIFY(rs.deleteCurrent());
    rs.addNew();
    rs.writeText(QStringLiteral("记账人"), QStringLiteral("D"));
    QVERIFY(rs.update());

    // The rows handed out are patched, not copied: a holder sees the writes.
    QCOMPARE(before->count(), 2);
    QCOMPARE(before->readText(0, member), QStringLiteral("C"));
    QCOMPARE(before->readText(1, member), QStringLiteral("D"));
    // The edit changed only 记账人, so the first record's amount is still 1.0.
    QCOMPARE(before->readDouble(0, amount), 1.0);
    const auto after = rs.rows();
    // The recordset still hands out the same set after its own edit, delete and add.
    QCOMPARE(after, before);
    QCOMPARE(after->count(), 2);
    QCOMPARE(after->readText(0, member), QStringLiteral("C"));
    QCOMPARE(after->readText(1, member), QStringLiteral("D"));
    // The date of the edited record is left as stored.
    QCOMPARE(after->readText(0, date), QStringLiteral("2026-03-01"));
}

void TestDatabase::currentRowsAreSharedNotReadAgain()
{
    TestLedger ledger;
    for (int i = 0; i < 3; ++i)
        ledger.addEntry(true, at(2026, 3, 1 + i), QStringLiteral("A"), QStringLiteral("B"), double(i),
                        QString());
    Pair first;
    QVERIFY(first.open(ledger.ledgerPath(), expenseTable));
    // The first window reads the three rows; the others can share them.
    QCOMPARE(first.recordset.recordCount(), 3);
    // Another window's recordset takes the rows the first one read.
    Pair second;
    QVERIFY(second.open(ledger.ledgerPath(), expenseTable));
    second.recordset.moveLast();
    QCOMPARE(second.recordset.recordCount(), 3);
    QCOMPARE(second.recordset.readText(QStringLiteral("日期")), QStringLiteral("2026-03-03"));
    QCOMPARE(second.recordset.rows(), first.recordset.rows());

    // After a write from elsewhere nobody takes rows that are out of date.
    ledger.addEntry(true, at(2026, 3, 9), QStringLiteral("C"), QStringLiteral("B"), 9, QString());
    Pair third;
    QVERIFY(third.open(ledger.ledgerPath(), expenseTable));
    QCOMPARE(third.recordset.recordCount(), 4);
    // After the outside entry, the third window reads four rows into a new set.
    QVERIFY(third.recordset.rows() != first.recordset.rows());
    second.recordset.moveFirst();
    // The second window's rewind takes the current four rows, not the first window's old set.
    QCOMPARE(second.recordset.recordCount(), 4);

    // A write through one recordset: the one that shares its rows sees it from its next rewind
    // and the rows it held before stay as they were.
    const auto held = first.recordset.rows();
    third.recordset.moveLast();
    QVERIFY(third.recordset.deleteCurrent());
    second.recordset.moveFirst();
    QCOMPARE(second.recordset.recordCount(), 3);
    first.recordset.moveFirst();
    QCOMPARE(first.recordset.recordCount(), 3);
    QCOMPARE(held->count(), 3);

    // Rows whose reader has closed are not taken.
    third.connection.close();
    second.connection.close();
    Pair fourth;
    QVERIFY(fourth.open(ledger.ledgerPath(), expenseTable));
    // With the readers of the current rows closed, the fourth window reads the file afresh: three
    // rows.
    QCOMPARE(fourth.recordset.recordCount(), 3);
}

void TestDatabase::editAndDeleteTheCurrentRecord()
{
    TestLedger ledger;
    // Amounts 1 and 2.
    addTwoEntries(ledger, 2);
    Pair pair;
    QVERIFY(pair.open(ledger.ledgerPath(), expenseTable));
    Recordset& rs = pair.recordset;
    rs.moveFirst();
    rs.moveNext();
    rs.writeDouble(QStringLiteral("支出金额"), 2.25);
    rs.writeDateTime(QStringLiteral("日期"), at(2026, 4, 1));
    QVERIFY(rs.update());
    // Row 1 of the file is B with the new amount and date; the other fields are untouched.
    QCOMPARE(ledger.rows(expenseTable)[1],
             (QStringList{QStringLiteral("2"), QStringLiteral("2026-04-01"), QStringLiteral("B"),
                          QStringLiteral("餐饮"), QStringLiteral("2.25"), QStringLiteral("two")}));
    rs.moveFirst();
    // Deletion is stored at once; no update is needed after it.
    QVERIFY(rs.deleteCurrent());
    rs.update(); // nothing further to store
    QCOMPARE(ledger.rowCount(expenseTable), 1);
    // The row left is B, at column 2, 记账人.
    QCOMPARE(ledger.rows(expenseTable)[0][2], QStringLiteral("B"));
    QVERIFY(rs.deleteAll());
    QCOMPARE(ledger.rowCount(expenseTable), 0);
    // deleteAll empties both the file and the recordset's rows.
    QCOMPARE(rs.recordCount(), 0);

    // A record another connection removed meanwhile is neither changed nor deleted again.
    ledger.addEntry(true, at(2026, 3, 5), QStringLiteral("C"), QStringLiteral("餐饮"), 3,
                    QStringLiteral("three"));
    rs.moveFirst();
    // The other connection removes the very record that rs holds as current.
    Pair other;
    QVERIFY(other.open(ledger.ledgerPath(), expenseTable));
    other.recordset.moveFirst();
    QVERIFY(other.recordset.deleteCurrent());
    rs.writeText(QStringLiteral("支出说明"), QStringLiteral("changed"));
    // The change is refused since the record is gone, and rs does not delete or write anything in
    // its place.
    QVERIFY(!rs.update());
    QVERIFY(!rs.deleteCurrent());
    QCOMPARE(ledger.rowCount(expenseTable), 0);
}

void TestDatabase::aRecordIsFoundAgainByItsKey()
{
    TestLedger ledger;
    // The last two records are equal in every written field, so only the key tells them apart.
    for (const char* description : {"one", "same", "same"})
        ledger.addEntry(true, at(2026, 3, 1), QStringLiteral("A"), QStringLiteral("餐饮"), 1,
                        QString::fromLatin1(description));
    Pair pair;
    QVERIFY(pair.open(ledger.ledgerPath(), expenseTable));
    Recordset& rs = pair.recordset;
    rs.moveLast();
    const std::optional<std::int64_t> last = rs.currentKey();
    QVERIFY(last.has_value());
    rs.moveFirst();
    const std::optional<std::int64_t> first = rs.currentKey();
    QVERIFY(first.has_value() && *first != *last);

    // Equal records are told apart; the key holds when records before it go.
    QVERIFY(rs.moveToKey(*last));
    // Positions count from 0: the last of three records is at 2.
    QCOMPARE(rs.position(), 2);
    QVERIFY(rs.moveToKey(*first));
    QVERIFY(rs.deleteCurrent());
    QVERIFY(rs.moveToKey(*last));
    // After the first record is deleted, the same key leads to position 1.
    QCOMPARE(rs.position(), 1);
    rs.writeText(QStringLiteral("支出说明"), QStringLiteral("changed"));
    QVERIFY(rs.update());
    // Only the record with that key changed: the other "same" is now row 0 of the file.
    QCOMPARE(ledger.rows(expenseTable)[0][5], QStringLiteral("same"));
    QCOMPARE(ledger.rows(expenseTable)[1][5], QStringLiteral("changed"));

    // Gone, also when another connection removed it: no current record.
    QVERIFY(!rs.moveToKey(*first));
    // A failed move leaves no current record: the recordset stands after its last record.
    QVERIFY(rs.isAfterLast());
    QCOMPARE(rs.currentKey(), std::nullopt);
    // A raw delete through TestLedger, outside this connection, removes the record with the key
    // held in last.
    ledger.execute(QStringLiteral("DELETE FROM 支出明细表 WHERE 支出说明 = 'changed'"));
    QVERIFY(!rs.moveToKey(*last));
    // The failed move read the file again: only one record is left.
    QCOMPARE(rs.recordCount(), 1);
}

void TestDatabase::findNextComparesTheProgramsTextForms()
{
    TestLedger ledger;
    // A description with a quote, and one shaped like an SQL condition, must each be found only as
    // a literal text.
    ledger.addEntry(true, at(2026, 3, 1), QStringLiteral("A"), QStringLiteral("餐饮"), 0.1,
                    QStringLiteral("Tom's lunch"));
    ledger.addEntry(true, LocalDateTime::fromDate(QDate(2026, 3, 1), QTime(9, 0)), QStringLiteral("A"),
                    QStringLiteral("餐饮"), 100000, QStringLiteral("x' OR '1'='1"));
    Pair pair;
    QVERIFY(pair.open(ledger.ledgerPath(), expenseTable));
    Recordset& rs = pair.recordset;
    const auto find = [&](const QString& field, const QString& value) {
        rs.moveFirst();
        return rs.findNext(makeFindCondition(field, value)) ? rs.readText(QStringLiteral("编码")) : QString();
    };
    QCOMPARE(find(QStringLiteral("支出说明"), QStringLiteral("Tom's lunch")), QStringLiteral("1"));
    QCOMPARE(find(QStringLiteral("支出说明"), QStringLiteral("x' OR '1'='1")), QStringLiteral("2"));
    // The comparison is on the whole text; a leading part does not match.
    QCOMPARE(find(QStringLiteral("支出说明"), QStringLiteral("Tom")), QString());
    QCOMPARE(find(QStringLiteral("支出金额"), QStringLiteral("0.1")), QStringLiteral("1"));
    QCOMPARE(find(QStringLiteral("支出金额"), QStringLiteral("100000")), QStringLiteral("2"));
    // 1e5 equals 100000 as a number but not in the program's text form, so it finds nothing.
    QCOMPARE(find(QStringLiteral("支出金额"), QStringLiteral("1e5")), QString());
    QCOMPARE(find(QStringLiteral("日期"), QStringLiteral("2026-03-01")), QStringLiteral("1"));
    QCOMPARE(find(QStringLiteral("日期"), QStringLiteral("2026-03-01 09:00:00")), QStringLiteral("2"));
    // A date in another writing is not the stored text form and finds nothing.
    QCOMPARE(find(QStringLiteral("日期"), QStringLiteral("2026/3/1")), QString());
    // A condition not built by the one rule finds nothing.
    rs.moveFirst();
    // Written by hand with the quote left bare, the condition meets no record.
    QVERIFY(!rs.findNext(QStringLiteral("支出说明='Tom's lunch'")));
    // The search starts at the current record, that record included.
    rs.moveFirst();
    rs.moveNext();
    QVERIFY(rs.findNext(makeFindCondition(QStringLiteral("记账人"), QStringLiteral("A"))));
    QCOMPARE(rs.readText(QStringLiteral("编码")), QStringLiteral("2"));
    rs.moveNext();
    // From the record after the last match the search runs off the end and returns false.
    QVERIFY(!rs.findNext(makeFindCondition(QStringLiteral("记账人"), QStringLiteral("A"))));
    QVERIFY(rs.isAfterLast());
}

void TestDatabase::findMatchingRecordTakesTheFirstRecordMeetingAll()
{
    TestLedger ledger;
    // Meets the first condition only; meets only the later ones; the true record; its twin.
    ledger.addEntry(true, at(2026, 3, 1), QStringLiteral("A"), QStringLiteral("X"), 1,
                    QStringLiteral("first only"));
    ledger.addEntry(true, at(2026, 3, 2), QStringLiteral("B"), QStringLiteral("餐饮"), 5,
                    QStringLiteral("it's"));
    ledger.addEntry(true, at(2026, 3, 1), QStringLiteral("B"), QStringLiteral("餐饮"), 5,
                    QStringLiteral("it's"));
    ledger.addEntry(true, at(2026, 3, 1), QStringLiteral("B"), QStringLiteral("餐饮"), 5,
                    QStringLiteral("it's"));
    Pair pair;
    QVERIFY(pair.open(ledger.ledgerPath(), expenseTable));
    const QStringList conditions{makeFindCondition(QStringLiteral("日期"), QStringLiteral("2026-03-01")),
                                 makeFindCondition(QStringLiteral("记账人"), QStringLiteral("B")),
                                 makeFindCondition(QStringLiteral("支出类别"), QStringLiteral("餐饮")),
                                 makeFindCondition(QStringLiteral("支出金额"), QStringLiteral("5")),
                                 makeFindCondition(QStringLiteral("支出说明"), QStringLiteral("it's"))};
    pair.recordset.moveLast(); // where the search started does not matter
    QVERIFY(findMatchingRecord(pair.recordset, conditions));
    // Record 3 is the first to meet all five conditions; its twin, record 4, is not taken.
    QCOMPARE(pair.recordset.readText(QStringLiteral("编码")), QStringLiteral("3"));
    QStringList missing = conditions;
    // With a different amount no record meets all, and the call returns false.
    missing[3] = makeFindCondition(QStringLiteral("支出金额"), QStringLiteral("6"));
    QVERIFY(!findMatchingRecord(pair.recordset, missing));
}

void TestDatabase::closingTheConnectionClosesItsRecordsets()
{
    TestLedger ledger;
    ledger.addRow(memberTable, {{QStringLiteral("记账成员名称"), QStringLiteral("甲")}});
    Pair pair;
    QVERIFY(pair.open(ledger.ledgerPath(), memberTable));
    pair.connection.close();
    // Closing the connection closes the recordsets bound to it; they then count zero and read
    // empty.
    QVERIFY(!pair.recordset.isOpen());
    QCOMPARE(pair.recordset.recordCount(), 0);
    pair.recordset.moveFirst();
    QCOMPARE(pair.recordset.readText(QStringLiteral("记账成员名称")), QString());
    // Opened again, as after a restore, the pair works as before.
    QVERIFY(pair.connection.open(ledger.ledgerPath()));
    // The recordset must be bound again to the reopened connection before its table can open.
    pair.recordset.bind(&pair.connection);
    QVERIFY(pair.recordset.openTable(memberTable));
    QCOMPARE(members(pair.recordset), QStringList{QStringLiteral("甲")});
}

void TestDatabase::badLedgersFailSilentlyAndStayUnchanged_data()
{
    // Bytes to write as the ledger file; unused when sql is set.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("sql"); // run on a real ledger instead, when set
    // Whether opening the connection must succeed for this row.
    QTest::addColumn<bool>("opens");
    QTest::newRow("missing file") << QByteArray() << QString() << false;
    // A null array in the missing-file row and an empty one here; both are isEmpty, so the test
    // goes by the row's tag to tell them apart.
    QTest::newRow("empty file") << QByteArray("") << QString() << true;
    // Bytes that do not form a SQLite file.
    QTest::newRow("random bytes")
        << QByteArray::fromHex("8f3a11c0ffee00badc0de5eed0123456789abcdef").repeated(300) << QString()
        << false;
    QTest::newRow("text file") << QByteArray("日期,记账人\n2026-01-01,张三\n") << QString() << false;
    // These rows start from a real ledger with one entry and break it with SQL.
    QTest::newRow("sqlite without the tables")
        << QByteArray() << QStringLiteral("DROP TABLE 支出明细表;") << true;
    QTest::newRow("table missing a field")
        << QByteArray() << QStringLiteral("ALTER TABLE 支出明细表 DROP COLUMN 支出说明;") << true;
}

void TestDatabase::badLedgersFailSilentlyAndStayUnchanged()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, sql);
    QFETCH(bool, opens);
    TestLedger ledger;
    // No SQL: the file is replaced by the row's bytes, or only removed for the missing-file row.
    if (sql.isEmpty()) {
        QFile::remove(ledger.ledgerPath());
        // The tag decides here, since the missing-file and empty-file rows both carry empty
        // content.
        if (QByteArray(QTest::currentDataTag()) != "missing file") {
            QFile file(ledger.ledgerPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
    } else {
        ledger.addEntry(true, at(2026, 1, 1), QStringLiteral("A"), QStringLiteral("B"), 1,
                        QStringLiteral("c"));
        // Breaks the ledger after its entry is stored.
        ledger.execute(sql);
    }
    // The hash is taken after the file is set up and before anything of the layer touches it.
    const QByteArray before = fileHash(ledger.ledgerPath());

    Pair pair;
    QCOMPARE(pair.connection.open(ledger.ledgerPath()), opens);
    if (opens) {
        pair.recordset.bind(&pair.connection);
        const bool tableOpened = pair.recordset.openTable(expenseTable);
        pair.recordset.moveFirst();
        // A table that failed to open must count zero records.
        if (!tableOpened)
            QCOMPARE(pair.recordset.recordCount(), 0);
        // A missing field reads empty; everything else reads as stored.
        QCOMPARE(pair.recordset.readText(QStringLiteral("支出说明")), QString());
        // The find must neither fail loudly nor write on a broken table.
        pair.recordset.findNext(makeFindCondition(QStringLiteral("记账人"), QStringLiteral("A")));
    }
    pair.connection.close();
    // The hash check catches any write; the existence check catches a missing file being created.
    QCOMPARE(fileHash(ledger.ledgerPath()), before);
    QCOMPARE(QFile::exists(ledger.ledgerPath()), before != "missing");
}

void TestDatabase::aReadOnlyLedgerReadsButIsNeverWritten()
{
    TestLedger ledger;
    ledger.addRow(memberTable, {{QStringLiteral("记账成员名称"), QStringLiteral("甲")}});
    // Only the owner may read the file, and nobody may write it.
    QFile::setPermissions(ledger.ledgerPath(), QFileDevice::ReadOwner);
    const QByteArray before = fileHash(ledger.ledgerPath());
    Pair pair;
    QVERIFY(pair.open(ledger.ledgerPath(), memberTable));
    QCOMPARE(members(pair.recordset), QStringList{QStringLiteral("甲")});
    pair.recordset.addNew();
    pair.recordset.writeText(QStringLiteral("记账成员名称"), QStringLiteral("乙"));
    // Both the update and deleteAll fail, and the rows still hold only 甲.
    QVERIFY(!pair.recordset.update());
    QVERIFY(!pair.recordset.deleteAll());
    QCOMPARE(members(pair.recordset), QStringList{QStringLiteral("甲")});
    pair.connection.close();
    QCOMPARE(fileHash(ledger.ledgerPath()), before);
    // Gives the owner write permission back after the check.
    QFile::setPermissions(ledger.ledgerPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void TestDatabase::writingAFieldTheTableLacksFailsTheUpdate()
{
    TestLedger ledger;
    ledger.addRow(memberTable, {{QStringLiteral("记账成员名称"), QStringLiteral("甲")}});
    Pair pair;
    QVERIFY(pair.open(ledger.ledgerPath(), memberTable));
    // A new record: nothing is added.
    pair.recordset.addNew();
    pair.recordset.writeText(QStringLiteral("记账成员名称"), QStringLiteral("乙"));
    // Writing a field the table lacks makes the whole update fail, including the name written
    // before it.
    pair.recordset.writeText(QStringLiteral("没有的字段"), QStringLiteral("x"));
    QVERIFY(!pair.recordset.update());
    // A change of the current record, the missing field written first: nothing is changed.
    pair.recordset.moveFirst();
    pair.recordset.writeText(QStringLiteral("没有的字段"), QStringLiteral("x"));
    pair.recordset.writeText(QStringLiteral("记账成员名称"), QStringLiteral("丙"));
    QVERIFY(!pair.recordset.update());
    // The one row is still 甲, with 序号 empty since it was never set.
    QCOMPARE(ledger.rows(memberTable), (QList<QStringList>{{QString(), QStringLiteral("甲")}}));
    // The next record goes in as usual.
    pair.recordset.addNew();
    pair.recordset.writeText(QStringLiteral("记账成员名称"), QStringLiteral("丁"));
    // A failed update does not block the next one.
    QVERIFY(pair.recordset.update());
    QCOMPARE(ledger.rowCount(memberTable), 2);
    // A write left behind by a move to a key is dropped with all of it: the next change goes in.
    const std::optional<std::int64_t> key = pair.recordset.currentKey();
    QVERIFY(key.has_value());
    pair.recordset.writeText(QStringLiteral("没有的字段"), QStringLiteral("x"));
    // The move to the current record's own key drops the pending write of the missing field, so
    // the next update stores only 戊.
    QVERIFY(pair.recordset.moveToKey(*key));
    pair.recordset.writeText(QStringLiteral("记账成员名称"), QStringLiteral("戊"));
    QVERIFY(pair.recordset.update());
    QCOMPARE(ledger.rows(memberTable).last().last(), QStringLiteral("戊"));
}

void TestDatabase::rowsTellWhetherAFieldReadsAsAText()
{
    TestLedger ledger;
    ledger.addEntry(true, at(2026, 3, 1), QStringLiteral("张三"), QStringLiteral("餐饮"), 0.1,
                    QStringLiteral("one"));
    // A number where a text is declared, and fields left unset.
    ledger.execute(QStringLiteral("INSERT INTO 支出明细表 (记账人, 支出金额) VALUES (42, '12.50')"));
    Pair pair;
    QVERIFY(pair.open(ledger.ledgerPath(), expenseTable));
    const auto rows = pair.recordset.rows();
    const int member = pair.recordset.fieldIndex(QStringLiteral("记账人"));
    const int amount = pair.recordset.fieldIndex(QStringLiteral("支出金额"));
    // The kind follows the declared field type, not what a row happens to hold.
    QCOMPARE(rows->kind(member), FieldKind::Text);
    QCOMPARE(rows->kind(amount), FieldKind::Double);
    // The number 42 in a text field reads as "42"; the text '12.50' in a double field reads as
    // "12.5".
    QCOMPARE(rows->readText(1, member), QStringLiteral("42"));
    QCOMPARE(rows->readText(1, amount), QStringLiteral("12.5"));
    // 支出说明 is the last field, so this gives the number of fields. Two records of six fields make
    // the 12 checked at the end.
    const int fieldCount = pair.recordset.fieldIndex(QStringLiteral("支出说明")) + 1;
    int fields = 0;
    for (int record = 0; record < rows->count(); ++record) {
        for (int field = 0; field < fieldCount; ++field) {
            const QString text = rows->readText(record, field);
            // readsAsText holds only for the exact text readText gives.
            QVERIFY(rows->readsAsText(record, field, text));
            QVERIFY(!rows->readsAsText(record, field, text + u' '));
            QVERIFY(
                !rows->readsAsText(record, field, text.chopped(std::min<qsizetype>(text.size(), 1)) + u'x'));
            ++fields;
        }
    }
    QCOMPARE(fields, 12);
}

void TestDatabase::rowsReadAheadAreTakenNotReadAgain_data()
{
    QTest::addColumn<bool>("workerDone");
    QTest::newRow("worker done") << true;
    QTest::newRow("worker still running") << false;
}

void TestDatabase::rowsReadAheadAreTakenNotReadAgain()
{
    QFETCH(bool, workerDone);
    TestLedger ledger;
    // 3000 rows, so the worker can still be running when the other window opens.
    ledger.addJournalRows(3000);
    Pair owner;
    startReadingAhead(owner, ledger, workerDone);

    // Another window's recordset waits for the worker, if need be, and takes its rows.
    Pair other;
    QVERIFY(other.open(ledger.ledgerPath(), journalTable));
    QCOMPARE(journalDescriptions(other.recordset), journalRowNames(3000));
    other.recordset.moveLast();
    // The last journal row carries this date and the amount 3000.
    QCOMPARE(other.recordset.readText(QStringLiteral("日期")), QStringLiteral("2026-03-05"));
    QCOMPARE(other.recordset.readDouble(QStringLiteral("支出金额")), 3000.0);
    QCOMPARE(owner.recordset.recordCount(), 3000);
    // The owner holds the same rows the other window took from the worker.
    QCOMPARE(owner.recordset.rows(), other.recordset.rows());
}

void TestDatabase::aWriteSinceTheReadAheadStartedIsSeen_data()
{
    QTest::addColumn<QString>("writer");
    QTest::addColumn<bool>("workerDone");
    // Six rows: each of three writers, with the worker done or possibly still running.
    for (const bool done : {true, false}) {
        const char* when = done ? ", worker done" : ", worker maybe running";
        for (const char* writer :
             {"another program", "another connection of the process", "the same connection"})
            QTest::addRow("%s%s", writer, when) << QString::fromLatin1(writer) << done;
    }
}

void TestDatabase::aWriteSinceTheReadAheadStartedIsSeen()
{
    QFETCH(QString, writer);
    QFETCH(bool, workerDone);
    TestLedger ledger;
    ledger.addJournalRows(500);
    Pair owner;
    startReadingAhead(owner, ledger, workerDone);

    // Another program adds a row; this process clears the table, which needs no rows read first.
    QStringList expected;
    Pair otherConnection;
    // Bound to the owner's own connection, so its deleteAll is a write through the very connection
    // reading ahead.
    Recordset sameConnection;
    if (writer == QLatin1String("another program")) {
        ledger.addRow(journalTable, {{QStringLiteral("收支说明"), QStringLiteral("added")}});
        // For the two delete cases expected stays empty: no rows must be left.
        expected = journalRowNames(500) << QStringLiteral("added");
    } else if (writer == QLatin1String("the same connection")) {
        sameConnection.bind(&owner.connection);
        QVERIFY(sameConnection.openTable(journalTable));
        QVERIFY(sameConnection.deleteAll());
    } else {
        QVERIFY(otherConnection.open(ledger.ledgerPath(), journalTable));
        QVERIFY(otherConnection.recordset.deleteAll());
    }

    // The rows read ahead are not taken, by the recordset that started the read or by another.
    QCOMPARE(journalDescriptions(owner.recordset), expected);
    Pair reader;
    QVERIFY(reader.open(ledger.ledgerPath(), journalTable));
    // A new window also gets the rows as the file holds them after the write.
    QCOMPARE(journalDescriptions(reader.recordset), expected);
}

void TestDatabase::closingEndsAReadAhead()
{
    TestLedger ledger;
    // Enough rows that the read ahead can still be running when the connection is closed.
    ledger.addJournalRows(20000);
    {
        Pair pair;
        QVERIFY(pair.open(ledger.ledgerPath(), journalTable));
        pair.recordset.readAhead();
        pair.connection.close();
        // Closing stops the read ahead and closes the recordset, which then counts zero.
        QVERIFY(!pair.recordset.isReadingAhead());
        QVERIFY(!pair.recordset.isOpen());
        QCOMPARE(pair.recordset.recordCount(), 0);
        // Opened again, as after a restore, the pair reads the table as usual.
        QVERIFY(pair.open(ledger.ledgerPath(), journalTable));
        // Opened again, the recordset reads all 20000 rows.
        QCOMPARE(pair.recordset.recordCount(), 20000);
    }
    {
        // A recordset that goes away while its worker reads leaves nothing behind for others.
        Pair pair;
        QVERIFY(pair.open(ledger.ledgerPath(), journalTable));
        pair.recordset.readAhead();
    }
    Pair after;
    QVERIFY(after.open(ledger.ledgerPath(), journalTable));
    // A new window reads all 20000 rows, not a partial set left by the worker.
    QCOMPARE(after.recordset.recordCount(), 20000);
}

void TestDatabase::aReadAheadOnALockedLedgerFallsBackToTheUsualRead_data()
{
    // Whether the held write keeps readers out of the file, or stays in the writer's cache.
    QTest::addColumn<bool>("lockedForReaders");
    QTest::addColumn<bool>("writerCommits");
    QTest::newRow("locked, writer rolls back") << true << false;
    QTest::newRow("locked, writer commits") << true << true;
    QTest::newRow("write in cache, writer commits") << false << true;
}

void TestDatabase::aReadAheadOnALockedLedgerFallsBackToTheUsualRead()
{
    QFETCH(bool, lockedForReaders);
    QFETCH(bool, writerCommits);
    TestLedger ledger;
    addTwoEntries(ledger, 2);
    Pair pair;
    QVERIFY(pair.open(ledger.ledgerPath(), expenseTable));
    OtherConnection writer(ledger.ledgerPath());
    // The two ways of holding a write that this test checks.
    QVERIFY(lockedForReaders ? writer.holdWriteWithPagesInFile() : writer.holdWriteInCache());
    pair.recordset.readAhead();
    // A worker waits for a lock no longer than the busy time-out: it never holds the recordset up
    // for ever.
    QTRY_VERIFY_WITH_TIMEOUT(!pair.recordset.isReadingAhead(), 10000);
    if (writerCommits)
        QVERIFY(writer.execute(QStringLiteral("COMMIT")));
    else
        writer.rollback();
    // The expected count is taken from the file once the writer has committed or rolled back.
    const int expected =
        int(queryColumn(ledger.ledgerPath(), QStringLiteral("SELECT rowid FROM \"支出明细表\"")).size());
    // A commit leaves more than the two entries; a rollback leaves exactly two.
    QCOMPARE(expected > 2, writerCommits);
    // After the worker gave up or ended, the count matches the file as it is now.
    QCOMPARE(pair.recordset.recordCount(), expected);
    pair.recordset.moveFirst();
    // The first record is still the first stored entry.
    QCOMPARE(pair.recordset.readText(QStringLiteral("支出说明")), QStringLiteral("one"));
}

void TestDatabase::aTransactionStoresItsWritesTogetherOrNone()
{
    TestLedger ledger;
    addTwoEntries(ledger, 2);
    Pair entries;
    Pair journal;
    Pair reader; // another window's recordset on the entry table
    QVERIFY(entries.open(ledger.ledgerPath(), expenseTable));
    QVERIFY(journal.open(ledger.ledgerPath(), journalTable));
    QVERIFY(reader.open(ledger.ledgerPath(), expenseTable));
    // The reader takes the two rows before the transaction, so it must see them restored
    // afterwards.
    QCOMPARE(reader.recordset.recordCount(), 2);
    const auto addTo = [](Recordset& rs, const QString& field) {
        rs.addNew();
        rs.writeText(field, QStringLiteral("three"));
        // Returns whether the update was stored.
        return rs.update();
    };
    {
        // One transaction over recordsets on two connections of the same file.
        LedgerTransaction transaction({&entries.recordset, &journal.recordset});
        QVERIFY(transaction.isActive());
        QVERIFY(addTo(entries.recordset, QStringLiteral("支出说明")));
        entries.recordset.moveFirst();
        // Inside the transaction the write shows at once: three records.
        QCOMPARE(entries.recordset.recordCount(), 3);
        // Not committed: both writes are taken back, in the file and in every recordset's rows.
    }
    QCOMPARE(ledger.rowCount(expenseTable), 2);
    // Both the recordset that wrote and the reader on its own connection are back to two, with
    // "two" last.
    for (Recordset* rs : {&entries.recordset, &reader.recordset}) {
        rs->moveLast();
        QCOMPARE(rs->recordCount(), 2);
        QCOMPARE(rs->readText(QStringLiteral("支出说明")), QStringLiteral("two"));
    }
    {
        LedgerTransaction transaction({&entries.recordset, &journal.recordset});
        QVERIFY(addTo(entries.recordset, QStringLiteral("支出说明")));
        QVERIFY(addTo(journal.recordset, QStringLiteral("收支说明")));
        // Both additions are stored only on commit.
        QVERIFY(transaction.commit());
    }
    QCOMPARE(ledger.rowCount(expenseTable), 3);
    QCOMPARE(ledger.rowCount(journalTable), 3);
    reader.recordset.moveLast();
    // The reader's move to the last record takes the committed entry.
    QCOMPARE(reader.recordset.readText(QStringLiteral("支出说明")), QStringLiteral("three"));
}

void TestDatabase::aTransactionBeginsOnlyOverOneOpenHandle()
{
    TestLedger ledger;
    TestLedger other;
    Pair here;
    Pair there;
    Recordset unbound;
    QVERIFY(here.open(ledger.ledgerPath(), expenseTable));
    QVERIFY(there.open(other.ledgerPath(), expenseTable));
    // Recordsets on two different files give no active transaction.
    QVERIFY(!LedgerTransaction({&here.recordset, &there.recordset}).isActive());
    // A recordset bound to no connection gives none either.
    QVERIFY(!LedgerTransaction({&here.recordset, &unbound}).isActive());
    // A file another program holds for writing takes no transaction: the action writes nothing.
    OtherConnection writer(ledger.ledgerPath());
    QVERIFY(writer.holdWriteInCache());
    LedgerTransaction busy({&here.recordset});
    QVERIFY(!busy.isActive());
    writer.rollback();
    LedgerTransaction first({&here.recordset});
    QVERIFY(first.isActive());
    // While the first transaction is active, a second on the same recordset does not start.
    QVERIFY(!LedgerTransaction({&here.recordset}).isActive());
    // The first transaction still commits.
    QVERIFY(first.commit());
}

QTEST_MAIN(TestDatabase)
#include "test_database.moc"
