#include "ledgerfile.h"
#include "ledgermaker.h"
#include "otherconnection.h"

#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>

namespace {

// A ledger whose journal holds rows of one description, enough to take the copy some time.
bool makeFilledLedger(const QString& path, const QString& description, int rows)
{
    if (!makeLedgerWithStoredPassword(path, QStringLiteral("管理员"), QStringLiteral("secret")).ok)
        return false;
    OtherConnection fill(path);
    return fill.execute(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                       "INSERT INTO \"导出打印表\" (\"收支说明\") SELECT '%2' || hex(randomblob(200)) FROM n")
            .arg(rows)
            .arg(description));
}

// A file's size and time of last change, to tell that it is being written.
std::optional<std::tuple<off_t, time_t, long>> stamp(const QByteArray& path)
{
    struct stat status
    {
    };
    if (::stat(path.constData(), &status) != 0)
        return std::nullopt;
    return std::tuple{status.st_size, status.st_mtim.tv_sec, status.st_mtim.tv_nsec};
}

} // namespace

class TestLedgerFile final : public QObject
{
    Q_OBJECT

private slots:
    void aRestoreKilledMidwayLeavesTheOldLedgerOrTheBackup();
};

// A restore is one transaction: a kill at any point leaves the old ledger or the backup, whole.
void TestLedgerFile::aRestoreKilledMidwayLeavesTheOldLedgerOrTheBackup()
{
    QTemporaryDir dir;
    const QString backup = dir.filePath(QStringLiteral("backup.mdb"));
    const QString original = dir.filePath(QStringLiteral("original.mdb"));
    const QString ledger = dir.filePath(QStringLiteral("ACCJZ.mdb"));
    QVERIFY(makeFilledLedger(original, QStringLiteral("old"), 3000));
    QVERIFY(makeFilledLedger(backup, QStringLiteral("backup"), 6000));
    const QStringList oldContent = contentOf(original);
    const QStringList backupContent = contentOf(backup);
    const QByteArray journal = QFile::encodeName(ledger + QStringLiteral("-journal"));
    const QByteArray ledgerFile = QFile::encodeName(ledger);

    int killedInTheTransaction = 0;
    for (int run = 0; run < 12; ++run) {
        QFile::remove(ledger);
        QVERIFY(QFile::copy(original, ledger));
        const auto untouched = stamp(ledgerFile);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0)
            ::_exit(LedgerFile::restore(backup, ledger).ok ? 0 : 1);
        // Killed a little later in each run, once the journal or the ledger shows that the copy
        // is writing.
        int status = 0;
        int pollsInTheTransaction = 0;
        while (::waitpid(child, &status, WNOHANG) == 0) {
            if (!stamp(journal) && stamp(ledgerFile) == untouched)
                continue;
            if (pollsInTheTransaction++ >= run * run * 20) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                killedInTheTransaction += WIFSIGNALED(status) ? 1 : 0;
                break;
            }
        }
        // The next program to open the ledger rolls a broken transaction back, as SQLite does.
        {
            OtherConnection next(ledger);
            QVERIFY(next.execute(QStringLiteral("SELECT count(*) FROM sqlite_master")));
        }
        QCOMPARE(integrityOf(ledger), QStringLiteral("ok"));
        const QStringList content = contentOf(ledger);
        QVERIFY2(content == oldContent || content == backupContent,
                 qPrintable(QStringLiteral("run %1").arg(run)));
    }
    QVERIFY(killedInTheTransaction > 0);
}

QTEST_GUILESS_MAIN(TestLedgerFile)
#include "test_ledgerfile.moc"
