#pragma once

#include <QString>
#include <QStringList>

class QApplication;

// The actions a user waits for, each measured in a process of its own that has just started the
// program (the main window open and painted, as after the login): the first try, then the median
// of the later tries, reported as figures on standard output.
QStringList benchActionNames();
int runBenchAction(QApplication& app, const QString& action, const QString& dir, int entries);

// Memory of a fresh process: at the end and at the peak with the main window and the export
// window open after a ten-year query, then the peak after a save.
int runBenchMemory(QApplication& app, const QString& dir);

constexpr int benchTenYearsOfDays = 3653;
