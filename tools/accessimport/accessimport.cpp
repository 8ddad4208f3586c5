/*
 * Converts the tables read from an old Access ledger into a new SQLite ledger, then proves the
 * copy. importAccessLedger refuses an existing path, reads every table with readAccessLedger and
 * renumbers entry numbers that do not rise. writeLedger then creates an empty ledger, inserts all
 * rows in one transaction, closes it and hands the path to checkAgainst. Values pass through
 * storedForm on the way in, and storedEquals applies the same forms when reading back, so dates
 * compare as text and hashed passwords through passwordMatches. Any failure after the file exists
 * removes it and its -journal file.
 */
#include "accessimport.h"

#include "accessreader.h"
#include "ledgermaker.h"
#include "password.h"
#include "sqlitehandle.h"
#include "textforms.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <sqlite3.h>

namespace {

const QString entryNumberField = QStringLiteral("编码");
const QString passwordField = QStringLiteral("密码");

QString writeFailure(const Sqlite::Database& db)
{
    // The no-room reason wins over the SQLite message, so a full disk is reported the same way
    // whichever statement hit it.
    return isNoRoomFailure(db.handle()) ? ConversionReason::noRoom
                                        : QStringLiteral("新账本写入失败（%1）").arg(db.lastError());
}

// Returns the index of the first field with that name in the table's schema, or -1 when the schema
// has none.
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
    // previous starts at 0, so the first number must be at least 1, and the scan stops at the
    // first break. For example, 1, 2, 5 stays as it is, 1, 3, 2 becomes 1, 2, 3, and a row with no
    // whole number also counts as a break.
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
    // values is row-major with fieldCount values per row, so a row's field sits at row *
    // fieldCount + field.
    for (std::size_t row = 0; row < table.rowCount(); ++row)
        table.values[row * table.fieldCount() + std::size_t(field)] = std::int64_t(row + 1);
}

// The value as the new ledger stores it: a password in its hashed form, a date as its text.
OldValue storedForm(const OldTable& table, std::size_t field, const OldValue& value)
{
    if (const auto* date = std::get_if<LocalDateTime>(&value))
        return dateToText(*date);
    // Only the password field of the user table is touched; a field of that name in any other
    // table stays as read.
    if (table.schema->name == Ledger::userTable && table.schema->fields[field].name == passwordField) {
        const auto* plain = std::get_if<QString>(&value);
        // An empty password stays empty, and one already in hashed form is kept, so it is never
        // hashed twice.
        if (plain && !plain->isEmpty() && !isHashedPassword(*plain))
            return hashPassword(*plain);
    }
    return value;
}

// Binds to the 1-based slot by the value's type. The empty state, and anything that is not an
// integer, double or text, binds as NULL, which is why writeTables passes values through
// storedForm first to turn dates into text.
void bindValue(sqlite3_stmt* insert, int slot, const OldValue& value)
{
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        sqlite3_bind_int64(insert, slot, *integer);
    } else if (const auto* number = std::get_if<double>(&value)) {
        sqlite3_bind_double(insert, slot, *number);
    } else if (const auto* text = std::get_if<QString>(&value)) {
        const QByteArray utf8 = text->toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes. This is needed because utf8 is destroyed
        // at the end of this branch, before the step runs.
        sqlite3_bind_text(insert, slot, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    } else {
        sqlite3_bind_null(insert, slot);
    }
}

// Each table gets one INSERT that names all schema fields with as many ? marks, for example INSERT
// INTO t (a,b) VALUES (?,?), and the statement is reused for every row. All tables go in one
// transaction, and an error returns before COMMIT.
QString writeTables(Sqlite::Database& db, const std::vector<OldTable>& tables)
{
    if (!db.execute(QByteArrayLiteral("BEGIN")))
        return writeFailure(db);
    for (const OldTable& table : tables) {
        QStringList names;
        for (const FieldSchema& field : table.schema->fields)
            names << Ledger::quoted(field.name);
        Sqlite::Statement insert(db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                         .arg(Ledger::quoted(table.schema->name), names.join(u','),
                                              QStringList(names.size(), QStringLiteral("?")).join(u',')));
        if (!insert.isValid())
            return writeFailure(db);
        for (std::size_t row = 0; row < table.rowCount(); ++row) {
            for (std::size_t field = 0; field < table.fieldCount(); ++field)
                bindValue(insert.handle(), int(field) + 1, storedForm(table, field, table.value(row, field)));
            if (insert.step() != SQLITE_DONE)
                return writeFailure(db);
            // reset lets the same statement run for the next row; every slot is bound again each
            // time.
            insert.reset();
        }
    }
    if (!db.execute(QByteArrayLiteral("COMMIT")))
        return writeFailure(db);
    return {};
}

bool storedEquals(sqlite3_stmt* select, int column, const OldValue& expected, bool isPassword)
{
    // The stored column type must match the expected alternative exactly. An integer stored where
    // a double was expected fails even if the numbers agree.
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
    // The old value is the plain password and the stored one is its hash, so they compare through
    // passwordMatches. An empty password was stored unchanged, so it compares as text.
    if (isPassword && !text.isEmpty())
        return passwordMatches(text, stored);
    return stored == text;
}

// Reads the new ledger back: it must pass quick_check and hold every old row, value for value.
QString checkAgainst(const QString& path, const std::vector<OldTable>& tables)
{
    const Sqlite::Database db(path, SQLITE_OPEN_READONLY);
    if (!db.isValid())
        return ConversionReason::checkFailed;
    Sqlite::Statement check(db, QStringLiteral("PRAGMA quick_check"));
    // quick_check returns one row reading ok when it finds nothing wrong; anything else, or no row
    // at all, fails the check.
    if (!check.next() || check.text(0) != QStringLiteral("ok"))
        return ConversionReason::checkFailed;

    for (const OldTable& table : tables) {
        QStringList names;
        for (const FieldSchema& field : table.schema->fields)
            names << Ledger::quoted(field.name);
        // Ordered by rowid, so rows come back in insertion order and line up with the row index of
        // the old table.
        Sqlite::Statement select(db, QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
                                         .arg(names.join(u','), Ledger::quoted(table.schema->name)));
        if (!select.isValid())
            return ConversionReason::checkFailed;
        const bool users = table.schema->name == Ledger::userTable;
        std::size_t row = 0;
        for (; select.next(); ++row) {
            // A row beyond the old count fails here; too few rows fail after the loop.
            if (row >= table.rowCount())
                return ConversionReason::checkFailed;
            for (std::size_t field = 0; field < table.fieldCount(); ++field) {
                const bool isPassword = users && table.schema->fields[field].name == passwordField;
                if (!storedEquals(select.handle(), int(field), table.value(row, field), isPassword))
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
    Sqlite::Database db(path, SQLITE_OPEN_READWRITE);
    if (!db.isValid())
        return writeFailure(db);
    // Keeps a rollback journal as a separate file beside the ledger, which importAccessLedger
    // removes on failure, and syncs fully on commit.
    db.execute(QByteArrayLiteral("PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL"));
    if (const QString error = writeTables(db, tables); !error.isEmpty())
        return error;
    // Closed before checking, so checkAgainst reads the finished file through its own read-only
    // handle.
    if (!db.close())
        return writeFailure(db);
    return checkAgainst(path, tables);
}

} // namespace

AccessImportResult importAccessLedger(const QString& accessFile, const QString& newLedger,
                                      const std::function<void(std::int64_t)>& onRowsRead)
{
    AccessImportResult result;
    // A dangling symlink fails QFileInfo::exists, so isSymLink is checked as well. Neither an
    // existing file nor a link at the path is replaced.
    if (QFileInfo::exists(newLedger) || QFileInfo(newLedger).isSymLink()) {
        result.error = QStringLiteral("%1 已存在，不会覆盖").arg(newLedger);
        return result;
    }
    AccessReadResult read = readAccessLedger(accessFile, onRowsRead);
    if (!read.error.isEmpty()) {
        result.error = read.error;
        return result;
    }
    // Renumbered before writing, so the check afterwards also compares against the renumbered
    // values.
    for (OldTable& table : read.tables)
        keepEntryNumbersInOrder(table);

    result.error = writeLedger(newLedger, read.tables);
    if (!result.error.isEmpty()) {
        // Reached only after a write or check failure, when the file may exist; read errors return
        // before anything is created.
        QFile::remove(newLedger);
        QFile::remove(newLedger + QStringLiteral("-journal"));
        return result;
    }
    // Row counts follow read.tables, which readAccessLedger fills in the order of
    // Ledger::tables().
    for (const OldTable& table : read.tables)
        result.rows.push_back(table.rowCount());
    return result;
}
