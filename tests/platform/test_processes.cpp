#include "processes.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>

namespace {

// A process has ended once its program link is gone (ended and reaped, or a zombie).
bool endedWithin(qint64 pid, int milliseconds)
{
    const QString exe = QStringLiteral("/proc/%1/exe").arg(pid);
    const QDeadlineTimer deadline(milliseconds);
    while (!QFile::symLinkTarget(exe).isEmpty()) {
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
    void endingMatchesTheWholeLongFileName();
    void nothingRunningEndsNothing();

private:
    // A copy of sleep under a name longer than the kernel's 15-byte process name. Unique per run,
    // so that no other program of the user is ever hit.
    QString sleeper(const QString& name);
    qint64 start(const QString& program);
    std::unique_ptr<QTemporaryDir> m_dir;
    QList<qint64> m_started;
};

void TestProcesses::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestProcesses::cleanup()
{
    for (qint64 pid : m_started)
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    m_started.clear();
}

QString TestProcesses::sleeper(const QString& name)
{
    const QString path = m_dir->filePath(name);
    if (!QFile::copy(QStringLiteral("/bin/sleep"), path))
        return {};
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    return path;
}

qint64 TestProcesses::start(const QString& program)
{
    qint64 pid = 0;
    if (Processes::startDetached(program, m_dir->path(), {QStringLiteral("60")}, &pid))
        m_started << pid;
    return pid;
}

void TestProcesses::aProgramStartsInItsWorkingDirectory()
{
    const QString program = sleeper(QStringLiteral("Tavrelbook软件-启动-%1.exe").arg(QCoreApplication::applicationPid()));
    const qint64 pid = start(program);
    QVERIFY(pid > 0);
    QCOMPARE(QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(pid)), m_dir->path());
    QCOMPARE(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)), program);
}

void TestProcesses::endingMatchesTheWholeLongFileName()
{
    const QString name = QStringLiteral("Tavrelbook软件-结束-%1.exe").arg(QCoreApplication::applicationPid());
    const qint64 target = start(sleeper(name));
    // Same first 15 bytes, other file name: must survive.
    const qint64 bystander = start(sleeper(name + QStringLiteral(".other")));
    QVERIFY(target > 0 && bystander > 0);

    QCOMPARE(Processes::endByFileName(name), 1);

    QVERIFY(endedWithin(target, 5000));
    QVERIFY(!endedWithin(bystander, 50));
}

void TestProcesses::nothingRunningEndsNothing()
{
    QCOMPARE(Processes::endByFileName(QStringLiteral("无此程序-%1.exe").arg(QCoreApplication::applicationPid())), 0);
}

QTEST_GUILESS_MAIN(TestProcesses)
#include "test_processes.moc"
