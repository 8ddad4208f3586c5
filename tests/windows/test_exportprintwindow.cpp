/*
 * Tests for ExportPrintWindow, the window that lists 导出打印表, queries it by member, kind and dates,
 * totals the shown amounts, exports the grid to a workbook and prints it. init fixes the clock at
 * 2026-03-15 10:30, makes a fresh TestLedger, installs m_spreadsheet to record the workbooks
 * handed to the spreadsheet program, and points XDG_CACHE_HOME at a temporary folder; cleanup
 * undoes all of this. Each test seeds the ledger before openWindow, since a window lists the
 * journal as it stands when it opens. Checks read the grid through gridRows and columnTexts, the
 * seven status parts through statusTexts, and the messages through takeShownMessages.
 */
#include "clock.h"
#include "datepaircheck.h"
#include "exportprintwindow.h"
#include "gridcontrol.h"
#include "ledgerschema.h"
#include "mainwindow.h" // completes the fixture's window pointer
#include "mainwindowfixture.h"
#include "moneysum.h"
#include "recordedmessages.h"
#include "testcontrols.h"
#include "testdates.h"
#include "testfiles.h"
#include "testledger.h"
#include "workbook.h"
#include "workbookreader.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {

// Every data row of the grid, top first, its seven cells joined by "|".
QStringList gridRows(const GridControl* grid)
{
    // Row 0 is the header, so the loop starts at 1.
    QStringList rows;
    for (int row = 1; row < grid->rowCount(); ++row)
        rows << rowTexts(*grid, row).join(u'|');
    return rows;
}

// Export shows this warning, with the code 16, both when the spreadsheet program is missing and
// when it fails to open the workbook.
const ShownMessage noSpreadsheet{QStringLiteral("Excel 程序创建失败！可能没有安装Excel2000"), 16};

} // namespace

// Each test runs between init and cleanup and keeps its window in m_window, so cleanup can destroy
// the window before the things it used.
class TestExportPrintWindow final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void openingListsTheWholeJournalNewestStoredFirst();
    void anEmptyJournalShowsTheHeaderAlone();
    void withoutALedgerNothingIsListed();
    void queries_data();
    void queries();
    void aKindQueryBlanksTheOtherKind();
    void totalsAddTheShownAmounts();
    void amountsWithCentsAboveSinglePrecisionAreKept();
    void totalsAreThoseOfTheTextsShownWrittenCellsIncluded();
    void totalsOfManyRowsAreThoseOfTheTextsShown();
    void aQuerySeesRowsStoredSinceOpening();
    void aMemberPickListsNothing();
    void aMemberNamedAllIsQueriedLikeAnyOther();
    void theDatePairCheckGuardsTheBoxes();
    void enterInADateBoxStartsNoExport();
    void exportWritesEveryCellOfTheGrid();
    void exportOfTheHeaderAlone();
    void withoutASpreadsheetProgramNothingIsWritten();
    void aProgramThatCannotStartIsReported();
    void workbooksGoToOneOwnerOnlyCacheFolderAndOlderOnesAreRemoved();
    void printShowsThePrintDialogAndChangesNothing();
    void thePrintedPageHoldsTheGrid();
    void theColumnsFitBesideTheScrollBar();
    void aPrintoutHoldsEveryWordOfALongDescription();

private:
    std::unique_ptr<ExportPrintWindow> openWindow();
    void addJournalSample();
    void query(const QString& member, const QString& kind, const LocalDateTime& start,
               const LocalDateTime& end);
    QStringList statusTexts() const;
    // The window's grid printed through its print path to a PDF, read back as text.
    QString printedText() const;

    // Recreated by init for every test; withoutALedgerNothingIsListed swaps it for one without a
    // ledger file.
    std::unique_ptr<TestLedger> m_ledger;
    std::unique_ptr<ExportPrintWindow> m_window;
    // Records each workbook path given to the spreadsheet program, and holds the installed and
    // opens flags that a test can clear.
    SpreadsheetProgram::StandIn m_spreadsheet;
    // Its path serves as XDG_CACHE_HOME while a test runs, so exports land in a folder the test
    // owns.
    std::unique_ptr<QTemporaryDir> m_cache;
};

void TestExportPrintWindow::init()
{
    // The opening date boxes derive from this clock: the start becomes the first of its month and
    // the end the clock itself.
    Clock::setFixed(at(2026, 3, 15, 10, 30));
    m_ledger = std::make_unique<TestLedger>();
    // A fresh value clears the paths and flags left by the previous test.
    m_spreadsheet = {};
    SpreadsheetProgram::setStandInForTests(&m_spreadsheet);
    // Exports go to the user's cache: a cache of the test's own.
    m_cache = std::make_unique<QTemporaryDir>();
    // On Unix-like systems, Qt's cache location follows XDG_CACHE_HOME, so the export folder is
    // created under m_cache.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cache->path()));
}

void TestExportPrintWindow::cleanup()
{
    // The window goes first, while the ledger and m_spreadsheet it used still exist.
    m_window.reset();
    // Each workbook sits in a folder of its own, so removing that folder removes the workbook with
    // it.
    for (const QString& path : m_spreadsheet.opened)
        QDir(QFileInfo(path).absolutePath()).removeRecursively();
    SpreadsheetProgram::setStandInForTests(nullptr);
    MessageBoxes::takeShown();
    m_ledger.reset();
    Clock::setFixed(std::nullopt);
    // The variable is cleared before the temporary folder it names is deleted.
    qunsetenv("XDG_CACHE_HOME");
    m_cache.reset();
}

std::unique_ptr<ExportPrintWindow> TestExportPrintWindow::openWindow()
{
    // No parent; the window reads the ledger as it opens, so rows added later appear only after a
    // query.
    return std::make_unique<ExportPrintWindow>();
}

// The journal of the query cases: the descriptions name the rows.
void TestExportPrintWindow::addJournalSample()
{
    // Six entries, five of them between March 1 and 5 and "old" in February. 张三丰 starts with 张三,
    // so a member query matching by prefix would list both.
    TestLedger& l = *m_ledger;
    l.addEntry(true, at(2026, 3, 1), QStringLiteral("张三"), QStringLiteral("餐饮"), 1.5,
               QStringLiteral("e1"));
    l.addEntry(false, at(2026, 3, 2), QStringLiteral("张三丰"), QStringLiteral("工资"), 2,
               QStringLiteral("i2"));
    l.addEntry(true, at(2026, 3, 2), QStringLiteral("李四"), QStringLiteral("交通"), 0.25,
               QStringLiteral("e2"));
    l.addEntry(true, at(2026, 3, 1, 9, 0), QStringLiteral("张三"), QStringLiteral("餐饮"), 3,
               QStringLiteral("e1t"));
    l.addEntry(false, at(2026, 3, 5), QStringLiteral("李四"), QStringLiteral("奖金"), 4,
               QStringLiteral("i5"));
    l.addEntry(true, at(2026, 2, 20), QStringLiteral("张三"), QStringLiteral("餐饮"), 5,
               QStringLiteral("old"));
    for (const char* name : {"张三", "张三丰", "李四"})
        l.addRow(Ledger::memberTable, {{QStringLiteral("记账成员名称"), QString::fromUtf8(name)}});
}

void TestExportPrintWindow::query(const QString& member, const QString& kind, const LocalDateTime& start,
                                  const LocalDateTime& end)
{
    // pickItem chooses the item with that text in each combo box; the date boxes are set through
    // DateBox before 按钮1 runs the query.
    pickItem(m_window->findChild<QComboBox*>(QStringLiteral("组合框1")), member);
    pickItem(m_window->findChild<QComboBox*>(QStringLiteral("组合框2")), kind);
    DateBox::setQuietly(m_window->findChild<QDateTimeEdit*>(QStringLiteral("日期框1")), start);
    DateBox::setQuietly(m_window->findChild<QDateTimeEdit*>(QStringLiteral("日期框2")), end);
    m_window->findChild<QPushButton*>(QStringLiteral("按钮1"))->click();
}

QStringList TestExportPrintWindow::statusTexts() const
{
    QStringList parts;
    // Parts 0 to 6 are the count label, count, expense label, expense total, income label, income
    // total, and an empty last part.
    for (int part = 0; part < 7; ++part)
        parts << m_window->statusPartText(part);
    return parts;
}

QString TestExportPrintWindow::printedText() const
{
    // The folder and its PDF are deleted when the function returns, after pdfText has read the
    // file.
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("grid.pdf")));
    // A failed print gives an empty text, which the print tests check against.
    if (!m_window->grid()->printTo(printer))
        return {};
    return pdfText(printer.outputFileName());
}

void TestExportPrintWindow::openingListsTheWholeJournalNewestStoredFirst()
{
    TestLedger& l = *m_ledger;
    l.addEntry(true, at(2026, 3, 2), QStringLiteral("张三"), QStringLiteral("餐饮"), 12.5,
               QStringLiteral("午饭"));
    l.addEntry(false, at(2025, 11, 30), QStringLiteral("李四"), QStringLiteral("工资"), 8000,
               QStringLiteral("十一月"));
    l.addEntry(true, at(2026, 3, 1, 9, 15), QStringLiteral("张三"), QStringLiteral("交通"), 0.25,
               QStringLiteral("带时间"));
    for (const char* name : {"李四", "张三"})
        l.addRow(Ledger::memberTable, {{QStringLiteral("记账成员名称"), QString::fromUtf8(name)}});
    m_window = openWindow();

    QCOMPARE(m_window->windowTitle(), QStringLiteral("导出与打印"));
    GridControl* grid = m_window->findChild<GridControl*>(QStringLiteral("高级表格1"));
    QCOMPARE(grid, m_window->grid());
    QCOMPARE(rowTexts(*grid, 0),
             (QStringList{"日期", "记账人", "支出类别", "支出金额", "收入类别", "收入金额", "备注说明"}));
    // Rows run newest stored first, not by date: the 2025 income sits between the two March
    // entries. A time of day shows with seconds and midnight shows the date alone; an expense
    // shows 0 as its income amount and an empty income category.
    QCOMPARE(gridRows(grid), (QStringList{
                                 "2026-03-01 09:15:00|张三|交通|0.25||0|带时间",
                                 "2025-11-30|李四||0|工资|8000|十一月",
                                 "2026-03-02|张三|餐饮|12.5||0|午饭",
                             }));
    // The count is 3; the expense total is 12.5 + 0.25 = 12.75 and the income total 8000.
    QCOMPARE(statusTexts(), (QStringList{"                    记录数量：", "3", "  支出总计：", "12.75",
                                         "  收入总计：", "8000", ""}));
    // Members follow the stored order, 李四 before 张三, after the leading "全部".
    QCOMPARE(comboItems(m_window->findChild<QComboBox*>(QStringLiteral("组合框1"))),
             (QStringList{"全部", "李四", "张三"}));
    QCOMPARE(m_window->findChild<QComboBox*>(QStringLiteral("组合框1"))->currentText(),
             QStringLiteral("全部"));
    QCOMPARE(comboItems(m_window->findChild<QComboBox*>(QStringLiteral("组合框2"))),
             (QStringList{"全部", "支出", "收入"}));
    // The start is the first of the clock's month at the clock's time of day, here 2026-03-01
    // 10:30; the end is the clock itself.
    QCOMPARE(DateBox::value(m_window->findChild<QDateTimeEdit*>(QStringLiteral("日期框1"))),
             at(2026, 3, 1, 10, 30));
    QCOMPARE(DateBox::value(m_window->findChild<QDateTimeEdit*>(QStringLiteral("日期框2"))),
             at(2026, 3, 15, 10, 30));
    QVERIFY2(grid->gridWidth() >= 700, "the grid has its size when the window opens");
    for (int column = 0; column < 7; ++column)
        QCOMPARE(columnAlignment(*grid, column), column == 3 || column == 5 ? Qt::AlignRight : Qt::AlignLeft);
    QCOMPARE(takeShownMessages(), QList<ShownMessage>{});
}

void TestExportPrintWindow::anEmptyJournalShowsTheHeaderAlone()
{
    m_window = openWindow();
    QCOMPARE(m_window->grid()->rowCount(), 1);
    // With no rows, the count reads "0" but both totals stay empty.
    const QStringList empty{
        "                    记录数量：", "0", "  支出总计：", "", "  收入总计：", "", ""};
    QCOMPARE(statusTexts(), empty);
    // A query over an empty journal keeps the header alone and the same empty totals.
    query(QStringLiteral("全部"), QStringLiteral("全部"), at(2026, 3, 1), at(2026, 3, 15));
    QCOMPARE(m_window->grid()->rowCount(), 1);
    QCOMPARE(statusTexts(), empty);
}

void TestExportPrintWindow::withoutALedgerNothingIsListed()
{
    m_ledger.reset();
    m_ledger = std::make_unique<TestLedger>(TestLedger::NoLedger{});
    m_window = openWindow();
    // Without a ledger, the member box holds "全部" alone.
    QCOMPARE(comboItems(m_window->findChild<QComboBox*>(QStringLiteral("组合框1"))), QStringList{"全部"});
    QCOMPARE(m_window->grid()->rowCount(), 1);
    query(QStringLiteral("全部"), QStringLiteral("支出"), at(2026, 3, 1), at(2026, 3, 15));
    QCOMPARE(m_window->grid()->rowCount(), 1);
    QCOMPARE(m_window->statusPartText(1), QStringLiteral("0"));
    QCOMPARE(m_window->statusPartText(3), QString());
    QCOMPARE(takeShownMessages(), QList<ShownMessage>{});
    // Opening and querying never create the ledger file.
    QVERIFY(!QFileInfo::exists(m_ledger->ledgerPath()));
}

void TestExportPrintWindow::queries_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<LocalDateTime>("start");
    QTest::addColumn<LocalDateTime>("end");
    QTest::addColumn<QStringList>("descriptions");
    // The start's 10:30 still lists e1 at midnight and e1t at 9:00 on March 1, so only the date
    // part of the start counts.
    const LocalDateTime first = at(2026, 3, 1, 10, 30);
    const LocalDateTime tenth = at(2026, 3, 10, 23, 0);
    // Latest day first; within a day, the newest stored comes first, as e2 before i2 on March 2.
    QTest::newRow("all, latest day on top")
        << "全部"
        << "全部" << first << tenth << QStringList{"i5", "e2", "i2", "e1t", "e1"};
    QTest::newRow("张三 is not 张三丰") << "张三"
                                        << "全部" << first << tenth << QStringList{"e1t", "e1"};
    QTest::newRow("张三丰") << "张三丰"
                            << "全部" << first << tenth << QStringList{"i2"};
    QTest::newRow("expense") << "全部"
                             << "支出" << first << tenth << QStringList{"e2", "e1t", "e1"};
    QTest::newRow("income") << "全部"
                            << "收入" << first << tenth << QStringList{"i5", "i2"};
    QTest::newRow("a time of day is listed under its member")
        << "张三"
        << "支出" << first << tenth << QStringList{"e1t", "e1"};
    QTest::newRow("one day") << "全部"
                             << "全部" << at(2026, 3, 2, 15, 0) << at(2026, 3, 2, 18, 0)
                             << QStringList{"e2", "i2"};
    // Start March 2 and end February 1 list March 2 alone.
    QTest::newRow("an end before the start lists the start's day")
        << "全部"
        << "全部" << at(2026, 3, 2, 15, 0) << at(2026, 2, 1) << QStringList{"e2", "i2"};
    QTest::newRow("an end at an earlier time of day still lists its day")
        << "全部"
        << "全部" << at(2026, 3, 1, 15, 0) << at(2026, 3, 5, 10, 0)
        << QStringList{"i5", "e2", "i2", "e1t", "e1"};
    QTest::newRow("a member without rows") << "李四"
                                           << "收入" << at(2026, 2, 1) << at(2026, 2, 28) << QStringList{};
}

void TestExportPrintWindow::queries()
{
    QFETCH(QString, member);
    QFETCH(QString, kind);
    QFETCH(LocalDateTime, start);
    QFETCH(LocalDateTime, end);
    QFETCH(QStringList, descriptions);
    addJournalSample();
    m_window = openWindow();
    // Before any query, all six rows are listed newest stored first, "old" included.
    QCOMPARE(columnTexts(*m_window->grid(), 6), (QStringList{"old", "i5", "e1t", "e2", "i2", "e1"}));

    query(member, kind, start, end);
    QCOMPARE(columnTexts(*m_window->grid(), 6), descriptions);
    QCOMPARE(m_window->statusPartText(1), QString::number(descriptions.size()));
    // The query leaves its member in exportMemberFilter, or an empty text for "全部".
    QCOMPARE(exportMemberFilter, member == QStringLiteral("全部") ? QString() : member);
    QCOMPARE(takeShownMessages(), QList<ShownMessage>{});
}

void TestExportPrintWindow::aKindQueryBlanksTheOtherKind()
{
    addJournalSample();
    m_window = openWindow();
    query(QStringLiteral("全部"), QStringLiteral("支出"), at(2026, 3, 1), at(2026, 3, 10));
    // An expense query shows each row with an empty income category and an income amount of 0.
    QCOMPARE(gridRows(m_window->grid()), (QStringList{
                                             "2026-03-02|李四|交通|0.25||0|e2",
                                             "2026-03-01 09:00:00|张三|餐饮|3||0|e1t",
                                             "2026-03-01|张三|餐饮|1.5||0|e1",
                                         }));
    // The expense total is 0.25 + 3 + 1.5 = 4.75; the income total is "0" because rows remain.
    QCOMPARE(statusTexts().mid(1, 5), (QStringList{"3", "  支出总计：", "4.75", "  收入总计：", "0"}));

    query(QStringLiteral("全部"), QStringLiteral("收入"), at(2026, 3, 1), at(2026, 3, 10));
    QCOMPARE(gridRows(m_window->grid()), (QStringList{
                                             "2026-03-05|李四||0|奖金|4|i5",
                                             "2026-03-02|张三丰||0|工资|2|i2",
                                         }));
    // Income 4 + 2 = 6, and the expense total is now "0".
    QCOMPARE(statusTexts().mid(1, 5), (QStringList{"2", "  支出总计：", "0", "  收入总计：", "6"}));

    // No row left: the totals stay empty rather than 0.
    query(QStringLiteral("全部"), QStringLiteral("收入"), at(2026, 2, 1), at(2026, 2, 28));
    QCOMPARE(statusTexts().mid(1, 5), (QStringList{"0", "  支出总计：", "", "  收入总计：", ""}));
}

void TestExportPrintWindow::totalsAddTheShownAmounts()
{
    // The expense amounts add up to 1.5 + 2 + 0.25 − 0.75 + 0 = 3, and the ten income amounts of
    // 0.1 to 1.
    for (const double amount : {1.5, 2.0, 0.25, -0.75, 0.0})
        m_ledger->addEntry(true, at(2026, 3, 3), QStringLiteral("张三"), QStringLiteral("餐饮"), amount,
                           QString());
    for (int i = 0; i < 10; ++i)
        m_ledger->addEntry(false, at(2026, 3, 3), QStringLiteral("张三"), QStringLiteral("工资"), 0.1,
                           QString());
    m_window = openWindow();
    // Exact decimal sums of the shown amounts, not 0.1 + 0.1 + ... in binary.
    QCOMPARE(m_window->statusPartText(3), QStringLiteral("3"));
    QCOMPARE(m_window->statusPartText(5), QStringLiteral("1"));

    query(QStringLiteral("全部"), QStringLiteral("支出"), at(2026, 3, 1), at(2026, 3, 5));
    QCOMPARE(m_window->statusPartText(1), QStringLiteral("5"));
    QCOMPARE(m_window->statusPartText(3), QStringLiteral("3"));
    // With only expense rows listed, the income total reads "0", not empty, since rows remain.
    QCOMPARE(m_window->statusPartText(5), QStringLiteral("0"));
}

void TestExportPrintWindow::amountsWithCentsAboveSinglePrecisionAreKept()
{
    // Rows go straight into 导出打印表 as doubles, so the grid shows the texts made from the stored
    // values.
    const auto day = QVariant::fromValue(at(2026, 3, 3));
    for (const double amount : {200000.01, 0.2, 0.1})
        m_ledger->addRow(QStringLiteral("导出打印表"), {{QStringLiteral("日期"), day},
                                                        {QStringLiteral("记账人"), QStringLiteral("张三")},
                                                        {QStringLiteral("收入类别"), QStringLiteral("工资")},
                                                        {QStringLiteral("收入金额"), amount}});
    m_window = openWindow();
    // 200000.01 keeps its cents as stored, and the sum of the three is 200000.31.
    QCOMPARE(columnTexts(*m_window->grid(), 5), (QStringList{"0.1", "0.2", "200000.01"}));
    QCOMPARE(m_window->statusPartText(5), QStringLiteral("200000.31"));
}

void TestExportPrintWindow::totalsAreThoseOfTheTextsShownWrittenCellsIncluded()
{
    const auto day = QVariant::fromValue(at(2026, 3, 3));
    // Even indexes are expenses and odd ones incomes, so the expense column holds 200000.01, 0.1,
    // 1e-7 and 12345678.9.
    const QList<double> amounts{200000.01, double(0.1f), 0.1, -2.5, 1e-7, double(1.1f), 12345678.9, 0};
    for (int i = 0; i < int(amounts.size()); ++i)
        m_ledger->addRow(
            QStringLiteral("导出打印表"),
            {{QStringLiteral("日期"), day},
             {QStringLiteral("记账人"), QStringLiteral("张三")},
             {i % 2 ? QStringLiteral("收入类别") : QStringLiteral("支出类别"), QStringLiteral("类")},
             {i % 2 ? QStringLiteral("收入金额") : QStringLiteral("支出金额"), amounts[i]}});
    m_window = openWindow();
    const auto shownSum = [this](int column) { return sumOfShownTexts(*m_window->grid(), column); };
    QCOMPARE(m_window->statusPartText(3), shownSum(3));
    QCOMPARE(m_window->statusPartText(5), shownSum(5));
    // 200000.01 + 0.1 + 0.0000001 + 12345678.9 = 12545679.0100001, the exact decimal sum of those
    // four texts.
    QCOMPARE(m_window->statusPartText(3), QStringLiteral("12545679.0100001"));

    // A cell the program or the user wrote counts with its own text.
    m_window->grid()->setCellText(1, 3, QStringLiteral("0.5"));
    m_window->grid()->setCellText(2, 5, QStringLiteral("abc"));
    m_window->updateExpenseTotal();
    m_window->updateIncomeTotal();
    QCOMPARE(m_window->statusPartText(3), shownSum(3));
    QCOMPARE(m_window->statusPartText(5), shownSum(5));

    // The query relists from the ledger, so the grid's edits are gone. With only income rows
    // listed, the expense total is "0".
    query(QStringLiteral("全部"), QStringLiteral("收入"), at(2026, 3, 1), at(2026, 3, 5));
    QCOMPARE(m_window->statusPartText(3), QStringLiteral("0"));
    QCOMPARE(m_window->statusPartText(5), shownSum(5));
}

void TestExportPrintWindow::totalsOfManyRowsAreThoseOfTheTextsShown()
{
    // 4,000 rows: 1,500 distinct cent amounts, more than are counted one by one, and a huge amount
    // on every other row, whose count times its units outgrows a machine word.
    m_ledger->execute(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4000) "
        "INSERT INTO \"导出打印表\" (\"日期\", \"记账人\", \"支出类别\", \"支出金额\", \"收入金额\") "
        "SELECT '2026-03-03', '张三', '餐饮', CASE WHEN i % 2 = 0 THEN 99999999999999.99 ELSE (i % 1500) / "
        "100.0 END, "
        "-(i % 7) / 10.0 FROM n"));
    m_window = openWindow();
    const auto shownSum = [this](int column) { return sumOfShownTexts(*m_window->grid(), column); };
    // 4000 stored rows plus the header.
    QCOMPARE(m_window->grid()->rowCount(), 4001);
    QCOMPARE(m_window->statusPartText(3), shownSum(3));
    QCOMPARE(m_window->statusPartText(5), shownSum(5));
    // 2000 huge rows at 99999999999999.98 each make 199999999999999960. The odd rows add (i mod
    // 1500) / 100: 5625 + 5625 + 2500 = 13750, for a total of 200000000000013710.
    QCOMPARE(m_window->statusPartText(3), QStringLiteral("200000000000013710")); // each huge one shows ...98
}

void TestExportPrintWindow::aQuerySeesRowsStoredSinceOpening()
{
    addJournalSample();
    m_window = openWindow();
    m_ledger->addEntry(true, at(2026, 3, 4), QStringLiteral("王五"), QStringLiteral("书"), 9,
                       QStringLiteral("new"));
    // The entry stored after opening is not listed yet: the header plus the six opening rows.
    QCOMPARE(m_window->grid()->rowCount(), 7);
    query(QStringLiteral("全部"), QStringLiteral("支出"), at(2026, 3, 3), at(2026, 3, 4));
    // The member 王五 is absent from the members table, yet its entry is listed under "全部".
    QCOMPARE(columnTexts(*m_window->grid(), 6), QStringList{"new"});
}

void TestExportPrintWindow::aMemberPickListsNothing()
{
    addJournalSample();
    m_window = openWindow();
    auto* members = m_window->findChild<QComboBox*>(QStringLiteral("组合框1"));
    // Choosing a member only sets exportMemberFilter; the grid keeps its seven rows until a query.
    pickItem(members, QStringLiteral("李四"));
    QCOMPARE(exportMemberFilter, QStringLiteral("李四"));
    QCOMPARE(m_window->grid()->rowCount(), 7);
    pickItem(members, QStringLiteral("全部"));
    QCOMPARE(exportMemberFilter, QString());
    pickItem(m_window->findChild<QComboBox*>(QStringLiteral("组合框2")), QStringLiteral("收入"));
    QCOMPARE(m_window->grid()->rowCount(), 7);
    // Choosing a kind lists nothing new either; the count still reads 6.
    QCOMPARE(m_window->statusPartText(1), QStringLiteral("6"));
}

void TestExportPrintWindow::aMemberNamedAllIsQueriedLikeAnyOther()
{
    addJournalSample();
    m_ledger->addEntry(true, at(2026, 3, 3), QStringLiteral("全部"), QStringLiteral("书"), 8,
                       QStringLiteral("all's"));
    m_ledger->addRow(Ledger::memberTable, {{QStringLiteral("记账成员名称"), QStringLiteral("全部")}});
    m_window = openWindow();
    auto* members = m_window->findChild<QComboBox*>(QStringLiteral("组合框1"));
    // The stored member "全部" comes after the built-in item, so the two share a text and only the
    // index tells them apart.
    QCOMPARE(comboItems(members), (QStringList{"全部", "张三", "张三丰", "李四", "全部"}));
    members->setCurrentIndex(4);
    // setCurrentIndex does not emit activated, so the signal is sent by hand, as a user's choice
    // would send it.
    emit members->activated(4);
    DateBox::setQuietly(m_window->findChild<QDateTimeEdit*>(QStringLiteral("日期框1")), at(2026, 3, 1));
    DateBox::setQuietly(m_window->findChild<QDateTimeEdit*>(QStringLiteral("日期框2")), at(2026, 3, 10));
    m_window->onQueryClicked();
    // Index 4 queries the member named "全部" and lists only its row.
    QCOMPARE(columnTexts(*m_window->grid(), 6), QStringList{"all's"});
    QCOMPARE(exportMemberFilter, QStringLiteral("全部"));
    members->setCurrentIndex(0);
    m_window->onQueryClicked();
    // Index 0 lists everyone by date again, with the March 3 row "all's" between i5 and e2.
    QCOMPARE(columnTexts(*m_window->grid(), 6), (QStringList{"i5", "all's", "e2", "i2", "e1t", "e1"}));
}

void TestExportPrintWindow::theDatePairCheckGuardsTheBoxes()
{
    m_window = openWindow();
    auto* start = m_window->findChild<QDateTimeEdit*>(QStringLiteral("日期框1"));
    auto* end = m_window->findChild<QDateTimeEdit*>(QStringLiteral("日期框2"));
    // The clock moves to 2026-04-03 08:00 after opening, so any reset below follows the new clock.
    Clock::setFixed(at(2026, 4, 3, 8, 0));
    start->setDateTime(QDateTime(QDate(2026, 3, 20), QTime(0, 0), Qt::UTC));
    // The start of March 20 passes the end of March 15 10:30: a warning with the code 16.
    QCOMPARE(takeShownMessages(), (QList<ShownMessage>{{QStringLiteral("开始日期不能大于终止日期"), 16}}));
    // The start is reset to the first of the clock's month at the clock's time, 2026-04-01 08:00.
    QCOMPARE(DateBox::value(start), at(2026, 4, 1, 8, 0));

    end->setDateTime(QDateTime(QDate(2026, 3, 31), QTime(23, 0), Qt::UTC));
    QCOMPARE(takeShownMessages(), (QList<ShownMessage>{{QStringLiteral("终止日期不能小于开始日期"), 16}}));
    // The end of March 31 lies before the new start, so it warns and is reset to the clock,
    // 2026-04-03 08:00.
    QCOMPARE(DateBox::value(end), at(2026, 4, 3, 8, 0));

    end->setDateTime(QDateTime(QDate(2026, 4, 1), QTime(8, 0), Qt::UTC));
    // An end equal to the start passes without a message.
    QCOMPARE(takeShownMessages(), QList<ShownMessage>{});
    QCOMPARE(m_window->grid()->rowCount(), 1); // a date change lists nothing
}

void TestExportPrintWindow::enterInADateBoxStartsNoExport()
{
    addJournalSample();
    m_window = openWindow();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    auto* start = m_window->findChild<QDateTimeEdit*>(QStringLiteral("日期框1"));
    auto* end = m_window->findChild<QDateTimeEdit*>(QStringLiteral("日期框2"));

    // Each date is typed and confirmed with Enter; the box takes the typed date.
    typeDateAndPressEnter(start, QStringLiteral("2026-03-02"));
    QCOMPARE(DateBox::value(start).date(), QDate(2026, 3, 2));
    typeDateAndPressEnter(end, QStringLiteral("2026-03-01"));
    // The second warning shows that Enter still runs the date pair check.
    QCOMPARE(takeShownMessages(), (QList<ShownMessage>{{QStringLiteral("终止日期不能小于开始日期"), 16}}));
    typeDateAndPressEnter(start, QStringLiteral("2026-04-01"));
    QCOMPARE(takeShownMessages(), (QList<ShownMessage>{{QStringLiteral("开始日期不能大于终止日期"), 16}}));

    // No Enter started an export.
    QVERIFY(m_spreadsheet.opened.isEmpty());
    QVERIFY(m_window->isVisible());
    QCOMPARE(m_window->grid()->rowCount(), 7); // nor a query: the opening list stands
    m_window->findChild<QPushButton*>(QStringLiteral("超级按钮1"))->click();
    // The export button, 超级按钮1, still exports once.
    QCOMPARE(m_spreadsheet.opened.size(), 1);
}

void TestExportPrintWindow::exportWritesEveryCellOfTheGrid()
{
    addJournalSample();
    m_window = openWindow();
    const QStringList rowsBefore = gridRows(m_window->grid());
    const QStringList statusBefore = statusTexts();
    const auto journalBefore = m_ledger->rows(Ledger::journalTable);

    m_window->findChild<QPushButton*>(QStringLiteral("超级按钮1"))->click();
    QCOMPARE(takeShownMessages(), QList<ShownMessage>{});
    QCOMPARE(m_spreadsheet.opened.size(), 1);
    const QString path = m_spreadsheet.opened.first();
    // The workbook carries a fixed file name, and its folder grants no read or search rights to
    // group or others.
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("Tavrelbook表格.xlsx"));
    const QFile::Permissions others = QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup | QFile::ExeOther;
    QVERIFY(!(QFileInfo(QFileInfo(path).absolutePath()).permissions() & others));

    const QJsonObject book = readWorkbook(path);
    QCOMPARE(book.value("title").toString(), QStringLiteral("Tavrelbook表格"));
    // Each cell is keyed by a name such as "a1" and holds its type, value and number format.
    const QJsonObject cells = book.value("cells").toObject();
    const auto cell = [&](const char* name) { return cells.value(QLatin1String(name)).toArray(); };
    const QStringList headers{"日期", "记账人", "支出类别", "支出金额", "收入类别", "收入金额", "备注说明"};
    for (int column = 0; column < 7; ++column)
        QCOMPARE(cells.value(Workbook::cellName(0, column)).toArray(),
                 (QJsonArray{"text", headers[column], "General"}));
    // Row 1 of the grid (journal row "old") is sheet row 2; grid row 5 column 3 lands in d6.
    QCOMPARE(cell("a2"), (QJsonArray{"date", "2026-02-20 00:00:00", "yyyy-mm-dd"}));
    QCOMPARE(cell("b2"), (QJsonArray{"text", "张三", "General"}));
    QCOMPARE(cell("d2"), (QJsonArray{"number", 5.0, "General"}));
    QCOMPARE(cell("f2"), (QJsonArray{"number", 0.0, "General"}));
    QVERIFY(cell("e2").isEmpty()); // an empty text leaves the cell empty
    // A date with a time of day gets a format with the time; a midnight date, as in a2, gets the
    // date format alone.
    QCOMPARE(cell("a4"), (QJsonArray{"date", "2026-03-01 09:00:00", "yyyy-mm-dd hh:mm:ss"}));
    QCOMPARE(m_window->grid()->cellText(5, 5), QStringLiteral("2"));
    QCOMPARE(cell("d6"), (QJsonArray{"number", 0.0, "General"}));
    QCOMPARE(cell("f6"), (QJsonArray{"number", 2.0, "General"}));
    QCOMPARE(cell("d5"), (QJsonArray{"number", 0.25, "General"}));
    QCOMPARE(cell("g7"), (QJsonArray{"text", "e1", "General"}));
    // 7 header cells plus 6 rows of 6 cells, since each row leaves the other kind's empty category
    // out.
    QCOMPARE(cells.size(), 7 + 6 * 6);

    // Exporting changes neither the grid, the status nor the journal.
    QCOMPARE(gridRows(m_window->grid()), rowsBefore);
    QCOMPARE(statusTexts(), statusBefore);
    QCOMPARE(m_ledger->rows(Ledger::journalTable), journalBefore);
}

void TestExportPrintWindow::exportOfTheHeaderAlone()
{
    m_window = openWindow();
    m_window->onExportExcelClicked();
    QCOMPARE(m_spreadsheet.opened.size(), 1);
    const QJsonObject cells = readWorkbook(m_spreadsheet.opened.first()).value("cells").toObject();
    // With no data rows, only the seven header cells are written.
    QCOMPARE(cells.keys(), (QStringList{"a1", "b1", "c1", "d1", "e1", "f1", "g1"}));
}

void TestExportPrintWindow::withoutASpreadsheetProgramNothingIsWritten()
{
    addJournalSample();
    m_spreadsheet.installed = false;
    m_window = openWindow();
    m_window->onExportExcelClicked();
    QCOMPARE(takeShownMessages(), QList<ShownMessage>{noSpreadsheet});
    // With no program installed, no workbook is handed over at all.
    QVERIFY(m_spreadsheet.opened.isEmpty());
}

void TestExportPrintWindow::aProgramThatCannotStartIsReported()
{
    m_spreadsheet.opens = false;
    m_window = openWindow();
    m_window->onExportExcelClicked();
    QCOMPARE(takeShownMessages(), QList<ShownMessage>{noSpreadsheet});
    // The workbook was handed over, and the failed start is reported with the same message.
    QCOMPARE(m_spreadsheet.opened.size(), 1);
}

void TestExportPrintWindow::workbooksGoToOneOwnerOnlyCacheFolderAndOlderOnesAreRemoved()
{
    // Under a umask of 022, the new folders would be 0755 by default; the modes checked below show
    // the export sets 0700 and 0600 itself.
    const Umask umask(022);
    addJournalSample();
    m_window = openWindow();
    m_window->onExportExcelClicked();
    m_window->onExportExcelClicked();
    QCOMPARE(m_spreadsheet.opened.size(), 2);
    const QString exports = m_cache->filePath(QStringLiteral("Tavrelbook/workbooks"));
    const QString& first = m_spreadsheet.opened[0];
    const QString& second = m_spreadsheet.opened[1];
    // Each workbook lies in a folder of its own directly under the workbooks folder in the cache.
    QCOMPARE(QFileInfo(QFileInfo(second).absolutePath()).absolutePath(), exports);
    QCOMPARE(modeOf(m_cache->filePath(QStringLiteral("Tavrelbook"))), mode_t(0700));
    QCOMPARE(modeOf(exports), mode_t(0700));
    QCOMPARE(modeOf(QFileInfo(second).absolutePath()), mode_t(0700));
    QCOMPARE(modeOf(second), mode_t(0600));
    // The workbook of this export stays for the spreadsheet; the earlier one has gone.
    QVERIFY(QFileInfo::exists(second));
    QVERIFY(!QFileInfo::exists(first));
    // Only the second export's folder is left, hidden folders included.
    QCOMPARE(QDir(exports).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden).size(), 1);
}

void TestExportPrintWindow::printShowsThePrintDialogAndChangesNothing()
{
    addJournalSample();
    m_window = openWindow();
    const QStringList rowsBefore = gridRows(m_window->grid());
    const QStringList statusBefore = statusTexts();
    bool dialogShown = false;
    // The zero timer fires inside the print dialog's event loop and rejects the dialog, so the
    // click below returns.
    QTimer::singleShot(0, m_window.get(), [&dialogShown] {
        if (auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget())) {
            dialogShown = true;
            dialog->reject();
        }
    });
    m_window->findChild<QPushButton*>(QStringLiteral("超级按钮2"))->click();
    // The dialog really was shown before it was rejected.
    QVERIFY(dialogShown);
    QCOMPARE(gridRows(m_window->grid()), rowsBefore);
    QCOMPARE(statusTexts(), statusBefore);
    QCOMPARE(takeShownMessages(), QList<ShownMessage>{});
}

void TestExportPrintWindow::thePrintedPageHoldsTheGrid()
{
    addJournalSample();
    m_window = openWindow();
    const QString text = printedText();
    QVERIFY(!text.isEmpty());
    // The page holds a header, a member, a date, a description and an amount.
    for (const char* expected : {"备注说明", "收入金额", "张三丰", "2026-03-01", "e1t", "0.25"})
        QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
}

void TestExportPrintWindow::theColumnsFitBesideTheScrollBar()
{
    // Sixty rows make the grid taller than its view, so a vertical scroll bar appears.
    for (int i = 0; i < 60; ++i)
        m_ledger->addEntry(true, at(2026, 3, 1), QStringLiteral("张三"), QStringLiteral("餐饮"), 1,
                           QStringLiteral("午饭"));
    m_window = openWindow();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTableView* view = m_window->grid()->view();
    QVERIFY(view->verticalScrollBar()->isVisible());
    int columns = 0;
    for (int column = 0; column < 7; ++column) {
        QCOMPARE(m_window->grid()->columnWidth(column), m_window->grid()->columnWidth(0));
        columns += m_window->grid()->columnWidth(column);
    }
    // The seven columns fill the viewport and none reaches under the scroll bar.
    QVERIFY2(columns <= view->viewport()->width() && columns > view->viewport()->width() - 7,
             qPrintable(QStringLiteral("%1 of %2").arg(columns).arg(view->viewport()->width())));
    // A horizontal scroll maximum of 0 means nothing needs horizontal scrolling.
    QCOMPARE(view->horizontalScrollBar()->maximum(), 0);
}

void TestExportPrintWindow::aPrintoutHoldsEveryWordOfALongDescription()
{
    QString description;
    while (description.size() < 200)
        description += QStringLiteral("周末全家去超市买菜和日用品abc123");
    // The description is cut to 200 characters, the most the entry window accepts.
    description.truncate(200);
    m_ledger->addEntry(true, at(2026, 3, 1), QStringLiteral("张三"), QStringLiteral("餐饮"), 1.5,
                       description);
    m_window = openWindow();
    QString text = printedText();
    // Whitespace is removed first, since the printed text may break the description across lines.
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    QVERIFY2(text.contains(description), qPrintable(text));
    // No ellipsis: the long description is printed in full, not shortened.
    QVERIFY(!text.contains(QChar(u'…')));
}

QTEST_MAIN(TestExportPrintWindow)
#include "test_exportprintwindow.moc"
