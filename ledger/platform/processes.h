#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// Starting and ending other programs of the system.
namespace Processes {

// Starts a program in a working directory and does not wait for it. The update path passes no
// arguments; pid, when given, receives the started process's id.
bool startDetached(const QString& program, const QString& workingDirectory, const QStringList& arguments = {},
                   qint64* pid = nullptr);
// Asks every process of this user that runs the program file programPath to end (SIGTERM): one
// installation's program, not every program of that name on the machine (nor the kernel's
// 15-byte process name, which cuts longer names short). Returns how many were asked. This
// process is never one of them.
int endProgram(const QString& programPath);

// A running process as the selection sees it: its real user and the path of its program file.
struct RunningProcess
{
    qint64 pid = 0;
    uint uid = 0;
    QString programFile; // the /proc/PID/exe link, " (deleted)" when replaced while it runs
};
// Whether the process belongs to user and runs the program file programPath (an absolute path
// with its links resolved).
bool runsProgramOf(const RunningProcess& process, const QString& programPath, uint user);

// Test seams: while set, the calls go here instead of to the system.
void setStarterForTests(std::function<bool(const QString& program, const QString& workingDirectory)> starter);
void setEnderForTests(std::function<int(const QString& programPath)> ender);

} // namespace Processes
