#pragma once

#include "gridcontrol.h"
#include "moneysum.h"

#include <QAbstractItemModel>
#include <QStringList>
#include <QTableView>

// What a grid shows, as texts; free of the test library so the benchmarks can use it too.

// The texts of a grid column from firstRow down; row 0 is the header, so the default reads the data rows.
inline QStringList columnTexts(const GridControl& grid, int column, int firstRow = 1)
{
    QStringList texts;
    for (int row = firstRow; row < grid.rowCount(); ++row)
        texts << grid.cellText(row, column);
    return texts;
}

// The sum a household would write under a column: every shown text added on paper.
inline QString sumOfShownTexts(const GridControl& grid, int column)
{
    MoneySum sum;
    for (const QString& text : columnTexts(grid, column))
        sum.add(text);
    return sum.text();
}

// The texts of a grid row, left to right.
inline QStringList rowTexts(const GridControl& grid, int row)
{
    QStringList cells;
    for (int column = 0; column < grid.columnCount(); ++column)
        cells << grid.cellText(row, column);
    return cells;
}

// Where a grid puts the texts of a column across their cells: Qt::AlignLeft, Qt::AlignHCenter or
// Qt::AlignRight. Read from the first shown data row, so the grid needs one.
inline Qt::Alignment columnAlignment(const GridControl& grid, int column)
{
    const QAbstractItemModel* model = grid.view()->model();
    return model->index(0, column).data(Qt::TextAlignmentRole).value<Qt::Alignment>() &
           Qt::AlignHorizontal_Mask;
}
