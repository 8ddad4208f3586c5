#pragma once

#include "largeblocks.h"
#include "ledgerschema.h"
#include "localdatetime.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

struct sqlite3;
class Recordset;
class TableReadAhead;

// A stored value as the file holds it: unset, integer, real or text; a date field's text is held
// as the date it reads as, parsed once when the rows are read.
using FieldValue = std::variant<std::monostate, std::int64_t, double, QString, LocalDateTime>;

// The rows of one table, in stored order, as a read of the file and this process's own writes
// since left them. A recordset never changes rows it has handed out: it reads or writes into a
// new set, so a grid may show handed-out rows while the recordset moves on.
class TableRows final
{
public:
    int count() const { return static_cast<int>(m_rowids.size()); }
    std::int64_t rowid(int record) const { return m_rowids[std::size_t(record)]; }
    FieldKind kind(int field) const { return m_kinds[std::size_t(field)]; }
    // Fields of a record, read as a recordset reads them.
    QString readText(int record, int field) const;
    std::int64_t readInteger(int record, int field) const;
    double readDouble(int record, int field) const;
    LocalDateTime readDateTime(int record, int field) const;
    // Whether readText gives this text, without copying the field's text.
    bool readsAsText(int record, int field, QStringView text) const;

private:
    friend class Recordset;
    // A field as held: 16 bytes, a text as its place in m_texts, where each short text that
    // repeats (names, categories) stands once. A large table takes half the memory of FieldValues.
    struct Stored
    {
        enum class Kind : std::uint8_t { Unset, Integer, Real, Text, Date };
        Kind kind = Kind::Unset;
        union {
            std::int64_t integer = 0;
            double real;
            std::int64_t seconds;
            std::uint32_t text;
        };
    };
    const Stored& stored(int record, int field) const
    {
        return m_values[std::size_t(record) * m_kinds.size() + std::size_t(field)];
    }
    FieldValue value(int record, int field) const;
    std::vector<FieldValue> valuesOf(int record) const;
    Stored store(const FieldValue& value);
    void append(std::int64_t rowid, const std::vector<FieldValue>& values);
    void replace(int record, const std::vector<FieldValue>& values);
    void erase(int record);

    std::vector<FieldKind> m_kinds; // one per field
    std::vector<std::int64_t, LargeBlockAllocator<std::int64_t>> m_rowids;
    std::vector<Stored, LargeBlockAllocator<Stored>> m_values; // record by record, field by field
    std::vector<QString> m_texts;
};

// One connection to a ledger file. It never creates the file: a missing ledger stays missing.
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
    bool isOpen() const { return m_db != nullptr; }
    QString lastError() const { return m_lastError; }

private:
    friend class Recordset;
    friend class LedgerTransaction;
    std::int64_t dataVersion() const;
    void handOverPublishedRows();
    void attach(Recordset* recordset);
    void detach(Recordset* recordset);

    sqlite3* m_db = nullptr;
    QString m_fileKey; // the canonical file path, shared by every connection to one file
    QString m_handleKey; // the shared handle this connection uses
    QString m_lastError;
    std::vector<Recordset*> m_recordsets;
};

// A table, whole, in stored order (the order of adding), with a current record.
//
// The rows are held in memory between calls, so no statement stays open across events. A change
// stored through any connection of this process, or by another process, is seen from the next
// moveFirst, moveLast or findNext on; an unchanged table is not read again.
class Recordset final
{
public:
    Recordset();
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    void bind(DatabaseConnection* connection);
    // Reads the table again; false when it cannot be read (the recordset then holds no records).
    bool openTable(const QString& table);
    void close();
    bool isOpen() const { return m_open; }

    void moveFirst();
    void moveLast();
    void moveNext();
    void movePrevious();
    // The record at a position of the current pass (0 to recordCount() - 1); no re-read.
    void moveTo(int position);
    int position() const { return m_position; }
    // The key the file gives the current record, which stays the record's for as long as it is
    // stored; nothing without a current record.
    std::optional<std::int64_t> currentKey() const;
    // Makes the record with this key current, seeing other connections' writes first; false (and
    // after the last) when no record holds it any more.
    bool moveToKey(std::int64_t key);
    bool isBeforeFirst() const { return m_position < 0; }
    bool isAfterLast() const { return m_position >= recordCount(); }
    int recordCount() const
    {
        ensureRows();
        return m_rows->count();
    }

    // Searches forward from the current record, the current record included, for the first record
    // meeting a find condition, and makes it current. Not found: the position is after the last.
    bool findNext(const QString& condition);
    // Whether the current record meets a find condition.
    bool currentMeets(const QString& condition) const;

    // Fields of the current record; an unset field, or no current record, reads as empty or 0.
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
    // makes the update fail and store nothing.
    void addNew();
    void writeText(const QString& field, const QString& value);
    void writeInteger(const QString& field, std::int64_t value);
    void writeDouble(const QString& field, double value);
    void writeDateTime(const QString& field, const LocalDateTime& value);
    bool update();
    bool deleteCurrent();
    bool deleteAll();

    QString lastError() const { return m_lastError; }
    // How often the table was read from the file; an unchanged table is read once, and not at all
    // when another recordset of this process holds its current rows.
    int timesRead() const { return m_timesRead; }
    // The records of the current pass, unchanged for as long as they are held.
    std::shared_ptr<const TableRows> rows() const
    {
        ensureRows();
        return m_rows;
    }

    // Starts reading the rows of the open table on a worker thread, with a connection of its own,
    // so that a window opened later finds them read. They become this recordset's rows, shared
    // like any read, only if nothing was stored to the file since the start; otherwise the table
    // is read as usual. A recordset of this process that needs the table's rows meanwhile waits
    // for the worker rather than reading them a second time.
    void readAhead();
    // Rows this recordset has not read, or that changed since it did, are taken when another
    // recordset of this process offers them as current (after its own write); nothing is read.
    // True when taken.
    bool takeOfferedRows();
    // Whether a read started by readAhead is still running on its worker.
    bool isReadingAhead() const;

    // Called after every statement that stored a change, with the table's name, before the
    // change is applied in memory: a test stops or kills the process there.
    static void setAfterWriteHookForTests(std::function<void(const QString& table)> hook);

private:
    using Value = FieldValue;
    struct Column
    {
        QString name;
        FieldKind kind;
    };
    enum class Pending { None, Adding, Editing };

    friend class DatabaseConnection;
    friend class LedgerTransaction;
    void forgetConnection();
    bool readColumns();
    // The rows are read on first use after the table was opened; reading them changes no
    // observable state, so it may happen inside a const query.
    void ensureRows() const;
    bool readRows() const;
    // Reads a table's rows in stored order; null, with the error, when the read fails or stop is
    // set. Touches nothing but its arguments, so a worker thread may run it.
    // With onlyRecord, just the record of that key.
    static std::shared_ptr<TableRows> readTable(sqlite3* db, const QString& table,
                                                const std::vector<Column>& columns,
                                                const std::atomic<bool>& stop, QString& error,
                                                std::optional<std::int64_t> onlyRecord = std::nullopt);
    // The fields of a record as the file now holds them, as a read would give them.
    std::optional<std::vector<FieldValue>> storedRecord(std::int64_t key) const;
    // Takes the rows another recordset of this process read of the same table, when they are
    // still what the file holds.
    bool adoptPublishedRows() const;
    // Takes the rows of this recordset's read-ahead, waiting for its worker, when nothing was
    // stored to the file since it started; false (and the read-ahead gone) otherwise.
    bool takeReadAhead() const;
    // Stops a running read-ahead and forgets it.
    void endReadAhead() const;
    void publishRows() const;
    void refreshIfChanged();
    bool isStale() const;
    void noteOwnWrite();
    // False, with the error, when a write must not go to the file now: the transaction it belongs
    // to was ended by SQLite (a full disk, an I/O error), so the write would stand alone.
    bool mayWrite() const;
    // After a write of its own, rows that are still current are what a read would give: they are
    // offered to the other recordsets of the table as if just read.
    void publishIfCurrent() const;
    bool isCurrent(int field) const;
    void setPending(const QString& field, Value value);
    void discardPending();
    bool fail(const QString& error) const;
    bool recordMeets(int record, int field, const QString& value) const;
    // The rows to change: copied first while a reader still holds them.
    TableRows& changeableRows();

    DatabaseConnection* m_connection = nullptr;
    QString m_table;
    bool m_open = false;
    std::vector<Column> m_columns;
    mutable std::shared_ptr<TableRows> m_rows = std::make_shared<TableRows>();
    mutable bool m_loaded = false;
    int m_position = -1;
    mutable std::int64_t m_seenDataVersion = 0;
    mutable std::uint64_t m_seenTableChanges = 0;
    Pending m_pending = Pending::None;
    std::vector<Value> m_pendingValues;
    std::vector<bool> m_pendingSet;
    QString m_missingField; // a field written that the table does not have
    mutable QString m_lastError;
    mutable int m_timesRead = 0;
    mutable std::unique_ptr<TableReadAhead> m_readAhead;
};

// One action's writes, stored whole or not at all, also across a crash: one SQLite transaction
// over the recordsets the action uses. They share one handle (every connection of this process
// to a file does), so the transaction covers each of them. Begun at once, holding the file's write
// lock; rolled back when destroyed uncommitted, and then the recordsets read their tables again
// at their next moveFirst, moveLast or findNext, so no rolled-back write stays in their rows.
class LedgerTransaction final
{
public:
    explicit LedgerTransaction(std::initializer_list<const Recordset*> recordsets);
    ~LedgerTransaction();
    LedgerTransaction(const LedgerTransaction&) = delete;
    LedgerTransaction& operator=(const LedgerTransaction&) = delete;

    // False when it could not begin (a recordset without an open connection, recordsets on
    // different handles, a transaction open already, a file that takes no write now): the
    // action then writes nothing.
    bool isActive() const { return m_db != nullptr; }
    // Stores the writes; false (and nothing stored) when the file did not take them.
    bool commit();
    QString lastError() const { return m_lastError; }

private:
    void rollback();

    sqlite3* m_db = nullptr;
    bool m_ended = false;
    QString m_lastError;
};
