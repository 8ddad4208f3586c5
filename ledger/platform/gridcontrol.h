#pragma once

#include "moneysum.h"

#include <QPoint>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class QPrinter;
class QTableView;

enum class ColumnKind { Text, Date, Number, DropDownList };

// Where a grid gets the texts of rows it was handed by record number: asked only when a cell is
// painted or read, so a load of many rows makes no text up front. It must give the same texts for
// as long as it lives.
class GridRowSource
{
public:
    virtual ~GridRowSource() = default;
    virtual QString cellText(int record, int column) const = 0;
    // The key of the stored record the row shows, kept with the row (see GridControl::rowKey).
    virtual std::optional<std::int64_t> rowKey(int record) const = 0;
    // Adds the records' cells of a column to its sum exactly as adding their texts would. A source
    // that holds the values behind the texts adds the values and spares making the texts.
    virtual void addToSum(std::span<const int> records, int column, MoneySum& sum) const;
};

// The program's grid: rows and columns counted from 0, every cell a text. With a header row, row 0
// holds the column titles and stays on top; data rows start at 1. A double click on a data cell
// edits it in the way of its column's kind, and every edited cell reads back in the program's
// date and number text forms.
class GridControl final : public QWidget
{
    Q_OBJECT

public:
    explicit GridControl(int rowCount, int columnCount, bool firstRowIsHeader, QWidget* parent = nullptr);
    ~GridControl() override;

    void setCellText(int row, int column, const QString& text);
    QString cellText(int row, int column) const;
    // Inserting at 1 puts a row on top of the data, at rowCount() appends; cheap at any size.
    void insertRow(int row);
    void deleteRow(int row);
    // Removes every data row below the header (or every row without one) in one step.
    void clearDataRows();
    // Inserts one row per record at `row`, in this order, with the source's texts; a cell written
    // later holds its own text, as in any other row. At rowCount() it appends.
    void insertRows(int row, std::shared_ptr<const GridRowSource> source, const std::vector<int>& records);
    int rowCount() const;
    int columnCount() const;
    // The exact sum of a column's texts over the data rows, a text that is no number counting
    // as 0: the total of an amount column as shown, written cells included.
    MoneySum columnSum(int column) const;
    // A data row may carry the key of the stored record it shows; never shown, kept with the row
    // through inserts, deletions and edits of its cells.
    void setRowKey(int row, std::optional<std::int64_t> key);
    std::optional<std::int64_t> rowKey(int row) const;

    // The cell the user last clicked or edited; -1 when there is none.
    int cursorRow() const;
    int cursorColumn() const;
    void setCursorCell(int row, int column);

    void setColumnKind(int column, ColumnKind kind);
    ColumnKind columnKind(int column) const;
    // One drop-down list per grid, offered by every column of the drop-down list kind.
    void clearDropDownList();
    void addDropDownItem(const QString& text);
    QStringList dropDownItems() const;

    void setColumnWidth(int column, int pixels);
    int columnWidth(int column) const;
    int gridWidth() const;
    // The width the columns can fill without a horizontal scroll bar, room kept for the vertical
    // scroll bar whether it shows yet or not.
    int columnRoomWidth() const;

    // The grid has one look, so a style applies to the whole grid whatever block it names:
    // 0 plain (grid lines), 1 list (no grid lines), 2 calm table (thin grid lines, alternating
    // rows); other numbers change nothing.
    void setBlockStyle(int firstRow, int firstColumn, int lastRow, int lastColumn, int style);
    // The cells' background; over row 0 of a grid with a header row it colours the header. The
    // value is a Windows colour, 0x00BBGGRR. Painted by the grid itself, so a skin cannot hide it.
    void setBlockColour(int firstRow, int firstColumn, int lastRow, int lastColumn, quint32 colour);
    // The column's text alignment: 0 left, 1 centred, 2 right (the amount column); others ignored.
    void setColumnOption(int column, int value);
    void clearBlock(int firstRow, int firstColumn, int lastRow, int lastColumn);
    // The result column shows, row by row and live, the first operand minus the second
    // (operation 2, the only one there is), as the exact decimal difference; an empty operand counts
    // as 0, and with both empty the result is empty. The program never writes the result column,
    // and the user cannot edit it.
    void setComputedColumn(int firstOperand, int secondOperand, int operation, int resultColumn);

    // Prints through the print dialog; false when the user cancels or printing fails.
    bool printGrid();
    // Renders the grid onto a printer that is already set up (landscape when the columns need it).
    bool printTo(QPrinter& printer) const;

    QTableView* view() const;

signals:
    // The user finished editing a cell; the cursor stands on it. Raised after the editor closed,
    // never for cells the program writes.
    void cellEditFinished();
    void leftButtonReleased();
    void rightButtonPressed(const QPoint& globalPosition);

private:
    class Private;
    std::unique_ptr<Private> d;
};
