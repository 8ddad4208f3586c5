/*
 * Measuring helpers shared by the benches: times in ms, medians, and memory read from
 * /proc/self/status. A child process writes its figures with report as FIG lines, which
 * runForFigures in the parent collects into Figures by key.
 */
#include "benchmeasure.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <cstdio>

double msSince(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> values)
{
    // An even count takes the upper middle value: 1, 3, 5, 9 gives 5. An empty list gives 0.
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

namespace {

long statusMegabytes(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The value is in kB and is cut to whole MB by integer division, so 2,047,999 kB gives 1,999
    // MB; a missing file or field gives -1.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').first().toLong() / 1024;
    return -1;
}

} // namespace

long residentMegabytes()
{
    return statusMegabytes("VmRSS:");
}

long peakMegabytes()
{
    return statusMegabytes("VmHWM:");
}

void report(const QString& key, double value)
{
    std::printf("FIG %s %.3f\n", qPrintable(key), value);
    // Flushed at once, so each line reaches the parent's pipe even if the process ends abnormally
    // later.
    std::fflush(stdout);
}

void reportTries(const QString& key, double first, const std::vector<double>& later)
{
    report(key + QStringLiteral(".first"), first);
    if (!later.empty())
        report(key + QStringLiteral(".median"), median(later));
}

Figures runForFigures(const QString& program, const QStringList& arguments, const QStringList& environment)
{
    QProcess child;
    child.setEnvironment(environment);
    // Only standard error is forwarded; standard output is kept for parsing once the child ends.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, arguments);
    child.waitForFinished(-1);
    Figures figures;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        // Only lines of exactly three space-separated parts that start with FIG count; a repeated
        // key keeps its last value.
        if (parts.size() == 3 && parts[0] == "FIG")
            figures[QString::fromUtf8(parts[1])] = parts[2].toDouble();
    }
    // The figures read so far are returned even when the child failed; the failure only shows on
    // standard error.
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        std::fprintf(stderr, "%s %s ended badly (%d)\n", qPrintable(program),
                     qPrintable(arguments.join(u' ')), child.exitCode());
    return figures;
}
