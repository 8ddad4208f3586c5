#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The `tavrelbook` launcher run as a user runs it: in a home of the test's own, with Qt's offscreen
// platform for a display and nothing else of the test's environment.

// HOME, PATH, QT_QPA_PLATFORM=offscreen and TAVRELBOOK_LIBDIR (where the installed programs are).
QProcessEnvironment launcherEnvironment(const QString& home, const QString& libDir);

struct ProgramRun
{
    int exitCode = -1; // -1: it did not start, did not end in time, or crashed
    QString out;
    QString err;
};

// Runs a program (the launcher, a packaging tool) to its end; standard input is fed from input, or
// is /dev/null when input is empty.
ProgramRun runProgram(const QString& program, const QStringList& arguments,
                      const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                      const QByteArray& input = {}, int timeoutMs = 60000);

// What a started program process shows of itself in /proc.
struct ProcessView
{
    QString executable;
    QString workingDirectory;
    QStringList arguments; // argv after the program's own name
};
ProcessView viewProcess(qint64 pid);
