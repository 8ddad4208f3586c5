#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <utility>

// A workbook of one worksheet, filled cell by cell and written as an .xlsx file for the desktop's
// spreadsheet program.
//
// Cells are written as a spreadsheet takes typed text: a text that is a decimal number as a
// whole becomes a number, a date text of the program's form ("yyyy-MM-dd", with or without
// " HH:mm:ss") a date shown in that same form, so the sheet can be summed and sorted; anything
// else stays text. An empty text leaves its cell empty.
class Workbook final
{
public:
    // A cell named by its column letters and row number, as "a1" or "D6"; row and column from 0.
    struct Cell
    {
        int row = 0;
        int column = 0;
        friend auto operator<=>(const Cell&, const Cell&) = default;
    };
    static std::optional<Cell> parseCellName(const QString& name);
    // The name of a cell in lower-case letters: row 5, column 3 is "d6".
    static QString cellName(int row, int column);

    // Sets every cell from the start cell to the end cell; an empty end names the start cell alone.
    // False when a name is not a cell name.
    bool setRange(const QString& startCell, const QString& endCell, const QString& text);
    QString cellText(const Cell& cell) const;

    // The title the file carries in its document properties.
    void setTitle(const QString& title) { m_title = title; }

    // Writes the file, replacing one that stands there. False with the reason on failure.
    bool save(const QString& path, QString* error = nullptr) const;

private:
    std::map<Cell, QString> m_cells;
    QString m_title;
};

// The desktop's spreadsheet program, which the workbook is handed to.
namespace SpreadsheetProgram {

// Whether the desktop has a program set up for .xlsx files.
bool isInstalled();
// Opens the file in that program without waiting for it; false when it cannot be started.
bool open(const QString& path);

// The one owner-only folder of the user's cache that exported workbooks are written to.
QString exportFolder();
// A new owner-only folder in the export folder, for a workbook handed to another program. The
// folders of earlier exports are removed now, not when the program is done with the file: the
// other program may read it long after. Empty on failure.
QString newPrivateFolder();

// Test seam: while set, nothing is detected or started; isInstalled gives `installed`, and open
// records the path and gives `opens`.
struct StandIn
{
    bool installed = true;
    bool opens = true;
    QStringList opened;
};
void setStandInForTests(StandIn* standIn);

} // namespace SpreadsheetProgram
