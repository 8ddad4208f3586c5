#include "processes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <sys/types.h>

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

// The file name of a process's program, from the /proc/PID/exe link. A program file replaced or
// removed while it runs reads "NAME (deleted)"; it is still that program.
QString programFileName(const QString& pid)
{
    QString target = QFile::symLinkTarget(QStringLiteral("/proc/") + pid + QStringLiteral("/exe"));
    const QString deleted = QStringLiteral(" (deleted)");
    if (target.endsWith(deleted))
        target.chop(deleted.size());
    return QFileInfo(target).fileName();
}

} // namespace

namespace Processes {

bool startDetached(const QString& program, const QString& workingDirectory, const QStringList& arguments,
                   qint64* pid)
{
    if (testStarter())
        return testStarter()(program, workingDirectory);
    return QProcess::startDetached(program, arguments, workingDirectory, pid);
}

int endByFileName(const QString& fileName)
{
    if (testEnder())
        return testEnder()(fileName);
    const QString self = QString::number(QCoreApplication::applicationPid());
    int asked = 0;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        bool numeric = false;
        const pid_t number = pid.toInt(&numeric);
        if (!numeric || pid == self || programFileName(pid) != fileName)
            continue;
        if (::kill(number, SIGTERM) == 0)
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
