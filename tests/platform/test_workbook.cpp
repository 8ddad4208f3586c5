/*
 * Tests the Workbook: parsing and printing cell names, filling ranges, saving an .xlsx file, and
 * the private folders used for exports. Cell names map to a zero-based row and column, and only
 * names within the spreadsheet bounds parse. Saved workbooks are read back through readWorkbook,
 * which reports the title, sheet count and one [kind, value, format] triple per cell. The last
 * test points XDG_CACHE_HOME at a temporary folder so the private and export folders are made
 * inside it.
 */
#include "workbook.h"
#include "workbookreader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds the [kind, value, format] array that readWorkbook reports for one cell, so expected cells
// can be written compactly.
QJsonArray cell(const QString& kind, const QJsonValue& value, const QString& format)
{
    return QJsonArray{kind, value, format};
}

} // namespace

class TestWorkbook final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cellNames_data();
    void cellNames();
    void rangesFillEveryCell();
    void textsBecomeNumbersDatesOrText();
    void aFileInAMissingFolderFails();
    void eachExportFolderStaysUntilTheNext();

private:
    QTemporaryDir m_dir;
};

void TestWorkbook::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The whole test case fails at once when the reader program is absent, rather than each save
    // test failing on its own.
    QVERIFY2(QFileInfo::exists(QStringLiteral("/usr/bin/python3")),
             "Debian's python3 reads the workbooks back");
}

void TestWorkbook::cellNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::newRow("a1") << "a1" << 0 << 0;
    // d6 is row 6 and column d, giving indexes 5 and 3.
    QTest::newRow("d6") << "d6" << 5 << 3;
    QTest::newRow("upper case") << "G12" << 11 << 6;
    // Letters count in base 26 with a = 1, so aa is column 27, index 26.
    QTest::newRow("two letters") << "aa3" << 2 << 26;
    // xfd is 24·676 + 6·26 + 4 = 16384, index 16383. Row 1048576 is the last row, index 1048575.
    QTest::newRow("last cell") << "xfd1048576" << 1048575 << 16383;
    QTest::newRow("no row") << "a" << -1 << -1;
    QTest::newRow("row 0") << "a0" << -1 << -1;
    QTest::newRow("leading zero") << "a01" << -1 << -1;
    QTest::newRow("no column") << "12" << -1 << -1;
    // One row past the last.
    QTest::newRow("beyond the rows") << "a1048577" << -1 << -1;
    // xfe is 16385, one column past the last.
    QTest::newRow("beyond the columns") << "xfe1" << -1 << -1;
    QTest::newRow("trailing text") << "a1x" << -1 << -1;
    QTest::newRow("empty") << "" << -1 << -1;
}

void TestWorkbook::cellNames()
{
    QFETCH(QString, name);
    QFETCH(int, row);
    QFETCH(int, column);
    const auto cell = Workbook::parseCellName(name);
    // A row of -1 marks a name that must not parse, and any other row marks one that must.
    QCOMPARE(cell.has_value(), row >= 0);
    if (cell) {
        QCOMPARE(cell->row, row);
        QCOMPARE(cell->column, column);
        // Printing the parsed cell gives the name back in lower case, so G12 returns as g12.
        QCOMPARE(Workbook::cellName(row, column), name.toLower());
    }
}

void TestWorkbook::rangesFillEveryCell()
{
    Workbook book;
    // b2 to c3 covers rows 1–2 and columns 1–2, which is four cells.
    QVERIFY(book.setRange(QStringLiteral("b2"), QStringLiteral("c3"), QStringLiteral("x")));
    // An empty end name fills only the start cell.
    QVERIFY(book.setRange(QStringLiteral("a1"), QString(), QStringLiteral("y")));
    // An unparsable start name makes setRange return false.
    QVERIFY(!book.setRange(QStringLiteral("1a"), QString(), QStringLiteral("z")));
    for (const auto& [row, column] : {std::pair{1, 1}, {1, 2}, {2, 1}, {2, 2}})
        QCOMPARE(book.cellText({row, column}), QStringLiteral("x"));
    QCOMPARE(book.cellText({0, 0}), QStringLiteral("y"));
    // Cells never set read as an empty string.
    QCOMPARE(book.cellText({0, 1}), QString());
    QCOMPARE(book.cellText({3, 3}), QString());
}

void TestWorkbook::textsBecomeNumbersDatesOrText()
{
    Workbook book;
    book.setTitle(QStringLiteral("Tavrelbook表格"));
    const QList<std::pair<const char*, QString>> texts{
        {"a1", QStringLiteral("日期")},
        {"a2", QStringLiteral("2026-03-05")},
        {"a3", QStringLiteral("2026-03-05 09:15:30")},
        {"a4", QStringLiteral("1899-12-30")}, // before any spreadsheet date
        {"a5", QStringLiteral("2026-02-30")}, // no such day
        {"b1", QStringLiteral("12.5")},
        {"b2", QStringLiteral("100000")},
        {"b3", QStringLiteral("-0.25")},
        {"b4", QStringLiteral("0")},
        {"b5", QStringLiteral("1e5")},
        {"b6", QStringLiteral(" 12")},
        {"b7", QStringLiteral("12.")},
        {"b8", QStringLiteral("１２")}, // full-width digits are text
        {"c1", QStringLiteral("张三 & <李四>")},
        {"c2", QString()},
    };
    for (const auto& [name, text] : texts)
        QVERIFY(book.setRange(QString::fromLatin1(name), QString(), text));
    const QString path = m_dir.filePath(QStringLiteral("Tavrelbook表格.xlsx"));
    // A stale file is placed at the target first, so save must replace an existing file.
    QFile::remove(path);
    QFile stale(path);
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write("an older file in the way");
    stale.close();

    QString error;
    QVERIFY2(book.save(path, &error), qPrintable(error));
    const QJsonObject read = readWorkbook(path);
    QCOMPARE(read.value("title").toString(), QStringLiteral("Tavrelbook表格"));
    QCOMPARE(read.value("sheets").toInt(), 1);
    const QJsonObject cells = read.value("cells").toObject();
    // c2 was set to an empty string and is absent here, so empty text writes no cell.
    const QJsonObject expected{
        {"a1", cell("text", QStringLiteral("日期"), "General")},
        {"a2", cell("date", "2026-03-05 00:00:00", "yyyy-mm-dd")},
        {"a3", cell("date", "2026-03-05 09:15:30", "yyyy-mm-dd hh:mm:ss")},
        {"a4", cell("text", "1899-12-30", "General")},
        {"a5", cell("text", "2026-02-30", "General")},
        {"b1", cell("number", 12.5, "General")},
        {"b2", cell("number", 100000.0, "General")},
        {"b3", cell("number", -0.25, "General")},
        {"b4", cell("number", 0.0, "General")},
        {"b5", cell("text", "1e5", "General")},
        {"b6", cell("text", " 12", "General")},
        {"b7", cell("text", "12.", "General")},
        {"b8", cell("text", QStringLiteral("１２"), "General")},
        {"c1", cell("text", QStringLiteral("张三 & <李四>"), "General")},
    };
    QCOMPARE(cells, expected);
}

void TestWorkbook::aFileInAMissingFolderFails()
{
    Workbook book;
    book.setRange(QStringLiteral("a1"), QString(), QStringLiteral("x"));
    QString error;
    // Saving into a folder that does not exist fails and fills the error text.
    QVERIFY(!book.save(m_dir.filePath(QStringLiteral("missing/book.xlsx")), &error));
    QVERIFY(!error.isEmpty());
}

void TestWorkbook::eachExportFolderStaysUntilTheNext()
{
    QTemporaryDir cache;
    // All results are taken into locals before the variable is unset, so no failing check can
    // return early and leave the environment changed.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    const QString first = SpreadsheetProgram::newPrivateFolder();
    const bool firstKept = QFileInfo(first).isDir();
    const QString second = SpreadsheetProgram::newPrivateFolder();
    // Making the second folder removes the first.
    const bool firstRemoved = !QFileInfo::exists(first);
    const QFileInfo folder(second);
    const QString exports = SpreadsheetProgram::exportFolder();
    qunsetenv("XDG_CACHE_HOME");

    QVERIFY(firstKept);
    QVERIFY(firstRemoved);
    QVERIFY(folder.isDir());
    // The new folder sits in the workbooks folder under the cache, and exportFolder names that
    // same parent.
    QCOMPARE(folder.absolutePath(), cache.filePath(QStringLiteral("Tavrelbook/workbooks")));
    QCOMPARE(exports, folder.absolutePath());
    // The folder must have no group or other bits at all, and all three owner bits.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    QVERIFY(!(folder.permissions() & others));
    QVERIFY(folder.permissions().testFlags(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

QTEST_MAIN(TestWorkbook)
#include "test_workbook.moc"
