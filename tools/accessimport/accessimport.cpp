#include "accessimport.h"

#include "accessreader.h"
#include "ledgermaker.h"
#include "password.h"
#include "textforms.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sqlite3.h>

#include <memory>

namespace {

const QString entryNumberField = QStringLiteral("编码");
const QString passwordField = QStringLiteral("密码");

struct DatabaseClose
{
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalize
{
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, DatabaseClose>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalize>;

Statement prepare(sqlite3* db, const QString& sql)
{
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr);
    return Statement(statement);
}

QString writeFailure(sqlite3* db)
{
    return isNoRoomFailure(db) ? ConversionReason::noRoom
                        : QStringLiteral("新账本写入失败（%1）").arg(QString::fromUtf8(sqlite3_errmsg(db)));
}

int fieldIndex(const OldTable& table, const QString& name)
{
    for (std::size_t f = 0; f < table.fieldCount(); ++f) {
        if (table.schema->fields[f].name == name)
            return int(f);
    }
    return -1;
}

// The expense entry number is the row's own number in the new ledger, and rows keep the stored
// order only while the numbers rise with it. Old numbers that do not give way to 1 to n.
void keepEntryNumbersInOrder(OldTable& table)
{
    const int field = fieldIndex(table, entryNumberField);
    if (field < 0)
        return;
    std::int64_t previous = 0;
    bool rising = true;
    for (std::size_t row = 0; row < table.rowCount() && rising; ++row) {
        const auto* number = std::get_if<std::int64_t>(&table.value(row, std::size_t(field)));
        rising = number && *number > previous;
        if (number)
            previous = *number;
    }
    if (rising)
        return;
    for (std::size_t row = 0; row < table.rowCount(); ++row)
        table.values[row * table.fieldCount() + std::size_t(field)] = std::int64_t(row + 1);
}

// The value as the new ledger stores it: a password in its hashed form, a date as its text.
OldValue storedForm(const OldTable& table, std::size_t field, const OldValue& value)
{
    if (const auto* date = std::get_if<LocalDateTime>(&value))
        return dateToText(*date);
    if (table.schema->name == Ledger::userTable && table.schema->fields[field].name == passwordField) {
        const auto* plain = std::get_if<QString>(&value);
        if (plain && !plain->isEmpty() && !isHashedPassword(*plain))
            return hashPassword(*plain);
    }
    return value;
}

void bindValue(sqlite3_stmt* insert, int slot, const OldValue& value)
{
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        sqlite3_bind_int64(insert, slot, *integer);
    } else if (const auto* number = std::get_if<double>(&value)) {
        sqlite3_bind_double(insert, slot, *number);
    } else if (const auto* text = std::get_if<QString>(&value)) {
        const QByteArray utf8 = text->toUtf8();
        sqlite3_bind_text(insert, slot, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    } else {
        sqlite3_bind_null(insert, slot);
    }
}

QString writeTables(sqlite3* db, const std::vector<OldTable>& tables)
{
    if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        return writeFailure(db);
    for (const OldTable& table : tables) {
        QStringList names;
        for (const FieldSchema& field : table.schema->fields)
            names << Ledger::quoted(field.name);
        const Statement insert = prepare(db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                                 .arg(Ledger::quoted(table.schema->name), names.join(u','),
                                                      QStringList(names.size(), QStringLiteral("?")).join(u',')));
        if (!insert)
            return writeFailure(db);
        for (std::size_t row = 0; row < table.rowCount(); ++row) {
            for (std::size_t field = 0; field < table.fieldCount(); ++field)
                bindValue(insert.get(), int(field) + 1, storedForm(table, field, table.value(row, field)));
            if (sqlite3_step(insert.get()) != SQLITE_DONE)
                return writeFailure(db);
            sqlite3_reset(insert.get());
        }
    }
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        return writeFailure(db);
    return {};
}

bool storedEquals(sqlite3_stmt* select, int column, const OldValue& expected, bool isPassword)
{
    const int type = sqlite3_column_type(select, column);
    if (std::holds_alternative<std::monostate>(expected))
        return type == SQLITE_NULL;
    if (const auto* integer = std::get_if<std::int64_t>(&expected))
        return type == SQLITE_INTEGER && sqlite3_column_int64(select, column) == *integer;
    if (const auto* number = std::get_if<double>(&expected))
        return type == SQLITE_FLOAT && sqlite3_column_double(select, column) == *number;
    if (type != SQLITE_TEXT)
        return false;
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(select, column));
    const QString stored = QString::fromUtf8(bytes, sqlite3_column_bytes(select, column));
    if (const auto* date = std::get_if<LocalDateTime>(&expected))
        return stored == dateToText(*date);
    const QString& text = std::get<QString>(expected);
    if (isPassword && !text.isEmpty())
        return passwordMatches(text, stored);
    return stored == text;
}

// Reads the new ledger back: it must pass quick_check and hold every old row, value for value.
QString checkAgainst(const QString& path, const std::vector<OldTable>& tables)
{
    sqlite3* opened = nullptr;
    const int status = sqlite3_open_v2(QFile::encodeName(path).constData(), &opened, SQLITE_OPEN_READONLY, nullptr);
    const Database db(opened);
    if (status != SQLITE_OK)
        return ConversionReason::checkFailed;
    const Statement check = prepare(db.get(), QStringLiteral("PRAGMA quick_check"));
    if (!check || sqlite3_step(check.get()) != SQLITE_ROW ||
        QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0))) != "ok")
        return ConversionReason::checkFailed;

    for (const OldTable& table : tables) {
        QStringList names;
        for (const FieldSchema& field : table.schema->fields)
            names << Ledger::quoted(field.name);
        const Statement select = prepare(
            db.get(), QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(names.join(u','), Ledger::quoted(table.schema->name)));
        if (!select)
            return ConversionReason::checkFailed;
        const bool users = table.schema->name == Ledger::userTable;
        std::size_t row = 0;
        for (; sqlite3_step(select.get()) == SQLITE_ROW; ++row) {
            if (row >= table.rowCount())
                return ConversionReason::checkFailed;
            for (std::size_t field = 0; field < table.fieldCount(); ++field) {
                const bool isPassword = users && table.schema->fields[field].name == passwordField;
                if (!storedEquals(select.get(), int(field), table.value(row, field), isPassword))
                    return ConversionReason::checkFailed;
            }
        }
        if (row != table.rowCount())
            return ConversionReason::checkFailed;
    }
    return {};
}

QString writeLedger(const QString& path, const std::vector<OldTable>& tables)
{
    const LedgerMakerResult made = makeEmptyLedger(path);
    if (!made.ok)
        return made.noRoom ? ConversionReason::noRoom : ConversionReason::folderNotWritable;
    sqlite3* opened = nullptr;
    const int status = sqlite3_open_v2(QFile::encodeName(path).constData(), &opened, SQLITE_OPEN_READWRITE, nullptr);
    Database db(opened);
    if (status != SQLITE_OK)
        return writeFailure(db.get());
    sqlite3_exec(db.get(), "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    if (const QString error = writeTables(db.get(), tables); !error.isEmpty())
        return error;
    if (sqlite3_close(db.get()) != SQLITE_OK)
        return writeFailure(db.get());
    db.release();
    return checkAgainst(path, tables);
}

} // namespace

AccessImportResult importAccessLedger(const QString& accessFile, const QString& newLedger,
                                      const std::function<void(std::int64_t)>& onRowsRead)
{
    AccessImportResult result;
    if (QFileInfo::exists(newLedger) || QFileInfo(newLedger).isSymLink()) {
        result.error = QStringLiteral("%1 已存在，不会覆盖").arg(newLedger);
        return result;
    }
    AccessReadResult read = readAccessLedger(accessFile, onRowsRead);
    if (!read.error.isEmpty()) {
        result.error = read.error;
        return result;
    }
    for (OldTable& table : read.tables)
        keepEntryNumbersInOrder(table);

    result.error = writeLedger(newLedger, read.tables);
    if (!result.error.isEmpty()) {
        QFile::remove(newLedger);
        QFile::remove(newLedger + QStringLiteral("-journal"));
        return result;
    }
    for (const OldTable& table : read.tables)
        result.rows.push_back(table.rowCount());
    return result;
}
