/*
 * Measures how long the real program takes to reach its grids on an X display. BenchDisplay takes
 * the display named by DISPLAY, or else starts an Xvfb on the first free number, and lends its
 * environment to every child. timeProgramStart starts the program with a marks file and waits for
 * a "login" line. It then types the user name and password through xdotool, presses Return and
 * waits for a "listed" line. Its figure adds exec-to-login and Enter-to-listed, so the typing time
 * is left out.
 */
#include "benchstart.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QThread>
#include <chrono>
#include <cstdio>

namespace {

// Subtracted from the times read out of the marks file, so it must count in the same clock and
// unit as they do.
std::int64_t steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The steady-clock time the program wrote for a mark, once it has; nothing after the time-out.
std::optional<std::int64_t> waitForMark(const QString& marks, const QByteArray& what, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // The file is reopened and read whole on each poll, because the program writes to it while
    // this waits; a missing file only means no mark yet.
    while (timer.elapsed() < timeoutMs) {
        QFile file(marks);
        // Example: for what "login" the line "login 123456" gives 123456; a number that does not
        // parse gives 0.
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray& line : file.readAll().split('\n'))
                if (line.startsWith(what + ' '))
                    return line.mid(what.size() + 1).toLongLong();
        QThread::usleep(500);
    }
    return std::nullopt;
}

// Runs xdotool in the given environment, so it reaches the same display; true only when it ends
// within ten seconds, normally, with exit code 0, and false when it cannot be started.
bool xdotool(const QStringList& environment, const QStringList& arguments)
{
    QProcess tool;
    tool.setEnvironment(environment);
    tool.start(QStringLiteral("xdotool"), arguments);
    return tool.waitForFinished(10000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

} // namespace

// An existing DISPLAY is used as it stands and no server is started, so the destructor then has
// nothing to stop.
BenchDisplay::BenchDisplay()
{
    const QString set = qEnvironmentVariable("DISPLAY");
    if (!set.isEmpty()) {
        m_name = set;
        return;
    }
    // The first display number nobody holds.
    for (int number = 90; number < 200; ++number) {
        // A number that has either a lock file or a socket is treated as held and skipped.
        if (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)) ||
            QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
            continue;
        const QString name = QStringLiteral(":%1").arg(number);
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.start(QStringLiteral("Xvfb"),
                       {name, QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1366x768x24"),
                        QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        // A server that cannot start at all ends the search, since another number would not help.
        if (!m_server.waitForStarted(5000)) {
            std::fprintf(stderr, "Xvfb could not be started: install the package xvfb\n");
            return;
        }
        QElapsedTimer timer;
        timer.start();
        // Ready once its socket appears, within ten seconds; a server that exits before then is
        // not waited on.
        while (timer.elapsed() < 10000 && m_server.state() == QProcess::Running) {
            if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))) {
                m_name = name;
                return;
            }
            QThread::msleep(20);
        }
        // Ended and reaped before the next number is tried, so m_server can be started again.
        m_server.kill();
        m_server.waitForFinished(5000);
    }
    // Reached when every number from 90 through 199 failed; m_name stays empty and isReady is
    // false.
    std::fprintf(stderr, "no X display could be started\n");
}

BenchDisplay::~BenchDisplay()
{
    // Only a server this object started is stopped: terminate first, and kill when it has not
    // ended within five seconds.
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }
}

QStringList BenchDisplay::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_name);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // A runtime directory already set is kept; otherwise the temporary directory this object owns
    // is used, which lives as long as the object.
    if (!environment.contains(QStringLiteral("XDG_RUNTIME_DIR")))
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    return environment.toStringList();
}

std::optional<StartTime> timeProgramStart(const BenchDisplay& display, const QString& program,
                                          const QString& dir, const QString& user, const QString& password)
{
    const QString marks = QDir(dir).filePath(QStringLiteral("paint-marks.txt"));
    // Removed first so that a mark left by an earlier run cannot be read as one of this run's.
    QFile::remove(marks);
    QStringList environment = display.environment();
    environment << QStringLiteral("TAVRELBOOK_PAINT_MARKS=") + marks
                // No settings file: no web server, so no version check, as on a first install.
                << QStringLiteral("XDG_CONFIG_HOME=") + QDir(dir).filePath(QStringLiteral("config"));
    QProcess child;
    child.setEnvironment(environment);
    child.setWorkingDirectory(dir);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    // Taken just before start, so the login figure includes the process start-up.
    const std::int64_t exec = steadyNs();
    child.start(program, {});
    std::optional<StartTime> result;
    if (const auto login = waitForMark(marks, "login", 30000)) {
        // The window takes the keyboard (there is no window manager to give it), then the user
        // name, two tabs past the user list to the password box, and the password.
        const QString pid = QString::number(child.processId());
        // Each step runs only when the one before succeeded.
        const bool typed =
            xdotool(environment,
                    {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), pid,
                     QStringLiteral("--name"), QStringLiteral("."), QStringLiteral("windowfocus"),
                     QStringLiteral("--sync"), QStringLiteral("type"), QStringLiteral("--delay"),
                     QStringLiteral("0"), user}) &&
            xdotool(environment, {QStringLiteral("key"), QStringLiteral("Tab"), QStringLiteral("Tab")}) &&
            xdotool(environment,
                    {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("0"), password});
        // Taken before Return is sent, so the time xdotool takes to send it counts toward the
        // grids' part.
        const std::int64_t enter = steadyNs();
        if (typed && xdotool(environment, {QStringLiteral("key"), QStringLiteral("Return")})) {
            // Example: login at 400 ms after exec, Enter at 2000 ms, listed at 2900 ms gives ms
            // 400 + 900 = 1300 and loginShownMs 400.
            if (const auto listed = waitForMark(marks, "listed", 300000))
                result =
                    StartTime{double(*login - exec + *listed - enter) / 1e6, double(*login - exec) / 1e6};
        } else {
            std::fprintf(stderr,
                         "xdotool could not type into the login window: install the package xdotool\n");
        }
    }
    // Also printed after a typing failure, and when no login mark came within thirty seconds.
    if (!result)
        std::fprintf(stderr, "the program did not show its grids\n");
    // The child is ended whatever the outcome: terminate, then kill after ten seconds.
    child.terminate();
    if (!child.waitForFinished(10000)) {
        child.kill();
        child.waitForFinished(5000);
    }
    return result;
}
