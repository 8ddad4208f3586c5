/*
 * Ties recordsets to a connection's shared LedgerStore and carries their reads and writes through
 * it. A Recordset reads a table's columns on openTable and fetches its rows only when first needed
 * (ensureRows, catchUpWithStore), keeping a position and the key of the record there so it can
 * find that record again after the rows change. Writes are staged as pending values and stored by
 * one SQL statement each; after every stored write the hook runs, the store is told, and the
 * writer's rows are brought up to date. LedgerTransaction begins and ends a transaction on the one
 * store its recordsets share.
 */
#include "database.h"

#include "busywait.h"
#include "files.h"
#include "findcondition.h"
#include "sqlitehandle.h"
#include "tableread.h"
#include "textforms.h"

#include <QFileInfo>
#include <algorithm>
#include <limits>
#include <sqlite3.h>

namespace {

// A function-local static, empty until setAfterWriteHookForTests sets it, so every write finds it
// constructed.
std::function<void(const QString&)>& afterWriteHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

// Runs after each stored write of update, deleteCurrent and deleteAll, before the store is told;
// does nothing without a hook.
void afterWrite(const QString& table)
{
    if (afterWriteHook())
        afterWriteHook()(table);
}

// Binds a value to a 1-based slot by what it holds: integers and doubles natively, dates in
// dateToText's form so found and compared text matches, text as UTF-8, and an unset value as NULL.
void bindValue(sqlite3_stmt* statement, int slot, const FieldValue& value)
{
    const auto bindText = [&](const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, needed because utf8 dies when the lambda
        // returns, before the statement runs.
        sqlite3_bind_text(statement, slot, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
    };
    if (const auto* integer = std::get_if<std::int64_t>(&value))
        sqlite3_bind_int64(statement, slot, *integer);
    else if (const auto* number = std::get_if<double>(&value))
        sqlite3_bind_double(statement, slot, *number);
    else if (const auto* date = std::get_if<LocalDateTime>(&value))
        bindText(dateToText(*date));
    else if (const auto* text = std::get_if<QString>(&value))
        bindText(*text);
    else
        sqlite3_bind_null(statement, slot);
}

} // namespace

// ---- DatabaseConnection ---------------------------------------------------------------------

DatabaseConnection::~DatabaseConnection()
{
    // Detaching every recordset leaves none pointing at this destroyed connection.
    close();
}

bool DatabaseConnection::open(const QString& path, const QString& password)
{
    // Closing first means a failed open leaves the connection closed rather than on the previous
    // file.
    close();
    if (!password.isEmpty()) {
        m_lastError = QStringLiteral("a ledger file carries no password");
        return false;
    }
    const QFileInfo info(path);
    if (!info.isFile()) {
        m_lastError = QStringLiteral("no ledger file at %1").arg(path);
        return false;
    }
    // A ledger marked read-only is opened read-only, also for a user (root) whom the file system
    // would let write it anyway.
    const bool readOnly = Files::isMarkedReadOnly(info.absoluteFilePath());
    // On failure LedgerStore::of gets m_lastError to fill, and open returns false with that text.
    m_store = LedgerStore::of(info.canonicalFilePath(), readOnly, m_lastError);
    if (!m_store)
        return false;
    m_lastError.clear();
    return true;
}

void DatabaseConnection::close()
{
    // The list is copied and cleared first; the recordsets then hold no connection, so none calls
    // detach later.
    const auto recordsets = m_recordsets;
    m_recordsets.clear();
    for (Recordset* recordset : recordsets)
        recordset->forgetConnection();
    m_store.reset();
}

void DatabaseConnection::attach(Recordset* recordset)
{
    // Attaching a recordset twice keeps one entry.
    if (std::find(m_recordsets.begin(), m_recordsets.end(), recordset) == m_recordsets.end())
        m_recordsets.push_back(recordset);
}

void DatabaseConnection::detach(Recordset* recordset)
{
    std::erase(m_recordsets, recordset);
}

// ---- Recordset: opening and taking rows -----------------------------------------------------

Recordset::Recordset() = default;

Recordset::~Recordset()
{
    if (m_connection)
        m_connection->detach(this);
}

void Recordset::bind(DatabaseConnection* connection)
{
    // Binding to the same connection keeps the open table; any other binding closes it, as its
    // rows belong to the old store.
    if (m_connection == connection)
        return;
    if (m_connection)
        m_connection->detach(this);
    close();
    m_connection = connection;
    if (m_connection)
        m_connection->attach(this);
}

void Recordset::forgetConnection()
{
    close();
    m_connection = nullptr;
}

LedgerStore* Recordset::store() const
{
    return m_connection ? m_connection->m_store.get() : nullptr;
}

bool Recordset::openTable(const QString& table)
{
    // Reopening the open table keeps the held rows and table, so they can be brought up to date,
    // or kept when the file is busy.
    const bool reopening = m_open && table == m_tableName;
    discardPending();
    if (!reopening) {
        m_open = false;
        m_view = {};
        m_table.reset();
    }
    m_tableName = table;
    LedgerStore* store = this->store();
    if (!store) {
        close();
        return fail(QStringLiteral("not bound to an open connection"));
    }
    store->refresh();
    // Counting waits given up before and after the read tells a busy file from a missing table: 3
    // before and 4 after means the file was held.
    const std::uint64_t givenUp = BusyWait::timesGivenUp();
    QString error;
    std::vector<TableColumn> columns = store->database()
                                           ? TableReader::columns(*store->database(), table, error)
                                           : std::vector<TableColumn>{};
    if (columns.empty()) {
        // A table that a busy file keeps from being opened again stays as it was.
        if (reopening && BusyWait::timesGivenUp() != givenUp) {
            placeAt(0);
            return true;
        }
        close();
        return fail(error.isEmpty() ? store->lastError() : error);
    }
    m_columns = std::move(columns);
    m_table = store->table(table);
    m_open = true;
    // Opening again stands for reading the table again: rows held are brought up to date now;
    // otherwise they are got when first needed, as a window may hold a table it rarely uses.
    if (m_view.rows)
        catchUpWithStore();
    placeAt(0);
    return true;
}

void Recordset::close()
{
    m_open = false;
    m_view = {};
    m_table.reset();
    m_columns.clear();
    discardPending();
}

// The first call reads the rows from the store; later calls only follow changes patched into the
// same rows object, without a read of the file.
void Recordset::ensureRows() const
{
    if (!m_open || !m_table)
        return;
    if (m_view.rows) {
        followPatches();
        return;
    }
    store()->refresh();
    catchUpWithStore();
}

void Recordset::followPatches() const
{
    // Only when the held rows are the very object the table holds and its version moved; a
    // replaced rows object is left for catchUpWithStore.
    if (!m_view.rows || m_view.rows != m_table->rows || m_view.version == m_table->version)
        return;
    m_view.version = m_table->version;
    // Records added since the last refresh point wait for the next: new keys stand above all others.
    m_view.count = m_view.rows->upperBound(m_view.lastKey);
    if (m_view.key)
        placeAtKey(*m_view.key);
    else if (m_view.position >= 0)
        placeAt(m_view.count);
}

void Recordset::catchUpWithStore() const
{
    // Following patches first spares a read when the held rows are still the table's.
    followPatches();
    const bool hadRows = m_view.rows != nullptr;
    if (!hadRows || m_view.rows != m_table->rows) {
        QString error;
        std::shared_ptr<TableRows> rows = store()->currentRows(*m_table, error);
        if (rows) {
            m_view.rows = std::move(rows);
            m_view.version = m_table->version;
            // The generation lets mayWrite refuse writes by key once the file has been replaced.
            m_view.generation = store()->generation();
        } else {
            // Rows held stay: a file another program holds is busy, not empty. Rows never read
            // stand empty until a read succeeds.
            if (!hadRows)
                m_view.rows = std::make_shared<TableRows>(m_columns);
            fail(error);
        }
    }
    const TableRows& rows = *m_view.rows;
    m_view.count = rows.count();
    m_view.lastKey =
        rows.count() > 0 ? rows.rowid(rows.count() - 1) : std::numeric_limits<std::int64_t>::min();
    // Keep the current record where it still exists, else the one that followed it.
    if (hadRows && m_view.key)
        placeAtKey(*m_view.key);
    else if (hadRows && m_view.position >= 0)
        placeAt(m_view.count);
    else
        placeAt(m_view.position);
}

void Recordset::refresh()
{
    if (!m_open || !m_table)
        return;
    store()->refresh();
    catchUpWithStore();
}

void Recordset::placeAt(int position) const
{
    const int count = m_view.count;
    // -1 is before the first record and count is past the last; only positions between hold a key.
    // Example, count 3: placeAt(7) gives 3 and no key, placeAt(1) the key rowid(1).
    m_view.position = std::clamp(position, -1, count);
    m_view.key.reset();
    if (m_view.rows && m_view.position >= 0 && m_view.position < count)
        m_view.key = m_view.rows->rowid(m_view.position);
}

void Recordset::placeAtKey(std::int64_t key) const
{
    // lowerBound gives the first key not below `key`, so a removed record yields the one that
    // followed it; rows must be held.
    placeAt(m_view.rows->lowerBound(key));
}

std::shared_ptr<const TableRows> Recordset::rows() const
{
    ensureRows();
    if (m_view.rows)
        return m_view.rows;
    // An empty set with the table's columns stands in when nothing was read, so callers never get
    // null.
    return std::make_shared<TableRows>(m_columns);
}

void Recordset::readAhead()
{
    // Only a table whose rows were never taken is read ahead.
    if (m_open && m_table && !m_view.rows)
        store()->readAhead(*m_table);
}

bool Recordset::isReadingAhead() const
{
    return m_open && m_table && store()->isReadingAhead(*m_table);
}

// ---- Recordset: moving and finding ----------------------------------------------------------

void Recordset::moveFirst()
{
    // moveFirst, moveLast, moveToKey and findNext read the file again; stepping moves only use the
    // rows held.
    refresh();
    discardPending();
    placeAt(0);
}

void Recordset::moveLast()
{
    refresh();
    discardPending();
    placeAt(recordCount() - 1);
}

void Recordset::moveNext()
{
    ensureRows();
    discardPending();
    // Stops at count, past the last record; movePrevious stops at -1.
    if (m_view.position < recordCount())
        placeAt(m_view.position + 1);
}

void Recordset::moveTo(int position)
{
    ensureRows();
    discardPending();
    placeAt(position);
}

void Recordset::movePrevious()
{
    ensureRows();
    discardPending();
    if (m_view.position >= 0)
        placeAt(m_view.position - 1);
}

std::optional<std::int64_t> Recordset::currentKey() const
{
    ensureRows();
    return m_view.key;
}

bool Recordset::moveToKey(std::int64_t key)
{
    refresh();
    discardPending();
    if (!m_view.rows)
        return false;
    // The rows stand in key order: new records always get a key above all others.
    placeAtKey(key);
    // A missing key leaves lowerBound on the following record, so the key differs; the recordset
    // is then placed past the end.
    if (m_view.key != key) {
        placeAt(recordCount());
        return false;
    }
    return true;
}

bool Recordset::findNext(const QString& condition)
{
    refresh();
    discardPending();
    const auto parsed = parseFindCondition(condition);
    const int field = parsed ? fieldIndex(parsed->field) : -1;
    if (field >= 0) {
        // Searches from the current record on, from 0 when before the first; an unknown field,
        // unreadable condition or no match leaves it past the end.
        for (int i = std::max(m_view.position, 0); i < recordCount(); ++i) {
            if (recordMeets(i, field, parsed->value)) {
                placeAt(i);
                return true;
            }
        }
    }
    placeAt(recordCount());
    return false;
}

bool Recordset::currentMeets(const QString& condition) const
{
    const auto parsed = parseFindCondition(condition);
    const int field = parsed ? fieldIndex(parsed->field) : -1;
    // isCurrent(-1) is false, which covers an unreadable condition before parsed is used.
    if (!isCurrent(field))
        return false;
    return recordMeets(m_view.position, field, parsed->value);
}

bool Recordset::recordMeets(int record, int field, const QString& value) const
{
    // An unset field reads as empty text, so it never meets a condition on a date or an amount.
    return m_view.rows->readText(record, field) == value;
}

// ---- Recordset: reading fields --------------------------------------------------------------

int Recordset::fieldIndex(const QString& field) const
{
    ensureRows();
    if (m_view.rows)
        return m_view.rows->fieldIndex(field);
    return -1;
}

bool Recordset::isCurrent(int field) const
{
    ensureRows();
    return m_view.rows && field >= 0 && field < int(m_view.rows->columns().size()) && m_view.position >= 0 &&
           m_view.position < m_view.count;
}

QString Recordset::readText(int field) const
{
    return isCurrent(field) ? m_view.rows->readText(m_view.position, field) : QString();
}

std::int64_t Recordset::readInteger(int field) const
{
    return isCurrent(field) ? m_view.rows->readInteger(m_view.position, field) : 0;
}

double Recordset::readDouble(int field) const
{
    return isCurrent(field) ? m_view.rows->readDouble(m_view.position, field) : 0.0;
}

LocalDateTime Recordset::readDateTime(int field) const
{
    return isCurrent(field) ? m_view.rows->readDateTime(m_view.position, field) : LocalDateTime();
}

// ---- Recordset: writing ---------------------------------------------------------------------

void Recordset::discardPending()
{
    m_pending = Pending::None;
    m_missingField.clear();
}

void Recordset::addNew()
{
    ensureRows();
    discardPending();
    if (!m_open || !m_view.rows)
        return;
    m_pending = Pending::Adding;
    // Every column starts unset; unset columns stay out of the INSERT, so the table's defaults
    // fill them.
    m_pendingValues.assign(m_view.rows->columns().size(), FieldValue{});
    m_pendingSet.assign(m_pendingValues.size(), false);
}

void Recordset::setPending(const QString& field, FieldValue value)
{
    const int index = fieldIndex(field);
    if (index < 0) {
        // The record cannot be stored as asked: update refuses it rather than drop the value.
        if (m_missingField.isEmpty())
            m_missingField = field;
        return;
    }
    if (m_pending == Pending::None) {
        // Editing starts at the first write, keyed to the current record; moves discard it again.
        if (!m_view.key)
            return; // no record to change
        m_pending = Pending::Editing;
        m_pendingKey = *m_view.key;
        m_pendingValues.assign(m_view.rows->columns().size(), FieldValue{});
        m_pendingSet.assign(m_pendingValues.size(), false);
    }
    m_pendingValues[std::size_t(index)] = std::move(value);
    m_pendingSet[std::size_t(index)] = true;
}

void Recordset::writeText(const QString& field, const QString& value)
{
    setPending(field, value);
}

void Recordset::writeInteger(const QString& field, std::int64_t value)
{
    setPending(field, value);
}

void Recordset::writeDouble(const QString& field, double value)
{
    setPending(field, value);
}

void Recordset::writeDateTime(const QString& field, const LocalDateTime& value)
{
    // The date is clamped before it is held, so the stored text stays within the date form.
    setPending(field, value.clamped());
}

bool Recordset::update()
{
    ensureRows();
    const Pending pending = m_pending;
    const QString missingField = m_missingField;
    // Pending state is cleared whatever the outcome: after a failed update the values must be
    // written again.
    discardPending();
    if (!missingField.isEmpty())
        return fail(QStringLiteral("no field %1 in table %2").arg(missingField, m_tableName));
    if (pending == Pending::None || !m_open || !m_view.rows)
        return false;
    // An edit is by key, so mayWrite also checks that the file was not replaced.
    if (!mayWrite(pending == Pending::Editing))
        return false;
    // The pending values stand in the order of the columns of the rows they were set on, which
    // are still the rows held: taking others drops what is pending.
    const std::vector<TableColumn>& columns = m_view.rows->columns();
    QStringList names;
    std::vector<const FieldValue*> values;
    for (std::size_t i = 0; i < columns.size() && i < m_pendingSet.size(); ++i) {
        if (!m_pendingSet[i])
            continue;
        names << Ledger::quoted(columns[i].name);
        values.push_back(&m_pendingValues[i]);
    }
    QString sql;
    if (pending == Pending::Adding) {
        sql = names.isEmpty()
                  ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(Ledger::quoted(m_tableName))
                  : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                        .arg(Ledger::quoted(m_tableName), names.join(u','),
                             QStringList(names.size(), QStringLiteral("?")).join(u','));
    } else {
        // An edit with nothing set stores nothing and counts as done.
        if (names.isEmpty())
            return true;
        // Example: fields a, b give "UPDATE t SET a = ?, b = ? WHERE rowid = ?"; the key binds to
        // the slot after the values.
        sql = QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?")
                  .arg(Ledger::quoted(m_tableName), names.join(QStringLiteral(" = ?, ")));
    }
    LedgerStore* store = this->store();
    Sqlite::Statement statement(*store->database(), sql);
    if (!statement.isValid())
        return fail(statement.lastError());
    int slot = 1;
    for (const FieldValue* value : values)
        bindValue(statement.handle(), slot++, *value);
    if (pending == Pending::Editing)
        sqlite3_bind_int64(statement.handle(), slot, m_pendingKey);
    if (statement.step() != SQLITE_DONE)
        return fail(statement.lastError());
    // Another connection may have removed the record meanwhile: then nothing was stored.
    if (sqlite3_changes(store->handle()) == 0)
        return fail(QStringLiteral("the record is gone"));
    afterWrite(m_tableName);
    const std::int64_t key =
        pending == Pending::Adding ? sqlite3_last_insert_rowid(store->handle()) : m_pendingKey;
    // The store is told before catching up, so the held rows show the stored record.
    store->recordStored(*m_table, key);
    // The writer sees the table as the file now holds it, at the record it stored.
    catchUpWithStore();
    placeAtKey(key);
    return true;
}

bool Recordset::deleteCurrent()
{
    ensureRows();
    discardPending();
    if (!m_open || !m_view.key)
        return false;
    const std::int64_t key = *m_view.key;
    if (!mayWrite(true))
        return false;
    LedgerStore* store = this->store();
    Sqlite::Statement statement(
        *store->database(),
        QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(Ledger::quoted(m_tableName)));
    if (!statement.isValid())
        return fail(statement.lastError());
    sqlite3_bind_int64(statement.handle(), 1, key);
    if (statement.step() != SQLITE_DONE)
        return fail(statement.lastError());
    // A record removed by another program is still erased from the rows held, and current moves
    // on, before the failure is reported.
    const bool removed = sqlite3_changes(store->handle()) > 0;
    afterWrite(m_tableName);
    store->recordErased(*m_table, key);
    // The record that followed the deleted one becomes current.
    catchUpWithStore();
    placeAtKey(key);
    if (!removed)
        return fail(QStringLiteral("the record was gone already"));
    return true;
}

bool Recordset::deleteAll()
{
    discardPending();
    if (!m_open || !m_table)
        return false;
    // Emptying a table depends on no key, so it is allowed in a replaced file.
    if (!mayWrite(false))
        return false;
    LedgerStore* store = this->store();
    Sqlite::Statement statement(*store->database(),
                                QStringLiteral("DELETE FROM %1").arg(Ledger::quoted(m_tableName)));
    if (!statement.isValid() || statement.step() != SQLITE_DONE)
        return fail(statement.lastError());
    afterWrite(m_tableName);
    store->tableEmptied(*m_table);
    catchUpWithStore();
    placeAt(0);
    return true;
}

void Recordset::setAfterWriteHookForTests(std::function<void(const QString& table)> hook)
{
    afterWriteHook() = std::move(hook);
}

bool Recordset::mayWrite(bool changesARecord)
{
    LedgerStore* store = this->store();
    if (!store)
        return fail(QStringLiteral("not bound to an open connection"));
    if (store->transactionEndedBySqlite())
        return fail(QStringLiteral("the transaction was rolled back"));
    // A write goes to the file under the path now, never to one replaced.
    store->followReplacedFile();
    if (!store->database())
        return fail(store->lastError());
    // A record is known by its key only within the file it was read from.
    if (changesARecord && m_view.generation != store->generation())
        return fail(QStringLiteral("the ledger file was replaced"));
    return true;
}

bool Recordset::fail(const QString& error) const
{
    m_lastError = error;
    return false;
}

// ---- LedgerTransaction ----------------------------------------------------------------------

LedgerTransaction::LedgerTransaction(std::initializer_list<const Recordset*> recordsets)
{
    std::shared_ptr<LedgerStore> store;
    for (const Recordset* recordset : recordsets) {
        // All recordsets must be bound to open connections sharing one store, so one begin covers
        // every write.
        const DatabaseConnection* connection = recordset->m_connection;
        if (!connection || !connection->isOpen()) {
            m_lastError = QStringLiteral("not bound to an open connection");
            return;
        }
        if (store && connection->m_store != store) {
            m_lastError = QStringLiteral("the recordsets do not share one handle");
            return;
        }
        store = connection->m_store;
    }
    if (!store) {
        m_lastError = QStringLiteral("no recordset");
        return;
    }
    // m_store is set only when begin succeeds, so commit and the destructor do nothing for a
    // transaction that never began.
    if (store->begin(m_lastError))
        m_store = std::move(store);
}

LedgerTransaction::~LedgerTransaction()
{
    if (m_store && !m_ended)
        rollback();
}

bool LedgerTransaction::commit()
{
    if (!m_store || m_ended)
        return false;
    // SQLite may have ended the transaction itself; committing then would store what followed
    // outside it.
    if (m_store->transactionEndedBySqlite()) {
        m_lastError = QStringLiteral("the transaction was rolled back");
        rollback();
        return false;
    }
    // A failed commit is rolled back, leaving no transaction open on the store.
    if (!m_store->commit(m_lastError)) {
        rollback();
        return false;
    }
    m_ended = true;
    return true;
}

void LedgerTransaction::rollback()
{
    // Marked ended first, so the destructor does not roll back a second time.
    m_ended = true;
    m_store->rollback();
}
