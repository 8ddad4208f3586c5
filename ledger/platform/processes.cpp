/*
 * Starts detached programs and ends every process of this user that runs one program file, by
 * scanning /proc. Each numeric /proc entry is read for its real user id and its exe link, and
 * runsProgramOf decides the match. Tests can replace both starting and ending, and then the system
 * is never touched.
 */
#include "processes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <csignal>
#include <optional>
#include <sys/types.h>
#include <unistd.h>

namespace {

std::function<bool(const QString&, const QString&)>& testStarter()
{
    static std::function<bool(const QString&, const QString&)> starter;
    return starter;
}

std::function<int(const QString&)>& testEnder()
{
    static std::function<int(const QString&)> ender;
    return ender;
}

const QString deletedMark = QStringLiteral(" (deleted)");

// The real user id from /proc/PID/status ("Uid:\treal\teffective\tsaved\tfs").
std::optional<uint> realUserOf(const QString& pid)
{
    QFile status(QStringLiteral("/proc/") + pid + QStringLiteral("/status"));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Files under /proc report no size, so they are read whole rather than line by line.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith("Uid:"))
            continue;
        // For "Uid:\t1000\t1001\t1001\t1001" this gives "1000", "1001", "1001", "1001", so the
        // first field is the real user.
        const QList<QByteArray> ids = line.mid(4).simplified().split(' ');
        bool numeric = false;
        const uint uid = ids.value(0).toUInt(&numeric);
        // A malformed first field yields no user rather than uid 0.
        return numeric ? std::optional<uint>(uid) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace

namespace Processes {

bool startDetached(const QString& program, const QString& workingDirectory, const QStringList& arguments,
                   qint64* pid)
{
    // The test starter sees neither the arguments nor the pid, and *pid is left unchanged.
    if (testStarter())
        return testStarter()(program, workingDirectory);
    return QProcess::startDetached(program, arguments, workingDirectory, pid);
}

bool runsProgramOf(const RunningProcess& process, const QString& programPath, uint user)
{
    // A program file replaced or removed while it runs reads "PATH (deleted)"; it is still that
    // installation's program.
    QString file = process.programFile;
    // "/opt/app/run (deleted)" becomes "/opt/app/run".
    if (file.endsWith(deletedMark))
        file.chop(deletedMark.size());
    // An unreadable exe link gives an empty file, which never matches, even against an empty
    // programPath.
    return process.uid == user && !file.isEmpty() && file == programPath;
}

int endProgram(const QString& programPath)
{
    if (testEnder())
        return testEnder()(programPath);
    const QFileInfo program(programPath);
    // Links are resolved so the path compares with /proc exe targets; a missing program keeps its
    // absolute path, which can still match a "(deleted)" entry.
    const QString resolved = program.exists() ? program.canonicalFilePath() : program.absoluteFilePath();
    const QString self = QString::number(QCoreApplication::applicationPid());
    const uint user = ::getuid();
    int asked = 0;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        bool numeric = false;
        const pid_t number = pid.toInt(&numeric);
        // Non-numeric entries are not processes, and this process is never signalled.
        if (!numeric || pid == self)
            continue;
        const auto uid = realUserOf(pid);
        // A process that ended or cannot be read after the listing is skipped.
        if (!uid)
            continue;
        const RunningProcess process{
            number, *uid, QFile::symLinkTarget(QStringLiteral("/proc/") + pid + QStringLiteral("/exe"))};
        // Only a successful kill counts, so a process that exited meanwhile or that refuses the
        // signal is not counted.
        if (runsProgramOf(process, resolved, user) && ::kill(number, SIGTERM) == 0)
            ++asked;
    }
    return asked;
}

void setStarterForTests(std::function<bool(const QString&, const QString&)> starter)
{
    testStarter() = std::move(starter);
}

void setEnderForTests(std::function<int(const QString&)> ender)
{
    testEnder() = std::move(ender);
}

} // namespace Processes
