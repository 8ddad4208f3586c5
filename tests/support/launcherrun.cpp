/*
 * Builds a stripped-down environment for the launcher, runs a program to its end with optional
 * standard input, and reads a running process's executable, working directory and arguments from
 * /proc. runProgram folds a failed start or a timeout into a default ProgramRun with exit code -1
 * and no output, while a crash keeps its output but also reports -1.
 */
#include "launcherrun.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

QProcessEnvironment launcherEnvironment(const QString& home, const QString& libDir)
{
    // Starts empty rather than from the system environment, so only these four variables reach the
    // program.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/local/bin:/usr/bin:/bin"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("TAVRELBOOK_LIBDIR"), libDir);
    return environment;
}

ProgramRun runProgram(const QString& program, const QStringList& arguments,
                      const QProcessEnvironment& environment, const QByteArray& input, int timeoutMs)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    // Without input, standard input is the null device, so the program reads end of file at once
    // instead of waiting on an open pipe.
    if (input.isEmpty())
        process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return {};
    if (!input.isEmpty()) {
        process.write(input);
        // Closing the write channel is what lets the program see the end of its input.
        process.closeWriteChannel();
    }
    if (!process.waitForFinished(timeoutMs)) {
        // After a timeout the process is killed and waited for before returning, so it does not
        // outlive the call.
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

ProcessView viewProcess(qint64 pid)
{
    const QString proc = QStringLiteral("/proc/%1/").arg(pid);
    ProcessView view;
    view.executable = QFileInfo(proc + QStringLiteral("exe")).symLinkTarget();
    view.workingDirectory = QFileInfo(proc + QStringLiteral("cwd")).symLinkTarget();
    QFile cmdline(proc + QStringLiteral("cmdline"));
    if (cmdline.open(QIODevice::ReadOnly)) {
        // cmdline holds NUL-separated arguments with a trailing NUL: "prog\0-a\0" splits into
        // "prog", "-a" and an empty last part, which is dropped.
        QByteArrayList parts = cmdline.readAll().split('\0');
        if (!parts.isEmpty() && parts.last().isEmpty())
            parts.removeLast();
        // Starts at 1 to skip the program's own name.
        for (qsizetype i = 1; i < parts.size(); ++i)
            view.arguments << QString::fromLocal8Bit(parts[i]);
    }
    return view;
}
