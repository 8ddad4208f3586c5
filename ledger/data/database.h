#pragma once

#include "ledgerstore.h"
#include "tablerows.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

class Recordset;

// One connection to a ledger file. It never creates the file: a missing ledger stays missing.
// Every connection of this process to one file shares the file's store.
class DatabaseConnection final
{
public:
    DatabaseConnection() = default;
    ~DatabaseConnection();
    DatabaseConnection(const DatabaseConnection&) = delete;
    DatabaseConnection& operator=(const DatabaseConnection&) = delete;

    // The password must be empty: a ledger file carries none.
    bool open(const QString& path, const QString& password = {});
    // Closes the connection and every recordset bound to it.
    void close();
    bool isOpen() const { return m_store != nullptr; }
    QString lastError() const { return m_lastError; }

private:
    friend class Recordset;
    friend class LedgerTransaction;
    void attach(Recordset* recordset);
    void detach(Recordset* recordset);

    std::shared_ptr<LedgerStore> m_store;
    QString m_lastError;
    std::vector<Recordset*> m_recordsets;
};

// A table, whole, in stored order (the order of adding), with a current record: a cursor over
// the store's snapshot of the table.
//
// No statement stays open across events. openTable, moveFirst, moveLast, findNext and moveToKey
// are the refresh points: from them on, what others stored is seen; an unchanged table is not
// read again. What this process stores patches the shared snapshot in place: a recordset that
// holds it sees an edit or a deletion at once (its current record kept by its key), a record added
// by another recordset from its next refresh point; a writer sees its own write at once.
class Recordset final
{
public:
    Recordset();
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    void bind(DatabaseConnection* connection);
    // Opens a table (again); false when it cannot be read (the recordset then holds no records).
    bool openTable(const QString& table);
    void close();
    bool isOpen() const { return m_open; }

    void moveFirst();
    void moveLast();
    void moveNext();
    void movePrevious();
    // The record at a position of the current pass (0 to recordCount() - 1); no re-read.
    void moveTo(int position);
    int position() const
    {
        ensureRows();
        return m_view.position;
    }
    // The key the file gives the current record, which stays the record's for as long as it is
    // stored; nothing without a current record.
    std::optional<std::int64_t> currentKey() const;
    // Makes the record with this key current, seeing other programs' writes first; false (and
    // after the last) when no record holds it any more.
    bool moveToKey(std::int64_t key);
    bool isBeforeFirst() const { return position() < 0; }
    bool isAfterLast() const { return position() >= recordCount(); }
    int recordCount() const
    {
        ensureRows();
        return m_view.count;
    }

    // Searches forward from the current record, the current record included, for the first record
    // meeting a find condition, and makes it current. Not found: the position is after the last.
    bool findNext(const QString& condition);
    // Whether the current record meets a find condition.
    bool currentMeets(const QString& condition) const;

    // Fields of the current record, by the columns of the rows held; an unset field, or no
    // current record, reads as empty or 0.
    int fieldIndex(const QString& field) const;
    QString readText(const QString& field) const { return readText(fieldIndex(field)); }
    std::int64_t readInteger(const QString& field) const { return readInteger(fieldIndex(field)); }
    double readDouble(const QString& field) const { return readDouble(fieldIndex(field)); }
    LocalDateTime readDateTime(const QString& field) const { return readDateTime(fieldIndex(field)); }
    QString readText(int field) const;
    std::int64_t readInteger(int field) const;
    double readDouble(int field) const;
    LocalDateTime readDateTime(int field) const;

    // addNew starts a record placed after all others; the writes set fields of that record, or of
    // the current record when none was started; update stores it at once (inside a
    // LedgerTransaction, for good with its commit). A write to a field the table does not have
    // makes the update fail and store nothing. Taking other rows (a refresh point) drops the
    // record started.
    void addNew();
    void writeText(const QString& field, const QString& value);
    void writeInteger(const QString& field, std::int64_t value);
    void writeDouble(const QString& field, double value);
    void writeDateTime(const QString& field, const LocalDateTime& value);
    bool update();
    bool deleteCurrent();
    bool deleteAll();

    QString lastError() const { return m_lastError; }
    // The records of the table as held now, records added since the last refresh point included.
    // This process's writes patch them in place.
    std::shared_ptr<const TableRows> rows() const;

    // Starts reading the rows of the open table on a worker thread, with a connection of its own,
    // so that a window opened later finds them read. They become the store's rows only if nothing
    // was stored to the file since the start; a recordset that needs them meanwhile waits for the
    // worker rather than reading them a second time.
    void readAhead();
    // Whether a read started by readAhead is still running on its worker.
    bool isReadingAhead() const;

    // Called after every statement that stored a change, with the table's name, before the
    // change reaches the store's rows: a test stops or kills the process there.
    static void setAfterWriteHookForTests(std::function<void(const QString& table)> hook);

private:
    enum class Pending { None, Adding, Editing };
    // What the recordset sees: the rows it took, the table version they had then, the records
    // up to the last key at its last refresh point, the current record by position and by key.
    // Brought up to date on first use, so it may change inside a const query.
    struct View
    {
        std::shared_ptr<TableRows> rows;
        std::uint64_t version = 0;
        std::uint64_t generation = 0;
        std::int64_t lastKey = 0;
        int count = 0;
        int position = -1;
        std::optional<std::int64_t> key;
    };

    friend class DatabaseConnection;
    friend class LedgerTransaction;
    LedgerStore* store() const;
    void forgetConnection();
    // Gets the rows on first use after the table was opened.
    void ensureRows() const;
    // Follows patches of the rows held: the current record stays current by its key.
    void followPatches() const;
    // At a refresh point: holds the store's current rows unless it does already, and sees
    // every record they hold. Rows that cannot be read now leave the rows held (a busy file), or
    // none held, empty rows.
    void catchUpWithStore() const;
    void refresh();
    void placeAt(int position) const;
    void placeAtKey(std::int64_t key) const;
    // False, with the error, when a write must not go to the file now: the transaction it belongs
    // to was ended by SQLite (a full disk, an I/O error), or the record was read from a file that
    // another has replaced since.
    bool mayWrite(bool changesARecord);
    bool isCurrent(int field) const;
    void setPending(const QString& field, FieldValue value);
    void discardPending();
    bool fail(const QString& error) const;
    bool recordMeets(int record, int field, const QString& value) const;

    DatabaseConnection* m_connection = nullptr;
    QString m_tableName;
    std::shared_ptr<LedgerStore::Table> m_table;
    bool m_open = false;
    std::vector<TableColumn> m_columns; // as opened; the fields while no rows are held
    mutable View m_view;
    Pending m_pending = Pending::None;
    std::int64_t m_pendingKey = 0;
    std::vector<FieldValue> m_pendingValues;
    std::vector<bool> m_pendingSet;
    QString m_missingField; // a field written that the table does not have
    mutable QString m_lastError;
};

// One action's writes, stored whole or not at all, also across a crash: one SQLite transaction
// over the recordsets the action uses. They share one store (every connection of this process to
// a file does), so the transaction covers each of them. Begun at once, holding the file's write
// lock; rolled back when destroyed uncommitted, and then the store reads the tables written again
// at their next use, so no rolled-back write stays in their rows.
class LedgerTransaction final
{
public:
    explicit LedgerTransaction(std::initializer_list<const Recordset*> recordsets);
    ~LedgerTransaction();
    LedgerTransaction(const LedgerTransaction&) = delete;
    LedgerTransaction& operator=(const LedgerTransaction&) = delete;

    // False when it could not begin (a recordset without an open connection, recordsets on
    // different stores, a transaction open already, a file that takes no write now): the
    // action then writes nothing.
    bool isActive() const { return m_store != nullptr; }
    // Stores the writes; false (and nothing stored) when the file did not take them.
    bool commit();
    QString lastError() const { return m_lastError; }

private:
    void rollback();

    std::shared_ptr<LedgerStore> m_store;
    bool m_ended = false;
    QString m_lastError;
};
