#include "jetwriter.h"

#include <mdbtools.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

// What the Jet writer writes, read back by libmdb: catalog, definitions, rows in stored order, values.

namespace {

struct ReadCell
{
    QString text;   // libmdb's text form
    QByteArray raw; // the stored bytes of the field
    bool null = false;
};

struct ReadTable
{
    QString name;
    QStringList columnNames;
    QList<int> columnTypes;
    int rowCountInDefinition = 0;
    std::vector<std::vector<ReadCell>> rows;
};

struct ReadDatabase
{
    bool opened = false;
    int jetVersion = -1;
    int codePage = 0;
    std::vector<ReadTable> tables; // user tables in catalog order
};

constexpr size_t bindSize = 1 << 20;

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
        mdb_bind_column(table, int(c + 1), buffers[c].data(), &lengths[c]);
    }
    mdb_rewind_table(table);
    std::vector<MdbField> fields(256);
    while (mdb_fetch_row(table)) {
        // The row just read stands on the current page: crack it again for its null mask and bytes.
        int start = 0;
        size_t size = 0;
        mdb_find_row(mdb, int(table->cur_row) - 1, &start, &size);
        mdb_crack_row(table, start, size, fields.data());
        std::vector<ReadCell> row;
        for (unsigned c = 0; c < columns; ++c) {
            ReadCell cell;
            cell.text = QString::fromUtf8(buffers[c].data(), lengths[c]);
            cell.null = fields[c].is_null;
            if (!cell.null && fields[c].value)
                cell.raw = QByteArray(static_cast<const char*>(fields[c].value), fields[c].siz);
            row.push_back(cell);
        }
        result.rows.push_back(row);
    }
    mdb_free_tabledef(table);
    return result;
}

ReadDatabase readWithLibmdb(const QString& path)
{
    ReadDatabase result;
    MdbHandle* mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    if (!mdb)
        return result;
    result.opened = true;
    result.jetVersion = int(mdb->f->jet_version);
    result.codePage = mdb->f->code_page;
    mdb_set_date_fmt(mdb, "%Y-%m-%d %H:%M:%S");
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

QString longMemo()
{
    QString text;
    for (int i = 0; text.size() < 40000; ++i)
        text += QStringLiteral("第%1笔：买菜 vegetables；").arg(i);
    return text.left(40000);
}

} // namespace

class TestJetWriter final : public QObject
{
    Q_OBJECT

private slots:
    void ledgerTablesReadBack_data();
    void ledgerTablesReadBack();

private:
    QTemporaryDir m_dir;
};

void TestJetWriter::ledgerTablesReadBack_data()
{
    QTest::addColumn<JetVersion>("version");
    QTest::newRow("Jet 4") << JetVersion::Jet4;
    QTest::newRow("Jet 3") << JetVersion::Jet3;
}

void TestJetWriter::ledgerTablesReadBack()
{
    QFETCH(JetVersion, version);
    const bool jet4 = version == JetVersion::Jet4;
    JetDatabase db;
    db.version = version;
    db.codePage = jet4 ? 1252 : 936;
    db.tables = ledgerJetTables();
    jetTable(db, QStringLiteral("用户表")).rows = {{QStringLiteral("张三"), QStringLiteral("123")},
                                                 {QStringLiteral("李四"), QStringLiteral("")},
                                                 {QStringLiteral("王五"), JetValue()}};
    jetTable(db, QStringLiteral("记账成员表")).rows = {{1, QStringLiteral("张三")}, {2, QStringLiteral("李四")}};
    const QString memo = longMemo();
    auto& expenses = jetTable(db, QStringLiteral("支出明细表"));
    expenses.rows = {
        {1, JetValue::date(QDate(2024, 3, 1)), QStringLiteral("张三"), QStringLiteral("餐饮"), 1002509.25,
         JetValue::memo(QStringLiteral("午饭"))},
        {2, JetValue::date(QDate(2024, 3, 2), QTime(13, 45, 30)), QStringLiteral("李四"),
         QStringLiteral("交通 Bus"), 0.1, JetValue::memo(memo)},
        {3, JetValue::date(QDate(100, 1, 1)), QStringLiteral("张三"), QStringLiteral("餐饮"), 3.0, JetValue()},
    };
    const QString path = m_dir.filePath(jet4 ? QStringLiteral("jet4.mdb") : QStringLiteral("jet3.mdb"));
    QString error;
    QVERIFY2(writeJetFile(db, path, &error), qPrintable(error));

    const auto read = readWithLibmdb(path);
    QVERIFY(read.opened);
    QCOMPARE(read.jetVersion, jet4 ? 1 : 0);
    QStringList names;
    for (const auto& table : read.tables)
        names << table.name;
    QStringList expectedNames;
    for (const auto& table : db.tables)
        expectedNames << table.name;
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
        QCOMPARE(table.rows.size(), written.rows.size());
        QCOMPARE(table.rowCountInDefinition, int(written.rows.size()));
    }
    const auto& users = read.tables[0];
    QCOMPARE(users.rows[0][0].text, QStringLiteral("张三"));
    QCOMPARE(users.rows[0][1].text, QStringLiteral("123"));
    QCOMPARE(users.rows[1][1].null, false);
    QCOMPARE(users.rows[2][1].null, true);
    const auto& out = read.tables[4];
    QCOMPARE(out.rows[0][0].text, QStringLiteral("1"));
    QCOMPARE(out.rows[0][1].text, QStringLiteral("2024-03-01 00:00:00"));
    QCOMPARE(out.rows[1][1].text, QStringLiteral("2024-03-02 13:45:30"));
    QCOMPARE(out.rows[0][4].raw, floatBytes(1002509.25f));
    QCOMPARE(out.rows[1][4].text, QStringLiteral("0.1"));
    QCOMPARE(out.rows[0][5].text, QStringLiteral("午饭"));
    QCOMPARE(out.rows[1][5].text, memo);
    QCOMPARE(out.rows[2][1].raw, doubleBytes(jetDays(QDate(100, 1, 1))));
}

QTEST_GUILESS_MAIN(TestJetWriter)
#include "test_jetwriter.moc"
