/*
 * Tests how Recordset objects over an SQLite ledger file keep in step with the file when other
 * connections, another program, or a new file renamed into its place change it. Each case opens
 * Pair objects, which are a DatabaseConnection with a Recordset bound to the member table. It then
 * changes the file through those Pairs, through OtherConnection, or through replaceByRename, and
 * compares what a recordset lists with stored(), which reads the file directly. moveFirst passes a
 * refresh point, and refreshed() relies on it; shown() walks from index 0 and passes none. The
 * cleanup slot clears both LedgerStore test hooks, so a hook installed by one case does not fire
 * in the next.
 */
#include "busywait.h"
#include "database.h"
#include "ledgerstore.h"
#include "otherconnection.h"
#include "sqlitehandle.h"
#include "testledger.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>
#include <array>
#include <future>
#include <memory>
#include <sqlite3.h>
#include <unistd.h>

namespace {

const QString memberTable = QStringLiteral("记账成员表");
const QString numberField = QStringLiteral("序号");
const QString nameField = QStringLiteral("记账成员名称");

// Keeps a connection and the one recordset bound to it together in one object; open binds the
// recordset to the address of the member connection.
struct Pair
{
    DatabaseConnection connection;
    Recordset recordset;
    // Returns false as soon as the connection cannot open; otherwise the result is whether
    // openTable succeeded on the given table, which defaults to the member table.
    bool open(const QString& path, const QString& table = memberTable)
    {
        if (!connection.open(path))
            return false;
        recordset.bind(&connection);
        return recordset.openTable(table);
    }
};

// Formats one record as key|number|name, the same shape the SQL in stored() builds, so the two
// lists compare directly. A recordset with no current key shows -1 as its key. For example, key 1
// with an empty number and the name 甲 gives 1||甲.
QString recordText(const Recordset& rs)
{
    return QStringLiteral("%1|%2|%3")
        .arg(rs.currentKey().value_or(-1))
        .arg(rs.readText(numberField), rs.readText(nameField));
}

// The member records a recordset shows from its first on, without a refresh point.
QStringList shown(Recordset& rs)
{
    QStringList records;
    for (rs.moveTo(0); !rs.isAfterLast(); rs.moveNext())
        records << recordText(rs);
    return records;
}

// The member records a recordset shows after a refresh point.
QStringList refreshed(Recordset& rs)
{
    rs.moveFirst();
    return shown(rs);
}

// The member records as the file under the path holds them.
QStringList stored(const QString& path)
{
    // Reads through queryColumn rather than a Recordset, ordered by rowid, with NULL fields turned
    // into empty text by ifnull so they match recordText's format.
    return queryColumn(path,
                       QStringLiteral("SELECT rowid || '|' || ifnull(\"序号\", '') || '|' || "
                                      "ifnull(\"记账成员名称\", '') FROM \"记账成员表\" ORDER BY rowid"));
}

// Lists only the name field, starting from moveFirst, so it passes a refresh point first and
// leaves keys and numbers out of the comparison.
QStringList names(Recordset& rs)
{
    QStringList texts;
    for (rs.moveFirst(); !rs.isAfterLast(); rs.moveNext())
        texts << rs.readText(nameField);
    return texts;
}

// A ledger holding the one member 甲; its path.
QString ledgerWithOneMember(TestLedger& ledger)
{
    ledger.addRow(memberTable, {{nameField, QStringLiteral("甲")}});
    return ledger.ledgerPath();
}

// Starts a new record, sets only its name and stores it. The result is update()'s, which the
// read-only cases expect to be false.
bool addMember(Recordset& rs, const QString& name)
{
    rs.addNew();
    rs.writeText(nameField, name);
    return rs.update();
}

// Another program rebuilds the member table with its columns in the other order, keys kept.
QString reorderedMembers(bool nameFirst)
{
    // nameFirst puts the name column first. Either way the INSERT copies every rowid, so only the
    // column positions change and every key stays.
    const QString columns = nameFirst ? QStringLiteral("\"记账成员名称\" TEXT, \"序号\" INTEGER")
                                      : QStringLiteral("\"序号\" INTEGER, \"记账成员名称\" TEXT");
    // BEGIN and COMMIT wrap the rebuild in one SQLite transaction, so other connections see either
    // the old table or the rebuilt one under the same name.
    return QStringLiteral("BEGIN; CREATE TABLE rebuilt (%1); "
                          "INSERT INTO rebuilt (rowid, \"序号\", \"记账成员名称\") SELECT rowid, \"序号\", "
                          "\"记账成员名称\" FROM \"记账成员表\"; DROP TABLE \"记账成员表\"; "
                          "ALTER TABLE rebuilt RENAME TO \"记账成员表\"; COMMIT;")
        .arg(columns);
}

} // namespace

class TestLedgerStore final : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test function. Passing empty functions removes the hooks that two cases
    // install.
    void cleanup()
    {
        LedgerStore::setAfterReadHookForTests({});
        LedgerStore::setBeforeReadAheadHookForTests({});
    }
    void aLedgerReplacedByRenameIsFollowed();
    void aRecordReadFromAReplacedLedgerIsNotChangedByKey();
    void columnsReorderedByAnotherProgramAreReadByName();
    void aWriteDuringTheFirstReadIsSeenAtTheNextRefresh();
    void readOnlyAndWritableOpeningsHaveStoresOfTheirOwn_data();
    void readOnlyAndWritableOpeningsHaveStoresOfTheirOwn();
    void aRolledBackWriteLeavesNoRecordset();
    void aWriterSeesWhatAnotherProgramStoredBeforeItsWrite_data();
    void aWriterSeesWhatAnotherProgramStoredBeforeItsWrite();
    void randomStepsShowWhatTheFileHolds();
    void aReadAheadHeldUpByABusyFileIsWaitedForNoLongerThanTheAction();
};

void TestLedgerStore::aLedgerReplacedByRenameIsFollowed()
{
    TestLedger ledger;
    const QString path = ledgerWithOneMember(ledger);
    Pair shownBefore;
    QVERIFY(shownBefore.open(path));
    QCOMPARE(names(shownBefore.recordset), QStringList{QStringLiteral("甲")});
    Pair writerBefore;
    QVERIFY(writerBefore.open(path));
    // recordCount makes writerBefore read the table while the old file is still at the path.
    QCOMPARE(writerBefore.recordset.recordCount(), 1);
    // The old file stays reachable, to tell what reached it.
    const QString oldFile = ledger.directory() + QStringLiteral("/old.mdb");
    QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(oldFile).constData()), 0);

    // After this the test expects the file at the path to hold only 乙 and 丙, while the linked old
    // inode keeps 甲.
    QVERIFY(replaceByRename(path, QStringLiteral("DELETE FROM \"记账成员表\"; INSERT INTO \"记账成员表\" "
                                                 "(\"记账成员名称\") VALUES ('乙'), ('丙');")));
    // A window opened after the replacement, and one open before it from its next refresh point.
    Pair openedAfter;
    QVERIFY(openedAfter.open(path));
    QCOMPARE(names(openedAfter.recordset), (QStringList{QStringLiteral("乙"), QStringLiteral("丙")}));
    // shownBefore read the old file earlier; names() passes moveFirst, so it must now list the
    // replacement.
    QCOMPARE(names(shownBefore.recordset), (QStringList{QStringLiteral("乙"), QStringLiteral("丙")}));
    // A recordset that has not moved since writes into the file now under the path, not the old one.
    QVERIFY(addMember(writerBefore.recordset, QStringLiteral("丁")));
    QCOMPARE(writerBefore.recordset.readText(nameField), QStringLiteral("丁"));
    QCOMPARE(shown(writerBefore.recordset), stored(path));
    // The file at the path now holds 乙, 丙 and 丁, three records, while the old inode still holds
    // only 甲.
    QCOMPARE(stored(path).size(), 3);
    QCOMPARE(stored(oldFile).size(), 1);
    QCOMPARE(names(shownBefore.recordset),
             (QStringList{QStringLiteral("乙"), QStringLiteral("丙"), QStringLiteral("丁")}));
    QCOMPARE(names(openedAfter.recordset), names(shownBefore.recordset));
}

void TestLedgerStore::aRecordReadFromAReplacedLedgerIsNotChangedByKey()
{
    TestLedger ledger;
    const QString path = ledgerWithOneMember(ledger);
    Pair editor;
    QVERIFY(editor.open(path));
    // moveFirst makes the old file's record 甲 current before the file is replaced.
    editor.recordset.moveFirst();
    QVERIFY(replaceByRename(path, QStringLiteral("UPDATE \"记账成员表\" SET \"记账成员名称\" = '乙'")));
    // A snapshot taken right after the replacement, so the following comparison proves that the
    // failed update and delete wrote nothing.
    const QStringList replaced = stored(path);
    // The key stood for a record of the old file: nothing is changed or deleted by it.
    editor.recordset.writeText(nameField, QStringLiteral("丙"));
    QVERIFY(!editor.recordset.update());
    QVERIFY(!editor.recordset.deleteCurrent());
    QCOMPARE(stored(path), replaced);
    // From the next refresh point the record is the new file's, and changes as usual.
    editor.recordset.moveFirst();
    QCOMPARE(editor.recordset.readText(nameField), QStringLiteral("乙"));
    editor.recordset.writeText(nameField, QStringLiteral("丙"));
    QVERIFY(editor.recordset.update());
    QCOMPARE(names(editor.recordset), QStringList{QStringLiteral("丙")});
    QCOMPARE(shown(editor.recordset), stored(path));
}

void TestLedgerStore::columnsReorderedByAnotherProgramAreReadByName()
{
    TestLedger ledger;
    const QString path = ledger.ledgerPath();
    // The numbers 7 and 8 give a second column whose values can be checked apart from the names
    // once the columns swap.
    ledger.addRow(memberTable, {{numberField, 7}, {nameField, QStringLiteral("甲")}});
    ledger.addRow(memberTable, {{numberField, 8}, {nameField, QStringLiteral("乙")}});
    Pair editor;
    QVERIFY(editor.open(path));
    Pair adder;
    QVERIFY(adder.open(path));
    Pair reader;
    QVERIFY(reader.open(path));
    QCOMPARE(names(reader.recordset), (QStringList{QStringLiteral("甲"), QStringLiteral("乙")}));
    // The editor leaves a name change to key 2 pending across the rebuild.
    editor.recordset.moveLast();
    editor.recordset.writeText(nameField, QStringLiteral("乙2"));
    // recordCount makes the adder read the table before the rebuild; its addNew then starts a
    // record that the rebuild's refresh point must drop.
    QVERIFY(adder.recordset.recordCount() == 2);
    adder.recordset.addNew();
    adder.recordset.writeText(nameField, QStringLiteral("never"));

    OtherConnection other(path);
    // The rebuild puts the name column first and keeps keys 1 and 2.
    QVERIFY(other.execute(reorderedMembers(true)));
    // The edit pending across the change stores its field by name, and only there.
    QVERIFY2(editor.recordset.update(), qPrintable(editor.recordset.lastError()));
    // Key 2 still has number 8 and now has the name 乙2. This shows the pending name went into the
    // name column, not into the column at its old position.
    QCOMPARE(stored(path), (QStringList{QStringLiteral("1|7|甲"), QStringLiteral("2|8|乙2")}));
    QCOMPARE(shown(editor.recordset), stored(path));
    // A record started before a refresh point is dropped with it.
    adder.recordset.moveFirst();
    QVERIFY(!adder.recordset.update());
    QCOMPARE(stored(path).size(), 2);
    // Every recordset reads each field by its name.
    reader.recordset.moveFirst();
    QCOMPARE(reader.recordset.readText(nameField), QStringLiteral("甲"));
    // The reader last read the table before the rebuild; after moveFirst both fields come out
    // right although their positions swapped.
    QCOMPARE(reader.recordset.readInteger(numberField), 7);
    QCOMPARE(refreshed(adder.recordset), stored(path));
    QCOMPARE(refreshed(reader.recordset), stored(path));
    QVERIFY(addMember(adder.recordset, QStringLiteral("丙")));
    QCOMPARE(refreshed(reader.recordset), stored(path));
    // The column list follows the file, so after the rebuild the name column comes first.
    QCOMPARE(reader.recordset.rows()->columns().front().name, nameField);
}

void TestLedgerStore::aWriteDuringTheFirstReadIsSeenAtTheNextRefresh()
{
    TestLedger ledger;
    const QString path = ledgerWithOneMember(ledger);
    Pair pair;
    QVERIFY(pair.open(path));
    OtherConnection other(path);
    bool written = false;
    // Another program stores a record just after the table was read, before anything else.
    LedgerStore::setAfterReadHookForTests([&](const QString& table) {
        if (table == memberTable && !written)
            written =
                other.execute(QStringLiteral("INSERT INTO \"记账成员表\" (\"记账成员名称\") VALUES ('乙')"));
    });
    // The first read does not include 乙, which was inserted after it.
    QCOMPARE(names(pair.recordset), QStringList{QStringLiteral("甲")});
    // written shows the insert really happened during that read. Without it, the next check could
    // pass without testing anything.
    QVERIFY(written);
    // From the next refresh point the recordset must notice the file changed after its read and
    // list both names.
    QCOMPARE(names(pair.recordset), (QStringList{QStringLiteral("甲"), QStringLiteral("乙")}));
    Pair later;
    QVERIFY(later.open(path));
    QCOMPARE(names(later.recordset), (QStringList{QStringLiteral("甲"), QStringLiteral("乙")}));
}

void TestLedgerStore::readOnlyAndWritableOpeningsHaveStoresOfTheirOwn_data()
{
    QTest::addColumn<bool>("readOnlyFirst");
    QTest::newRow("read-only opened first") << true;
    QTest::newRow("writable opened first") << false;
}

void TestLedgerStore::readOnlyAndWritableOpeningsHaveStoresOfTheirOwn()
{
    QFETCH(bool, readOnlyFirst);
    TestLedger ledger;
    const QString path = ledgerWithOneMember(ledger);
    // Removes write permission only while the connection opens, so that opening is read-only. It
    // restores write permission at once, so the other opening and the later writes are unaffected.
    const auto openAs = [&](Pair& pair, bool readOnly) {
        QFile::setPermissions(path, readOnly ? QFileDevice::ReadOwner
                                             : QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const bool opened = pair.open(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return opened;
    };
    Pair reader;
    Pair writer;
    // The data row chooses which Pair opens first and in which mode; the second one opens in the
    // other mode.
    QVERIFY(openAs(readOnlyFirst ? reader : writer, readOnlyFirst));
    QVERIFY(openAs(readOnlyFirst ? writer : reader, !readOnlyFirst));
    QCOMPARE(names(reader.recordset), QStringList{QStringLiteral("甲")});
    QVERIFY(addMember(writer.recordset, QStringLiteral("乙")));
    // The read-only opening cannot add, and the count of 2 shows that only 乙 was stored.
    QVERIFY(!addMember(reader.recordset, QStringLiteral("丙")));
    QCOMPARE(stored(path).size(), 2);
    // The writable opening's write is another handle's for the read-only one: seen at its refresh.
    QCOMPARE(refreshed(reader.recordset), stored(path));
    QCOMPARE(refreshed(writer.recordset), stored(path));
}

void TestLedgerStore::aRolledBackWriteLeavesNoRecordset()
{
    TestLedger ledger;
    const QString path = ledgerWithOneMember(ledger);
    Pair writer;
    QVERIFY(writer.open(path));
    Pair holder;
    QVERIFY(holder.open(path));
    QCOMPARE(refreshed(holder.recordset), stored(path));
    {
        // The transaction covers the writer's recordset. Leaving the block without a commit ends
        // it, and the checks after the block expect every write made inside it to be gone.
        LedgerTransaction transaction({&writer.recordset});
        QVERIFY(transaction.isActive());
        QVERIFY(addMember(writer.recordset, QStringLiteral("乙")));
        // moveToKey(1) reaches 甲, the ledger's first record, so the edit happens inside the same
        // transaction as the addition.
        QVERIFY(writer.recordset.moveToKey(1));
        writer.recordset.writeText(nameField, QStringLiteral("甲2"));
        QVERIFY(writer.recordset.update());
        // Inside the transaction the writer lists its own addition: 甲2 and 乙.
        QCOMPARE(shown(writer.recordset).size(), 2);
    }
    // Only the original 甲 remains; both the addition and the edit to 甲2 were undone.
    QCOMPARE(stored(path), QStringList{QStringLiteral("1||甲")});
    // holder read before the transaction and writer read inside it. From their next refresh point
    // both must list the undone state, not the rows they held.
    QCOMPARE(refreshed(holder.recordset), stored(path));
    QCOMPARE(refreshed(writer.recordset), stored(path));
    Pair later;
    QVERIFY(later.open(path));
    QCOMPARE(refreshed(later.recordset), stored(path));
}

void TestLedgerStore::aWriterSeesWhatAnotherProgramStoredBeforeItsWrite_data()
{
    // write picks one of the four branches in the test below, numbered 0 to 3.
    QTest::addColumn<int>("write");
    QTest::newRow("an addition") << 0;
    QTest::newRow("an edit") << 1;
    QTest::newRow("a deletion") << 2;
    QTest::newRow("emptying the table") << 3;
}

void TestLedgerStore::aWriterSeesWhatAnotherProgramStoredBeforeItsWrite()
{
    QFETCH(int, write);
    TestLedger ledger;
    const QString path = ledgerWithOneMember(ledger);
    // Two members, so that a deletion or an edit still leaves another record beside the one it
    // touches.
    ledger.addRow(memberTable, {{nameField, QStringLiteral("乙")}});
    Pair writer;
    QVERIFY(writer.open(path));
    Pair holder;
    QVERIFY(holder.open(path));
    QCOMPARE(refreshed(holder.recordset), stored(path));
    // moveFirst makes the writer read 甲 and 乙 and sets 甲 as current before 丙 is added outside its
    // recordset.
    writer.recordset.moveFirst();
    ledger.addRow(memberTable, {{nameField, QStringLiteral("丙")}});
    if (write == 0) {
        QVERIFY(addMember(writer.recordset, QStringLiteral("丁")));
    } else if (write == 1) {
        writer.recordset.writeText(nameField, QStringLiteral("甲2"));
        QVERIFY(writer.recordset.update());
    } else if (write == 2) {
        QVERIFY(writer.recordset.deleteCurrent());
    } else {
        QVERIFY(writer.recordset.deleteAll());
    }
    // shown() passes no refresh point, so this checks that the write itself brought 丙 into the
    // writer's view. After the addition, for example, it must list 甲, 乙, 丙 and 丁, and after the
    // deletion only 乙 and 丙.
    QCOMPARE(shown(writer.recordset), stored(path));
    QCOMPARE(refreshed(holder.recordset), stored(path));
    Pair later;
    QVERIFY(later.open(path));
    QCOMPARE(refreshed(later.recordset), stored(path));
}

// Recordsets of several connections, read-only and writable, while this process and another
// program write, the file is replaced by rename and its columns reordered: after each step every
// recordset that passes a refresh point, and every writer after its write, shows what the file
// holds.
void TestLedgerStore::randomStepsShowWhatTheFileHolds()
{
    TestLedger ledger;
    const QString path = ledger.ledgerPath();
    for (int i = 0; i < 5; ++i)
        ledger.addRow(memberTable, {{numberField, i}, {nameField, QStringLiteral("m%1").arg(i)}});
    constexpr int connectionCount = 4; // the last read-only
    std::array<DatabaseConnection, connectionCount> connections;
    for (int c = 0; c < connectionCount; ++c) {
        const bool readOnly = c == connectionCount - 1;
        // Only the last connection opens without write permission, making it read-only; permission
        // comes back before the next opening.
        if (readOnly)
            QFile::setPermissions(path, QFileDevice::ReadOwner);
        QVERIFY(connections[std::size_t(c)].open(path));
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    constexpr int perConnection = 2;
    // Two recordsets for each connection, eight in all. They are held by unique_ptr, so each
    // Recordset keeps its address as the vector grows.
    std::vector<std::unique_ptr<Recordset>> recordsets;
    for (int c = 0; c < connectionCount; ++c) {
        for (int r = 0; r < perConnection; ++r) {
            recordsets.push_back(std::make_unique<Recordset>());
            recordsets.back()->bind(&connections[std::size_t(c)]);
            QVERIFY(recordsets.back()->openTable(memberTable));
        }
    }
    // Indexes 0 to 5 belong to writable connections and 6 and 7 to the read-only one. For example,
    // 6 / 2 is 3, the last connection.
    const auto isWritable = [&](std::size_t index) { return index / perConnection != connectionCount - 1; };
    // A fixed seed makes every run take the same 600 steps, so the step number in a failure
    // message leads back to the same sequence.
    QRandomGenerator random(20261215);
    bool nameFirst = false;
    int checks = 0;
    for (int step = 0; step < 600; ++step) {
        const std::size_t index = random.bounded(quint32(recordsets.size()));
        Recordset& rs = *recordsets[index];
        const QString name = QStringLiteral("s%1").arg(step);
        // 0 and 1 add, 2 edits, 3 deletes, 4 is a write by another program, 5 replaces or reorders
        // the file, 6 adds inside a transaction that is undone, 7 reopens with a read ahead, 8
        // mixes an outside write with an own one, and 9 does nothing.
        const int operation = int(random.bounded(10));
        bool ownWrite = false;
        switch (operation) {
        case 0:
        case 1:
            // For a read-only recordset the && skips the add altogether, so ownWrite stays false.
            ownWrite = isWritable(index) && addMember(rs, name);
            break;
        case 2:
            // The position runs from 0 to recordCount, one past the last record, so sometimes the
            // edit is tried with no current record. With 5 records, for example, it picks from 0
            // to 5.
            rs.moveTo(int(random.bounded(quint32(rs.recordCount() + 1))));
            rs.writeText(nameField, name);
            ownWrite = isWritable(index) && rs.update();
            break;
        case 3:
            rs.moveTo(int(random.bounded(quint32(rs.recordCount() + 1))));
            ownWrite = isWritable(index) && rs.deleteCurrent();
            break;
        case 4: {
            // A fresh OtherConnection for each such step: kind 0 inserts, kind 1 renames the
            // record with the lowest rowid, and kind 2 deletes the one with the highest.
            OtherConnection other(path);
            const int kind = int(random.bounded(3));
            QVERIFY(other.execute(
                kind == 0
                    ? QStringLiteral("INSERT INTO \"记账成员表\" (\"记账成员名称\") VALUES ('%1')").arg(name)
                : kind == 1
                    ? QStringLiteral("UPDATE \"记账成员表\" SET \"记账成员名称\" = '%1' WHERE rowid = "
                                     "(SELECT min(rowid) FROM \"记账成员表\")")
                          .arg(name)
                    : QStringLiteral("DELETE FROM \"记账成员表\" WHERE rowid = (SELECT max(rowid) FROM "
                                     "\"记账成员表\")")));
            break;
        }
        case 5:
            // One time in four the file is replaced by rename, with every 序号 set to ten times its
            // rowid; otherwise the columns swap order, and nameFirst tracks the current layout.
            if (random.bounded(4) == 0) {
                QVERIFY(replaceByRename(path,
                                        QStringLiteral("INSERT INTO \"记账成员表\" (\"记账成员名称\") "
                                                       "VALUES ('%1'); UPDATE \"记账成员表\" SET \"序号\" = "
                                                       "rowid * 10;")
                                            .arg(name)));
            } else {
                nameFirst = !nameFirst;
                QVERIFY(OtherConnection(path).execute(reorderedMembers(nameFirst)));
            }
            break;
        case 6:
            if (isWritable(index)) {
                // The transaction ends at the block's end without a commit, so ownWrite stays
                // false and only the refresh checks below cover what it leaves.
                LedgerTransaction transaction({&rs});
                if (transaction.isActive())
                    addMember(rs, name);
            }
            break;
        case 8:
            // Another program writes, then this process, with no refresh point between.
            QVERIFY(OtherConnection(path).execute(
                QStringLiteral("INSERT INTO \"记账成员表\" (\"记账成员名称\") VALUES ('o%1')").arg(step)));
            ownWrite = isWritable(index) && addMember(rs, name);
            break;
        case 7:
            // A window closes its table and opens it again, reading it ahead.
            rs.close();
            QVERIFY(rs.openTable(memberTable));
            // Reading ahead right after openTable lets the following steps change the file after
            // that read began.
            rs.readAhead();
            break;
        default:
            break;
        }
        // After its own write a recordset must list the file without a refresh point, since
        // shown() walks from index 0.
        if (ownWrite) {
            QCOMPARE(shown(rs), stored(path));
            ++checks;
        }
        // Each recordset is checked with a chance of one in three per step, so about 8 / 3 checks
        // per step. Over 600 steps that is about 1600, above the 1000 required at the end.
        for (std::size_t other = 0; other < recordsets.size(); ++other) {
            if (random.bounded(3) != 0)
                continue;
            const QStringList view = refreshed(*recordsets[other]);
            const QStringList file = stored(path);
            // The message gives the step, the operation and the recordset index, so the fixed seed
            // leads straight back to the failing case.
            if (view != file)
                QFAIL(qPrintable(
                    QStringLiteral("step %1, operation %2, recordset %3: shows %4, the file holds %5")
                        .arg(step)
                        .arg(operation)
                        .arg(other)
                        .arg(view.join(u','), file.join(u','))));
            ++checks;
        }
    }
    QVERIFY(checks > 1000);
}

void TestLedgerStore::aReadAheadHeldUpByABusyFileIsWaitedForNoLongerThanTheAction()
{
    TestLedger ledger;
    const QString path = ledgerWithOneMember(ledger);
    Pair pair;
    QVERIFY(pair.open(path));
    OtherConnection other(path);
    // Another program takes the file after the read ahead started, before its worker reads.
    std::promise<void> held;
    std::shared_future<void> heldNow = held.get_future().share();
    LedgerStore::setBeforeReadAheadHookForTests([heldNow] { heldNow.wait(); });
    pair.recordset.readAhead();
    // The read ahead has begun but waits at the hook, so the lock taken next is in place before
    // the worker's first statement.
    QVERIFY(pair.recordset.isReadingAhead());
    // In SQLite, BEGIN EXCLUSIVE leaves this other connection holding the file until its rollback.
    QVERIFY(other.execute(QStringLiteral("BEGIN EXCLUSIVE")));
    held.set_value();

    QElapsedTimer waited;
    waited.start();
    const std::uint64_t givenUpBefore = BusyWait::timesGivenUp();
    {
        // The limit lasts only for this block. recordCount must give up on the busy file and
        // report 0 rather than wait as long as the worker would.
        const BusyWaitLimit limit(std::chrono::milliseconds(300));
        QCOMPARE(pair.recordset.recordCount(), 0);
    }
    // The worker alone would wait 2 s for each of its statements.
    QVERIFY2(waited.elapsed() < 1500, qPrintable(QString::number(waited.elapsed())));
    // A rise in timesGivenUp shows that the 0 came from giving up a busy wait, not from an empty
    // table.
    QVERIFY(BusyWait::timesGivenUp() > givenUpBefore);

    other.rollback();
    // Once the lock is released, the next refresh reads 甲 as usual, so giving up left the
    // recordset able to read.
    QCOMPARE(names(pair.recordset), QStringList{QStringLiteral("甲")});
}

QTEST_MAIN(TestLedgerStore)
#include "test_ledgerstore.moc"
