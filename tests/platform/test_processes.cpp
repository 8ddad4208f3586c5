/*
 * Exercises the Processes functions on Linux by starting renamed copies of sleep and watching them
 * through /proc. Each test gets a fresh temporary folder from init. start launches a program
 * detached in that folder and records its pid, and cleanup sends SIGKILL to every recorded pid so
 * no sleeper outlives its test. endedWithin polls a process's exe link, so tests can check both
 * that the intended process ended and that look-alikes kept running. The selection rule is also
 * tested directly on RunningProcess values, without starting anything.
 */
#include "processes.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <csignal>
#include <optional>
#include <unistd.h>

namespace {

// A process has ended once its program link is gone (ended and reaped, or a zombie).
bool endedWithin(qint64 pid, int milliseconds)
{
    // symLinkTarget gives an empty string when the link cannot be read, and that is what ends the
    // loop below.
    const QString exe = QStringLiteral("/proc/%1/exe").arg(pid);
    const QDeadlineTimer deadline(milliseconds);
    // Polls every 10 ms. A 5000 ms wait allows about 500 checks, while the 50 ms waits used to
    // show survival allow only about five.
    while (!QFile::symLinkTarget(exe).isEmpty()) {
        // The deadline is tested only after a non-empty read, so a process that is already gone
        // returns true even with a zero wait.
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

} // namespace

class TestProcesses final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void aProgramStartsInItsWorkingDirectory();
    void endingMatchesTheWholeProgramFile();
    void onlyThisUsersInstallationIsSelected_data();
    void onlyThisUsersInstallationIsSelected();
    void anotherUsersProcessIsNotEnded();
    void nothingRunningEndsNothing();

private:
    // A copy of sleep under a name longer than the kernel's 15-byte process name. Unique per run,
    // so that no other program of the user is ever hit.
    QString sleeper(const QString& name, const QString& folder = {});
    // asUser: a uid to run the program as, through setpriv (which then becomes the program).
    qint64 start(const QString& program, std::optional<uint> asUser = std::nullopt);
    // Recreated in init for every test function, so each test's programs and working directory are
    // separate.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Pids of every successful start in the current test; cleanup kills and then forgets them.
    QList<qint64> m_started;
};

void TestProcesses::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestProcesses::cleanup()
{
    // The result of kill is ignored, so pids that the test already ended pass through without
    // error.
    for (qint64 pid : m_started)
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    m_started.clear();
}

QString TestProcesses::sleeper(const QString& name, const QString& folder)
{
    // mkpath creates the folder below the temporary folder. On failure an empty path is returned,
    // and the tests' pid > 0 checks are what notice it.
    if (!folder.isEmpty() && !QDir(m_dir->path()).mkpath(folder))
        return {};
    const QString path = m_dir->filePath(folder.isEmpty() ? name : folder + u'/' + name);
    if (!QFile::copy(QStringLiteral("/bin/sleep"), path))
        return {};
    // Adds owner execute to whatever permissions the copy received, so the copy can be started.
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    return path;
}

qint64 TestProcesses::start(const QString& program, std::optional<uint> asUser)
{
    // Every program gets the argument 60, so a sleeper lives for a minute unless something ends it
    // or cleanup kills it.
    QStringList arguments{QStringLiteral("60")};
    QString started = program;
    if (asUser) {
        const QString id = QString::number(*asUser);
        // For uid 65534 the command becomes setpriv --reuid=65534 --regid=65534 --clear-groups
        // program 60. The program's own argument comes last.
        arguments = QStringList{QStringLiteral("--reuid=") + id, QStringLiteral("--regid=") + id,
                                QStringLiteral("--clear-groups"), program} +
                    arguments;
        started = QStringLiteral("/usr/bin/setpriv");
    }
    qint64 pid = 0;
    // Only a successful start is recorded and returned. On failure pid stays 0, and the working
    // directory is always the test's temporary folder.
    if (Processes::startDetached(started, m_dir->path(), arguments, &pid))
        m_started << pid;
    return pid;
}

void TestProcesses::aProgramStartsInItsWorkingDirectory()
{
    // The pid of the test run in the name keeps the file unique across runs.
    const QString program =
        sleeper(QStringLiteral("Tavrelbook软件-启动-%1.exe").arg(QCoreApplication::applicationPid()));
    const qint64 pid = start(program);
    QVERIFY(pid > 0);
    // The cwd and exe links show the directory and file the kernel actually used, so full paths
    // are compared rather than the short process name.
    QCOMPARE(QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(pid)), m_dir->path());
    QCOMPARE(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)), program);
}

void TestProcesses::endingMatchesTheWholeProgramFile()
{
    const QString name = QStringLiteral("Tavrelbook软件-结束-%1.exe").arg(QCoreApplication::applicationPid());
    const QString program = sleeper(name, QStringLiteral("this"));
    const qint64 target = start(program);
    // Same file name in another installation, and the same first 15 bytes: both must survive.
    const qint64 otherInstallation = start(sleeper(name, QStringLiteral("other")));
    const qint64 sameStart = start(sleeper(name + QStringLiteral(".other"), QStringLiteral("this")));
    QVERIFY(target > 0 && otherInstallation > 0 && sameStart > 0);

    // The count must be 1, not 3: only the exact program file is ended.
    QCOMPARE(Processes::endProgram(program), 1);

    QVERIFY(endedWithin(target, 5000));
    // The target has already ended by now, so 50 ms is only a short extra look showing the other
    // two were not signalled.
    QVERIFY(!endedWithin(otherInstallation, 50));
    QVERIFY(!endedWithin(sameStart, 50));
}

void TestProcesses::onlyThisUsersInstallationIsSelected_data()
{
    QTest::addColumn<uint>("uid");
    QTest::addColumn<QString>("programFile");
    QTest::addColumn<bool>("selected");
    const QString program = QStringLiteral("/home/a/账本/Tavrelbook软件.exe");
    QTest::newRow("this user, this program") << 1000u << program << true;
    // A running file that was replaced shows " (deleted)" after its path in /proc, and such a
    // process still counts as selected.
    QTest::newRow("replaced while it runs") << 1000u << program + QStringLiteral(" (deleted)") << true;
    QTest::newRow("another user") << 1001u << program << false;
    QTest::newRow("root") << 0u << program << false;
    QTest::newRow("another installation")
        << 1000u << QStringLiteral("/home/a/旧/Tavrelbook软件.exe") << false;
    // A path that only begins with the program path is a different file and must not be selected.
    QTest::newRow("a longer name") << 1000u << program + QStringLiteral(".bak") << false;
    // An empty program file, as for a process whose exe link cannot be read, must not be selected.
    QTest::newRow("no program file") << 1000u << QString() << false;
}

void TestProcesses::onlyThisUsersInstallationIsSelected()
{
    QFETCH(uint, uid);
    QFETCH(QString, programFile);
    QFETCH(bool, selected);
    // The pid is arbitrary. Rows vary only the uid and program file, and each is compared against
    // uid 1000 and the fixed program path.
    const Processes::RunningProcess process{4242, uid, programFile};
    QCOMPARE(Processes::runsProgramOf(process, QStringLiteral("/home/a/账本/Tavrelbook软件.exe"), 1000u),
             selected);
}

// Needs the right to start a process as another user; CI runs as root.
void TestProcesses::anotherUsersProcessIsNotEnded()
{
    // Only root can start a process as uid 65534 through setpriv.
    if (::geteuid() != 0)
        QSKIP("starting a process as another user needs root");
    // The folder and the copy get read and execute for others, so uid 65534 can reach and run it.
    QVERIFY(QFile::setPermissions(m_dir->path(), QFile::permissions(m_dir->path()) | QFileDevice::ExeOther |
                                                     QFileDevice::ReadOther));
    const QString program =
        sleeper(QStringLiteral("Tavrelbook软件-用户-%1.exe").arg(QCoreApplication::applicationPid()));
    QVERIFY(QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOther |
                                               QFileDevice::ReadOther));
    const qint64 nobody = start(program, 65534u);
    const qint64 mine = start(program);
    QVERIFY(nobody > 0 && mine > 0);
    // It runs that program, as that user.
    QTRY_COMPARE(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(nobody)), program);
    QFile status(QStringLiteral("/proc/%1/status").arg(nobody));
    QVERIFY(status.open(QIODevice::ReadOnly));
    // The Uid line of status begins with the real uid, followed by a tab.
    QVERIFY(status.readAll().contains("\nUid:\t65534\t"));

    // Both processes run the same file, yet only the one of the test's own user is counted and
    // ended.
    QCOMPARE(Processes::endProgram(program), 1);

    QVERIFY(endedWithin(mine, 5000));
    QVERIFY(!endedWithin(nobody, 50));
}

void TestProcesses::nothingRunningEndsNothing()
{
    // A path that was never started ends nothing, and the count is 0.
    QCOMPARE(Processes::endProgram(m_dir->filePath(QStringLiteral("无此程序.exe"))), 0);
}

QTEST_GUILESS_MAIN(TestProcesses)
#include "test_processes.moc"
