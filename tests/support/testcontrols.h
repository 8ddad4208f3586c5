#pragma once

#include "gridcontrol.h"

#include <QComboBox>
#include <QString>
#include <QStringList>
#include <QTest>

// Controls read and driven as a user sees and uses them.

// The items of a drop-down list, top first.
inline QStringList comboItems(const QComboBox* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->itemText(i);
    return texts;
}

// A pick from the open list: the item becomes current and raises "item selected".
inline void pickItem(QComboBox* list, const QString& text)
{
    const int index = list->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    list->setCurrentIndex(index);
    emit list->activated(index);
}

// A pick with the arrow keys, one step at a time, each step raising "item selected".
inline void pickByKeyboard(QComboBox* list, int index)
{
    while (list->currentIndex() < index)
        QTest::keyClick(list, Qt::Key_Down);
    while (list->currentIndex() > index)
        QTest::keyClick(list, Qt::Key_Up);
}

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
