/*
 * Builds old Access ledgers for the Jet writer and the rows a reader should get back from them,
 * and lists a ledger's rows through the program's own DatabaseConnection in the same "|"-joined
 * form. sampleOldLedger and expectedRowsOfSample must stay in step: each row given to a table
 * reappears, in the same order, as its text in the expected list. largeOldLedger holds no rows
 * itself; its tables make each row on demand while the file is written.
 */
#include "oldledgerfiles.h"

#include "database.h"
#include "ledgerschema.h"
#include "password.h"

namespace {

QString memoOf40000()
{
    // Four characters repeated 10000 times give 40000 characters, over 1024, so in Auto place the
    // memo leaves the row; at 80000 bytes in Jet 4 or 60000 in GBK it is longer than a page and
    // goes over a page chain.
    return QStringLiteral("记账ab").repeated(10000);
}

QString unusualName(JetVersion version)
{
    // 𠀀 lies outside the basic plane and GBK cannot hold it, and a Jet 3 text the encoding cannot
    // hold makes the write fail, so Jet 3 gets a plain name.
    return version == JetVersion::Jet4 ? QStringLiteral("𠀀先生") : QStringLiteral("王五");
}

QString mixedText(JetVersion version)
{
    // Same limit as the name above; in Jet 4, written Compressed, this text switches between
    // one-byte and two-byte runs.
    return version == JetVersion::Jet4 ? QStringLiteral("𠀀 mixed 混合") : QStringLiteral("mixed 混合");
}

// At 7 rows a page, 250 income rows spread over 36 data pages.
constexpr int incomeRows = 250;

} // namespace

QString sampleOldPassword()
{
    // The apostrophe is kept on purpose; rowsAsRead reports this password as "hashed" once the
    // program has hashed it.
    return QStringLiteral("pa'ss");
}

JetDatabase sampleOldLedger(JetVersion version)
{
    JetDatabase db;
    db.version = version;
    db.tables = ledgerJetTables();
    const auto date = [](int y, int m, int d, QTime time = QTime(0, 0)) {
        return JetValue::date(QDate(y, m, d), time);
    };
    const auto text = [](const QString& value) { return JetValue(value); };

    // A password, an empty text and a null; both of the latter are expected back as an empty
    // field.
    jetTable(db, Ledger::userTable).rows = {
        {text(QStringLiteral("张三")), text(sampleOldPassword())},
        {text(QStringLiteral("O'Brien")), text(QString())},
        {text(QStringLiteral("李四")), JetValue()},
    };
    jetTable(db, Ledger::memberTable).rows = {
        {1, text(QStringLiteral("张三"))}, {2, text(unusualName(version))}, {3, JetValue()}};
    jetTable(db, QStringLiteral("支出类别表")).rows = {
        {1, text(QStringLiteral("餐饮"))},
        {2, JetValue(QStringLiteral("Coffee咖啡Tea茶"), JetTextForm::Compressed)}};
    jetTable(db, QStringLiteral("收入类别表")).rows = {{1, text(QStringLiteral("工资"))},
                                                       {2, text(QString())}};

    const QString name = unusualName(version);
    const QString mixed = mixedText(version);
    // Dates at both ends of the range and one before the 1899-12-30 epoch (a negative day count),
    // a time of day, null fields, an empty memo, and amounts the single column must round;
    // 1002509.25 needs 22 bits and is stored exactly.
    jetTable(db, QStringLiteral("支出明细表")).rows = {
        {1, date(100, 1, 1), text(QStringLiteral("张三")), text(QStringLiteral("餐饮")), 1002509.25,
         JetValue::memo(QStringLiteral("早饭"))},
        {2, date(1898, 12, 31), text(QStringLiteral("张三")), text(QStringLiteral("餐饮")), 0.1,
         JetValue::memo(memoOf40000())},
        {3, date(9999, 12, 31), text(name), text(QStringLiteral("Coffee咖啡Tea茶")), 200000.01,
         JetValue::memo(QString())},
        {4, date(2024, 3, 1, QTime(13, 45, 10)), text(QStringLiteral("张三")), text(QStringLiteral("餐饮")),
         JetValue(), JetValue()},
        {5, JetValue(), JetValue(), JetValue(), 5.0,
         JetValue::memo(mixed, JetMemoPlace::Auto, JetTextForm::Compressed)},
    };
    JetTable& incomes = jetTable(db, QStringLiteral("收入明细表"));
    incomes.maxRowsPerPage = 7;
    // The day cycles 1 to 28, so row 30 falls on 2024-01-03; the amount is the index plus 0.5, so
    // row 3 reads 3.5.
    for (int i = 0; i < incomeRows; ++i)
        incomes.rows.push_back({date(2024, 1, 1 + i % 28), text(QStringLiteral("张三")),
                                text(QStringLiteral("工资")), double(i) + 0.5,
                                JetValue::memo(QStringLiteral("第%1行").arg(i))});
    // One journal row mirrors the first expense row, the other the first income row, with the
    // other kind's two fields null.
    jetTable(db, Ledger::journalTable).rows = {
        {date(100, 1, 1), text(QStringLiteral("张三")), text(QStringLiteral("餐饮")), 1002509.25, JetValue(),
         JetValue(), JetValue::memo(QStringLiteral("早饭"))},
        {date(2024, 1, 1), text(QStringLiteral("张三")), JetValue(), JetValue(), text(QStringLiteral("工资")),
         0.5, JetValue::memo(QStringLiteral("第0行"))},
    };
    return db;
}

QStringList expectedRowsOfSample(JetVersion version, const QString& table)
{
    const QString name = unusualName(version);
    if (table == Ledger::userTable)
        return {QStringLiteral("张三|hashed"), QStringLiteral("O'Brien|"), QStringLiteral("李四|")};
    if (table == Ledger::memberTable)
        return {QStringLiteral("1|张三"), QStringLiteral("2|") + name, QStringLiteral("3|")};
    if (table == QStringLiteral("支出类别表"))
        return {QStringLiteral("1|餐饮"), QStringLiteral("2|Coffee咖啡Tea茶")};
    if (table == QStringLiteral("收入类别表"))
        return {QStringLiteral("1|工资"), QStringLiteral("2|")};
    if (table == QStringLiteral("支出明细表"))
        return {
            // A year below 1000 is shown with four digits, and a midnight date shows no time.
            QStringLiteral("1|0100-01-01|张三|餐饮|1002509.25|早饭"),
            QStringLiteral("2|1898-12-31|张三|餐饮|0.1|") + memoOf40000(),
            // The single nearest 200000.01 is 200000.015625, which the old program showed as 200000.02.
            QStringLiteral("3|9999-12-31|%1|Coffee咖啡Tea茶|200000.02|").arg(name),
            QStringLiteral("4|2024-03-01 13:45:10|张三|餐饮||"),
            QStringLiteral("5||||5|") + mixedText(version),
        };
    if (table == QStringLiteral("收入明细表")) {
        QStringList rows;
        for (int i = 0; i < incomeRows; ++i)
            rows << QStringLiteral("2024-01-%1|张三|工资|%2.5|第%3行")
                        .arg(1 + i % 28, 2, 10, QChar(u'0'))
                        .arg(i)
                        .arg(i);
        return rows;
    }
    if (table == Ledger::journalTable)
        return {QStringLiteral("0100-01-01|张三|餐饮|1002509.25|||早饭"),
                QStringLiteral("2024-01-01|张三|||工资|0.5|第0行")};
    // A table not listed here expects no rows.
    return {};
}

QStringList rowsAsRead(const QString& ledger, const QString& table)
{
    DatabaseConnection connection;
    Recordset records;
    // A failure comes back as a single marker row, so the comparison with expected rows fails
    // visibly.
    if (!connection.open(ledger))
        return {QStringLiteral("cannot open")};
    records.bind(&connection);
    if (!records.openTable(table))
        return {QStringLiteral("cannot read")};
    const TableSchema* schema = nullptr;
    // Fields are read in the order of the program's own schema for the table, matching the
    // expected rows' order.
    for (const TableSchema& candidate : Ledger::tables()) {
        if (candidate.name == table)
            schema = &candidate;
    }
    QStringList rows;
    records.moveFirst();
    for (int i = 0; i < records.recordCount(); ++i, records.moveNext()) {
        QStringList fields;
        for (const FieldSchema& field : schema->fields) {
            QString value = records.readText(field.name);
            // A hashed password reads as "hashed" so expectations need not know the hash; a plain
            // one stays as read.
            if (field.name == QStringLiteral("密码") && isHashedPassword(value))
                value = QStringLiteral("hashed");
            fields << value;
        }
        rows << fields.join(u'|');
    }
    return rows;
}

JetDatabase largeOldLedger(qint64 entries)
{
    JetDatabase db;
    db.tables = ledgerJetTables();
    jetTable(db, Ledger::userTable).rows = {
        {JetValue(QStringLiteral("张三")), JetValue(sampleOldPassword())}};
    jetTable(db, Ledger::memberTable).rows = {{1, JetValue(QStringLiteral("张三"))}};
    // Dates cycle over 3653 days from 2016-01-01, so entry 3653 falls on 2016-01-01 again.
    const auto day = [](qint64 i) { return JetValue::date(QDate(2016, 1, 1).addDays(i % 3653)); };
    JetTable& expenses = jetTable(db, QStringLiteral("支出明细表"));
    expenses.generatedRowCount = entries;
    expenses.generatedRow = [day](qint64 i) {
        return JetRow{JetValue(i + 1),
                      day(i),
                      JetValue(QStringLiteral("张三")),
                      JetValue(QStringLiteral("餐饮")),
                      double(i % 1000) + 0.25,
                      JetValue::memo(QStringLiteral("午饭%1").arg(i))};
    };
    JetTable& incomes = jetTable(db, QStringLiteral("收入明细表"));
    incomes.generatedRowCount = entries;
    incomes.generatedRow = [day](qint64 i) {
        return JetRow{day(i), JetValue(QStringLiteral("张三")), JetValue(QStringLiteral("工资")),
                      double(i % 5000) + 0.5, JetValue::memo(QStringLiteral("收入%1").arg(i))};
    };
    JetTable& journal = jetTable(db, Ledger::journalTable);
    journal.generatedRowCount = 2 * entries;
    // The first `entries` journal rows copy the expense rows and the rest copy the income rows:
    // with 10 entries, row 13 has n = 3 and matches income row 3.
    journal.generatedRow = [day, entries](qint64 i) {
        const qint64 n = i % entries;
        if (i < entries)
            return JetRow{day(n),
                          JetValue(QStringLiteral("张三")),
                          JetValue(QStringLiteral("餐饮")),
                          double(n % 1000) + 0.25,
                          JetValue(),
                          JetValue(),
                          JetValue::memo(QStringLiteral("午饭%1").arg(n))};
        return JetRow{day(n),
                      JetValue(QStringLiteral("张三")),
                      JetValue(),
                      JetValue(),
                      JetValue(QStringLiteral("工资")),
                      double(n % 5000) + 0.5,
                      JetValue::memo(QStringLiteral("收入%1").arg(n))};
    };
    return db;
}
