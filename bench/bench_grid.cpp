// The grid at the size we design for: a reload of 100,000 entries the way the main window does it
// (every row inserted at row 1, five text cells each), the view catching up, a paint, and emptying
// with clearDataRows. Runs with a skin-like application style sheet, as the program does. A 10,000
// row run beside it shows whether the cost grows linearly.

#include "gridcontrol.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTableView>
#include <algorithm>
#include <cstdio>

namespace {

// Applied to the whole application in main before either reload, so both row counts are inserted
// and painted under the same style rules.
const char* const skinLike = "QWidget { background: #f4f6f8; color: #202428; }"
                             "QTableView { gridline-color: #d5d9e0; selection-background-color: #5b8bd9; }"
                             "QTableView::item { padding: 2px; }"
                             "QHeaderView::section { background: #e8ecf0; border: 1px solid #d5d9e0; }";

double milliseconds(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

struct Timings
{
    double insert = 0;
    double catchUp = 0;
    double paint = 0;
    double clear = 0;
};

// Each call builds a fresh grid with only a header row, times the four phases in order, and checks
// the row counts after catch-up and after clearing.
Timings reload(int rows)
{
    GridControl grid(1, 5, true);
    const QStringList header{"日期", "记账人", "支出类别", "支出金额", "支出说明"};
    for (int column = 0; column < 5; ++column)
        grid.setCellText(0, column, header[column]);
    // The header's style, colour and column option are set before the timer starts, so they are
    // not part of any timing.
    grid.setBlockStyle(0, 0, 1, 5, 2);
    grid.setBlockColour(0, 0, 0, 4, 0xFFFFFF);
    grid.setColumnOption(3, 2);
    grid.resize(800, 600);
    grid.show();
    // Events from show and the first layout are handled here, so they do not land in the insert or
    // catch-up figures.
    QCoreApplication::processEvents();

    Timings timings;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rows; ++i) {
        // Every row goes in at row 1, just under the header, and pushes the earlier rows down; its
        // cells are then written at row 1.
        grid.insertRow(1);
        // The day is i % 28 + 1, padded to two digits, e.g. i = 30 gives "2026-01-03".
        grid.setCellText(1, 0, QStringLiteral("2026-01-%1").arg(i % 28 + 1, 2, 10, QLatin1Char('0')));
        grid.setCellText(1, 1, i % 2 ? QStringLiteral("张三") : QStringLiteral("李四"));
        grid.setCellText(1, 2, QStringLiteral("餐饮"));
        // For example, i = 1234 gives 234 / 10.0 = 23.4.
        grid.setCellText(1, 3, QString::number(i % 1000 / 10.0));
        grid.setCellText(1, 4, QStringLiteral("午饭和晚饭"));
    }
    timings.insert = milliseconds(timer);

    timer.restart();
    // Pending view updates from the inserts are handled here; afterwards the vertical header must
    // count exactly rows.
    QCoreApplication::processEvents();
    timings.catchUp = milliseconds(timer);
    if (grid.view()->verticalHeader()->count() != rows)
        std::printf("error: the view shows %d rows, not %d\n", grid.view()->verticalHeader()->count(), rows);

    timer.restart();
    // repaint paints the viewport synchronously, so the paint is timed directly.
    grid.view()->viewport()->repaint();
    timings.paint = milliseconds(timer);

    timer.restart();
    // The clear and the events it queues are timed together; only the header row should remain.
    grid.clearDataRows();
    QCoreApplication::processEvents();
    timings.clear = milliseconds(timer);

    if (grid.rowCount() != 1)
        std::printf("error: %d rows left after clearDataRows\n", grid.rowCount());
    return timings;
}

void report(int rows, const Timings& t)
{
    std::printf(
        "%7d rows: insert at row 1 %8.1f ms, view catch-up %7.1f ms, paint %6.1f ms, clear %7.1f ms\n", rows,
        t.insert, t.catchUp, t.paint, t.clear);
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setStyleSheet(QString::fromUtf8(skinLike));

    const Timings small = reload(10000);
    const Timings large = reload(100000);
    report(10000, small);
    report(100000, large);

    // The paint is left out of both totals, so growth compares insert, catch-up and clear only.
    const double smallTotal = small.insert + small.catchUp + small.clear;
    const double largeTotal = large.insert + large.catchUp + large.clear;
    // The max keeps a zero small total from dividing by zero; e.g. 200 ms and 2400 ms give 12x.
    const double growth = largeTotal / std::max(smallTotal, 0.001);
    std::printf("growth for 10x the rows: %.1fx (linear is about 10x, quadratic 100x)\n", growth);
    // Both limits must hold: under 3000 ms for 100,000 rows and under 30x growth; otherwise the
    // exit code is 1.
    const bool cheap = largeTotal < 3000 && growth < 30;
    if (cheap)
        std::printf("cheap: linear growth, 100,000 rows reloaded and cleared in %.0f ms\n", largeTotal);
    else
        std::printf("SLOW: the 100,000-row reload is not cheap\n");
    return cheap ? 0 : 1;
}
