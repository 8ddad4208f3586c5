#pragma once

#include "tablerows.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

struct sqlite3;
namespace Sqlite {
class Database;
}
class TableReadAhead;

// What this process holds of one ledger file: the SQLite handle every connection to the file
// shares, the data version last seen, and per table a version number and a snapshot of its rows.
//
// Another program's write shows in the file's data version (this handle's own writes never do);
// this process's writes patch the snapshot and bump the table's version. A recordset holding rows
// of an older version moves to the snapshot at its next refresh point. A file replaced under
// its path (by rename) is reopened and read anew at the next refresh point.
class LedgerStore final
{
public:
    // One table as the store holds it, for as long as the store lives.
    struct Table
    {
        QString name;
        // Bumped whenever the snapshot is patched, dropped or read anew.
        std::uint64_t version = 1;
        // Null while not read, or dropped: the next use reads the table.
        std::shared_ptr<TableRows> rows;
        // The data version the rows were read under: another program's write since makes it
        // differ from the file's.
        std::int64_t readUnder = 0;
        bool writtenInTransaction = false;
        std::unique_ptr<TableReadAhead> readAhead;

        explicit Table(QString name);
        ~Table();
    };

    // The store of a ledger file (opened read-only or not), shared while any connection holds it;
    // null, with the error, when the file is no database. A store found again follows its file
    // first.
    static std::shared_ptr<LedgerStore> of(const QString& path, bool readOnly, QString& error);
    ~LedgerStore();
    LedgerStore(const LedgerStore&) = delete;
    LedgerStore& operator=(const LedgerStore&) = delete;

    // Null while the file behind the path could not be opened again.
    sqlite3* handle() const;
    const Sqlite::Database* database() const { return m_db.get(); }
    bool isReadOnly() const { return m_readOnly; }
    QString lastError() const;
    // How often the file behind the path was found replaced.
    std::uint64_t generation() const { return m_generation; }

    // A refresh point: follows a replaced file, then drops the snapshots another program's write
    // made stale. A file that cannot be asked now (busy) keeps every snapshot.
    void refresh();
    // Reopens the file when another stands under the path now; not inside a transaction, whose
    // lock holds the file it began on.
    void followReplacedFile();

    std::shared_ptr<Table> table(const QString& name);
    // The table's rows as the file holds them, read when the store has none; null, with the
    // error, when they cannot be read now.
    std::shared_ptr<TableRows> currentRows(Table& table, QString& error);
    // Starts reading the table on a worker with a connection of its own, when no rows are held.
    void readAhead(Table& table);
    bool isReadingAhead(const Table& table) const;

    // After a statement changed the record of this key (added or edited), or erased it, or
    // emptied the table: the snapshot is patched when it held what the file did before,
    // otherwise dropped. Either way the table's version moves on.
    void recordStored(Table& table, std::int64_t key);
    void recordErased(Table& table, std::int64_t key);
    void tableEmptied(Table& table);

    // One write transaction at a time over the handle; a rollback drops the snapshots of the
    // tables written under it.
    bool begin(QString& error);
    bool commit(QString& error);
    void rollback();
    bool inTransaction() const { return m_inTransaction; }
    // Whether SQLite ended the open transaction itself (a full disk, an I/O error).
    bool transactionEndedBySqlite() const;

    // Called after every read of a table, with its name: a test lets another program write there.
    static void setAfterReadHookForTests(std::function<void(const QString& table)> hook);
    // Called on a read-ahead's worker just before it reads: a test lets another program take the
    // file there.
    static void setBeforeReadAheadHookForTests(std::function<void()> hook);

private:
    struct FileIdentity
    {
        quint64 device = 0;
        quint64 inode = 0;
        friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
    };
    LedgerStore(QString path, bool readOnly);
    bool openFile(QString& error);
    // PRAGMA data_version of the handle; unknownDataVersion when the file is busy.
    std::int64_t dataVersion() const;
    // Drops the rows of a table, which the next use reads again.
    static void drop(Table& table);
    // Whether the table's rows hold what the file held before this process's last write: no
    // other program wrote since they were read.
    bool isCurrent(const Table& table) const;
    std::optional<FileIdentity> identityOnDisk() const;

    const QString m_path;
    const bool m_readOnly;
    std::unique_ptr<Sqlite::Database> m_db;
    std::optional<FileIdentity> m_identity;
    std::uint64_t m_generation = 0;
    QString m_openError;
    QHash<QString, std::shared_ptr<Table>> m_tables;
    bool m_inTransaction = false;
};
