#pragma once

#include "gridtexts.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QList>
#include <QPoint>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QTableView>
#include <QTest>
#include <QWidget>
#include <QWindow>

// Controls read and driven as a user sees and uses them.

// A control by its form name; a missing one stops the test program, naming it.
template <typename T> T* namedControl(const QObject* window, const QString& name)
{
    T* found = window ? window->findChild<T*>(name) : nullptr;
    if (!found)
        qFatal("no control %s", qPrintable(name));
    return found;
}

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

// Types a date into a date box over its whole text and presses Enter, as a user commits a date.
inline void typeDateAndPressEnter(QDateTimeEdit* box, const QString& date)
{
    box->selectAll();
    QTest::keyClicks(box, date);
    QTest::keyClick(box, Qt::Key_Return);
}

// Every window of a class that exists now, shown or not.
template <typename Window> QList<Window*> windowsOf()
{
    QList<Window*> found;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<Window*>(widget))
            found << window;
    return found;
}

// The window's icon as a desktop would show it: its image at 32 × 32, null when it has none.
inline QImage shownIcon(const QWidget* window)
{
    return window->windowIcon().pixmap(32, 32).toImage();
}

// A click delivered the way the window system delivers it, at a place in the control (its
// centre by default): a window that a modal window blocks, or that is disabled, takes nothing.
inline void clickAsUser(QWidget* control, QPoint at = {-1, -1})
{
    if (at == QPoint(-1, -1))
        at = control->rect().center();
    QWidget* window = control->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, control->mapTo(window, at));
}

// Types a text key by key, as a keyboard or an input method in full-width mode delivers it; any
// character goes (QTest::keyClicks takes Latin-1 only).
inline void typeText(QWidget* control, const QString& text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, control, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// A grid cell's place in the grid's view; row 0 is the header row when the grid has one.
inline QModelIndex modelIndex(GridControl& grid, int row, int column)
{
    const int firstDataRow = grid.view()->horizontalHeader()->isHidden() ? 0 : 1;
    return grid.view()->model()->index(row - firstDataRow, column);
}

inline QPoint cellCentre(GridControl& grid, int row, int column)
{
    return grid.view()->visualRect(modelIndex(grid, row, column)).center();
}

// A double click on a cell, which opens its editor.
inline void doubleClickCell(GridControl& grid, int row, int column)
{
    QWidget* viewport = grid.view()->viewport();
    const QPoint position = cellCentre(grid, row, column);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, position);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, position);
}

// The editor open on a cell, if any.
inline QWidget* editorAt(GridControl& grid, int row, int column)
{
    return grid.view()->indexWidget(modelIndex(grid, row, column));
}

// Opens a text or number cell's editor, types the text over what it holds and commits it with
// Enter, as a user does; returns once the grid has reported the edit finished.
inline void typeIntoCell(GridControl& grid, int row, int column, const QString& text)
{
    doubleClickCell(grid, row, column);
    auto* editor = qobject_cast<QLineEdit*>(editorAt(grid, row, column));
    QVERIFY2(editor, "no editor opened on the cell");
    editor->selectAll();
    typeText(editor, text);
    QCOMPARE(editor->text(), text);
    QSignalSpy finished(&grid, &GridControl::cellEditFinished);
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(finished.count(), 1);
}
