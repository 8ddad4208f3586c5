/*
 * Tests the conversion of an old Jet ledger: each test writes a synthetic database or raw bytes
 * into a fresh temporary folder, calls OldLedgerConversion::convertIfOld on it and checks the
 * recorded messages, the folder's files and their bytes. A successful run replaces the ledger with
 * a SQLite file and keeps the original under the backup folder. Damaged, encrypted or foreign
 * inputs, and a read-only folder, a file-size limit or a hanging or missing converter, must each
 * leave the original alone with one error message naming the reason. Converter options set by a
 * test are undone in cleanup, and progress is checked both through the callback of convert and
 * through the visible progress window.
 */
#include "heartbeat.h"
#include "ledgerschema.h"
#include "messagebox.h"
#include "oldledger.h"
#include "oldledgerconversion.h"
#include "oldledgerfiles.h"
#include "recordedmessages.h"
#include "testfiles.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <linux/capability.h>
#include <memory>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

// Lets JetVersion be used as a QTest data column and fetched with QFETCH.
Q_DECLARE_METATYPE(JetVersion)

namespace {

using Damage = std::function<void(JetDatabase&)>;

// The full refusal text with the reason placed at %1; checkRefused expects exactly this text.
QString failure(const QString& reason)
{
    return QStringLiteral("旧账本无法转换：%1。原文件没有改动。").arg(reason);
}

// Root passes over a folder's permission bits; for a while this thread does not.
class WithoutPermissionOverride final
{
public:
    // Reads the thread's capabilities into m_saved, then clears three bits in the effective set.
    // All three numbers are below 32, so they live in the first of the two data words the
    // version-3 interface uses. Without DAC_OVERRIDE, DAC_READ_SEARCH and FOWNER, even a root test
    // run is held to the folder's permission bits.
    WithoutPermissionOverride()
    {
        syscall(SYS_capget, &m_header, m_saved);
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        reduced[0].effective &= ~(1u << CAP_DAC_OVERRIDE | 1u << CAP_DAC_READ_SEARCH | 1u << CAP_FOWNER);
        syscall(SYS_capset, &m_header, reduced);
    }
    // Only effective bits were cleared and the permitted set is untouched, so writing back the
    // saved set can raise them again.
    ~WithoutPermissionOverride() { syscall(SYS_capset, &m_header, m_saved); }
    // Copies are refused so the saved set is restored exactly once.
    WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
    WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;

private:
    // A pid of 0 makes capget and capset act on the calling thread.
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
};

} // namespace

class TestOldLedgerConversion final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void anOldLedgerIsConvertedAndKeptAside_data();
    void anOldLedgerIsConvertedAndKeptAside();
    void anEarlierOriginalIsNeverOverwritten();
    void otherFilesAreLeftToTheLogin_data();
    void otherFilesAreLeftToTheLogin();
    void badInputLeavesTheOriginal_data();
    void badInputLeavesTheOriginal();
    void aReadOnlyFolder();
    void noRoomOnDisk();
    void aHangingConverterMeetsTheTimeLimit();
    void aMissingConverter();
    void progressIsReported();
    void aLargeFileShowsItsProgress();

private:
    QString ledger() const { return m_dir->filePath(Ledger::fileName); }
    // Logs the writer's error before returning, so a failing QVERIFY(write(...)) shows why.
    bool write(const JetDatabase& db)
    {
        QString error;
        const bool written = writeJetFile(db, ledger(), &error);
        if (!written)
            qWarning("%s", qPrintable(error));
        return written;
    }
    // The original is byte-identical, nothing else stands beside it, and the user was told why.
    void checkRefused(const QByteArray& original, const QString& reason);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestOldLedgerConversion::init()
{
    // A new folder per test; recording lets takeShownMessages return the boxes shown during the
    // test.
    m_dir = std::make_unique<QTemporaryDir>();
    MessageBoxes::startRecording();
}

void TestOldLedgerConversion::cleanup()
{
    // Options are reset so a converter, time limit or setup hook set by one test cannot reach the
    // next.
    MessageBoxes::stopRecording();
    OldLedgerConversion::resetOptions();
    // Owner write access is restored before the folder is removed, since aReadOnlyFolder takes it
    // away and the folder's entries could not be deleted without it.
    QFile::setPermissions(m_dir->path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_dir.reset();
}

void TestOldLedgerConversion::checkRefused(const QByteArray& original, const QString& reason)
{
    // Exactly one message, in Error style, with the exact reason.
    QCOMPARE(takeShownMessages(), (QList<ShownMessage>{{failure(reason), MessageStyle::Error}}));
    QCOMPARE(readAll(ledger()), original);
    // Only the ledger may remain: no backup folder and no partial output.
    QCOMPARE(contentsOf(m_dir->path()).keys(), QStringList{Ledger::fileName});
}

void TestOldLedgerConversion::anOldLedgerIsConvertedAndKeptAside_data()
{
    QTest::addColumn<JetVersion>("version");
    QTest::newRow("Jet 4") << JetVersion::Jet4;
    QTest::newRow("Jet 3") << JetVersion::Jet3;
}

void TestOldLedgerConversion::anOldLedgerIsConvertedAndKeptAside()
{
    QFETCH(JetVersion, version);
    QVERIFY(write(sampleOldLedger(version)));
    const QByteArray original = readAll(ledger());

    OldLedgerConversion::convertIfOld(ledger());

    // The counts in the message must match what the sample holds, and the backup path is given
    // relative to the ledger's folder.
    QCOMPARE(takeShownMessages(),
             (QList<ShownMessage>{
                 {QStringLiteral("旧账本已转换：用户3个，成员3个，支出5条，收入250条。原文件已保存为 "
                                 "数据备份/ACCJZ-access.mdb"),
                  MessageStyle::Information}}));
    QCOMPARE(contentsOf(m_dir->path()).keys(),
             (QStringList{Ledger::fileName, QStringLiteral("数据备份/ACCJZ-access.mdb")}));
    QCOMPARE(readAll(m_dir->filePath(QStringLiteral("数据备份/ACCJZ-access.mdb"))), original);
    // The ledger keeps its name but is now SQLite, readable and writable by the owner only.
    QCOMPARE(ledgerFileFormat(ledger()), LedgerFileFormat::Sqlite);
    QCOMPARE(modeOf(ledger()), mode_t(0600));
    // Every table of the new schema must hold the rows expected from the sample of this Jet
    // version.
    for (const TableSchema& table : Ledger::tables())
        QCOMPARE(rowsAsRead(ledger(), table.name), expectedRowsOfSample(version, table.name));

    // Converted once: the next start opens the new ledger as it is.
    const QByteArray converted = readAll(ledger());
    // The ledger is SQLite now, so a second call must show nothing and leave it byte-identical.
    OldLedgerConversion::convertIfOld(ledger());
    QCOMPARE(takeShownMessages(), QList<ShownMessage>{});
    QCOMPARE(readAll(ledger()), converted);
}

void TestOldLedgerConversion::anEarlierOriginalIsNeverOverwritten()
{
    // The usual backup name is taken, so the new backup must get "-2"; the unrelated ACCJZ.mdb
    // must survive untouched too.
    QVERIFY(QDir(m_dir->path()).mkpath(Ledger::backupFolder));
    QVERIFY(writeFile(m_dir->filePath(QStringLiteral("数据备份/ACCJZ-access.mdb")), "earlier"));
    QVERIFY(writeFile(m_dir->filePath(QStringLiteral("数据备份/ACCJZ.mdb")), "a backup"));
    QVERIFY(write(sampleOldLedger(JetVersion::Jet4)));
    const QByteArray original = readAll(ledger());

    OldLedgerConversion::convertIfOld(ledger());

    // Takes the text after the first "。", the part naming the backup; value(0) gives an empty
    // message rather than failing if nothing was shown.
    QCOMPARE(takeShownMessages().value(0).text.section(u'。', 1),
             QStringLiteral("原文件已保存为 数据备份/ACCJZ-access-2.mdb"));
    const DirectoryContents contents = contentsOf(m_dir->path());
    QCOMPARE(contents.value(QStringLiteral("数据备份/ACCJZ-access.mdb")), QByteArray("earlier"));
    QCOMPARE(contents.value(QStringLiteral("数据备份/ACCJZ.mdb")), QByteArray("a backup"));
    QCOMPARE(contents.value(QStringLiteral("数据备份/ACCJZ-access-2.mdb")), original);
    // The ledger plus three backups, so nothing else was written.
    QCOMPARE(contents.size(), 4);
}

void TestOldLedgerConversion::otherFilesAreLeftToTheLogin_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The length is given so the bytes after the embedded NUL stay in the array.
    QTest::newRow("a ledger") << QByteArray("SQLite format 3\0 and the rest", 30);
    QTest::newRow("anything else") << QByteArray("random bytes that are no database at all");
    QTest::newRow("empty") << QByteArray();
}

void TestOldLedgerConversion::otherFilesAreLeftToTheLogin()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(writeFile(ledger(), bytes));
    // None of these is an old ledger, so the call must show nothing and change nothing, leaving
    // the file to the login.
    OldLedgerConversion::convertIfOld(ledger());
    QCOMPARE(takeShownMessages(), QList<ShownMessage>{});
    QCOMPARE(readAll(ledger()), bytes);
    QCOMPARE(contentsOf(m_dir->path()).keys(), QStringList{Ledger::fileName});
}

void TestOldLedgerConversion::badInputLeavesTheOriginal_data()
{
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<QString>("reason");
    // The file is cut to half the length the intact image would have.
    const Damage truncated = [](JetDatabase& db) { db.faults.truncateAt = jetFileImage(db).size() / 2; };
    QTest::newRow("truncated") << truncated << ConversionReason::notReadable;
    QTest::newRow("truncated in the header")
        << Damage([](JetDatabase& db) { db.faults.truncateAt = 100; }) << ConversionReason::notReadable;
    QTest::newRow("random bytes after the header")
        << Damage([](JetDatabase& db) { db.faults.randomAfterHeader = true; })
        << ConversionReason::notReadable;
    // libmdb 1.0.0 crashes on it; the child process takes the crash.
    QTest::newRow("a usage map of length 0")
        << Damage([](JetDatabase& db) { db.faults.emptyUsageMap = QStringLiteral("支出明细表"); })
        << ConversionReason::readerStopped;
    QTest::newRow("a table definition past the end")
        << Damage([](JetDatabase& db) { db.faults.definitionPastEnd = QStringLiteral("收入明细表"); })
        << ConversionReason::notReadable;
    QTest::newRow("a usage map past the end")
        << Damage([](JetDatabase& db) { db.faults.usageMapPastEnd = QStringLiteral("收入明细表"); })
        << ConversionReason::notReadable;
    // A password and an encryption key are both refused with the same reason.
    QTest::newRow("a password") << Damage([](JetDatabase& db) { db.password = QStringLiteral("秘密"); })
                                << ConversionReason::encrypted;
    QTest::newRow("encrypted") << Damage([](JetDatabase& db) { db.encryptionKey = 0x12345678; })
                               << ConversionReason::encrypted;
    QTest::newRow("the .accdb format")
        << Damage([](JetDatabase& db) { db.aceHeader = true; }) << ConversionReason::accdb;
    // Two characters repeated 26,000,000 times give a 52-million-character memo in the second row,
    // and the refusal names the table and the column.
    QTest::newRow("a 100 MB memo") << Damage([](JetDatabase& db) {
        jetTable(db, QStringLiteral("支出明细表")).rows[1][5] =
            JetValue::repeatedMemo(QStringLiteral("账本"), 26'000'000);
    }) << ConversionReason::memoTooLong(QStringLiteral("支出明细表"), QStringLiteral("支出说明"));
    // Renaming the table leaves the file readable but without a table the conversion needs.
    QTest::newRow("no 收入明细表") << Damage([](JetDatabase& db) {
        jetTable(db, QStringLiteral("收入明细表")).name = QStringLiteral("收入表");
    }) << ConversionReason::missingTable(QStringLiteral("收入明细表"));
}

void TestOldLedgerConversion::badInputLeavesTheOriginal()
{
    QFETCH(Damage, damage);
    QFETCH(QString, reason);
    // Every damage is applied to the Jet 4 sample before it is written, so each row differs from
    // the intact file by that one change.
    JetDatabase db = sampleOldLedger(JetVersion::Jet4);
    damage(db);
    QVERIFY(write(db));
    const QByteArray original = readAll(ledger());
    OldLedgerConversion::convertIfOld(ledger());
    checkRefused(original, reason);
}

void TestOldLedgerConversion::aReadOnlyFolder()
{
    QVERIFY(write(sampleOldLedger(JetVersion::Jet4)));
    const QByteArray original = readAll(ledger());
    // Read and search only, so nothing new can be created beside the ledger.
    QVERIFY(QFile::setPermissions(m_dir->path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    {
        // The scope ends before checkRefused and cleanup, so the capabilities are back for them.
        const WithoutPermissionOverride asAnyUser;
        OldLedgerConversion::convertIfOld(ledger());
    }
    checkRefused(original, ConversionReason::folderNotWritable);
}

void TestOldLedgerConversion::noRoomOnDisk()
{
    QVERIFY(write(sampleOldLedger(JetVersion::Jet4)));
    const QByteArray original = readAll(ledger());
    // The converter may write no file larger than a few pages.
    OldLedgerConversion::setOptions({{}, std::chrono::minutes(1), [] {
                                         const rlimit small{16384, 16384};
                                         setrlimit(RLIMIT_FSIZE, &small);
                                     }});
    OldLedgerConversion::convertIfOld(ledger());
    checkRefused(original, ConversionReason::noRoom);
}

void TestOldLedgerConversion::aHangingConverterMeetsTheTimeLimit()
{
    QVERIFY(write(sampleOldLedger(JetVersion::Jet4)));
    const QByteArray original = readAll(ledger());
    QTemporaryDir programs;
    const QString hanging = programs.filePath(QStringLiteral("hanging"));
    // It leaves a part of a ledger behind, as a converter stopped midway would.
    QVERIFY(writeFile(hanging, "#!/bin/sh\nprintf 'part' > \"$2\"\nexec sleep 60\n", true));
    // A 300 ms limit against a 60 s sleep; waiting under 10 s shows the converter was stopped, not
    // awaited.
    OldLedgerConversion::setOptions({hanging, std::chrono::milliseconds(300), {}});
    QElapsedTimer timer;
    timer.start();
    const Heartbeat heartbeat; // the GUI thread runs while the converter works
    OldLedgerConversion::convertIfOld(ledger());
    const qint64 waited = timer.elapsed();
    QVERIFY(waited < 10000);
    // On failure the heartbeat's report explains how far the GUI thread fell behind.
    QVERIFY2(heartbeat.keptUpWith(waited), qPrintable(heartbeat.report(waited)));
    checkRefused(original, ConversionReason::timeLimit);
}

void TestOldLedgerConversion::aMissingConverter()
{
    QVERIFY(write(sampleOldLedger(JetVersion::Jet4)));
    const QByteArray original = readAll(ledger());
    // A path inside the empty temporary folder, so no program exists there.
    OldLedgerConversion::setOptions(
        {m_dir->filePath(QStringLiteral("no-such-program")), std::chrono::minutes(1), {}});
    OldLedgerConversion::convertIfOld(ledger());
    checkRefused(original, ConversionReason::converterMissing);
}

void TestOldLedgerConversion::progressIsReported()
{
    QVERIFY(write(largeOldLedger(3000)));
    std::vector<std::int64_t> reported;
    // convert is called directly with a callback, so the rows read are seen without any message
    // box.
    const OldLedgerConversion::Result result =
        OldLedgerConversion::convert(ledger(), [&](std::int64_t rows) { reported.push_back(rows); });
    QVERIFY(result.ok);
    QCOMPARE(result.expenses, std::int64_t(3000));
    QCOMPARE(result.incomes, std::int64_t(3000));
    // Rows read so far, now and then, up to all of them: 3000 + 3000 + 6000 and the two list rows.
    QVERIFY(reported.size() >= 6);
    QVERIFY(std::is_sorted(reported.begin(), reported.end()));
    QCOMPARE(reported.back(), std::int64_t(12002));
}

void TestOldLedgerConversion::aLargeFileShowsItsProgress()
{
    QVERIFY(write(largeOldLedger(3000)));
    // What the progress window says while the conversion runs, looked at now and then.
    QStringList seen;
    QTimer look;
    // Every 5 ms the visible progress window named "转换进度" is looked up and its label kept; the
    // timer can only fire if the conversion lets the event loop run.
    connect(&look, &QTimer::timeout, this, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* progress = qobject_cast<QProgressDialog*>(window);
            if (progress && progress->isVisible() && progress->objectName() == QStringLiteral("转换进度"))
                seen << progress->labelText();
        }
    });
    look.start(5);
    OldLedgerConversion::convertIfOld(ledger());
    look.stop();
    // The last label seen must be a progress line; all labels are printed if it is not.
    QVERIFY2(!seen.isEmpty() && seen.last().startsWith(QStringLiteral("正在转换旧账本…已读取 ")),
             qPrintable(seen.join(u',')));
    // The conversion must still succeed; value(0) yields a default message if none was shown.
    QCOMPARE(takeShownMessages().value(0).style, int(MessageStyle::Information));
    // Gone once the conversion ended.
    for (QWidget* window : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<QProgressDialog*>(window) || !window->isVisible());
}

QTEST_MAIN(TestOldLedgerConversion)
#include "test_oldledgerconversion.moc"
