/*
 * Runs the first-ledger command-line tool as a child process and checks what it leaves in a
 * temporary folder. runTool starts it in that folder, feeds the password on standard input and
 * collects the exit code and both outputs. The tests then read the resulting ledger with
 * queryLedgerFile and check the stored password with isHashedPassword and passwordMatches. Refused
 * runs must exit nonzero, and either leave an existing file as it was or create no ledger at all.
 */
#include "ledgerquery.h"
#include "password.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString ledgerName = QStringLiteral("ACCJZ.mdb");

// An exitCode of -1 marks a tool that did not start, timed out or crashed.
struct ToolRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the first-ledger tool in a folder, its standard input fed from a pipe.
ToolRun runTool(const QString& folder, const QStringList& arguments, const QByteArray& input)
{
    QProcess tool;
    tool.setWorkingDirectory(folder);
    // MAKE_LEDGER_TOOL names the tool's executable.
    tool.start(QStringLiteral(MAKE_LEDGER_TOOL), arguments);
    // The tool gets ten seconds to start and thirty to finish; either timeout returns the default
    // run with exit code -1.
    if (!tool.waitForStarted(10000))
        return {};
    tool.write(input);
    // Closing the channel gives the tool end of input, so a tool that reads more input sees the
    // end instead of blocking.
    tool.closeWriteChannel();
    if (!tool.waitForFinished(30000))
        return {};
    // A crash counts as -1 even if the process left an exit code.
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
            QString::fromUtf8(tool.readAllStandardOutput()), QString::fromUtf8(tool.readAllStandardError())};
}

QString storedPassword(const QString& path)
{
    const QStringList users = queryLedgerFile(path, QStringLiteral("SELECT 密码 FROM 用户表"));
    // Empty unless there is exactly one user row, so an extra user makes the hash checks fail.
    return users.size() == 1 ? users.first() : QString();
}

} // namespace

class TestMakeLedger final : public QObject
{
    Q_OBJECT

private slots:
    void makesSevenTablesAndOneUserWithAHashedPassword();
    void refusesToOverwriteAFile_data();
    void refusesToOverwriteAFile();
    void aRandomPasswordIsPrintedAndStoredHashed();
    void takesNoPasswordFromTheCommandLineNorAnEmptyOne_data();
    void takesNoPasswordFromTheCommandLineNorAnEmptyOne();
};

void TestMakeLedger::makesSevenTablesAndOneUserWithAHashedPassword()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("first.mdb"));
    const ToolRun run = runTool(dir.path(), {QStringLiteral("--user"), QStringLiteral("张三"), path},
                                QByteArray("秘密 pw\n"));
    QCOMPARE(run.exitCode, 0);
    // The password must not be echoed to standard output.
    QVERIFY(!run.out.contains(QStringLiteral("秘密")));

    QStringList tables =
        queryLedgerFile(path, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
    tables.sort();
    QStringList expected{"用户表",     "记账成员表", "支出类别表", "收入类别表",
                         "支出明细表", "收入明细表", "导出打印表"};
    expected.sort();
    QCOMPARE(tables, expected);
    QCOMPARE(queryLedgerFile(path, QStringLiteral("SELECT 用户名 FROM 用户表")), QStringList{"张三"});
    const QString stored = storedPassword(path);
    QVERIFY(isHashedPassword(stored));
    QVERIFY(passwordMatches(QStringLiteral("秘密 pw"), stored));
    // A prefix of the password must not match.
    QVERIFY(!passwordMatches(QStringLiteral("秘密"), stored));
    for (const char* table :
         {"记账成员表", "支出类别表", "收入类别表", "支出明细表", "收入明细表", "导出打印表"})
        QCOMPARE(queryLedgerFile(path, QStringLiteral("SELECT count(*) FROM ") + QString::fromUtf8(table)),
                 QStringList{"0"});
}

void TestMakeLedger::refusesToOverwriteAFile_data()
{
    QTest::addColumn<QByteArray>("content");
    // Even an empty file at the ledger path is refused.
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("other file") << QByteArray("a household's notes");
}

void TestMakeLedger::refusesToOverwriteAFile()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.filePath(ledgerName);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    // With no path argument the tool targets ACCJZ.mdb in its folder, which is the file written
    // above.
    const ToolRun run = runTool(dir.path(), {}, QByteArray("pw\n"));
    QVERIFY(run.exitCode > 0);
    QVERIFY(!run.err.isEmpty());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), content);
}

void TestMakeLedger::aRandomPasswordIsPrintedAndStoredHashed()
{
    QTemporaryDir dir;
    // No input at all, since a random password needs none.
    const ToolRun run = runTool(dir.path(), {QStringLiteral("--random-password")}, {});
    QCOMPARE(run.exitCode, 0);
    const QRegularExpressionMatch printed =
        QRegularExpression(QStringLiteral("password (\\S{12}) ")).match(run.out);
    QVERIFY2(printed.hasMatch(), qPrintable(run.out));
    // Without a path the ledger is the program's own file in the current folder.
    const QString stored = storedPassword(QDir(dir.path()).filePath(ledgerName));
    QVERIFY(isHashedPassword(stored));
    QVERIFY(passwordMatches(printed.captured(1), stored));
    // The default user name is 管理员.
    QCOMPARE(
        queryLedgerFile(QDir(dir.path()).filePath(ledgerName), QStringLiteral("SELECT 用户名 FROM 用户表")),
        QStringList{"管理员"});
}

void TestMakeLedger::takesNoPasswordFromTheCommandLineNorAnEmptyOne_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    // A password given as an option is refused even when standard input also offers one.
    QTest::newRow("password option") << QStringList{"--password", "pw"} << QByteArray("pw\n");
    QTest::newRow("empty password") << QStringList{} << QByteArray("\n");
}

void TestMakeLedger::takesNoPasswordFromTheCommandLineNorAnEmptyOne()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QTemporaryDir dir;
    const ToolRun run = runTool(dir.path(), arguments, input);
    QVERIFY(run.exitCode > 0);
    // In both cases no ledger file is left behind.
    QVERIFY(!QFile::exists(QDir(dir.path()).filePath(ledgerName)));
}

QTEST_GUILESS_MAIN(TestMakeLedger)
#include "test_makeledger.moc"
