/*
 * Qt Test cases for GridControl, a table of text cells shown through a QTableView, covering row
 * insertion and deletion, row keys, rows read lazily from a GridRowSource, column sums, computed
 * columns, the cursor, in-place editors, styling and printing. Grid rows count the header as row 0
 * when the grid has one, while the view's model holds only data rows, so model row r is grid row r
 * + 1 there and equals the grid row in a headerless grid. Most interaction tests build an
 * ExpenseGrid, a shown five-column grid with a header and one filled data row, then drive it with
 * QTest mouse and key events and watch it with QSignalSpy. An edit ends in cellEditFinished, which
 * the tests expect to arrive queued after the editor has closed, so they wait with QTRY_COMPARE or
 * settle(). Print tests write PDFs into a temporary directory and read them back with pdftotext,
 * skipping when it is absent, and cleanup() resets the application style sheet and the fixed clock
 * after every test.
 */
#include "clock.h"
#include "gridcontrol.h"
#include "gridtexts.h"
#include "showntext.h"
#include "testcontrols.h"
#include "testfiles.h"
#include "textforms.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QPrinter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>

namespace {

// The five header texts of the expense layout; the print tests expect each printed page to begin
// with them joined in this order.
const QStringList headerTexts{QStringLiteral("日期"), QStringLiteral("记账人"), QStringLiteral("支出类别"),
                              QStringLiteral("支出金额"), QStringLiteral("支出说明")};

// Writes into grid row 0, which is the header only in a grid made with one; with fewer than five
// columns the surplus writes fall outside the grid, which invalidRowOperationsChangeNothing
// expects to be dropped.
void fillHeader(GridControl& grid)
{
    for (int column = 0; column < headerTexts.size(); ++column)
        grid.setCellText(0, column, headerTexts[column]);
}

// An open in-place editor is a visible child of the viewport; a closed one is hidden at once.
bool editorOpen(GridControl& grid)
{
    // Only direct children are searched, so an editor's inner widgets are not counted separately;
    // any visible direct child counts as an open editor.
    const auto children = grid.view()->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    return std::any_of(children.cbegin(), children.cend(), [](const QWidget* w) { return w->isVisible(); });
}

// Runs three rounds of the event loop so that work queued by the events of one round is also done
// before a check reads the grid.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// The colour actually painted a few pixels inside the top-left corner of a rectangle of the grid.
QColor paintedColour(const QImage& image, const QWidget& grid, const QWidget& from, const QRect& rect)
{
    // The 3-pixel offset keeps the sample off the border and grid line at the rectangle's edge;
    // mapTo brings the point into grid coordinates because the image is a grab of the whole grid.
    const QPoint inside = from.mapTo(&grid, rect.topLeft() + QPoint(3, 3));
    // Grabbed images are in device pixels, so the logical point is scaled: at a ratio of 2 the
    // logical point (10, 10) reads pixel (20, 20).
    return image.pixelColor(inside * image.devicePixelRatio());
}

// A main-window-like grid: header row plus the kinds of the expense grid.
struct ExpenseGrid
{
    // Starts as the header row alone over five columns; the constructor adds the single data row.
    GridControl grid{1, 5, true};

    // Columns 2 and 4 keep the default kind, which the editor tests expect to open a plain
    // QLineEdit.
    ExpenseGrid()
    {
        fillHeader(grid);
        grid.setColumnKind(0, ColumnKind::Date);
        grid.setColumnKind(1, ColumnKind::DropDownList);
        grid.setColumnKind(3, ColumnKind::Number);
        grid.addDropDownItem(QStringLiteral("张三"));
        grid.addDropDownItem(QStringLiteral("李四"));
        grid.addDropDownItem(QStringLiteral("王五"));
        // The size is set before the row goes in and before show, so cell centres for mouse events
        // lie inside the viewport and empty space stays below the rows.
        grid.resize(640, 300);
        // The data row is row 1; later tests rely on its texts: "李四" as the drop-down's starting
        // item, "餐饮" as the text cell, "12.5" as the printed amount.
        grid.insertRow(1);
        grid.setCellText(1, 0, QStringLiteral("2023-05-06"));
        grid.setCellText(1, 1, QStringLiteral("李四"));
        grid.setCellText(1, 2, QStringLiteral("餐饮"));
        grid.setCellText(1, 3, QStringLiteral("12.5"));
        grid.setCellText(1, 4, QStringLiteral("午饭"));
        // Shown so the view lays out cells and receives the synthetic mouse and key events.
        grid.show();
    }
};

using EditorAction = std::function<void(QWidget* editor)>;

// Record r's cell c reads "r:c"; counts how often it was asked.
class CountingSource final : public GridRowSource
{
public:
    // Each call is counted, so a test can show that inserted rows make no text until a cell is
    // actually asked for.
    QString cellText(int record, int column) const override
    {
        ++asked;
        return QStringLiteral("%1:%2").arg(record).arg(column);
    }
    // Keys are offset by 1000 so they never equal record numbers; record 3 has key 1003.
    std::optional<std::int64_t> rowKey(int record) const override { return 1000 + record; }
    // Mutable because cellText is const yet must count.
    mutable int asked = 0;
};

// Record r holds an amount: its column 3 shows the program's text of it and adds the value to a
// sum; its other cells read "r:c" (no number) and are summed by their texts.
class AmountSource final : public GridRowSource
{
public:
    // Record numbers index this vector directly, so every record passed to the grid must be below
    // amounts.size().
    explicit AmountSource(std::vector<double> amounts) : amounts(std::move(amounts)) {}
    QString cellText(int record, int column) const override
    {
        // Column 3 texts are made by amountToText and counted; the sum test expects this count to
        // stay 0, which proves sums use the values, not their texts.
        if (column == 3) {
            ++askedForAmountText;
            return amountToText(amount(record));
        }
        return QStringLiteral("%1:%2").arg(record).arg(column);
    }
    // The key is the record number itself.
    std::optional<std::int64_t> rowKey(int record) const override { return record; }
    // For column 3 each record's value goes into the sum as is and is counted; other columns fall
    // back to the base class, which sums texts, and "r:c" texts are no numbers.
    void addToSum(std::span<const int> records, int column, MoneySum& sum) const override
    {
        if (column != 3)
            return GridRowSource::addToSum(records, column, sum);
        for (const int record : records) {
            ++summedValues;
            sum.addAmount(amount(record));
        }
    }
    double amount(int record) const { return amounts[std::size_t(record)]; }

    std::vector<double> amounts;
    // Both counters are mutable because the const overrides raise them; tests may reset them
    // between checks.
    mutable int askedForAmountText = 0;
    mutable int summedValues = 0;
};

} // namespace

// Qt Test runs each private slot as one test and calls cleanup() after each; a slot ending in
// _data fills the table that its namesake reads with QFETCH.
class TestGridControl final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void insertsDeletesAndAppendsKeepOrder();
    void linesShowOnOneRowAndWholeInTheTooltip();
    void hugeTextsAreShownCut();
    void rowKeysStayWithTheirRows();
    void gridWithoutHeaderUsesRowZeroForData();
    void clearDataRowsKeepsHeader();
    void rowsFromASourceShowItsTextsWhenAsked();
    void sourceRowsKeepKeysAndTextsThroughEditsAndDeletions();
    void columnSumAddsTheShownAmounts();
    void columnSumOfTextsAndComputedCells();
    void viewShowsHeaderAndDataAfterBulkChanges();
    void invalidRowOperationsChangeNothing();

    void cursorIsMinusOneWhenNone();
    void cursorFollowsRowChanges_data();
    void cursorFollowsRowChanges();
    void leftPressSetsCursorAndReleaseSignals();
    void rightPressOnCellMovesCursorAndSignals();
    void rightPressBelowRowsLeavesCursor();
    void arrowKeysMoveCursorButFocusDoesNot();

    void computedColumnFollowsOperands_data();
    void computedColumnFollowsOperands();
    void computedColumnUpdatesViewLive();
    void computedColumnIsNeitherWrittenNorEdited();

    void editorCommitsProgramForm_data();
    void editorCommitsProgramForm();
    void dateEditorStartsFromCellOrToday();
    void numberEditorHandsOverWhatWasTyped_data();
    void numberEditorHandsOverWhatWasTyped();
    void dropDownEditorOffersExactlyTheGridItems();
    void editFinishedHandlerMayRefillTheGrid();
    void cancelledEditRaisesNothing();
    void programWritesRaiseNothing();
    void singleClickAndTypingDoNotEdit();
    void disabledGridTakesNoInput();

    void widthsAlignmentAndStyle();
    void blockColourSurvivesAppStyleSheet();

    void printsChineseHeaderOnEveryPage();
    void printTurnsLandscapeForWideGrids();
    void printWrapsLongTextsAndKeepsEachRowOnOnePage();
    void aRowTallerThanAPageRunsOnOverTheNextPages();
    void printedNumbersStandRightWhereTheColumnSaysSo();
    void printGridReturnsFalseWhenCancelled();
};

void TestGridControl::cleanup()
{
    // Reset after every test, even one that returned early on a failure, so the magenta style
    // sheet of blockColourSurvivesAppStyleSheet and the fixed clock of
    // dateEditorStartsFromCellOrToday reach no later test.
    qApp->setStyleSheet(QString());
    Clock::setFixed(std::nullopt);
}

void TestGridControl::linesShowOnOneRowAndWholeInTheTooltip()
{
    GridControl grid(1, 5, true);
    fillHeader(grid);
    grid.insertRow(1);
    grid.insertRow(1);
    grid.setCellText(1, 4, QStringLiteral("地铁\n往返\r\n's"));
    grid.setCellText(2, 4, QStringLiteral("午饭"));
    const QAbstractItemModel* model = grid.view()->model();
    // Grid row 1 is model row 0; each line-break character is shown as one space, so "\n" gives
    // one space and "\r\n" two, as in "往返  's".
    QCOMPARE(model->index(0, 4).data(Qt::DisplayRole).toString(), QStringLiteral("地铁 往返  's"));
    // The tooltip carries the untouched text with its line breaks.
    QCOMPARE(model->index(0, 4).data(Qt::ToolTipRole).toString(), QStringLiteral("地铁\n往返\r\n's"));
    QCOMPARE(grid.cellText(1, 4), QStringLiteral("地铁\n往返\r\n's"));
    // A one-line text needs no tooltip; rows keep one height.
    QCOMPARE(model->index(1, 4).data(Qt::DisplayRole).toString(), QStringLiteral("午饭"));
    // No tooltip value at all for a one-line text, and both rows keep the same height.
    QVERIFY(!model->index(1, 4).data(Qt::ToolTipRole).isValid());
    QCOMPARE(grid.view()->rowHeight(0), grid.view()->rowHeight(1));
}

void TestGridControl::hugeTextsAreShownCut()
{
    GridControl grid(1, 5, true);
    grid.insertRow(1);
    // shownTextLimit x's followed by "\nmore", so the text is longer than the limit.
    const QString huge = QString(shownTextLimit, u'x') + QStringLiteral("\nmore");
    grid.setCellText(1, 4, huge);
    const QAbstractItemModel* model = grid.view()->model();
    const QString shown = model->index(0, 4).data(Qt::DisplayRole).toString();
    // The shown text is the first shownTextLimit characters plus one "…"; were the limit 10, ten
    // x's and the ellipsis make 11 characters.
    QCOMPARE(shown.size(), shownTextLimit + 1);
    QVERIFY(shown.endsWith(QStringLiteral("x…")));
    // The tooltip repeats the cut text, not the full one.
    QCOMPARE(model->index(0, 4).data(Qt::ToolTipRole).toString(), shown);
    // The stored text stays whole; cellText returns all of it.
    QCOMPARE(grid.cellText(1, 4), huge); // only the showing is cut
    // Just at the limit nothing is cut.
    grid.setCellText(1, 4, QString(shownTextLimit, u'y'));
    // A text of exactly shownTextLimit characters is shown as it is, with no ellipsis.
    QCOMPARE(model->index(0, 4).data(Qt::DisplayRole).toString(), QString(shownTextLimit, u'y'));
}

void TestGridControl::insertsDeletesAndAppendsKeepOrder()
{
    GridControl grid(1, 5, true);
    fillHeader(grid);
    // Each text goes in at row 1 and pushes the earlier ones down, so the last inserted ends up
    // first: c, b, a.
    for (const QString& text : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
        grid.insertRow(1);
        grid.setCellText(1, 0, text);
    }
    QCOMPARE(columnTexts(grid, 0), (QStringList{"c", "b", "a"}));

    // Inserting at rowCount() appends: with header plus three rows that is row 4, below "a".
    grid.insertRow(grid.rowCount());
    grid.setCellText(grid.rowCount() - 1, 0, QStringLiteral("end"));
    // Row 2 lies between "c" and "b"; five data rows plus the header make rowCount 6.
    grid.insertRow(2);
    grid.setCellText(2, 0, QStringLiteral("mid"));
    QCOMPARE(columnTexts(grid, 0), (QStringList{"c", "mid", "b", "a", "end"}));
    QCOMPARE(grid.rowCount(), 6);

    // Trace: deleting row 1 drops "c" leaving mid, b, a, end; deleting the last drops "end";
    // deleting row 2 then drops "b", leaving mid, a.
    grid.deleteRow(1);
    grid.deleteRow(grid.rowCount() - 1);
    grid.deleteRow(2);
    QCOMPARE(columnTexts(grid, 0), (QStringList{"mid", "a"}));
    QCOMPARE(grid.rowCount(), 3);
    QCOMPARE(grid.cellText(0, 0), QStringLiteral("日期"));
    QCOMPARE(grid.columnCount(), 5);

    // Emptying by deleting row 1 rowCount - 1 times, the way the windows do it.
    for (int n = grid.rowCount() - 1; n > 0; --n)
        grid.deleteRow(1);
    // The loop bound was taken before the first deletion, so it deletes exactly the data rows and
    // leaves the header.
    QCOMPARE(grid.rowCount(), 1);
    QCOMPARE(grid.cellText(0, 4), QStringLiteral("支出说明"));
}

void TestGridControl::rowKeysStayWithTheirRows()
{
    GridControl grid(1, 5, true);
    fillHeader(grid);
    // Each key's row goes in at row 1, so the finished order is 30, 20, 10.
    for (const std::int64_t key : {10, 20, 30}) {
        grid.insertRow(1);
        grid.setRowKey(1, key);
        grid.setCellText(1, 0, QString::number(key));
    }
    // The keyless row sits between 30 and 20, at row 2.
    grid.insertRow(2); // a row the program gives no key
    QCOMPARE(grid.rowKey(1), std::optional<std::int64_t>(30));
    QCOMPARE(grid.rowKey(2), std::nullopt);
    QCOMPARE(grid.rowKey(3), std::optional<std::int64_t>(20));
    // Cell texts, an edit's among them, leave the key alone; deletions move it with its row.
    grid.setCellText(3, 0, QStringLiteral("edited"));
    // Two deletions at row 1 remove key 30 and the keyless row, leaving 20 and 10 in rows 1 and 2.
    grid.deleteRow(1);
    grid.deleteRow(1);
    QCOMPARE(grid.rowKey(1), std::optional<std::int64_t>(20));
    QCOMPARE(grid.rowKey(2), std::optional<std::int64_t>(10));
    // The header and rows that do not exist carry none.
    QCOMPARE(grid.rowKey(0), std::nullopt);
    QCOMPARE(grid.rowKey(3), std::nullopt);
    // The header refuses a key.
    grid.setRowKey(0, 99);
    QCOMPARE(grid.rowKey(0), std::nullopt);
    // After clearing, a new row at the same position carries no key from before.
    grid.clearDataRows();
    grid.insertRow(1);
    QCOMPARE(grid.rowKey(1), std::nullopt);
}

void TestGridControl::gridWithoutHeaderUsesRowZeroForData()
{
    // Without a header all five rows are data from row 0, both view headers are hidden and model
    // rows equal grid rows.
    GridControl grid(5, 6, false);
    QCOMPARE(grid.rowCount(), 5);
    grid.setCellText(0, 0, QStringLiteral("总计支出："));
    grid.setCellText(4, 2, QStringLiteral("上年收入："));
    QCOMPARE(grid.cellText(0, 0), QStringLiteral("总计支出："));
    QCOMPARE(grid.cellText(4, 2), QStringLiteral("上年收入："));
    QVERIFY(grid.view()->horizontalHeader()->isHidden());
    QVERIFY(grid.view()->verticalHeader()->isHidden());
    QCOMPARE(grid.view()->model()->rowCount(), 5);
    QCOMPARE(grid.view()->model()->index(0, 0).data().toString(), QStringLiteral("总计支出："));

    // Without a header, inserting at row 0 is allowed and pushes the old row 0 down to row 1.
    grid.insertRow(0);
    QCOMPARE(grid.cellText(1, 0), QStringLiteral("总计支出："));
    // Clearing removes every row, row 0 included, since none is a header; asking a missing row
    // gives an empty text.
    grid.clearDataRows();
    QCOMPARE(grid.rowCount(), 0);
    QCOMPARE(grid.cellText(0, 0), QString());
}

void TestGridControl::rowsFromASourceShowItsTextsWhenAsked()
{
    GridControl grid(1, 5, true);
    fillHeader(grid);
    auto source = std::make_shared<CountingSource>();
    // Records run in reverse, records[i] = 99999 - i, so row 1 shows record 99999 and row 100000
    // shows record 0.
    std::vector<int> records(100000);
    for (int i = 0; i < int(records.size()); ++i)
        records[std::size_t(i)] = int(records.size()) - 1 - i;
    // The grid keeps the shared source and adds one row per record, in the order given.
    grid.insertRows(1, source, records);
    QCOMPARE(grid.rowCount(), 100001);
    QCOMPARE(source->asked, 0); // no text is made before it is needed
    QCOMPARE(grid.cellText(1, 0), QStringLiteral("99999:0"));
    QCOMPARE(grid.cellText(100000, 4), QStringLiteral("0:4"));
    // Exactly the two texts asked for were made.
    QCOMPARE(source->asked, 2);
    QCOMPARE(grid.cellText(0, 0), headerTexts[0]);

    // Such rows behave as any other: rows go in above them, a written cell keeps its own text,
    // deleting moves the rest up.
    grid.insertRow(1);
    grid.setCellText(1, 0, QStringLiteral("own"));
    // A written cell replaces the source text of that one cell only; its other cells still read
    // "99999:c".
    grid.setCellText(2, 3, QStringLiteral("12.5"));
    QCOMPARE(rowTexts(grid, 1), (QStringList{"own", "", "", "", ""}));
    QCOMPARE(grid.rowKey(1), std::nullopt);
    QCOMPARE(grid.rowKey(2), std::optional<std::int64_t>(1000 + 99999));
    QCOMPARE(rowTexts(grid, 2), (QStringList{"99999:0", "99999:1", "99999:2", "12.5", "99999:4"}));
    // Arguments are first row, first column, last row, last column, inclusive: row 3's columns 1
    // and 2 become empty while columns 0, 3 and 4 keep the source texts.
    grid.clearBlock(3, 1, 3, 2);
    QCOMPARE(rowTexts(grid, 3), (QStringList{"99998:0", "", "", "99998:3", "99998:4"}));
    // Removing row 2 (record 99999 with its written amount) brings record 99998 up and the count
    // back to 100001.
    grid.deleteRow(2);
    QCOMPARE(grid.cellText(2, 0), QStringLiteral("99998:0"));
    QCOMPARE(grid.rowCount(), 100001);
    // More rows go in between, in the order given; the cursor stays on its cell.
    grid.setCursorCell(2, 1);
    // Two rows go in at row 2 in order 7, 5, and the cursor on record 99998 moves from row 2 to
    // row 4.
    grid.insertRows(2, std::make_shared<CountingSource>(), {7, 5});
    QCOMPARE(columnTexts(grid, 0).mid(0, 4), (QStringList{"own", "7:0", "5:0", "99998:0"}));
    QCOMPARE(grid.cursorRow(), 4);
    // Removing both inserted rows brings record 99998 back to row 2.
    grid.deleteRow(2);
    grid.deleteRow(2);

    // The view shows them after the bulk change.
    grid.resize(600, 400);
    grid.show();
    QCoreApplication::processEvents();
    // The model holds every data row but not the header: 100001 grid rows, 100000 model rows.
    QCOMPARE(grid.view()->model()->rowCount(), 100000);
    // Model row 2 is grid row 3: row 1 "own", row 2 record 99998, row 3 record 99997.
    QCOMPARE(grid.view()->model()->index(2, 4).data().toString(), QStringLiteral("99997:4"));

    grid.clearDataRows();
    QCOMPARE(grid.rowCount(), 1);
    // A use count of 1 means only this local pointer remains once the rows are gone.
    QCOMPARE(source.use_count(), 1); // the grid lets go of the source with its rows
}

void TestGridControl::sourceRowsKeepKeysAndTextsThroughEditsAndDeletions()
{
    GridControl grid(1, 5, true);
    fillHeader(grid);
    // Records 0 to 3 fill rows 1 to 4; the test source gives keys 1000 to 1003.
    grid.insertRows(1, std::make_shared<CountingSource>(), {0, 1, 2, 3});
    grid.setRowKey(1, 7);                        // record 0 carries a key the program set
    grid.setCellText(2, 0, QStringLiteral("x")); // record 1 holds its own texts
    grid.setCellText(3, 0, QStringLiteral("y")); // record 2 as well
    // Deleting row 2 drops record 1, then row 1 drops record 0 with its key 7, leaving record 2
    // ("y") and record 3 in rows 1 and 2.
    grid.deleteRow(2);
    grid.deleteRow(1);
    // Rows made afterwards start afresh, whatever the deleted rows held.
    grid.insertRow(1);
    grid.insertRow(1);
    grid.setCellText(1, 1, QStringLiteral("new"));
    grid.setRowKey(2, 5);
    QCOMPARE(columnTexts(grid, 0), (QStringList{"", "", "y", "3:0"}));
    QCOMPARE(columnTexts(grid, 1), (QStringList{"new", "", "2:1", "3:1"}));
    QCOMPARE(grid.rowKey(1), std::nullopt);
    QCOMPARE(grid.rowKey(2), std::optional<std::int64_t>(5));
    QCOMPARE(grid.rowKey(3), std::optional<std::int64_t>(1002));
    QCOMPARE(grid.rowKey(4), std::optional<std::int64_t>(1003));
    // Clearing the key of a source row hides the source's key too.
    grid.setRowKey(3, std::nullopt);
    grid.setCellText(3, 4, QStringLiteral("z"));
    QCOMPARE(grid.rowKey(3), std::nullopt);
    // Row 3 keeps its written "y", its source texts for columns 1 to 3 and the new "z", while its
    // key stays cleared.
    QCOMPARE(rowTexts(grid, 3), (QStringList{"y", "2:1", "2:2", "2:3", "z"}));
}

void TestGridControl::columnSumAddsTheShownAmounts()
{
    GridControl grid(1, 5, true);
    fillHeader(grid);
    // The header's "1000" must not be added.
    grid.setCellText(0, 3, QStringLiteral("1000")); // a header is never an amount
    auto source =
        std::make_shared<AmountSource>(std::vector<double>{0.1, 12.5, -0.25, 200000.01, 0.1, 0.0, 3.3});
    // Rows 1 to 7 show records 6 down to 0, that is 3.3, 0, 0.1, 200000.01, -0.25, 12.5, 0.1,
    // which add up to 200015.76.
    grid.insertRows(1, source, {6, 5, 4, 3, 2, 1, 0});
    QCOMPARE(grid.columnSum(3).text(), QStringLiteral("200015.76"));
    // Rows nobody wrote add their source's values, no text made for it.
    QCOMPARE(source->summedValues, 7);
    QCOMPARE(source->askedForAmountText, 0);

    // Written cells add what they show: a program write, a user's edit, an emptied cell, a
    // row of the program's own, and a deleted row adds nothing.
    grid.setCellText(1, 3, QStringLiteral("1.05")); // was 3.3
    QVERIFY(
        grid.view()->model()->setData(modelIndex(grid, 2, 3), QStringLiteral("2.5"), Qt::EditRole)); // was 0
    grid.clearBlock(3, 3, 3, 3); // was 0.1
    grid.insertRow(grid.rowCount());
    grid.setCellText(grid.rowCount() - 1, 3, QStringLiteral("-0.3"));
    // The empty row at 1 shifts everything down one, so the 12.5 row moves from 6 to 7 and the
    // next line deletes it.
    grid.insertRow(1); // a row with no amount at all
    grid.deleteRow(7); // was 12.5
    // 1.05 + 2.5 + 200000.01 - 0.25 + 0.1 - 0.3 = 200003.11.
    QCOMPARE(grid.columnSum(3).text(), QStringLiteral("200003.11"));
    QCOMPARE(grid.columnSum(3).text(), sumOfShownTexts(grid, 3));
    source->summedValues = 0;
    grid.columnSum(3);
    // Only rows whose amount cell was never written, emptied or deleted still take their value
    // from the source.
    QCOMPARE(source->summedValues, 3); // the rows left untouched: -0.25, 200000.01 and 0.1

    // Random amounts: the sum is always that of the texts as shown.
    QRandomGenerator random(11);
    std::vector<double> amounts;
    std::vector<int> records;
    for (int i = 0; i < 500; ++i) {
        // bounded(2000000) yields 0 to 1999999, so cents range from -500000 to 1499999, amounts
        // from -5000.00 to 14999.99.
        const double cents = double(random.bounded(2000000) - 500000);
        // Even entries are rounded through float, so the double is not the nearest one to its cent
        // text; the sum must still equal the sum of the shown texts.
        amounts.push_back(i % 2 ? cents / 100 : double(float(cents / 100)));
        records.push_back(i);
    }
    grid.clearDataRows();
    grid.insertRows(1, std::make_shared<AmountSource>(amounts), records);
    QCOMPARE(grid.columnSum(3).text(), sumOfShownTexts(grid, 3));
    grid.clearDataRows();
    // A grid with no data rows sums to the text "0".
    QCOMPARE(grid.columnSum(3).text(), QStringLiteral("0"));
}

void TestGridControl::columnSumOfTextsAndComputedCells()
{
    GridControl grid(1, 5, true);
    fillHeader(grid);
    // As in computedColumnFollowsOperands, the first two arguments are the operands and the last
    // the result column, so column 4 shows column 2 minus column 3.
    grid.setComputedColumn(2, 3, 2, 4);
    const QStringList seconds{"0.1", "", "abc", "-2.25", "1000"};
    const QStringList thirds{"0.2", "0.3", "1", "", ""};
    // Each row goes in at row 1, so the rows end up reversed; the sums do not depend on order.
    for (int i = 0; i < int(seconds.size()); ++i) {
        grid.insertRow(1);
        grid.setCellText(1, 2, seconds[i]);
        grid.setCellText(1, 3, thirds[i]);
    }
    // A source without values of its own adds its texts; "r:c" is no number.
    grid.insertRows(1, std::make_shared<CountingSource>(), {1, 2});
    for (const int column : {0, 2, 3, 4})
        QCOMPARE(grid.columnSum(column).text(), sumOfShownTexts(grid, column));
    // Column 2: 0.1 - 2.25 + 1000 = 997.85; the empty cell and "abc" add nothing.
    QCOMPARE(grid.columnSum(2).text(), QStringLiteral("997.85"));
    // Column 4 is column 2's sum less column 3's 0.2 + 0.3 + 1 = 1.5: 997.85 - 1.5 = 996.35.
    QCOMPARE(grid.columnSum(4).text(), QStringLiteral("996.35"));
    // A column past the last one and a negative column both sum to "0".
    QCOMPARE(grid.columnSum(5).text(), QStringLiteral("0"));
    QCOMPARE(grid.columnSum(-1).text(), QStringLiteral("0"));
}

void TestGridControl::clearDataRowsKeepsHeader()
{
    GridControl grid(1, 5, true);
    fillHeader(grid);
    for (int i = 0; i < 1000; ++i) {
        grid.insertRow(1);
        grid.setCellText(1, 3, QString::number(i));
    }
    // The cursor is put on a data row so the clear can be seen to drop it.
    grid.setCursorCell(10, 3);
    grid.clearDataRows();
    QCOMPARE(grid.rowCount(), 1);
    QCOMPARE(grid.cellText(0, 3), QStringLiteral("支出金额"));
    QCOMPARE(grid.cellText(1, 3), QString());
    QCOMPARE(grid.cursorRow(), -1);
    QCOMPARE(grid.view()->model()->rowCount(), 0);

    // A row added after the clear starts empty, and only it is listed.
    grid.insertRow(1);
    grid.setCellText(1, 3, QStringLiteral("7"));
    QCOMPARE(columnTexts(grid, 3), QStringList{"7"});
}

void TestGridControl::viewShowsHeaderAndDataAfterBulkChanges()
{
    GridControl grid(1, 5, true);
    fillHeader(grid);
    grid.show();
    // Each number goes in at row 1 while the view is shown, so after the loop row 1 reads "299"
    // and row 2 "298".
    for (int i = 0; i < 300; ++i) {
        grid.insertRow(1);
        grid.setCellText(1, 4, QString::number(i));
        // The grid answers at once, before the view heard of anything.
        QCOMPARE(grid.rowCount(), i + 2);
        QCOMPARE(grid.cellText(1, 4), QString::number(i));
    }
    // Deleting row 2 drops "298", so model rows 0 and 1 read "299" and "297".
    grid.deleteRow(2);
    QTableView* view = grid.view();
    QAbstractItemModel* model = view->model();
    QCOMPARE(model->rowCount(), grid.rowCount() - 1);
    QCOMPARE(model->index(0, 4).data().toString(), QStringLiteral("299"));
    QCOMPARE(model->index(1, 4).data().toString(), QStringLiteral("297"));
    QVERIFY(!view->horizontalHeader()->isHidden());
    QCOMPARE(view->horizontalHeader()->count(), 5);
    QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("支出类别"));
    // A fixed vertical section size keeps every row at one height.
    QCOMPARE(view->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);

    // A program write after the view caught up is reported to it as a cell change.
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    grid.setCellText(5, 1, QStringLiteral("张三"));
    QCOMPARE(changed.count(), 1);
    // Grid row 5 is model row 4 because the header is not a model row.
    QCOMPARE(changed.first().at(0).value<QModelIndex>().row(), 4);
    QCOMPARE(model->index(4, 1).data().toString(), QStringLiteral("张三"));
}

void TestGridControl::invalidRowOperationsChangeNothing()
{
    // Three columns, so fillHeader's writes to columns 3 and 4 fall outside the grid.
    GridControl grid(1, 3, true);
    fillHeader(grid);
    grid.insertRow(1);
    grid.setCellText(1, 0, QStringLiteral("x"));
    // Each call below is out of range and must change nothing: the header row, rows past the end,
    // a negative row, inserting above the header, inserting past rowCount, and writes to a missing
    // row or column.
    grid.deleteRow(0); // the header stays
    grid.deleteRow(5);
    grid.deleteRow(-1);
    grid.insertRow(0);
    grid.insertRow(7);
    grid.setCellText(9, 0, QStringLiteral("lost"));
    grid.setCellText(1, 9, QStringLiteral("lost"));
    QCOMPARE(grid.rowCount(), 2);
    QCOMPARE(grid.cellText(0, 0), QStringLiteral("日期"));
    QCOMPARE(grid.cellText(1, 0), QStringLiteral("x"));
    QCOMPARE(grid.cellText(9, 0), QString());
}

void TestGridControl::cursorIsMinusOneWhenNone()
{
    // Only the header: no data row for the cursor to rest on.
    GridControl empty(1, 5, true);
    QCOMPARE(empty.cursorRow(), -1);
    QCOMPARE(empty.cursorColumn(), -1);
    empty.setCursorCell(1, 0); // no such data row
    QCOMPARE(empty.cursorRow(), -1);
    empty.setCursorCell(0, 0); // the header is no data cell
    QCOMPARE(empty.cursorRow(), -1);

    // Four rows are the header plus data rows 1 to 3; view row 1 is grid row 2.
    GridControl filled(4, 5, true);
    QCOMPARE(filled.cursorRow(), -1);
    filled.setCursorCell(2, 3);
    QCOMPARE(filled.cursorRow(), 2);
    QCOMPARE(filled.cursorColumn(), 3);
    QCOMPARE(filled.view()->currentIndex().row(), 1);
}

void TestGridControl::cursorFollowsRowChanges_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("expectedCursorRow");
    // The cursor starts on row 3 of a grid with data rows 1..5.
    QTest::newRow("delete the cursor row") << "delete" << 3 << -1;
    QTest::newRow("delete a row above") << "delete" << 1 << 2;
    QTest::newRow("delete a row below") << "delete" << 5 << 3;
    QTest::newRow("insert on top") << "insert" << 1 << 4;
    QTest::newRow("insert at the cursor") << "insert" << 3 << 4;
    QTest::newRow("append") << "insert" << 6 << 3;
    QTest::newRow("clear") << "clear" << 0 << -1;
}

void TestGridControl::cursorFollowsRowChanges()
{
    QFETCH(QString, operation);
    QFETCH(int, row);
    QFETCH(int, expectedCursorRow);
    // Six rows are the header plus rows 1 to 5, each marked with its own number so the checks can
    // tell the cursor still sits on entry "3".
    GridControl grid(6, 3, true);
    for (int r = 1; r < 6; ++r)
        grid.setCellText(r, 0, QString::number(r));
    grid.setCursorCell(3, 2);
    if (operation == u"delete")
        grid.deleteRow(row);
    else if (operation == u"insert")
        grid.insertRow(row);
    else
        grid.clearDataRows();
    QCOMPARE(grid.cursorRow(), expectedCursorRow);
    // The cursor column is kept while its row survives and becomes -1 with it.
    QCOMPARE(grid.cursorColumn(), expectedCursorRow < 0 ? -1 : 2);
    if (expectedCursorRow >= 0)
        QCOMPARE(grid.cellText(grid.cursorRow(), 0), QStringLiteral("3")); // still the same entry
    // The view shows the cursor where the grid has it.
    QCOMPARE(grid.view()->selectionModel()->selectedRows().size(), expectedCursorRow < 0 ? 0 : 1);
    if (expectedCursorRow >= 0)
        QCOMPARE(grid.view()->currentIndex().row(), expectedCursorRow - 1);
}

void TestGridControl::leftPressSetsCursorAndReleaseSignals()
{
    ExpenseGrid fixture;
    GridControl& grid = fixture.grid;
    // The new row 1 pushes the fixture's data row to row 2.
    grid.insertRow(1);
    grid.setCellText(1, 4, QStringLiteral("上面"));
    QSignalSpy released(&grid, &GridControl::leftButtonReleased);
    QSignalSpy rightPressed(&grid, &GridControl::rightButtonPressed);
    int cursorAtRelease = -2;
    // Records the cursor inside the release handler to show it was set before the signal.
    connect(&grid, &GridControl::leftButtonReleased, this, [&] { cursorAtRelease = grid.cursorRow(); });

    QWidget* viewport = grid.view()->viewport();
    const QPoint position = cellCentre(grid, 2, 3);
    // The press alone moves the cursor to the pressed cell; the release signal only comes with the
    // release.
    QTest::mousePress(viewport, Qt::LeftButton, {}, position);
    QCOMPARE(grid.cursorRow(), 2);
    QCOMPARE(grid.cursorColumn(), 3);
    QCOMPARE(released.count(), 0);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, position);
    QCOMPARE(released.count(), 1);
    QCOMPARE(cursorAtRelease, 2);
    QCOMPARE(rightPressed.count(), 0);
    // View row 1 is grid row 2; a single click must not open an editor.
    QCOMPARE(grid.view()->selectionModel()->selectedRows().value(0).row(), 1);
    QVERIFY(editorAt(grid, 2, 3) == nullptr);
}

void TestGridControl::rightPressOnCellMovesCursorAndSignals()
{
    ExpenseGrid fixture;
    GridControl& grid = fixture.grid;
    grid.insertRow(1);
    // Row 2 is the fixture's data row; the right press on row 1 has to move the cursor there
    // before the handler runs.
    grid.setCursorCell(2, 0);
    int cursorAtSignal = -2;
    QPoint reported;
    connect(&grid, &GridControl::rightButtonPressed, this, [&](const QPoint& global) {
        cursorAtSignal = grid.cursorRow();
        reported = global;
    });
    QSignalSpy released(&grid, &GridControl::leftButtonReleased);

    QWidget* viewport = grid.view()->viewport();
    const QPoint position = cellCentre(grid, 1, 4);
    QTest::mousePress(viewport, Qt::RightButton, {}, position);
    QCOMPARE(cursorAtSignal, 1);
    QCOMPARE(grid.cursorColumn(), 4);
    // The signal carries the press point in global coordinates.
    QCOMPARE(reported, viewport->mapToGlobal(position));
    QCOMPARE(grid.view()->selectionModel()->selectedRows().value(0).row(), 0);
    QTest::mouseRelease(viewport, Qt::RightButton, {}, position);
    // A right release does not emit the left-release signal.
    QCOMPARE(released.count(), 0);
}

void TestGridControl::rightPressBelowRowsLeavesCursor()
{
    ExpenseGrid fixture;
    GridControl& grid = fixture.grid;
    QSignalSpy rightPressed(&grid, &GridControl::rightButtonPressed);
    QWidget* viewport = grid.view()->viewport();
    // Five pixels above the viewport's bottom lies below the two rows of the 300-pixel-high
    // fixture; the check makes sure no cell is there.
    const QPoint below(20, viewport->height() - 5);
    QVERIFY(!grid.view()->indexAt(below).isValid());

    // The signal comes even where no cell is, and the cursor stays at -1.
    QTest::mousePress(viewport, Qt::RightButton, {}, below);
    QCOMPARE(rightPressed.count(), 1);
    QCOMPARE(grid.cursorRow(), -1);

    // A cursor already set is kept by a right press below the rows.
    grid.setCursorCell(1, 2);
    QTest::mousePress(viewport, Qt::RightButton, {}, below);
    QCOMPARE(rightPressed.count(), 2);
    QCOMPARE(grid.cursorRow(), 1);
    QCOMPARE(grid.cursorColumn(), 2);
}

void TestGridControl::arrowKeysMoveCursorButFocusDoesNot()
{
    ExpenseGrid fixture;
    GridControl& grid = fixture.grid;
    grid.insertRow(1);
    grid.insertRow(1);
    // Tabbing into the view makes Qt pick a current cell; that is no user choice of a row.
    QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(grid.view(), &focusIn);
    QCOMPARE(grid.cursorRow(), -1);

    grid.setCursorCell(1, 2);
    // Down moves from row 1 to row 2 in the same column; Right then moves column 2 to 3.
    QTest::keyClick(grid.view(), Qt::Key_Down);
    QCOMPARE(grid.cursorRow(), 2);
    QCOMPARE(grid.cursorColumn(), 2);
    QTest::keyClick(grid.view(), Qt::Key_Right);
    QCOMPARE(grid.cursorColumn(), 3);
}

void TestGridControl::computedColumnFollowsOperands_data()
{
    QTest::addColumn<QString>("income");
    QTest::addColumn<QString>("expense");
    QTest::addColumn<QString>("balance");
    QTest::newRow("both set") << "1000.5"
                              << "250.25"
                              << "750.25";
    QTest::newRow("negative") << "10"
                              << "12.5"
                              << "-2.5";
    // Plain double subtraction of 0.1 from 0.3 gives 0.19999999999999998, so the expected "0.2"
    // needs a result free of that drift.
    QTest::newRow("decimals without drift") << "0.3"
                                            << "0.1"
                                            << "0.2";
    // With both operands empty the result stays empty; with just one present the other counts as
    // zero, as the next two rows expect.
    QTest::newRow("both empty") << ""
                                << ""
                                << "";
    QTest::newRow("expense only") << ""
                                  << "99.5"
                                  << "-99.5";
    QTest::newRow("income only") << "8"
                                 << ""
                                 << "8";
    // Equal operands give "0", not an empty cell.
    QTest::newRow("equal") << "3.25"
                           << "3.25"
                           << "0";
}

void TestGridControl::computedColumnFollowsOperands()
{
    QFETCH(QString, income);
    QFETCH(QString, expense);
    QFETCH(QString, balance);
    // The ledger summary's layout: no header, balance = column 3 - column 1.
    GridControl grid(5, 6, false);
    grid.setComputedColumn(3, 1, 2, 5);
    // The expense is written before the income so the result is checked after both writes.
    grid.setCellText(2, 1, expense);
    grid.setCellText(2, 3, income);
    QCOMPARE(grid.cellText(2, 5), balance);
    QCOMPARE(grid.view()->model()->index(2, 5).data().toString(), balance);
    // Only the row whose operands changed has a result.
    QCOMPARE(grid.cellText(3, 5), QString()); // other rows untouched
}

void TestGridControl::computedColumnUpdatesViewLive()
{
    GridControl grid(5, 6, false);
    grid.setComputedColumn(3, 1, 2, 5);
    // Income alone gives 100 - nothing = 100.
    grid.setCellText(0, 3, QStringLiteral("100"));
    QAbstractItemModel* model = grid.view()->model();
    QCOMPARE(model->index(0, 5).data().toString(), QStringLiteral("100"));

    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    grid.setCellText(0, 1, QStringLiteral("30.5"));
    QCOMPARE(grid.cellText(0, 5), QStringLiteral("69.5"));
    const bool resultReported =
        std::any_of(changed.cbegin(), changed.cend(), [](const QList<QVariant>& args) {
            const auto from = args.at(0).value<QModelIndex>();
            const auto to = args.at(1).value<QModelIndex>();
            return from.row() <= 0 && to.row() >= 0 && from.column() <= 5 && to.column() >= 5;
        });
    QVERIFY(resultReported);

    // The summary window's member change: clear the value columns, then sum again.
    grid.clearBlock(0, 1, 4, 1);
    grid.clearBlock(0, 3, 4, 3);
    grid.clearBlock(0, 5, 4, 5);
    QCOMPARE(grid.cellText(0, 5), QString());
    grid.setCellText(0, 1, QStringLiteral("5"));
    QCOMPARE(grid.cellText(0, 5), QStringLiteral("-5"));
}

void TestGridControl::computedColumnIsNeitherWrittenNorEdited()
{
    GridControl grid(2, 6, false);
    grid.setComputedColumn(3, 1, 2, 5);
    grid.setCellText(1, 3, QStringLiteral("4"));
    // A program write to the result column is ignored: it stays 4 - nothing = 4.
    grid.setCellText(1, 5, QStringLiteral("999"));
    QCOMPARE(grid.cellText(1, 5), QStringLiteral("4"));
    QAbstractItemModel* model = grid.view()->model();
    // The model flags the result cell read-only while operand cells stay editable.
    QVERIFY(!(model->flags(model->index(1, 5)) & Qt::ItemIsEditable));
    QVERIFY(model->flags(model->index(1, 3)) & Qt::ItemIsEditable);
}

void TestGridControl::editorCommitsProgramForm_data()
{
    QTest::addColumn<int>("column");
    // Each action gets the open editor; a QVERIFY inside returns from the action only, which the
    // test checks afterwards.
    QTest::addColumn<EditorAction>("action");
    QTest::addColumn<QString>("expected");

    // The date editor shows and commits the yyyy-MM-dd form and has a calendar popup.
    QTest::newRow("date") << 0 << EditorAction([](QWidget* editor) {
        auto* dateEdit = qobject_cast<QDateEdit*>(editor);
        QVERIFY(dateEdit);
        QCOMPARE(dateEdit->displayFormat(), QStringLiteral("yyyy-MM-dd"));
        QVERIFY(dateEdit->calendarPopup());
        dateEdit->setDate(QDate(2024, 2, 29));
    }) << "2024-02-29";
    // The combo is not editable and starts on the cell's "李四"; index 2 is "王五", the third item the
    // fixture added.
    QTest::newRow("drop-down") << 1 << EditorAction([](QWidget* editor) {
        auto* combo = qobject_cast<QComboBox*>(editor);
        QVERIFY(combo);
        QVERIFY(!combo->isEditable());
        QCOMPARE(combo->currentText(), QStringLiteral("李四")); // starts on the cell's item
        combo->setCurrentIndex(2);
    }) << "王五";
    // Column 2 has the default text kind, edited through a QLineEdit that starts with the cell's
    // text.
    QTest::newRow("text") << 2 << EditorAction([](QWidget* editor) {
        auto* lineEdit = qobject_cast<QLineEdit*>(editor);
        QVERIFY(lineEdit);
        QCOMPARE(lineEdit->text(), QStringLiteral("餐饮"));
        lineEdit->setText(QStringLiteral("交通 出行"));
    }) << "交通 出行";
    // Typed key by key over the selected text; all six decimals must survive the commit.
    QTest::newRow("number keeps every decimal") << 3 << EditorAction([](QWidget* editor) {
        auto* lineEdit = qobject_cast<QLineEdit*>(editor);
        QVERIFY(lineEdit);
        lineEdit->selectAll();
        QTest::keyClicks(lineEdit, QStringLiteral("12.345678"));
        QCOMPARE(lineEdit->text(), QStringLiteral("12.345678"));
    }) << "12.345678";
    // Leading zeros and the trailing zero go: "007.50" commits as "7.5".
    QTest::newRow("number in program form") << 3 << EditorAction([](QWidget* editor) {
        qobject_cast<QLineEdit*>(editor)->setText(QStringLiteral("007.50"));
    }) << "7.5";
    // A large amount commits as plain digits, not in exponent form.
    QTest::newRow("number large, no exponent") << 3 << EditorAction([](QWidget* editor) {
        qobject_cast<QLineEdit*>(editor)->setText(QStringLiteral("100000"));
    }) << "100000";
    QTest::newRow("number cleared stays empty")
        << 3 << EditorAction([](QWidget* editor) { qobject_cast<QLineEdit*>(editor)->clear(); }) << "";
}

void TestGridControl::editorCommitsProgramForm()
{
    QFETCH(int, column);
    QFETCH(EditorAction, action);
    QFETCH(QString, expected);
    ExpenseGrid fixture;
    GridControl& grid = fixture.grid;
    // An appended row 2 with "其他" in column 2 shows later that the edit touched only row 1.
    grid.insertRow(grid.rowCount()); // a second row, so the edited row is not the only one
    grid.setCellText(2, 2, QStringLiteral("其他"));

    QSignalSpy finished(&grid, &GridControl::cellEditFinished);
    // Defaults that differ from every expected value, so a handler that never ran fails each
    // check.
    struct Seen
    {
        bool editorOpen = true;
        int row = -2;
        int column = -2;
        QString text;
    } seen;
    connect(&grid, &GridControl::cellEditFinished, this, [&] {
        // Seen from inside the handler: the editor must already be closed when the signal arrives.
        seen.editorOpen = editorOpen(grid) || editorAt(grid, 1, column) != nullptr;
        seen.row = grid.cursorRow();
        seen.column = grid.cursorColumn();
        seen.text = grid.cellText(1, column);
    });

    // The cursor sits elsewhere first so the edit has to move it to the edited cell.
    grid.setCursorCell(2, 4); // the edit must move the cursor to the edited cell
    doubleClickCell(grid, 1, column);
    QWidget* editor = editorAt(grid, 1, column);
    QVERIFY(editor);
    action(editor);
    // A failed check inside the action only left the lambda, so the test stops here.
    if (QTest::currentTestFailed())
        return;
    // For the date column the delegate's commitData and closeEditor are emitted by hand, the way a
    // focus change ends an edit; the other editors end with Return.
    if (column == 0) {
        // The delegate's own commit path, as a focus change would take it.
        QAbstractItemDelegate* delegate = grid.view()->itemDelegate();
        emit delegate->commitData(editor);
        QCOMPARE(finished.count(), 0); // not while the editor stands
        emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
    } else {
        QTest::keyClick(editor, Qt::Key_Return);
    }
    // The signal does not come from within the commit or close.
    QCOMPARE(finished.count(), 0); // queued until the editor has closed
    // It arrives once the event loop runs.
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(grid.cellText(1, column), expected);
    settle();
    // After further rounds of the event loop it still came only once.
    QCOMPARE(finished.count(), 1);
    QVERIFY(!seen.editorOpen);
    QCOMPARE(seen.row, 1);
    QCOMPARE(seen.column, column);
    QCOMPARE(seen.text, expected);
    QCOMPARE(grid.cellText(2, 2), QStringLiteral("其他"));
}

void TestGridControl::dateEditorStartsFromCellOrToday()
{
    // A fixed clock makes "today" known whatever day the test runs; cleanup() removes it.
    Clock::setFixed(LocalDateTime::fromDate(QDate(2026, 1, 31), QTime(23, 59, 59)));
    ExpenseGrid fixture;
    GridControl& grid = fixture.grid;
    // The new empty row 1 pushes the fixture's dated row to row 2.
    grid.insertRow(1); // a row with an empty date cell

    doubleClickCell(grid, 2, 0);
    auto* fromCell = qobject_cast<QDateEdit*>(editorAt(grid, 2, 0));
    QVERIFY(fromCell);
    QCOMPARE(fromCell->date(), QDate(2023, 5, 6));
    // Escape cancels, leaving row 2's date unchanged.
    QTest::keyClick(fromCell, Qt::Key_Escape);
    settle();

    doubleClickCell(grid, 1, 0);
    auto* fromToday = qobject_cast<QDateEdit*>(editorAt(grid, 1, 0));
    QVERIFY(fromToday);
    QCOMPARE(fromToday->date(), QDate(2026, 1, 31));
    // Return commits the fixed clock's day in the yyyy-MM-dd form.
    QTest::keyClick(fromToday, Qt::Key_Return);
    settle();
    QCOMPARE(grid.cellText(1, 0), QStringLiteral("2026-01-31"));
}

void TestGridControl::numberEditorHandsOverWhatWasTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("handedOver");
    // An amount in its program form; any other text as typed, for the edit handler to refuse
    // rather than read as 0.
    QTest::newRow("an amount") << "007.50"
                               << "7.5";
    QTest::newRow("full-width digits and point") << "１２．５"
                                                 << "12.5";
    QTest::newRow("exactly single-precision") << "1048576.25"
                                              << "1048576.25";
    // Texts that are no amount are handed over exactly as typed, each row named by its own text.
    for (const char* typed : {"-", "+", ".", "-.", "abc", "1,000", "1000000000000000"})
        QTest::newRow(typed) << typed << typed;
    QTest::newRow("400 digits") << QString(400, u'9') << QString(400, u'9');
}

void TestGridControl::numberEditorHandsOverWhatWasTyped()
{
    QFETCH(QString, typed);
    QFETCH(QString, handedOver);
    ExpenseGrid fixture;
    GridControl& grid = fixture.grid;
    QString seen;
    // Reads the cell from within the handler, so the check sees what the edit handed over.
    connect(&grid, &GridControl::cellEditFinished, this, [&] { seen = grid.cellText(1, 3); });
    typeIntoCell(grid, 1, 3, typed);
    QCOMPARE(seen, handedOver);
}

void TestGridControl::dropDownEditorOffersExactlyTheGridItems()
{
    ExpenseGrid fixture;
    GridControl& grid = fixture.grid;
    // The list is emptied and refilled, so the fixture's three names must be gone from the editor.
    grid.clearDropDownList();
    grid.addDropDownItem(QStringLiteral("赵六"));
    grid.addDropDownItem(QStringLiteral("孙七"));
    QCOMPARE(grid.dropDownItems(), (QStringList{"赵六", "孙七"}));

    QSignalSpy finished(&grid, &GridControl::cellEditFinished);
    doubleClickCell(grid, 1, 1);
    auto* combo = qobject_cast<QComboBox*>(editorAt(grid, 1, 1));
    QVERIFY(combo);
    QCOMPARE(comboItems(combo), (QStringList{"赵六", "孙七"}));
    // -1 because the cell's "李四" is no longer offered.
    QCOMPARE(combo->currentIndex(), -1); // "李四" is no longer in the list

    // Picking an item is the whole edit.
    combo->setCurrentIndex(1);
    emit combo->activated(1);
    QCOMPARE(grid.cellText(1, 1), QStringLiteral("孙七"));
    QTRY_COMPARE(finished.count(), 1);
    // Picking commits and closes the editor without Return.
    QVERIFY(editorAt(grid, 1, 1) == nullptr);
}

void TestGridControl::editFinishedHandlerMayRefillTheGrid()
{
    ExpenseGrid fixture;
    GridControl& grid = fixture.grid;
    // What the main window does: remove every data row and reload.
    int reloads = 0;
    // The handler deletes every data row and refills, while the edit that raised the signal has
    // just finished.
    connect(&grid, &GridControl::cellEditFinished, this, [&] {
        ++reloads;
        // The bound is fixed before deleting; the 50 inserts at row 1 leave "重新载入49" on top.
        for (int n = grid.rowCount() - 1; n > 0; --n)
            grid.deleteRow(1);
        for (int i = 0; i < 50; ++i) {
            grid.insertRow(1);
            grid.setCellText(1, 4, QStringLiteral("重新载入%1").arg(i));
        }
    });
    doubleClickCell(grid, 1, 4);
    auto* editor = qobject_cast<QLineEdit*>(editorAt(grid, 1, 4));
    QVERIFY(editor);
    editor->setText(QStringLiteral("改了"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(reloads, 1);
    settle();
    QCOMPARE(reloads, 1);
    QCOMPARE(grid.rowCount(), 51);
    QCOMPARE(grid.cellText(1, 4), QStringLiteral("重新载入49"));
    // The cursor's row was deleted by the refill, so no cursor remains.
    QCOMPARE(grid.cursorRow(), -1);
    QCOMPARE(grid.view()->model()->rowCount(), 50);
    QCOMPARE(grid.view()->model()->index(0, 4).data().toString(), QStringLiteral("重新载入49"));
    QVERIFY(!editorOpen(grid));
}

void TestGridControl::cancelledEditRaisesNothing()
{
    ExpenseGrid fixture;
    GridControl& grid = fixture.grid;
    QSignalSpy finished(&grid, &GridControl::cellEditFinished);
    doubleClickCell(grid, 1, 2);
    auto* editor = qobject_cast<QLineEdit*>(editorAt(grid, 1, 2));
    QVERIFY(editor);
    editor->setText(QStringLiteral("不要"));
    // Escape throws away the typed text: no signal, and the cell keeps "餐饮".
    QTest::keyClick(editor, Qt::Key_Escape);
    settle();
    QVERIFY(!editorOpen(grid));
    QCOMPARE(finished.count(), 0);
    QCOMPARE(grid.cellText(1, 2), QStringLiteral("餐饮"));
}

void TestGridControl::programWritesRaiseNothing()
{
    ExpenseGrid fixture;
    GridControl& grid = fixture.grid;
    QSignalSpy finished(&grid, &GridControl::cellEditFinished);
    grid.setCellText(1, 2, QStringLiteral("程序写的"));
    grid.insertRow(1);
    grid.setCellText(1, 0, QStringLiteral("2020-01-01"));
    // Clears rows 1 and 2 in all five columns; deleting row 1 then leaves the emptied fixture row
    // as row 1.
    grid.clearBlock(1, 0, 2, 4);
    grid.deleteRow(1);
    settle();
    QCOMPARE(finished.count(), 0);
    QCOMPARE(grid.cellText(1, 2), QString());
}

void TestGridControl::singleClickAndTypingDoNotEdit()
{
    ExpenseGrid fixture;
    GridControl& grid = fixture.grid;
    QWidget* viewport = grid.view()->viewport();
    // A single click selects without editing; neither typing a letter nor F2 opens an editor
    // afterwards.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, cellCentre(grid, 1, 2));
    settle();
    QVERIFY(editorAt(grid, 1, 2) == nullptr);
    QTest::keyClick(grid.view(), Qt::Key_A);
    QTest::keyClick(grid.view(), Qt::Key_F2);
    settle();
    QVERIFY(editorAt(grid, 1, 2) == nullptr);
    QVERIFY(!editorOpen(grid));
    QCOMPARE(grid.cellText(1, 2), QStringLiteral("餐饮"));
}

void TestGridControl::disabledGridTakesNoInput()
{
    ExpenseGrid fixture;
    GridControl& grid = fixture.grid;
    grid.setEnabled(false);
    QSignalSpy released(&grid, &GridControl::leftButtonReleased);
    QSignalSpy rightPressed(&grid, &GridControl::rightButtonPressed);
    QSignalSpy finished(&grid, &GridControl::cellEditFinished);
    QWidget* viewport = grid.view()->viewport();
    const QPoint position = cellCentre(grid, 1, 2);

    // A disabled widget accepts no mouse event, and QTest says so for each.
    const QRegularExpression refused(QStringLiteral("not accepted by receiving widget"));
    for (int i = 0; i < 4; ++i)
        QTest::ignoreMessage(QtWarningMsg, refused);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, position);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, position);
    QTest::mousePress(viewport, Qt::RightButton, {}, position);
    settle();
    QVERIFY(editorAt(grid, 1, 2) == nullptr);
    QVERIFY(!editorOpen(grid));
    QCOMPARE(grid.cursorRow(), -1);
    QCOMPARE(released.count(), 0);
    QCOMPARE(rightPressed.count(), 0);
    QCOMPARE(finished.count(), 0);
}

void TestGridControl::widthsAlignmentAndStyle()
{
    ExpenseGrid fixture;
    GridControl& grid = fixture.grid;
    // gridWidth follows the widget's width.
    grid.resize(512, 300);
    QCOMPARE(grid.gridWidth(), 512);
    // The widths add up to 509, within the 512-pixel grid, and are read back unchanged.
    const int widths[] = {85, 64, 73, 83, 204};
    for (int column = 0; column < 5; ++column)
        grid.setColumnWidth(column, widths[column]);
    for (int column = 0; column < 5; ++column)
        QCOMPARE(grid.columnWidth(column), widths[column]);

    QAbstractItemModel* model = grid.view()->model();
    // Only the horizontal bits are compared; vertical alignment is masked out.
    const auto horizontal = [&](int column) {
        return Qt::Alignment(model->index(0, column).data(Qt::TextAlignmentRole).toInt()) &
               Qt::AlignHorizontal_Mask;
    };
    QCOMPARE(horizontal(3), Qt::AlignLeft);
    // Option 2 makes column 3 right-aligned while column 4 stays left.
    grid.setColumnOption(3, 2);
    QCOMPARE(horizontal(3), Qt::AlignRight);
    QCOMPARE(horizontal(4), Qt::AlignLeft);

    // Style 2 turns on alternating row colours and grid lines; style 1 below hides the lines
    // again.
    grid.setBlockStyle(0, 0, 1, 5, 2); // one column past the grid, as the main window passes it
    QVERIFY(grid.view()->alternatingRowColors());
    QVERIFY(grid.view()->showGrid());
    grid.setBlockStyle(0, 0, 1, 5, 1);
    QVERIFY(!grid.view()->showGrid());
}

void TestGridControl::blockColourSurvivesAppStyleSheet()
{
    GridControl grid(1, 3, true);
    grid.setCellText(0, 0, QStringLiteral("日期"));
    for (int i = 0; i < 3; ++i)
        grid.insertRow(1);
    // Colour values are 0x00BBGGRR: 0x0000FFFF is yellow, 0x00FF0000 blue.
    grid.setBlockColour(0, 0, 0, 2, 0x0000FFFF);
    grid.setBlockColour(2, 1, 2, 1, 0x00FF0000);
    grid.setBlockStyle(0, 0, 3, 2, 2);
    // Green for the view and magenta for items and header sections; the block colours must still
    // be what gets painted.
    qApp->setStyleSheet(QStringLiteral("QTableView { background: rgb(0,128,0); }"
                                       "QTableView::item { background: rgb(255,0,255); }"
                                       "QHeaderView::section { background: rgb(255,0,255); }"));
    grid.resize(400, 200);
    grid.show();
    // Waiting for exposure ensures the grab holds a real paint.
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    const QImage image = grid.grab().toImage();
    QTableView* view = grid.view();
    // The first header section in the header viewport's own coordinates.
    const QRect headerSection(view->horizontalHeader()->sectionViewportPosition(0), 0,
                              view->horizontalHeader()->sectionSize(0), view->horizontalHeader()->height());
    QCOMPARE(paintedColour(image, grid, *view->horizontalHeader()->viewport(), headerSection),
             QColor(Qt::yellow));
    // Model index (1, 1) is grid row 2, column 1, the blue block.
    const QRect blueCell = view->visualRect(view->model()->index(1, 1));
    QCOMPARE(paintedColour(image, grid, *view->viewport(), blueCell), QColor(Qt::blue));
    // A cell without a block colour shows the view's palette, not the skin's ::item rule.
    const QRect plainCell = view->visualRect(view->model()->index(0, 2));
    QVERIFY(paintedColour(image, grid, *view->viewport(), plainCell) != QColor(255, 0, 255));
}

void TestGridControl::printsChineseHeaderOnEveryPage()
{
    // The printed PDF is read back with pdftotext; without it the test is skipped.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    ExpenseGrid fixture;
    GridControl& grid = fixture.grid;
    // 150 appended rows push the printout onto more than one page.
    for (int i = 0; i < 150; ++i) {
        grid.insertRow(grid.rowCount());
        grid.setCellText(grid.rowCount() - 1, 4, QStringLiteral("第%1行").arg(i));
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("grid.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageSize(QPageSize(QPageSize::A4));
    QVERIFY(grid.printTo(printer));

    const QString text = pdfText(path);
    // pdftotext ends each page with a form feed; SkipEmptyParts drops the empty piece after the
    // last one.
    const QStringList pages = text.split(QChar(u'\f'), Qt::SkipEmptyParts);
    QVERIFY2(pages.size() >= 2, qPrintable(QStringLiteral("pages: %1").arg(pages.size())));
    for (const QString& page : pages) {
        QVERIFY2(page.contains(QStringLiteral("支出金额")), qPrintable(page.left(200)));
        QVERIFY(page.contains(QStringLiteral("记账人")));
    }
    // The fixture row and the first and last appended rows all appear somewhere in the printout.
    QVERIFY(text.contains(QStringLiteral("午饭")));
    QVERIFY(text.contains(QStringLiteral("第0行")));
    QVERIFY(text.contains(QStringLiteral("第149行")));
}

void TestGridControl::printTurnsLandscapeForWideGrids()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Five columns of 80 make 400 pixels, five of 400 make 2000; only the wide grid must turn the
    // page.
    for (const bool wide : {false, true}) {
        ExpenseGrid fixture;
        for (int column = 0; column < 5; ++column)
            fixture.grid.setColumnWidth(column, wide ? 400 : 80);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(
            dir.filePath(wide ? QStringLiteral("wide.pdf") : QStringLiteral("narrow.pdf")));
        printer.setPageSize(QPageSize(QPageSize::A4));
        QVERIFY(fixture.grid.printTo(printer));
        // printTo sets the orientation on the printer passed to it.
        QCOMPARE(printer.pageLayout().orientation(), wide ? QPageLayout::Landscape : QPageLayout::Portrait);
    }
}

namespace {

// A text of the given length that names its row first, with a run of letters and digits that has
// no space to break at.
QString longText(int row, int length)
{
    // Starts with the row number padded to three digits, as in "第007条", so no two rows' texts
    // match one another.
    QString text = QStringLiteral("第%1条").arg(row, 3, 10, QChar(u'0'));
    const QString filler = QStringLiteral("买菜做饭交通费用abcdefghijklmnopqrstuvwxyz0123456789水电煤气");
    // The filler is repeated and then cut to exactly length characters; its run of letters and
    // digits has no space to break at.
    while (text.size() < length)
        text += filler;
    return text.left(length);
}

QString withoutSpaces(QString text)
{
    // Removes all whitespace, including the line breaks pdftotext puts where a wrapped cell
    // breaks, so a whole text can be found in one piece.
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

// The grid printed on A4 paper, read back as text page by page, spaces left out.
QStringList printedPages(const GridControl& grid, const QTemporaryDir& dir)
{
    // Every call writes the same file name in the given directory.
    const QString path = dir.filePath(QStringLiteral("grid.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageSize(QPageSize(QPageSize::A4));
    // An empty list on failure makes the caller's page-count check fail.
    if (!grid.printTo(printer))
        return {};
    QStringList pages;
    for (const QString& page : pdfText(path).split(QChar(u'\f'), Qt::SkipEmptyParts))
        pages << withoutSpaces(page);
    return pages;
}

} // namespace

void TestGridControl::printWrapsLongTextsAndKeepsEachRowOnOnePage()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    ExpenseGrid fixture;
    GridControl& grid = fixture.grid;
    // Row 1's description becomes 200 characters; 29 appended rows get 123 up to 207 characters.
    grid.setCellText(1, 4, longText(0, 200));
    for (int i = 1; i < 30; ++i) {
        grid.insertRow(grid.rowCount());
        grid.setCellText(grid.rowCount() - 1, 4, longText(i, 120 + 3 * i));
    }
    QTemporaryDir dir;
    const QStringList pages = printedPages(grid, dir);
    QVERIFY2(pages.size() >= 2, qPrintable(QStringLiteral("pages: %1").arg(pages.size())));
    // Every page begins with the header texts, which run together once spaces are gone.
    for (const QString& page : pages)
        QVERIFY2(page.startsWith(QStringLiteral("日期记账人支出类别支出金额支出说明")),
                 qPrintable(page.left(100)));
    // Every text whole, and whole on one page.
    for (int i = 0; i < 30; ++i) {
        // The same length formula as above rebuilds each row's text.
        const QString text = longText(i, i == 0 ? 200 : 120 + 3 * i);
        const auto onPage = [&](const QString& page) { return page.contains(text); };
        // Found on exactly one page: neither split between pages nor printed twice.
        QVERIFY2(std::count_if(pages.begin(), pages.end(), onPage) == 1, qPrintable(text));
    }
}

void TestGridControl::aRowTallerThanAPageRunsOnOverTheNextPages()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    ExpenseGrid fixture;
    // A 6000-character text is more than one page can hold.
    const QString text = longText(1, 6000);
    fixture.grid.setCellText(1, 4, text);
    QTemporaryDir dir;
    const QStringList pages = printedPages(fixture.grid, dir);
    QVERIFY2(pages.size() >= 2, qPrintable(QStringLiteral("pages: %1").arg(pages.size())));
    const QString header = QStringLiteral("日期记账人支出类别支出金额支出说明");
    QString joined;
    for (const QString& page : pages) {
        QVERIFY2(page.startsWith(header), qPrintable(page.left(300)));
        // The header is cut from the start of each page and the rest joined, so the long text must
        // continue without a gap across the pages.
        joined += page.mid(header.size());
    }
    QVERIFY(joined.contains(text));
}

void TestGridControl::printedNumbersStandRightWhereTheColumnSaysSo()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    // Option 0 against option 2 for the amount column.
    for (const int option : {0, 2}) {
        ExpenseGrid fixture;
        GridControl& grid = fixture.grid;
        grid.setColumnOption(3, option);
        // Row 2 is appended under the fixture's "12.5" row.
        grid.insertRow(2);
        grid.setCellText(2, 3, QStringLiteral("123456.75"));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("grid.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        QVERIFY(grid.printTo(printer));
        const QList<PdfWord> words = pdfWords(path);
        const auto word = [&](const QString& text) {
            const auto found =
                std::find_if(words.begin(), words.end(), [&](const PdfWord& w) { return w.text == text; });
            // A word that is not found yields the fallback PdfWord instead of dereferencing the
            // end iterator.
            return found == words.end() ? PdfWord{-1, {}, 0, 0, 0} : *found;
        };
        const PdfWord shortAmount = word(QStringLiteral("12.5"));
        const PdfWord longAmount = word(QStringLiteral("123456.75"));
        // Both amounts are on the first page.
        QVERIFY(shortAmount.page == 0 && longAmount.page == 0);
        if (option == 2)
            QVERIFY2(qAbs(shortAmount.right - longAmount.right) < 1, "right edges in line");
        else
            QVERIFY2(qAbs(shortAmount.left - longAmount.left) < 1, "left edges in line");
    }
}

void TestGridControl::printGridReturnsFalseWhenCancelled()
{
    ExpenseGrid fixture;
    bool dialogSeen = false;
    // The print dialog is modal; close it once it stands.
    QTimer closer;
    // An interval of 0 fires on each event-loop round, including inside the modal dialog's own
    // loop.
    closer.setInterval(0);
    connect(&closer, &QTimer::timeout, this, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            dialogSeen = true;
            // Stopped before rejecting, so the dialog is closed only once.
            closer.stop();
            dialog->reject();
        }
    });
    closer.start();
    // Rejecting the print dialog makes printGrid return false.
    QVERIFY(!fixture.grid.printGrid());
    QVERIFY(dialogSeen);
}

// QTEST_MAIN makes the application and runs every test slot; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestGridControl)
#include "test_gridcontrol.moc"
