/*
 * Tests the Jet writer by writing databases to temporary files and reading them back with libmdb.
 * Each test compares the catalog, version, code page, column names and types, row counts, and each
 * cell's stored bytes and text. readWithLibmdb turns a file into plain ReadDatabase values,
 * checkAll walks the written JetDatabase beside them, and checkCell rebuilds the expected bytes
 * for each column type. Other tests inspect byte images from jetFileImage directly: text forms,
 * memo place flags, header passwords and keys, injected faults, and pointers past the end of the
 * file.
 */
#include "jetwriter.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <mdbtools.h>
#include <sys/wait.h>
#include <unistd.h>

// What the Jet writer writes, read back by libmdb: catalog, definitions, rows in stored order, values.

namespace {

// One field as libmdb gave it. text comes from the bound column buffer, raw from cracking the row
// a second time, and raw stays empty for a null field.
struct ReadCell
{
    QString text;   // libmdb's text form
    QByteArray raw; // the stored bytes of the field
    bool null = false;
};

// rowCountInDefinition is the count the table definition claims, checked against the rows actually
// fetched.
struct ReadTable
{
    QString name;
    QStringList columnNames;
    QList<int> columnTypes;
    int rowCountInDefinition = 0;
    std::vector<std::vector<ReadCell>> rows;
};

// opened stays false and jetVersion -1 when mdb_open fails, which the tests' QVERIFY(read.opened)
// catches.
struct ReadDatabase
{
    bool opened = false;
    int jetVersion = -1;
    int codePage = 0;
    std::vector<ReadTable> tables; // user tables in catalog order
};

// One mebibyte per bound column, far more than the 40,000-character memo needs as UTF-8 at up to
// three bytes a character.
constexpr size_t bindSize = 1 << 20;

// Binds every column to its own buffer, then fetches rows in stored order. For each row it cracks
// the same bytes again to get the null flags and raw values. If the definition cannot be read,
// only the name is returned, with no columns or rows.
ReadTable readTable(MdbHandle* mdb, MdbCatalogEntry* entry)
{
    ReadTable result;
    result.name = QString::fromUtf8(entry->object_name);
    MdbTableDef* table = mdb_read_table(entry);
    if (!table)
        return result;
    mdb_read_columns(table);
    result.rowCountInDefinition = int(table->num_rows);
    const unsigned columns = table->num_cols;
    std::vector<std::vector<char>> buffers(columns, std::vector<char>(bindSize));
    std::vector<int> lengths(columns, 0);
    for (unsigned c = 0; c < columns; ++c) {
        auto* column = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, c));
        result.columnNames << QString::fromUtf8(column->name);
        result.columnTypes << column->col_type;
        // libmdb numbers bound columns from 1.
        mdb_bind_column(table, int(c + 1), buffers[c].data(), &lengths[c]);
    }
    mdb_rewind_table(table);
    // Room for the cracked fields of a row of up to 256 columns.
    std::vector<MdbField> fields(256);
    while (mdb_fetch_row(table)) {
        // The row just read stands on the current page: crack it again for its null mask and bytes.
        int start = 0;
        size_t size = 0;
        // cur_row has already moved past the row just fetched, hence the minus one.
        mdb_find_row(mdb, int(table->cur_row) - 1, &start, &size);
        mdb_crack_row(table, start, size, fields.data());
        std::vector<ReadCell> row;
        for (unsigned c = 0; c < columns; ++c) {
            ReadCell cell;
            cell.text = QString::fromUtf8(buffers[c].data(), lengths[c]);
            cell.null = fields[c].is_null;
            // A field with no value pointer keeps an empty raw, like a null one.
            if (!cell.null && fields[c].value)
                cell.raw = QByteArray(static_cast<const char*>(fields[c].value), fields[c].siz);
            row.push_back(cell);
        }
        result.rows.push_back(row);
    }
    mdb_free_tabledef(table);
    return result;
}

// Reads only user tables, in catalog order, so index t here matches db.tables[t] for the writer's
// tables. All values are copied out before mdb_close.
ReadDatabase readWithLibmdb(const QString& path)
{
    ReadDatabase result;
    MdbHandle* mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    if (!mdb)
        return result;
    result.opened = true;
    result.jetVersion = int(mdb->f->jet_version);
    result.codePage = mdb->f->code_page;
    // The same layout checkCell builds with "yyyy-MM-dd HH:mm:ss", so date texts compare directly.
    mdb_set_date_fmt(mdb, "%Y-%m-%d %H:%M:%S");
    // Gives libmdb the buffer size that readTable allocates for each column.
    mdb_set_bind_size(mdb, bindSize);
    if (mdb_read_catalog(mdb, MDB_TABLE)) {
        for (unsigned i = 0; i < mdb->num_catalog; ++i) {
            auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
            if (mdb_is_user_table(entry))
                result.tables.push_back(readTable(mdb, entry));
        }
    }
    mdb_close(mdb);
    return result;
}

// Host-order bytes, compared directly with the stored field bytes.
QByteArray floatBytes(float value)
{
    QByteArray bytes(4, '\0');
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

QByteArray doubleBytes(double value)
{
    QByteArray bytes(8, '\0');
    std::memcpy(bytes.data(), &value, 8);
    return bytes;
}

// Appends numbered pieces of Chinese and Latin text and cuts the last one, giving exactly 40,000
// characters that are neither all one-byte nor all wide.
QString longMemo()
{
    QString text;
    for (int i = 0; text.size() < 40000; ++i)
        text += QStringLiteral("第%1笔：买菜 vegetables；").arg(i);
    return text.left(40000);
}

// The alphabet over and over: letters(28) gives "abcdefghijklmnopqrstuvwxyzab".
QString letters(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QChar(u'a' + i % 26);
    return text;
}

// A Jet 4 text from its stored bytes: UTF-16LE, or 0xFF 0xFE and runs of one-byte and two-byte
// characters parted by zero bytes.
QString decodeJet4(const QByteArray& raw)
{
    QString text;
    const auto byteAt = [&](qsizetype i) { return static_cast<unsigned char>(raw[i]); };
    // The 0xFF 0xFE mark opens a compressed text, which starts in one-byte mode; each zero byte
    // toggles the mode. For example, ff fe 61 00 2d 4e gives 'a', then one wide character, U+4E2D.
    if (raw.size() >= 2 && byteAt(0) == 0xff && byteAt(1) == 0xfe) {
        bool oneByte = true;
        for (qsizetype i = 2; i < raw.size();) {
            if (byteAt(i) == 0) {
                oneByte = !oneByte;
                ++i;
            } else if (oneByte) {
                text += QChar(byteAt(i++));
            } else {
                text += QChar(char16_t(byteAt(i) | byteAt(i + 1) << 8));
                i += 2;
            }
        }
        return text;
    }
    // Without the mark the bytes are plain UTF-16LE, read two at a time, and a trailing odd byte
    // is dropped.
    for (qsizetype i = 0; i + 1 < raw.size(); i += 2)
        text += QChar(char16_t(byteAt(i) | byteAt(i + 1) << 8));
    return text;
}

// Jet 3 texts are expected as GBK bytes whatever code page the header names.
QByteArray gbk(const QString& text)
{
    return QStringEncoder("GBK").encode(text);
}

bool hasSurrogates(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSurrogate(); });
}

// Page 0 with its masked block opened.
QByteArray openedHeader(const QByteArray& file, bool jet4)
{
    // Page 0 only: 4096 bytes for Jet 4, 2048 for Jet 3.
    QByteArray header = file.left(jet4 ? 4096 : 2048);
    // The masked block starts at 0x18: 128 bytes in Jet 4, 126 in Jet 3. RC4 with the same key
    // both masks and unmasks, so one jetRc4 pass opens it.
    const int masked = jet4 ? 128 : 126;
    header.replace(0x18, masked, jetRc4(0x6b39dac7, header.mid(0x18, masked)));
    return header;
}

QByteArray readFile(const QString& path)
{
    // An unreadable file gives an empty array, which the size checks then fail on.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One written value against what libmdb read for it.
void checkCell(const JetColumn& column, const JetValue& value, const ReadCell& cell, bool jet4, int codePage,
               const QString& where)
{
    // Prefixes every failure message with table, row and column, so a miss names the cell.
    const auto say = [&](const QString& what) { return qPrintable(where + QLatin1String(": ") + what); };
    QVERIFY2(cell.null == value.isNull(), say(QStringLiteral("null mask")));
    if (value.isNull()) {
        // A null field's bound text must also be empty.
        QVERIFY2(cell.text.isEmpty(), say(cell.text));
        return;
    }
    // Integers written into real-typed columns are compared as doubles.
    const double real = value.kind() == JetValue::Kind::Integer ? double(value.integer()) : value.real();
    switch (column.type) {
    case JetType::Byte:
    case JetType::Integer:
    case JetType::Long:
        QVERIFY2(cell.text == QString::number(value.integer()), say(cell.text));
        break;
    // Currency is a 64-bit count of ten-thousandths: 12.34 is stored as 123400 and -0.0001 as -1.
    // The text then shows four decimals.
    case JetType::Currency: {
        QByteArray stored(8, '\0');
        const qint64 tenThousandths = std::llround(real * 10000);
        std::memcpy(stored.data(), &tenThousandths, 8);
        QVERIFY2(cell.raw == stored, say(cell.raw.toHex()));
        QVERIFY2(cell.text == QString::number(real, 'f', 4), say(cell.text));
        break;
    }
    case JetType::Single:
        // libmdb's text keeps 8 digits: the stored bytes are what counts.
        QVERIFY2(cell.raw == floatBytes(float(real)), say(cell.raw.toHex()));
        break;
    case JetType::Double:
        QVERIFY2(cell.raw == doubleBytes(real), say(cell.raw.toHex()));
        break;
    case JetType::DateTime: {
        // Dates are stored as a double count of days, so the bytes must match exactly.
        QVERIFY2(cell.raw == doubleBytes(real), say(cell.raw.toHex()));
        // libmdb shows days from 1899-12-30 to about 2700 only.
        if (real >= 0 && real < jetDays(QDate(2700, 1, 1))) {
            // Whole days from 1899-12-30, plus the fraction as milliseconds. A fraction of 0.25 is
            // 21,600,000 ms, which shows as 06:00:00.
            const auto shown = QDate(1899, 12, 30)
                                   .addDays(qint64(real))
                                   .startOfDay()
                                   .addMSecs(qint64(std::llround((real - std::floor(real)) * 86400000.0)));
            QVERIFY2(cell.text == shown.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), say(cell.text));
        }
        break;
    }
    case JetType::Text:
        // Raw values skip all encoding and are compared byte for byte.
        if (value.kind() == JetValue::Kind::Raw) {
            QVERIFY2(cell.raw == value.rawBytes(), say(cell.raw.toHex()));
            break;
        }
        // Jet 4 text must both decode to the written text and have exactly the bytes of the
        // requested form.
        if (jet4) {
            QVERIFY2(decodeJet4(cell.raw) == value.textValue(), say(cell.raw.toHex()));
            QVERIFY2(cell.raw == jet4TextBytes(value.textValue(), value.form()), say(cell.raw.toHex()));
        } else {
            QVERIFY2(cell.raw == gbk(value.textValue()), say(cell.raw.toHex()));
        }
        // libmdb turns characters outside the basic plane into "??", and a Jet 3 file's bytes by its
        // header's code page.
        if ((jet4 && !hasSurrogates(value.textValue())) || (!jet4 && codePage == 936))
            QVERIFY2(cell.text == value.textValue(), say(cell.text));
        break;
    case JetType::Memo:
        // For memos, raw begins with the memo's length word rather than the text, so only libmdb's
        // text is compared, under the same readability conditions as Text.
        if (value.kind() == JetValue::Kind::Text &&
            ((jet4 && !hasSurrogates(value.textValue())) || (!jet4 && codePage == 936)))
            QVERIFY2(cell.text == value.textValue(), say(cell.text.left(40)));
        break;
    // The value is scaled by 10^scale to an integer; at scale 2, 1002509.25 becomes 100250925. It
    // is stored as 17 bytes: a sign byte, eight zero bytes, then the magnitude's high and low
    // 32-bit halves, each little-endian.
    case JetType::Numeric: {
        const qint64 scaled = value.kind() == JetValue::Kind::Integer
                                  ? value.integer() * qint64(std::pow(10, column.scale))
                                  : std::llround(real * std::pow(10, column.scale));
        const quint64 magnitude = quint64(std::abs(scaled));
        QByteArray stored(9, '\0');
        stored[0] = scaled < 0 ? char(0x80) : char(0);
        for (int i = 0; i < 4; ++i) {
            stored.append(char((magnitude >> (32 + 8 * i)) & 0xff));
        }
        for (int i = 0; i < 4; ++i)
            stored.append(char((magnitude >> (8 * i)) & 0xff));
        QVERIFY2(cell.raw == stored, say(cell.raw.toHex()));
        // libmdb's text for decimals is checked for Jet 4 files only.
        if (jet4)
            QVERIFY2(cell.text ==
                         QString::number(double(scaled) / std::pow(10, column.scale), 'f', column.scale),
                     say(cell.text));
        break;
    }
    // OLE values are not checked.
    case JetType::Ole:
        break;
    }
}

// Every written table, column and value against what libmdb read.
void checkAll(const JetDatabase& db, const ReadDatabase& read)
{
    QVERIFY(read.opened);
    const bool jet4 = db.version == JetVersion::Jet4;
    // libmdb reports 0 for Jet 3, 1 for Jet 4 and 2 for an ACE header.
    QCOMPARE(read.jetVersion, db.aceHeader ? 2 : (jet4 ? 1 : 0));
    QCOMPARE(read.codePage, int(db.codePage));
    QStringList names;
    for (const auto& table : read.tables)
        names << table.name;
    QStringList expectedNames;
    for (const auto& table : db.tables)
        expectedNames << table.name;
    // Names must match in order before any index is used, so read.tables[t] below is the same
    // table as db.tables[t].
    QCOMPARE(names, expectedNames);
    for (size_t t = 0; t < db.tables.size(); ++t) {
        const auto& written = db.tables[t];
        const auto& table = read.tables[t];
        QStringList columnNames;
        QList<int> columnTypes;
        for (const auto& column : written.columns) {
            columnNames << column.name;
            columnTypes << int(column.type);
        }
        QCOMPARE(table.columnNames, columnNames);
        QCOMPARE(table.columnTypes, columnTypes);
        // Held rows come first, then generated ones by index, which is the order the writer stores
        // them.
        std::vector<JetRow> rows = written.rows;
        for (qint64 i = 0; i < written.generatedRowCount; ++i)
            rows.push_back(written.generatedRow(i));
        QCOMPARE(table.rowCountInDefinition, int(rows.size()));
        QCOMPARE(table.rows.size(), rows.size());
        for (size_t r = 0; r < rows.size(); ++r) {
            for (size_t c = 0; c < written.columns.size(); ++c) {
                // A row shorter than the column list reads back as null in its missing columns.
                const JetValue value = c < rows[r].size() ? rows[r][c] : JetValue();
                checkCell(
                    written.columns[c], value, table.rows[r][c], jet4, db.codePage,
                    QStringLiteral("%1 row %2 %3").arg(written.name).arg(r).arg(written.columns[c].name));
                // QVERIFY in checkCell returns only from checkCell, so the loops stop here after
                // the first failing cell.
                if (QTest::currentTestFailed())
                    return;
            }
        }
    }
}

// Row one holds each integer type's extreme on one side, and row two the other side with small
// fractions. Row three has huge and empty values, and row four is null except a date with a time.
JetTable otherValuesTable(bool jet4)
{
    JetTable table;
    table.name = QStringLiteral("其他值表");
    table.columns = {
        {QStringLiteral("字节"), JetType::Byte},     {QStringLiteral("整数"), JetType::Integer},
        {QStringLiteral("长整数"), JetType::Long},   {QStringLiteral("单精度"), JetType::Single},
        {QStringLiteral("双精度"), JetType::Double}, {QStringLiteral("货币"), JetType::Currency},
        {QStringLiteral("日期"), JetType::DateTime}, {QStringLiteral("文本"), JetType::Text},
        {QStringLiteral("备注"), JetType::Memo},     {QStringLiteral("小数"), JetType::Numeric, 255, 18, 2}};
    // Jet 3 texts must encode in GBK, which refuses a character outside the basic plane, so Jet 3
    // gets a basic-plane one.
    const QString outsideBasicPlane = jet4 ? QStringLiteral("𠀀") : QStringLiteral("丂");
    // The last row gives nine values for ten columns, so its decimal field is expected back as
    // null.
    table.rows = {
        {255, -32768, qint64(-2147483648LL), 1002509.25, 200000.01, 12.34, JetValue::date(QDate(100, 1, 1)),
         outsideBasicPlane, JetValue::memo(outsideBasicPlane), 1002509.25},
        {0, 32767, qint64(2147483647), 0.1, 0.1, -0.0001, JetValue::date(QDate(1898, 12, 31), QTime(6, 0)),
         QStringLiteral("abc中文def"), JetValue::memo(QStringLiteral("混合 mixed 文本")), -0.01},
        {7, 0, 0, 1000000.05, 1e300, 123456789.1234, JetValue::date(QDate(9999, 12, 31), QTime(23, 59, 59)),
         QStringLiteral(""), JetValue::memo(QStringLiteral("")), qint64(12345678901234LL)},
        {JetValue(), JetValue(), JetValue(), JetValue(), JetValue(), JetValue(),
         JetValue::date(QDate(2024, 2, 29), QTime(8, 30, 15)), JetValue(), JetValue()},
    };
    if (!jet4) {
        // Jet 3 has no decimal columns.
        table.columns.pop_back();
        // Dropping the decimal column also shortens each row to the nine remaining columns.
        for (auto& row : table.rows)
            row.resize(table.columns.size());
    }
    return table;
}

// The seven ledger tables with rows, and a table of further values.
JetDatabase ledgerDatabase(JetVersion version)
{
    const bool jet4 = version == JetVersion::Jet4;
    JetDatabase db;
    db.version = version;
    // Jet 4 stores Unicode, so 1252 in its header does not change the texts. Jet 3 gets 936, so
    // libmdb shows its GBK bytes as the written texts, which checkCell requires.
    db.codePage = jet4 ? 1252 : 936;
    db.tables = ledgerJetTables();
    // Builds text values from UTF-16 literals.
    const auto text = [](const char16_t* s) { return JetValue(QString::fromUtf16(s)); };
    jetTable(db, QStringLiteral("用户表")).rows = {
        {text(u"张三"), text(u"123")}, {text(u"李四"), text(u"")}, {text(u"王五"), JetValue()}};
    jetTable(db, QStringLiteral("记账成员表")).rows = {
        {1, text(u"张三")}, {2, text(u"李四")}, {3, text(u"王五")}};
    jetTable(db, QStringLiteral("支出类别表")).rows = {{1, text(u"餐饮")}, {2, text(u"交通 Bus")}};
    // The second income category is entirely null.
    jetTable(db, QStringLiteral("收入类别表")).rows = {{1, text(u"工资")}, {JetValue(), JetValue()}};
    // The expense rows cover the earliest and latest dates, a time of day, the 40,000-character
    // memo, a null memo and an empty one.
    jetTable(db, QStringLiteral("支出明细表")).rows = {
        {1, JetValue::date(QDate(2024, 3, 1)), text(u"张三"), text(u"餐饮"), 1002509.25,
         JetValue::memo(QStringLiteral("午饭"))},
        {2, JetValue::date(QDate(2024, 3, 2), QTime(13, 45, 30)), text(u"李四"), text(u"交通 Bus"), 0.1,
         JetValue::memo(longMemo())},
        {3, JetValue::date(QDate(100, 1, 1)), text(u"张三"), text(u"餐饮"), 200000.01, JetValue()},
        {4, JetValue::date(QDate(9999, 12, 31)), text(u"张三"), text(u"餐饮"), 5.0,
         JetValue::memo(QString())},
    };
    jetTable(db, QStringLiteral("收入明细表")).rows = {
        {JetValue::date(QDate(1898, 12, 31)), text(u"李四"), text(u"工资"), 8000.5,
         JetValue::memo(QStringLiteral("三月"))},
    };
    jetTable(db, QStringLiteral("导出打印表")).rows = {
        {JetValue::date(QDate(2024, 3, 1)), text(u"张三"), text(u"餐饮"), 1002509.25, JetValue(), JetValue(),
         JetValue::memo(QStringLiteral("午饭"))},
        {JetValue::date(QDate(1898, 12, 31)), text(u"李四"), JetValue(), JetValue(), text(u"工资"), 8000.5,
         JetValue::memo(QStringLiteral("三月"))},
    };
    // Appended after the ledger tables, so the ledger tables keep their positions.
    db.tables.push_back(otherValuesTable(jet4));
    return db;
}

ReadDatabase writeAndRead(const JetDatabase& db, const QString& path)
{
    QString error;
    // A failed write is logged and gives a default ReadDatabase, whose opened false fails the
    // caller's check.
    if (!writeJetFile(db, path, &error)) {
        qWarning("%s", qPrintable(error));
        return {};
    }
    return readWithLibmdb(path);
}

} // namespace

class TestJetWriter final : public QObject
{
    Q_OBJECT

private slots:
    void everyValueReadsBack_data();
    void everyValueReadsBack();
    void rowsKeepTheirOrderOverManyPages_data();
    void rowsKeepTheirOrderOverManyPages();
    void jet4TextForms_data();
    void jet4TextForms();
    void memosOnEveryPlace_data();
    void memosOnEveryPlace();
    void jet3LongRowsUseJumpTable();
    void jet3HeaderCodePageOverGbkText();
    void repeatedMemoIsWrittenWhole();
    void unwritableTablesAreRefused();
    void truncatedAndRandomFiles();
    void emptyUsageMapCrashesLibmdb();
    void pointersPastTheEnd();
    void passwordInHeader_data();
    void passwordInHeader();
    void encryptedPagesReadBackWithTheKey();
    void aceHeader();

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // Each test writes its files here, and the directory is removed with the test object.
    QTemporaryDir m_dir;
};

void TestJetWriter::everyValueReadsBack_data()
{
    QTest::addColumn<JetVersion>("version");
    QTest::newRow("Jet 4") << JetVersion::Jet4;
    QTest::newRow("Jet 3") << JetVersion::Jet3;
}

void TestJetWriter::everyValueReadsBack()
{
    QFETCH(JetVersion, version);
    const auto db = ledgerDatabase(version);
    // Writes the full sample ledger and checks every table, row and value.
    checkAll(db, writeAndRead(db, path(QStringLiteral("ledger.mdb"))));
}

void TestJetWriter::rowsKeepTheirOrderOverManyPages_data()
{
    QTest::addColumn<JetVersion>("version");
    QTest::addColumn<int>("rowsPerPage");
    QTest::addColumn<int>("rows");
    QTest::newRow("Jet 4, seven a page") << JetVersion::Jet4 << 7 << 1000;
    QTest::newRow("Jet 3, seven a page") << JetVersion::Jet3 << 7 << 1000;
    // More pages than one inline usage map covers (472 and 984): the map points to map pages.
    QTest::newRow("Jet 4, map pages") << JetVersion::Jet4 << 1 << 1100;
    QTest::newRow("Jet 3, map pages") << JetVersion::Jet3 << 1 << 1100;
    // A per-page limit of 0 with 4000 rows.
    QTest::newRow("Jet 4, full pages") << JetVersion::Jet4 << 0 << 4000;
}

void TestJetWriter::rowsKeepTheirOrderOverManyPages()
{
    QFETCH(JetVersion, version);
    QFETCH(int, rowsPerPage);
    QFETCH(int, rows);
    JetDatabase db;
    db.version = version;
    db.codePage = 936;
    db.tables = ledgerJetTables();
    auto& expenses = jetTable(db, QStringLiteral("支出明细表"));
    // Limits rows per page, so 1000 or 1100 rows spread over many data pages.
    expenses.maxRowsPerPage = rowsPerPage;
    // Half held, half made on demand, in descending numbers so that no page order could fake it.
    const auto row = [rows](qint64 i) {
        return JetRow{int(rows - i),
                      JetValue::date(QDate(2024, 1, 1).addDays(i % 366)),
                      QStringLiteral("成员%1").arg(i % 5),
                      QStringLiteral("类别"),
                      double(i) / 4,
                      JetValue::memo(QStringLiteral("说明%1").arg(i))};
    };
    for (qint64 i = 0; i < rows / 2; ++i)
        expenses.rows.push_back(row(i));
    // With 1000 rows, 500 are held and 500 generated; generatedRow(0) is row(500).
    expenses.generatedRowCount = rows - rows / 2;
    expenses.generatedRow = [row, rows](qint64 i) { return row(rows / 2 + i); };
    const auto read = writeAndRead(db, path(QStringLiteral("pages.mdb")));
    QVERIFY(read.opened);
    // The fifth user table in catalog order, which is read as the expense table.
    const auto& table = read.tables[4];
    QCOMPARE(int(table.rows.size()), rows);
    for (int i = 0; i < rows; ++i) {
        QCOMPARE(table.rows[size_t(i)][0].text, QString::number(rows - i));
        QCOMPARE(table.rows[size_t(i)][5].text, QStringLiteral("说明%1").arg(i));
    }
    // With one row a page, the file must have more pages than rows, which confirms the limit held.
    if (rowsPerPage == 1) {
        const auto pages =
            readFile(path(QStringLiteral("pages.mdb"))).size() / (version == JetVersion::Jet4 ? 4096 : 2048);
        QVERIFY(pages > rows);
    }
}

void TestJetWriter::jet4TextForms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<JetTextForm>("form");
    QTest::addColumn<QByteArray>("stored");
    // Auto compresses Latin text into the mark plus one byte per character.
    QTest::newRow("latin, auto") << QStringLiteral("abc") << JetTextForm::Auto
                                 << QByteArray("\xff\xfe"
                                               "abc");
    QTest::newRow("mixed, compressed") << QStringLiteral("abc中文def") << JetTextForm::Compressed
                                       << QByteArray::fromHex("fffe616263002d4e876500646566");
    // A text that starts wide opens with a zero byte that leaves one-byte mode.
    QTest::newRow("starts wide, compressed")
        << QStringLiteral("中a") << JetTextForm::Compressed << QByteArray::fromHex("fffe002d4e0061");
    QTest::newRow("latin, uncompressed")
        << QStringLiteral("ab") << JetTextForm::Uncompressed << QByteArray::fromHex("61006200");
    // Chinese alone is shorter as UTF-16: Auto leaves it so.
    QTest::newRow("chinese, auto") << QStringLiteral("中文") << JetTextForm::Auto
                                   << QByteArray::fromHex("2d4e8765");
    // A unit ending in a zero byte (一 is U+4E00) cannot be compressed.
    QTest::newRow("not compressible")
        << QStringLiteral("a一") << JetTextForm::Compressed << QByteArray::fromHex("6100004e");
    QTest::newRow("surrogate pair") << QStringLiteral("x𠀀") << JetTextForm::Compressed
                                    << QByteArray::fromHex("780040d800dc");
    // Empty text stores no bytes, not even the mark.
    QTest::newRow("empty") << QString() << JetTextForm::Compressed << QByteArray();
}

void TestJetWriter::jet4TextForms()
{
    QFETCH(QString, text);
    QFETCH(JetTextForm, form);
    QFETCH(QByteArray, stored);
    // The byte form is checked both on its own and after a file round trip.
    QCOMPARE(jet4TextBytes(text, form), stored);
    JetDatabase db;
    db.tables = {
        {QStringLiteral("文本表"), {{QStringLiteral("文本"), JetType::Text}}, {{JetValue(text, form)}}}};
    const auto read = writeAndRead(db, path(QStringLiteral("texts.mdb")));
    QVERIFY(read.opened);
    const auto& cell = read.tables[0].rows.at(0).at(0);
    QCOMPARE(cell.raw, stored);
    QCOMPARE(decodeJet4(cell.raw), text);
    if (!hasSurrogates(text))
        QCOMPARE(cell.text, text);
}

void TestJetWriter::memosOnEveryPlace_data()
{
    QTest::addColumn<JetVersion>("version");
    QTest::addColumn<JetMemoPlace>("place");
    QTest::addColumn<int>("length");
    QTest::addColumn<quint32>("flags");
    for (const auto version : {JetVersion::Jet4, JetVersion::Jet3}) {
        const char* name = version == JetVersion::Jet4 ? "Jet 4" : "Jet 3";
        // flags is the expected top two bits of a memo's first word: 0x80000000 for inline,
        // 0x40000000 for its own page, 0 for a page chain. Auto picks a chain for 40,000
        // characters and inline for 20.
        QTest::addRow("%s, inline", name) << version << JetMemoPlace::Inline << 300 << 0x80000000u;
        QTest::addRow("%s, own page", name) << version << JetMemoPlace::OwnPage << 900 << 0x40000000u;
        QTest::addRow("%s, page chain", name) << version << JetMemoPlace::PageChain << 40000 << 0u;
        // A chain is used even for ten characters when it is asked for.
        QTest::addRow("%s, short chain", name) << version << JetMemoPlace::PageChain << 10 << 0u;
        QTest::addRow("%s, auto long", name) << version << JetMemoPlace::Auto << 40000 << 0u;
        QTest::addRow("%s, auto short", name) << version << JetMemoPlace::Auto << 20 << 0x80000000u;
    }
}

void TestJetWriter::memosOnEveryPlace()
{
    QFETCH(JetVersion, version);
    QFETCH(JetMemoPlace, place);
    QFETCH(int, length);
    QFETCH(quint32, flags);
    QString text;
    // Numbered pieces cut to exactly length characters.
    for (int i = 0; text.size() < length; ++i)
        text += QStringLiteral("备忘%1;").arg(i);
    text.truncate(length);
    JetDatabase db;
    db.version = version;
    db.codePage = 936;
    // Two memos a row and two rows share long value pages.
    db.tables = {{QStringLiteral("备注表"),
                  {{QStringLiteral("甲"), JetType::Memo}, {QStringLiteral("乙"), JetType::Memo}},
                  {{JetValue::memo(text, place), JetValue::memo(text + QStringLiteral("乙"), place)},
                   {JetValue::memo(text, place), JetValue()}}}};
    const auto read = writeAndRead(db, path(QStringLiteral("memo.mdb")));
    QVERIFY(read.opened);
    const auto& rows = read.tables[0].rows;
    QCOMPARE(rows.size(), size_t(2));
    QCOMPARE(rows[0][0].text, text);
    QCOMPARE(rows[0][1].text, text + QStringLiteral("乙"));
    QCOMPARE(rows[1][0].text, text);
    QVERIFY(rows[1][1].null);
    // The first four bytes of the first memo field hold the place flags in their top two bits.
    const auto header = rows[0][0].raw;
    quint32 word = 0;
    std::memcpy(&word, header.constData(), 4);
    QCOMPARE(word & 0xC0000000u, flags);
}

void TestJetWriter::jet3LongRowsUseJumpTable()
{
    // Jet 3 keeps a row's offsets in single bytes; past 256 and 512 bytes a jump table counts on.
    JetDatabase db;
    db.version = JetVersion::Jet3;
    db.codePage = 936;
    JetTable table{QStringLiteral("长行表"),
                   {{QStringLiteral("号"), JetType::Long},
                    {QStringLiteral("甲"), JetType::Text},
                    {QStringLiteral("乙"), JetType::Text},
                    {QStringLiteral("丙"), JetType::Text},
                    {QStringLiteral("丁"), JetType::Memo}},
                   {}};
    // Each length gives a pair of rows. The first has two texts and a three-times inline memo,
    // such as 120 + 60 + 360 bytes. The second has two equal texts, such as 255 + 255. Together
    // they fall below 256, between 256 and 512, and above 512.
    for (int length : {10, 120, 200, 250, 255}) {
        table.rows.push_back({length, letters(length), JetValue(), letters(length / 2),
                              JetValue::memo(letters(length * 3), JetMemoPlace::Inline)});
        // An empty QString, as against the null value in the row above.
        table.rows.push_back({length, QString(), letters(length), letters(length), JetValue()});
    }
    db.tables = {table};
    checkAll(db, writeAndRead(db, path(QStringLiteral("long.mdb"))));
}

void TestJetWriter::jet3HeaderCodePageOverGbkText()
{
    // As the old program wrote: the header says 1252, the texts are GBK bytes.
    JetDatabase db;
    db.version = JetVersion::Jet3;
    db.codePage = 1252;
    db.tables = ledgerJetTables();
    jetTable(db, QStringLiteral("记账成员表")).rows = {{1, QStringLiteral("张三")}};
    const auto read = writeAndRead(db, path(QStringLiteral("cp1252.mdb")));
    QVERIFY(read.opened);
    QCOMPARE(read.codePage, 1252);
    // The second user table is read as the member table.
    const auto& cell = read.tables[1].rows.at(0).at(1);
    QCOMPARE(cell.raw, gbk(QStringLiteral("张三")));
    // libmdb decodes by the header's 1252, so its text is the GBK bytes read as Windows-1252.
    QVERIFY(cell.text != QStringLiteral("张三"));
    QCOMPARE(QStringDecoder("windows-1252").decode(cell.raw), cell.text);
}

void TestJetWriter::repeatedMemoIsWrittenWhole()
{
    JetDatabase db;
    db.tables = {{QStringLiteral("备注表"),
                  {{QStringLiteral("备注"), JetType::Memo}},
                  {{JetValue::repeatedMemo(QStringLiteral("备忘abc"), 50000)}}}};
    const auto read = writeAndRead(db, path(QStringLiteral("repeated.mdb")));
    QVERIFY(read.opened);
    // 50,000 repeats of the five-character text give a 250,000-character memo.
    QCOMPARE(read.tables[0].rows.at(0).at(0).text, QStringLiteral("备忘abc").repeated(50000));

    QString error;
    // 300,000,000 repeats of two wide characters come to 1.2e9 bytes as UTF-16, which is refused
    // with the limit named in the error.
    db.tables[0].rows = {{JetValue::repeatedMemo(QStringLiteral("备忘"), 300000000)}};
    QVERIFY(jetFileImage(db, &error).isEmpty());
    QVERIFY2(error.contains(QLatin1String("1 GB")), qPrintable(error));
}

void TestJetWriter::unwritableTablesAreRefused()
{
    // Returns the error only when no image was made; an empty result means the table was accepted.
    const auto refusal = [](const JetTable& table, JetVersion version = JetVersion::Jet4) {
        JetDatabase db;
        db.version = version;
        db.tables = {table};
        QString error;
        const auto image = jetFileImage(db, &error);
        return image.isEmpty() ? error : QString();
    };
    // A 5000-character text cannot fit one 4096-byte Jet 4 page.
    QVERIFY(refusal({QStringLiteral("表"), {{QStringLiteral("文本"), JetType::Text}}, {{letters(5000)}}})
                .contains(QLatin1String("longer than a page")));
    QVERIFY(refusal({QStringLiteral("表"), {{QStringLiteral("数"), JetType::Long}}, {{QStringLiteral("x")}}})
                .contains(QLatin1String("not a number")));
    // Two values for a single column.
    QVERIFY(refusal({QStringLiteral("表"), {{QStringLiteral("数"), JetType::Long}}, {{1, 2}}})
                .contains(QLatin1String("more values")));
    QVERIFY(
        refusal({QStringLiteral("表"), {{QStringLiteral("文本"), JetType::Text}}, {{QStringLiteral("𠀀")}}},
                JetVersion::Jet3)
            .contains(QLatin1String("GBK")));
    QVERIFY(
        refusal({QStringLiteral("表"), {{QStringLiteral("小数"), JetType::Numeric}}, {{1}}}, JetVersion::Jet3)
            .contains(QLatin1String("no decimal")));
    JetDatabase db;
    db.tables = ledgerJetTables();
    // A fault naming a table that does not exist is refused, and the error names that table.
    db.faults.emptyUsageMap = QStringLiteral("没有的表");
    QString error;
    QVERIFY(jetFileImage(db, &error).isEmpty());
    QVERIFY(error.contains(QStringLiteral("没有的表")));
    // A directory that does not exist makes the write fail with a message.
    QVERIFY(
        !writeJetFile(ledgerDatabase(JetVersion::Jet4), path(QStringLiteral("missing/ledger.mdb")), &error));
    QVERIFY(!error.isEmpty());
}

void TestJetWriter::truncatedAndRandomFiles()
{
    auto db = ledgerDatabase(JetVersion::Jet4);
    const auto whole = jetFileImage(db);
    QVERIFY(whole.size() > 10 * 4096);
    QCOMPARE(whole.size() % 4096, 0);

    // truncateAt cuts the image at a byte count, here inside the second page.
    db.faults.truncateAt = 5000;
    QCOMPARE(jetFileImage(db), whole.left(5000));

    db.faults.truncateAt = -1;
    // randomAfterHeader keeps page 0 and the image size, but replaces the pages after it.
    db.faults.randomAfterHeader = true;
    const auto random = jetFileImage(db);
    QCOMPARE(random.size(), whole.size());
    QCOMPARE(random.left(4096), whole.left(4096));
    QVERIFY(random.mid(4096, 4096) != whole.mid(4096, 4096));
    QVERIFY(random.mid(2 * 4096, 4096) != whole.mid(2 * 4096, 4096));
    // A different seed must give different bytes.
    db.faults.randomSeed = 2;
    QVERIFY(jetFileImage(db) != random);
}

void TestJetWriter::emptyUsageMapCrashesLibmdb()
{
    // libmdb 1.0.0 reads a table whose usage map is empty through a null pointer: the converter must
    // survive that, so the writer makes it on demand. Read in a child that may die.
    auto db = ledgerDatabase(JetVersion::Jet4);
    db.faults.emptyUsageMap = QStringLiteral("支出明细表");
    const QString file = path(QStringLiteral("emptymap.mdb"));
    QString error;
    QVERIFY2(writeJetFile(db, file, &error), qPrintable(error));
    // The read runs in a forked child, so a crash ends only the child.
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // Restores the default action, so the child dies by the signal itself rather than by any
        // handler the test framework set up.
        signal(SIGSEGV, SIG_DFL);
        readWithLibmdb(file);
        // _exit skips the cleanup the child inherited from the test process.
        _exit(0);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    // The test needs the crash. A file that libmdb reads without dying fails here.
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(WTERMSIG(status), SIGSEGV);

    // Without the fault, the same database reads back in full.
    db.faults.emptyUsageMap.clear();
    checkAll(db, writeAndRead(db, path(QStringLiteral("mapped.mdb"))));
}

void TestJetWriter::pointersPastTheEnd()
{
    auto db = ledgerDatabase(JetVersion::Jet4);
    db.faults.definitionPastEnd = QStringLiteral("支出明细表");
    db.faults.usageMapPastEnd = QStringLiteral("收入明细表");
    const QString file = path(QStringLiteral("pastend.mdb"));
    QString error;
    QVERIFY2(writeJetFile(db, file, &error), qPrintable(error));
    // Pointers are compared against this whole-page count of the written file.
    const auto pages = quint64(readFile(file).size() / 4096);

    MdbHandle* mdb = mdb_open(QFile::encodeName(file).constData(), MDB_NOFLAGS);
    QVERIFY(mdb);
    QVERIFY(mdb_read_catalog(mdb, MDB_TABLE));
    quint64 expensePage = 0;
    quint32 incomeMap = 0;
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        const auto name = QString::fromUtf8(entry->object_name);
        if (name == QStringLiteral("支出明细表"))
            expensePage = entry->table_pg;
        if (name == QStringLiteral("收入明细表")) {
            mdb_read_pg(mdb, entry->table_pg);
            // The word at offset 55 of the income table's definition page. Its bits above the low
            // byte give a page number.
            std::memcpy(&incomeMap, mdb->pg_buf + 55, 4);
        }
    }
    mdb_close(mdb);
    // Both the expense table's definition page and the income table's usage map page lie at or
    // past the last page.
    QVERIFY(expensePage >= pages);
    QVERIFY((incomeMap >> 8) >= pages);
}

void TestJetWriter::passwordInHeader_data()
{
    QTest::addColumn<JetVersion>("version");
    QTest::newRow("Jet 4") << JetVersion::Jet4;
    QTest::newRow("Jet 3") << JetVersion::Jet3;
}

void TestJetWriter::passwordInHeader()
{
    QFETCH(JetVersion, version);
    const bool jet4 = version == JetVersion::Jet4;
    auto db = ledgerDatabase(version);
    const auto plain = openedHeader(jetFileImage(db), jet4);
    // No password: zero bytes, in Jet 4 masked with the creation date's whole days.
    const auto mask = jet4 ? quint32(qint32(db.creationDays)) : 0u;
    // Each of the 40 bytes is byte i % 4 of the mask. With creationDays 45000 (0xAFC8) the bytes
    // run c8 af 00 00 repeated.
    for (int i = 0; i < 40; ++i)
        QCOMPARE(quint8(plain[0x42 + i]), quint8(mask >> (8 * (i % 4))));

    db.password = QStringLiteral("secret");
    const auto header = openedHeader(jetFileImage(db), jet4);
    QCOMPARE(header.mid(0x3c, 2), QByteArray::fromHex(jet4 ? "e404" : "a803")); // code page 1252, 936
    if (jet4) {
        double created = 0;
        // The creation date is stored as a double at 0x72 and must equal creationDays, since the
        // mask derives from it.
        std::memcpy(&created, header.constData() + 0x72, 8);
        QCOMPARE(created, db.creationDays);
        // Six UTF-16 units are XORed with the same mask.
        QByteArray password = header.mid(0x42, 12);
        for (int i = 0; i < password.size(); ++i)
            password[i] = char(password[i] ^ ((mask >> (8 * (i % 4))) & 0xff));
        QCOMPARE(password, QByteArray::fromHex("730065006300720065007400"));
        // The 28 bytes after the password are the same as with no password.
        QCOMPARE(plain.mid(0x42 + 12, 28), header.mid(0x42 + 12, 28));
    } else {
        // Jet 3 keeps the password as plain bytes, followed by a zero.
        QCOMPARE(header.mid(0x42, 7), QByteArray("secret\0", 7));
        const QString file = path(QStringLiteral("password.mdb"));
        QVERIFY(writeJetFile(db, file));
        MdbHandle* mdb = mdb_open(QFile::encodeName(file).constData(), MDB_NOFLAGS);
        QVERIFY(mdb);
        // libmdb reads the Jet 3 password from the header.
        QCOMPARE(QByteArray(mdb->f->db_passwd, 6), QByteArray("secret"));
        mdb_close(mdb);
    }
}

void TestJetWriter::encryptedPagesReadBackWithTheKey()
{
    for (const auto version : {JetVersion::Jet4, JetVersion::Jet3}) {
        auto db = ledgerDatabase(version);
        const auto plain = jetFileImage(db);
        db.encryptionKey = 0x1234abcd;
        const auto encrypted = jetFileImage(db);
        const int page = version == JetVersion::Jet4 ? 4096 : 2048;
        QCOMPARE(encrypted.size(), plain.size());
        // The plain image's page 2 starts with 0x02, so a different encrypted page shows the data
        // pages are encoded.
        QCOMPARE(plain[2 * page], char(0x02));
        QVERIFY(encrypted.mid(2 * page, page) != plain.mid(2 * page, page));
        // The key is kept at 0x3e inside the opened header block.
        QCOMPARE(openedHeader(encrypted, version == JetVersion::Jet4).mid(0x3e, 4),
                 QByteArray::fromHex("cdab3412"));
        // libmdb decodes the pages with the header's key.
        checkAll(db, writeAndRead(db, path(QStringLiteral("encrypted.mdb"))));
    }
}

void TestJetWriter::aceHeader()
{
    auto db = ledgerDatabase(JetVersion::Jet4);
    db.aceHeader = true;
    const auto image = jetFileImage(db);
    // An ACE header changes the name at offset 4 and the byte at 0x14. A plain Jet 4 image keeps
    // the Jet name.
    QCOMPARE(image.mid(4, 16), QByteArray("Standard ACE DB\0", 16));
    QCOMPARE(image[0x14], char(0x02));
    QCOMPARE(jetFileImage(ledgerDatabase(JetVersion::Jet4)).mid(4, 16), QByteArray("Standard Jet DB\0", 16));
    // libmdb takes it for the Access 2007 format.
    checkAll(db, writeAndRead(db, path(QStringLiteral("ace.accdb"))));
}

QTEST_GUILESS_MAIN(TestJetWriter)
#include "test_jetwriter.moc"
