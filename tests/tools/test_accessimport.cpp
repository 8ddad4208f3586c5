/*
 * Tests importAccessLedger, which reads an old Access ledger (Jet 3 or Jet 4) and writes a new
 * SQLite ledger, together with the old-value decoders in OldValues. Each import test builds a
 * JetDatabase in memory, usually the sample from sampleOldLedger, alters it, writes it with
 * writeJetFile under a fresh numbered name in one temporary folder, imports it to a fresh path,
 * and checks the result through rowsAsRead, expectedRowsOfSample or direct SQLite queries. Failing
 * imports are checked both for their error text and for leaving the target path absent or
 * untouched.
 */
#include "accessimport.h"
#include "accessreader.h"
#include "ledgerschema.h"
#include "oldledgerfiles.h"
#include "oldvalues.h"
#include "password.h"
#include "sqlitehandle.h"
#include "testfiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

// QFETCH of these enums in data-driven rows needs them registered as metatypes.
Q_DECLARE_METATYPE(JetVersion)
Q_DECLARE_METATYPE(JetType)

namespace {

// Indexes into Ledger::tables, whose order the data rows rely on: 0 is 用户表, 4 支出明细表, 5 收入明细表 and 6
// 导出打印表.
QString tableNamed(int index)
{
    return Ledger::tables()[std::size_t(index)].name;
}

// The first value of a query on a ledger, as text.
QString queryValue(const QString& ledger, const QString& sql)
{
    // Opened read-only, so a check never changes the ledger it inspects.
    const Sqlite::Database db(ledger, SQLITE_OPEN_READONLY);
    if (!db.isValid())
        return {};
    Sqlite::Statement statement(db, sql);
    if (!statement.next())
        return {};
    // Only the first column of the first row is read. A NULL reads as the text NULL, which keeps
    // it apart from an empty text, while an unopenable file or a query with no row gives an empty
    // string.
    return statement.isNull(0) ? QStringLiteral("NULL") : statement.text(0);
}

} // namespace

class TestAccessImport final : public QObject
{
    Q_OBJECT

private slots:
    void everyCellAsTheOldProgramReadIt_data();
    void everyCellAsTheOldProgramReadIt();
    void unsetFieldsStayUnset();
    void anyNumberTypeForAmountsAndNumbers_data();
    void anyNumberTypeForAmountsAndNumbers();
    void entryNumbersOutOfOrderLeaveTheOrder();
    void unknownTablesAndFieldsAreIgnored();
    void missingTableOrFieldIsNamed_data();
    void missingTableOrFieldIsNamed();
    void nothingIsOverwritten();
    void singleTexts_data();
    void singleTexts();
    void compressedTexts_data();
    void compressedTexts();

private:
    QString write(const JetDatabase& db)
    {
        // Each call takes the next number, so every written file has its own name within the
        // shared folder.
        const QString path = m_dir.filePath(QStringLiteral("old-%1.mdb").arg(++m_files));
        QString error;
        // A write failure only warns; the path is still returned, and the import that follows
        // fails on it.
        if (!writeJetFile(db, path, &error))
            qWarning("%s", qPrintable(error));
        return path;
    }
    // Only a path; nothing is created here, so the import finds no file there.
    QString newLedger() { return m_dir.filePath(QStringLiteral("new-%1.mdb").arg(++m_files)); }

    // One folder for the whole test object, removed when the object is destroyed.
    QTemporaryDir m_dir;
    int m_files = 0;
};

void TestAccessImport::everyCellAsTheOldProgramReadIt_data()
{
    QTest::addColumn<JetVersion>("version");
    QTest::addColumn<int>("codePage");
    QTest::newRow("Jet 4") << JetVersion::Jet4 << 1252;
    // The old program's files say 1252 over GBK texts.
    QTest::newRow("Jet 3, the header says 1252 over GBK") << JetVersion::Jet3 << 1252;
    QTest::newRow("Jet 3, the header says 936") << JetVersion::Jet3 << 936;
}

void TestAccessImport::everyCellAsTheOldProgramReadIt()
{
    QFETCH(JetVersion, version);
    QFETCH(int, codePage);
    // The code page is overwritten after the sample is built, and the same expected rows hold for
    // every data row.
    JetDatabase db = sampleOldLedger(version);
    db.codePage = quint16(codePage);
    const QString old = write(db);
    const QString ledger = newLedger();
    std::int64_t lastRowsRead = 0;
    const AccessImportResult result =
        importAccessLedger(old, ledger, [&](std::int64_t rows) { lastRowsRead = rows; });
    QCOMPARE(result.error, QString());
    // Per-table counts in Ledger::tables order; their sum 3+3+2+2+5+250+2 = 267 is the last value
    // the progress callback must report.
    QCOMPARE(result.rows, (std::vector<std::size_t>{3, 3, 2, 2, 5, 250, 2}));
    QCOMPARE(lastRowsRead, std::int64_t(267));

    for (const TableSchema& table : Ledger::tables())
        QCOMPARE(rowsAsRead(ledger, table.name), expectedRowsOfSample(version, table.name));
    // The plain password is stored hashed and still matches.
    const QString stored = queryValue(ledger, QStringLiteral("SELECT 密码 FROM 用户表 WHERE rowid = 1"));
    QVERIFY(isHashedPassword(stored));
    QVERIFY(passwordMatches(sampleOldPassword(), stored));
    // Singles are stored as the double of the text the old program showed, not widened.
    QCOMPARE(queryValue(ledger, QStringLiteral("SELECT 支出金额 FROM 支出明细表 WHERE 编码 = 2")),
             QStringLiteral("0.1"));
    QCOMPARE(queryValue(ledger, QStringLiteral("SELECT 支出金额 FROM 支出明细表 WHERE 编码 = 3")),
             QStringLiteral("200000.02"));
    // The new ledger is owner-only and uses the delete journal mode.
    QCOMPARE(modeOf(ledger), mode_t(0600));
    QCOMPARE(queryValue(ledger, QStringLiteral("PRAGMA journal_mode")), QStringLiteral("delete"));
}

void TestAccessImport::unsetFieldsStayUnset()
{
    const QString ledger = newLedger();
    QCOMPARE(importAccessLedger(write(sampleOldLedger(JetVersion::Jet4)), ledger).error, QString());
    // Unset reads as empty or 0 and stays unset; an empty text stays an empty text.
    QCOMPARE(queryValue(ledger, QStringLiteral("SELECT 支出金额 FROM 支出明细表 WHERE 编码 = 4")),
             QStringLiteral("NULL"));
    QCOMPARE(queryValue(ledger, QStringLiteral("SELECT 日期 FROM 支出明细表 WHERE 编码 = 5")),
             QStringLiteral("NULL"));
    QCOMPARE(queryValue(ledger, QStringLiteral("SELECT 密码 FROM 用户表 WHERE rowid = 3")),
             QStringLiteral("NULL"));
    // Rowid 2's password must stay a text, not turn into NULL.
    QCOMPARE(queryValue(ledger, QStringLiteral("SELECT typeof(密码) FROM 用户表 WHERE rowid = 2")),
             QStringLiteral("text"));
    QCOMPARE(queryValue(ledger, QStringLiteral("SELECT typeof(支出说明) FROM 支出明细表 WHERE 编码 = 3")),
             QStringLiteral("text"));
}

void TestAccessImport::anyNumberTypeForAmountsAndNumbers_data()
{
    QTest::addColumn<JetType>("type");
    QTest::addColumn<double>("stored");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("number"); // 序号, a whole number as a recordset rounds it

    // The 序号 column keeps a whole number, rounding halves to even: 2.5 gives 2, 3.5 gives 4 and
    // -12.5 gives -12, while the amount keeps its fraction as text.
    QTest::newRow("byte") << JetType::Byte << 200.0 << "200"
                          << "200";
    QTest::newRow("integer") << JetType::Integer << -3.0 << "-3"
                             << "-3";
    QTest::newRow("long") << JetType::Long << 70000.0 << "70000"
                          << "70000";
    QTest::newRow("single 1002509.25") << JetType::Single << 1002509.25 << "1002509.25"
                                       << "1002509";
    QTest::newRow("single 0.1") << JetType::Single << 0.1 << "0.1"
                                << "0";
    QTest::newRow("single 2.5, halves to even") << JetType::Single << 2.5 << "2.5"
                                                << "2";
    QTest::newRow("double 200000.01") << JetType::Double << 200000.01 << "200000.01"
                                      << "200000";
    QTest::newRow("double 3.5, halves to even") << JetType::Double << 3.5 << "3.5"
                                                << "4";
    QTest::newRow("currency 200000.01") << JetType::Currency << 200000.01 << "200000.01"
                                        << "200000";
    // -0.0001 rounds to zero and must show as 0, not -0.
    QTest::newRow("currency -0.0001") << JetType::Currency << -0.0001 << "-0.0001"
                                      << "0";
    QTest::newRow("decimal 200000.01") << JetType::Numeric << 200000.01 << "200000.01"
                                       << "200000";
    QTest::newRow("decimal -12.5") << JetType::Numeric << -12.5 << "-12.5"
                                   << "-12";
}

void TestAccessImport::anyNumberTypeForAmountsAndNumbers()
{
    QFETCH(JetType, type);
    QFETCH(double, stored);
    QFETCH(QString, amount);
    QFETCH(QString, number);
    JetDatabase db;
    db.tables = ledgerJetTables();
    // One user row; every other table from ledgerJetTables starts empty.
    jetTable(db, Ledger::userTable).rows = {
        {JetValue(QStringLiteral("张三")), JetValue(QStringLiteral("1"))}};
    JetTable& members = jetTable(db, Ledger::memberTable);
    // Only column 0 of 记账成员表 (its number) and column 3 of 收入明细表 (its amount) take the type under
    // test, each with scale 2.
    members.columns[0].type = type;
    members.columns[0].scale = 2;
    const bool whole = type == JetType::Byte || type == JetType::Integer || type == JetType::Long;
    // Byte, Integer and Long columns get an integer value; the other types get the double.
    const JetValue value = whole ? JetValue(qint64(stored)) : JetValue(stored);
    members.rows = {{value, JetValue(QStringLiteral("张三"))}};
    JetTable& incomes = jetTable(db, QStringLiteral("收入明细表"));
    incomes.columns[3].type = type;
    incomes.columns[3].scale = 2;
    // The last field is unset and reads back as an empty text after the final |.
    incomes.rows = {{JetValue::date(QDate(2024, 5, 1)), JetValue(QStringLiteral("张三")),
                     JetValue(QStringLiteral("工资")), value, JetValue()}};

    const QString ledger = newLedger();
    QCOMPARE(importAccessLedger(write(db), ledger).error, QString());
    // rowsAsRead joins a row's fields with |.
    QCOMPARE(rowsAsRead(ledger, Ledger::memberTable), QStringList{number + QStringLiteral("|张三")});
    QCOMPARE(rowsAsRead(ledger, QStringLiteral("收入明细表")),
             QStringList{QStringLiteral("2024-05-01|张三|工资|%1|").arg(amount)});
}

void TestAccessImport::entryNumbersOutOfOrderLeaveTheOrder()
{
    // The expectation below is that of the unchanged sample, so the 7 must not reach the new
    // ledger.
    JetDatabase db = sampleOldLedger(JetVersion::Jet4);
    JetTable& expenses = jetTable(db, QStringLiteral("支出明细表"));
    expenses.rows[0][0] = JetValue(7); // the first row's number is larger than the next ones
    const QString ledger = newLedger();
    QCOMPARE(importAccessLedger(write(db), ledger).error, QString());
    // Stored order holds; the rows are numbered 1 to n, as the file would number them.
    QCOMPARE(rowsAsRead(ledger, expenses.name), expectedRowsOfSample(JetVersion::Jet4, expenses.name));
}

void TestAccessImport::unknownTablesAndFieldsAreIgnored()
{
    JetDatabase db = sampleOldLedger(JetVersion::Jet4);
    JetTable extra;
    extra.name = QStringLiteral("备忘表");
    extra.columns = {{QStringLiteral("内容"), JetType::Text}};
    extra.rows = {{JetValue(QStringLiteral("不用"))}};
    // The extra table goes first and the extra field goes first in 用户表, shifting every position,
    // so only matching tables and fields by name passes.
    db.tables.insert(db.tables.begin(), extra);
    JetTable& users = jetTable(db, Ledger::userTable);
    users.columns.insert(users.columns.begin(), {QStringLiteral("备注"), JetType::Double});
    for (JetRow& row : users.rows)
        row.insert(row.begin(), JetValue(1.5));
    const QString ledger = newLedger();
    QCOMPARE(importAccessLedger(write(db), ledger).error, QString());
    QCOMPARE(rowsAsRead(ledger, Ledger::userTable),
             expectedRowsOfSample(JetVersion::Jet4, Ledger::userTable));
    // Only the seven ledger tables exist; 备忘表 is not copied.
    QCOMPARE(queryValue(ledger, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table'")),
             QStringLiteral("7"));
}

void TestAccessImport::missingTableOrFieldIsNamed_data()
{
    QTest::addColumn<int>("table");
    QTest::addColumn<int>("field"); // -1: the whole table is missing
    QTest::addColumn<QString>("reason");
    QTest::newRow("收入明细表") << 5 << -1 << "缺少表“收入明细表”";
    QTest::newRow("用户表") << 0 << -1 << "缺少表“用户表”";
    QTest::newRow("支出金额") << 4 << 4 << "表“支出明细表”缺少字段“支出金额”";
    QTest::newRow("收支说明") << 6 << 6 << "表“导出打印表”缺少字段“收支说明”";
    // With every table renamed, the message names them all in Ledger::tables order, joined by 、.
    QTest::newRow("every table") << -1 << -1
                                 << "缺少表“用户表”、“记账成员表”、“支出类别表”、“收入类别表”、“支出明细表”、"
                                    "“收入明细表”、“导出打印表”";
}

void TestAccessImport::missingTableOrFieldIsNamed()
{
    QFETCH(int, table);
    QFETCH(int, field);
    QFETCH(QString, reason);
    JetDatabase db = sampleOldLedger(JetVersion::Jet4);
    // Every table gets the prefix 别的, so none carries its expected name.
    if (table < 0) {
        for (JetTable& other : db.tables)
            other.name = QStringLiteral("别的") + other.name;
    } else if (field < 0) {
        jetTable(db, tableNamed(table)).name = QStringLiteral("别的表");
    } else {
        jetTable(db, tableNamed(table)).columns[std::size_t(field)].name = QStringLiteral("别的字段");
    }
    const QString ledger = newLedger();
    const AccessImportResult result = importAccessLedger(write(db), ledger);
    QCOMPARE(result.error, reason);
    // A failed import leaves no file at the target path.
    QVERIFY(!QFile::exists(ledger));
}

void TestAccessImport::nothingIsOverwritten()
{
    const QString old = write(sampleOldLedger(JetVersion::Jet4));
    const QString ledger = newLedger();
    // The target already holds a file, so the import must fail and leave its four bytes as they
    // were.
    QVERIFY(writeFile(ledger, "mine"));
    QVERIFY(!importAccessLedger(old, ledger).error.isEmpty());
    QCOMPARE(readAll(ledger), QByteArray("mine"));
}

void TestAccessImport::singleTexts_data()
{
    QTest::addColumn<float>("single");
    QTest::addColumn<double>("shown");
    QTest::newRow("0.1") << 0.1f << 0.1;
    QTest::newRow("1002509.25") << 1002509.25f << 1002509.25;
    // A single holds only the float nearest the typed value: 1000000.05 becomes 1000000.0625 and
    // shows as 1000000.06, and 200000.01 becomes 200000.015625 and shows as 200000.02, whereas 0.1
    // shows as 0.1 rather than its widened 0.100000001490116.
    QTest::newRow("1000000.05") << 1000000.05f << 1000000.06;
    QTest::newRow("200000.01") << 200000.01f << 200000.02;
    // The negated largest finite single keeps its shown digits.
    QTest::newRow("-3.4028235e38") << -3.4028235e38f << -3.4028235e38;
}

void TestAccessImport::singleTexts()
{
    QFETCH(float, single);
    QFETCH(double, shown);
    // The double returned by amountOfSingle is compared exactly.
    QCOMPARE(OldValues::amountOfSingle(single), shown);
}

void TestAccessImport::compressedTexts_data()
{
    // Each row pairs the stored bytes of a Jet 4 text with the text OldValues::jet4Text must give,
    // covering plain UTF-16, compressed runs, switches between them, a surrogate pair and an odd
    // last byte.
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain UTF-16") << QByteArray("\x3d\xd8\x00\xde", 4) << QStringLiteral("😀");
    QTest::newRow("compressed") << QByteArray("\xff\xfe"
                                              "abc",
                                              5)
                                << QStringLiteral("abc");
    QTest::newRow("mixed runs") << QByteArray("\xff\xfe"
                                              "ab\x00\x2d\x4e\x87\x65\x00"
                                              "c",
                                              11)
                                << QStringLiteral("ab中文c");
    QTest::newRow("surrogate pair in a run")
        << QByteArray("\xff\xfe\x00\x40\xd8\x01\xdc", 7) << QStringLiteral("𠀁");
    QTest::newRow("an odd last byte") << QByteArray("\xff\xfe"
                                                    "a\x00\x2d",
                                                    5)
                                      << QStringLiteral("a");
}

void TestAccessImport::compressedTexts()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, text);
    QCOMPARE(OldValues::jet4Text(stored), text);
}

// A GUI-less main, since no widgets are involved.
QTEST_GUILESS_MAIN(TestAccessImport)
#include "test_accessimport.moc"
