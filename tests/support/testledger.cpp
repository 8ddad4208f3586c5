/*
 * Gives each test its own ledger folder and fills or reads the ledger's tables. Constructing a
 * TestLedger makes the folder current, points the settings store at a settings.ini inside it and
 * runs the companion's start hook; destruction restores the previous current folder, clears the
 * settings path and runs the stop hook. Writes go through short-lived SQLite connections opened
 * per call, reads through the program's own DatabaseConnection and Recordset.
 */
#include "testledger.h"

#include "database.h"
#include "ledgermaker.h"
#include "ledgerschema.h"
#include "settings.h"
#include "sqlitehandle.h"
#include "textforms.h"

#include <QDir>
#include <QTest>
#include <sqlite3.h>

namespace {

// Function-local static: one companion for the whole test program, kept across ledgers until
// setCompanion replaces it.
TestLedger::Companion& companion()
{
    static TestLedger::Companion instance;
    return instance;
}

} // namespace

void TestLedger::setCompanion(Companion companion)
{
    ::companion() = std::move(companion);
}

// Emplaces a new temporary directory into m_dir and makes no ledger file in it.
TestLedger::TestLedger(NoLedger) : m_dir(std::in_place)
{
    QVERIFY2(m_dir->isValid(), "no temporary directory");
    m_directory = m_dir->path();
    m_previousDirectory = QDir::currentPath();
    QDir::setCurrent(m_directory);
    SettingsStore::setPath(QDir(m_directory).filePath(QStringLiteral("settings.ini")));
    if (companion().start)
        companion().start();
}

// Uses a folder the caller already has; nothing here creates it.
TestLedger::TestLedger(const Existing& existing) : m_directory(existing.directory)
{
    m_previousDirectory = QDir::currentPath();
    QDir::setCurrent(m_directory);
    SettingsStore::setPath(QDir(m_directory).filePath(QStringLiteral("settings.ini")));
    if (companion().start)
        companion().start();
}

// Delegates for the folder and hooks, then makes the ledger file; a failure stops the whole test
// program, not just this test.
TestLedger::TestLedger(const QString& userName, const QString& storedPassword) : TestLedger(NoLedger{})
{
    const auto made = makeLedgerWithStoredPassword(ledgerPath(), userName, storedPassword);
    if (!made.ok)
        qFatal("cannot make the test ledger: %s", qPrintable(made.error));
}

TestLedger::~TestLedger()
{
    // Undoes the constructor's steps, running the stop hook last.
    QDir::setCurrent(m_previousDirectory);
    SettingsStore::setPath({});
    if (companion().stop)
        companion().stop();
}

QString TestLedger::ledgerPath() const
{
    return QDir(m_directory).filePath(Ledger::fileName);
}

// Like any program with a busy time-out, the test's writes wait out a read the program has going,
// such as the main window's read of a table on a worker.
constexpr int writerBusyTimeoutMs = 5000;

void TestLedger::execute(const QString& sql)
{
    // A new connection per call; the busy timeout lets the write wait for a lock held by the
    // program's own reader instead of failing at once.
    Sqlite::Database db(ledgerPath(), SQLITE_OPEN_READWRITE);
    db.setBusyTimeout(writerBusyTimeoutMs);
    if (!db.execute(sql))
        qFatal("test SQL failed: %s", qPrintable(db.lastError()));
}

void TestLedger::addRow(const QString& table, const std::vector<Field>& fields)
{
    QStringList names;
    QStringList placeholders;
    for (const auto& field : fields) {
        names << Ledger::quoted(field.first);
        placeholders << QStringLiteral("?");
    }
    Sqlite::Database db(ledgerPath(), SQLITE_OPEN_READWRITE);
    db.setBusyTimeout(writerBusyTimeoutMs);
    // Names are quoted and values go in as ? placeholders, so fields {a, 1} and {b, "x"} give
    // INSERT INTO <table> (<a>,<b>) VALUES (?,?) with slot 1 bound to 1 and slot 2 to x.
    const QByteArray sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(Ledger::quoted(table), names.join(u','), placeholders.join(u','))
                               .toUtf8();
    Sqlite::Statement statement(db, sql);
    if (!statement.isValid())
        qFatal("cannot prepare %s: %s", sql.constData(), qPrintable(statement.lastError()));
    sqlite3_stmt* insert = statement.handle();
    int slot = 1;
    for (const auto& field : fields) {
        const QVariant& value = field.second;
        // An invalid QVariant binds NULL; types not checked below, such as bool or unsigned, fall
        // through to their string form.
        if (!value.isValid()) {
            sqlite3_bind_null(insert, slot);
        } else if (value.canConvert<LocalDateTime>() && value.userType() == qMetaTypeId<LocalDateTime>()) {
            const QByteArray text = dateToText(value.value<LocalDateTime>()).toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, needed because text ends with this
            // branch, before step runs.
            sqlite3_bind_text(insert, slot, text.constData(), -1, SQLITE_TRANSIENT);
        } else if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
            sqlite3_bind_double(insert, slot, value.toDouble());
        } else if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong) {
            sqlite3_bind_int64(insert, slot, value.toLongLong());
        } else {
            const QByteArray text = value.toString().toUtf8();
            sqlite3_bind_text(insert, slot, text.constData(), -1, SQLITE_TRANSIENT);
        }
        ++slot;
    }
    // Anything but SQLITE_DONE, such as a constraint failure, stops the test program.
    if (statement.step() != SQLITE_DONE)
        qFatal("cannot insert: %s", qPrintable(statement.lastError()));
}

void TestLedger::addEntry(bool expense, const LocalDateTime& date, const QString& member,
                          const QString& category, double amount, const QString& description,
                          bool withJournalTwin)
{
    const QString word = expense ? QStringLiteral("支出") : QStringLiteral("收入");
    // Wrapped as a LocalDateTime so addRow stores it in the ledger's date text form.
    const QVariant day = QVariant::fromValue(date);
    addRow(word + QStringLiteral("明细表"), {{QStringLiteral("日期"), day},
                                             {QStringLiteral("记账人"), member},
                                             {word + QStringLiteral("类别"), category},
                                             {word + QStringLiteral("金额"), amount},
                                             {word + QStringLiteral("说明"), description}});
    // The journal copy takes the same columns except that the description goes to 收支说明.
    if (withJournalTwin)
        addRow(Ledger::journalTable, {{QStringLiteral("日期"), day},
                                      {QStringLiteral("记账人"), member},
                                      {word + QStringLiteral("类别"), category},
                                      {word + QStringLiteral("金额"), amount},
                                      {QStringLiteral("收支说明"), description}});
}

void TestLedger::addJournalRows(int count)
{
    // The recursive CTE yields i from 1 to count, so count 10 inserts ten rows with amount i,
    // description "row i" and day 1 + i % 28 (i = 1 gives day 02, i = 28 gives day 01); count 0 or
    // below still yields the seed row i = 1.
    execute(QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                "INSERT INTO \"导出打印表\" (\"日期\", \"记账人\", \"支出类别\", \"支出金额\", \"收支说明\") "
                "SELECT printf('2026-03-%02d', 1 + i % 28), '张三', '餐饮', i, 'row ' || i FROM n")
                .arg(count));
}

void TestLedger::addUser(const QString& name, const QString& storedPassword)
{
    addRow(Ledger::userTable, {{QStringLiteral("用户名"), name}, {QStringLiteral("密码"), storedPassword}});
}

QList<QStringList> TestLedger::rows(const QString& table) const
{
    DatabaseConnection connection;
    Recordset recordset;
    QList<QStringList> result;
    if (!connection.open(ledgerPath()))
        return result;
    recordset.bind(&connection);
    recordset.openTable(table);
    QStringList fields;
    // Columns follow the schema's declared order; a table not in Ledger::tables() gives empty
    // lists, though still one per record.
    for (const TableSchema& schema : Ledger::tables())
        if (schema.name == table)
            for (const FieldSchema& field : schema.fields)
                fields << field.name;
    for (recordset.moveFirst(); !recordset.isAfterLast(); recordset.moveNext()) {
        QStringList row;
        for (const QString& field : fields)
            row << recordset.readText(field);
        result << row;
    }
    return result;
}

int TestLedger::rowCount(const QString& table) const
{
    // Reads every value of every row just to count them.
    return static_cast<int>(rows(table).size());
}
