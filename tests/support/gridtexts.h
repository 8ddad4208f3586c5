#pragma once

#include "gridcontrol.h"

#include <QStringList>

// What a grid shows, as texts; free of the test library so the benchmarks can use it too.

// The texts of a grid column from firstRow down; row 0 is the header, so the default reads the data rows.
inline QStringList columnTexts(const GridControl& grid, int column, int firstRow = 1)
{
    QStringList texts;
    for (int row = firstRow; row < grid.rowCount(); ++row)
        texts << grid.cellText(row, column);
    return texts;
}

// The texts of a grid row, left to right.
inline QStringList rowTexts(const GridControl& grid, int row)
{
    QStringList cells;
    for (int column = 0; column < grid.columnCount(); ++column)
        cells << grid.cellText(row, column);
    return cells;
}
