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
// Asks every process of this user whose program file is named fileName to end (SIGTERM); the
// program file's name, not the kernel's 15-byte process name, which cuts longer names short.
// Returns how many were asked. This process is never one of them.
int endByFileName(const QString& fileName);

// Test seams: while set, the calls go here instead of to the system.
void setStarterForTests(std::function<bool(const QString& program, const QString& workingDirectory)> starter);
void setEnderForTests(std::function<int(const QString& fileName)> ender);

} // namespace Processes
