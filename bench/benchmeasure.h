#pragma once

#include <QElapsedTimer>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// Figures pass from a measuring child process to the table as lines on its standard output:
// "FIG key value", where value is in ms or MB.
using Figures = QMap<QString, double>;

double msSince(const QElapsedTimer& timer);
double median(std::vector<double> values);

// The process's memory in MB: now (VmRSS) and at its peak so far (VmHWM).
long residentMegabytes();
long peakMegabytes();

void report(const QString& key, double value);
// An action's first try in this fresh process and the median of its later tries.
void reportTries(const QString& key, double first, const std::vector<double>& later);

// Runs a program, waits for it and reads the figures it reports; the environment as given.
Figures runForFigures(const QString& program, const QStringList& arguments, const QStringList& environment);
