#include "ledgerstore.h"

#include "busywait.h"
#include "sqlitehandle.h"
#include "tableread.h"

#include <QFile>
#include <chrono>
#include <mutex>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>

namespace {

constexpr int busyTimeoutMs = 2000;

// A data version that could not be read: the file is busy.
constexpr std::int64_t unknownDataVersion = -1;

// A read on the GUI thread runs to its end.
const std::atomic<bool> neverStopped{false};

// The one registry: the store of each ledger file, by its path and whether it is opened read-only.
// A read-only opening gets a handle of its own, which sees the writable one's writes as another
// program's.
QHash<QString, std::weak_ptr<LedgerStore>>& stores()
{
    static QHash<QString, std::weak_ptr<LedgerStore>> byFile;
    return byFile;
}

QString storeKey(const QString& path, bool readOnly)
{
    return path + (readOnly ? QStringLiteral("|r") : QStringLiteral("|w"));
}

std::function<void(const QString&)>& afterReadHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

std::function<void()>& beforeReadAheadHook()
{
    static std::function<void()> hook;
    return hook;
}

// Pages are read with system calls, never through a memory map of the file: a ledger truncated
// by another program would turn a mapped read into SIGBUS, where a read call fails cleanly.
void readWithoutMemoryMap(Sqlite::Database& db)
{
    db.execute(QByteArrayLiteral("PRAGMA mmap_size=0"));
}

std::optional<std::pair<quint64, quint64>> fileIdentity(const QByteArray& path)
{
    struct stat status
    {
    };
    if (::stat(path.constData(), &status) != 0)
        return std::nullopt;
    return std::pair{quint64(status.st_dev), quint64(status.st_ino)};
}

} // namespace

// ---- TableReadAhead -------------------------------------------------------------------------

// One table read on a worker thread with a read-only connection of its own. Its rows are the
// table's only if, when the worker is joined, the data version and the table's version are what they
// were at the start, and the worker read the file the store holds. Ending it early interrupts the
// read and joins the thread; a locked file is waited on no longer than the ledger's busy time-out,
// and not at all once the read is ended.
class TableReadAhead final
{
public:
    TableReadAhead(const QString& path, const QString& table, std::pair<quint64, quint64> identity,
                   std::int64_t dataVersion, std::uint64_t tableVersion, std::uint64_t generation)
        : dataVersion(dataVersion), tableVersion(tableVersion), generation(generation),
          m_thread(&TableReadAhead::run, this, QFile::encodeName(path),
                   QString(table.constData(), table.size()), identity)
    {
    }
    ~TableReadAhead() { stop(); }
    TableReadAhead(const TableReadAhead&) = delete;
    TableReadAhead& operator=(const TableReadAhead&) = delete;

    bool isRunning() const { return !m_finished.load(); }
    // Waits for the worker; the rows, or null when the read failed or was ended.
    std::shared_ptr<TableRows> finish()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_rows;
    }
    void stop()
    {
        m_stop = true;
        {
            const std::lock_guard lock(m_dbMutex);
            if (m_db)
                sqlite3_interrupt(m_db);
        }
        finish();
    }

    const std::int64_t dataVersion;
    const std::uint64_t tableVersion;
    const std::uint64_t generation;

private:
    static int waitWhileLocked(void* readAhead, int attempts)
    {
        constexpr int pauseMs = 10;
        if (static_cast<TableReadAhead*>(readAhead)->m_stop.load() || attempts * pauseMs >= busyTimeoutMs)
            return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        return 1;
    }

    void run(const QByteArray& path, const QString& table, std::pair<quint64, quint64> identity)
    {
        std::shared_ptr<TableRows> rows;
        if (fileIdentity(path) == identity) {
            Sqlite::Database db(QFile::decodeName(path), SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
            if (db.isValid()) {
                sqlite3_busy_handler(db.handle(), &TableReadAhead::waitWhileLocked, this);
                readWithoutMemoryMap(db);
                {
                    const std::lock_guard lock(m_dbMutex);
                    m_db = db.handle();
                }
                QString error;
                if (beforeReadAheadHook())
                    beforeReadAheadHook()();
                if (!m_stop.load())
                    rows = TableReader::table(db, table, m_stop, error);
                const std::lock_guard lock(m_dbMutex);
                m_db = nullptr;
            }
        }
        // A file replaced while the worker opened it: the rows are of another file.
        if (fileIdentity(path) == identity)
            m_rows = std::move(rows);
        m_finished = true;
    }

    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_finished{false};
    std::mutex m_dbMutex;
    sqlite3* m_db = nullptr;           // while the worker reads, for an interrupt
    std::shared_ptr<TableRows> m_rows; // set by the worker, read after joining it
    std::thread m_thread;              // last: started once everything above is in place
};

// ---- LedgerStore ----------------------------------------------------------------------------

LedgerStore::Table::Table(QString name) : name(std::move(name))
{
}

LedgerStore::Table::~Table() = default;

LedgerStore::LedgerStore(QString path, bool readOnly) : m_path(std::move(path)), m_readOnly(readOnly)
{
}

LedgerStore::~LedgerStore()
{
    m_tables.clear(); // ends the read-aheads before the handle goes
    stores().remove(storeKey(m_path, m_readOnly));
}

std::shared_ptr<LedgerStore> LedgerStore::of(const QString& path, bool readOnly, QString& error)
{
    const QString key = storeKey(path, readOnly);
    if (const std::shared_ptr<LedgerStore> found = stores().value(key).lock()) {
        found->followReplacedFile();
        if (found->handle())
            return found;
        error = found->lastError();
        return nullptr;
    }
    std::shared_ptr<LedgerStore> store(new LedgerStore(path, readOnly));
    if (!store->openFile(error))
        return nullptr;
    stores().insert(key, store);
    return store;
}

bool LedgerStore::openFile(QString& error)
{
    m_db.reset();
    const auto identity = identityOnDisk();
    // One thread uses a handle, so SQLite's own locking of every call is not needed.
    const int flags = (m_readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    auto db = std::make_unique<Sqlite::Database>(m_path, flags);
    if (!db->isValid()) {
        error = m_openError = db->lastError();
        return false;
    }
    BusyWait::install(db->handle(), std::chrono::milliseconds(busyTimeoutMs));
    readWithoutMemoryMap(*db);
    // Opening is lazy: only the first read tells whether the file is a database at all.
    if (!db->execute(QByteArrayLiteral("SELECT count(*) FROM sqlite_master"))) {
        error = m_openError = db->lastError();
        return false;
    }
    m_db = std::move(db);
    m_identity = identity;
    m_openError.clear();
    return true;
}

sqlite3* LedgerStore::handle() const
{
    return m_db ? m_db->handle() : nullptr;
}

QString LedgerStore::lastError() const
{
    return m_db ? m_db->lastError() : m_openError;
}

std::optional<LedgerStore::FileIdentity> LedgerStore::identityOnDisk() const
{
    const auto identity = fileIdentity(QFile::encodeName(m_path));
    if (!identity)
        return std::nullopt;
    return FileIdentity{identity->first, identity->second};
}

void LedgerStore::followReplacedFile()
{
    if (m_inTransaction)
        return;
    const auto onDisk = identityOnDisk();
    // A file gone from its path leaves the handle on what it had.
    if (!onDisk || (m_db && onDisk == m_identity))
        return;
    // Every later read and write goes to the file now under the path, or nowhere.
    QString error;
    openFile(error);
    ++m_generation;
    for (const std::shared_ptr<Table>& table : std::as_const(m_tables)) {
        table->readAhead.reset();
        drop(*table);
    }
}

void LedgerStore::refresh()
{
    followReplacedFile();
    const std::int64_t now = dataVersion();
    if (now == unknownDataVersion)
        return;
    for (const std::shared_ptr<Table>& table : std::as_const(m_tables))
        if (table->rows && table->readUnder != now)
            drop(*table);
}

std::int64_t LedgerStore::dataVersion() const
{
    if (!m_db)
        return unknownDataVersion;
    Sqlite::Statement statement(*m_db, QByteArrayLiteral("PRAGMA data_version"));
    if (!statement.next())
        return unknownDataVersion;
    return statement.integer(0);
}

void LedgerStore::drop(Table& table)
{
    table.rows.reset();
    ++table.version;
}

bool LedgerStore::isCurrent(const Table& table) const
{
    const std::int64_t now = dataVersion();
    return table.rows && now != unknownDataVersion && now == table.readUnder;
}

std::shared_ptr<LedgerStore::Table> LedgerStore::table(const QString& name)
{
    std::shared_ptr<Table>& table = m_tables[name];
    if (!table)
        table = std::make_shared<Table>(name);
    return table;
}

std::shared_ptr<TableRows> LedgerStore::currentRows(Table& table, QString& error)
{
    if (table.rows)
        return table.rows;
    if (!m_db) {
        error = m_openError;
        return nullptr;
    }
    // Rows being read ahead are waited for rather than read a second time.
    if (table.readAhead) {
        const std::unique_ptr<TableReadAhead> readAhead = std::move(table.readAhead);
        // Waiting for the worker is a wait of this thread's action: a worker held up by a busy
        // file is stopped at the action's limit instead of holding the window past it.
        while (readAhead->isRunning() && BusyWait::hasLimit() && !BusyWait::limitReached())
            BusyWait::pause(std::chrono::milliseconds(1));
        if (readAhead->isRunning() && BusyWait::limitReached())
            readAhead->stop();
        std::shared_ptr<TableRows> rows = readAhead->finish();
        if (rows && readAhead->tableVersion == table.version && readAhead->generation == m_generation &&
            readAhead->dataVersion == dataVersion()) {
            table.rows = std::move(rows);
            table.readUnder = readAhead->dataVersion;
            ++table.version;
            return table.rows;
        }
    }
    // The version is asked before the read: a write that lands during it shows as a change.
    const std::int64_t before = dataVersion();
    if (before == unknownDataVersion) {
        error = m_db->lastError();
        return nullptr;
    }
    std::shared_ptr<TableRows> rows = TableReader::table(*m_db, table.name, neverStopped, error);
    if (afterReadHook())
        afterReadHook()(table.name);
    if (!rows)
        return nullptr;
    table.rows = std::move(rows);
    table.readUnder = before;
    ++table.version;
    return table.rows;
}

void LedgerStore::readAhead(Table& table)
{
    if (table.rows || table.readAhead || !m_db || !m_identity)
        return;
    const std::int64_t now = dataVersion();
    if (now == unknownDataVersion)
        return; // the file cannot be read now (locked by a writer): the start would tell nothing
    table.readAhead =
        std::make_unique<TableReadAhead>(m_path, table.name, std::pair{m_identity->device, m_identity->inode},
                                         now, table.version, m_generation);
}

bool LedgerStore::isReadingAhead(const Table& table) const
{
    return table.readAhead && table.readAhead->isRunning();
}

void LedgerStore::recordStored(Table& table, std::int64_t key)
{
    table.writtenInTransaction |= m_inTransaction;
    if (!isCurrent(table)) {
        drop(table);
        return;
    }
    // The record as the file now holds it: with what the file filled in (the entry number) and
    // in the form it stored each value, as the next read would give it.
    QString error;
    const auto record = TableReader::rows(*m_db, table.name, table.rows->columns(), neverStopped, error, key);
    TableRows& rows = *table.rows;
    const int at = rows.lowerBound(key);
    if (!record || record->count() != 1 || (at < rows.count() && rows.rowid(at) != key)) {
        drop(table);
        return;
    }
    if (at == rows.count())
        rows.append(key, record->valuesOf(0));
    else
        rows.replace(at, record->valuesOf(0));
    ++table.version;
}

void LedgerStore::recordErased(Table& table, std::int64_t key)
{
    table.writtenInTransaction |= m_inTransaction;
    if (!isCurrent(table)) {
        drop(table);
        return;
    }
    TableRows& rows = *table.rows;
    const int at = rows.lowerBound(key);
    if (at < rows.count() && rows.rowid(at) == key)
        rows.erase(at);
    ++table.version;
}

void LedgerStore::tableEmptied(Table& table)
{
    table.writtenInTransaction |= m_inTransaction;
    if (!isCurrent(table)) {
        drop(table);
        return;
    }
    table.rows->clear();
    ++table.version;
}

bool LedgerStore::begin(QString& error)
{
    if (m_inTransaction) {
        error = QStringLiteral("another transaction is open on the file");
        return false;
    }
    followReplacedFile();
    if (!m_db) {
        error = m_openError;
        return false;
    }
    // Immediate: the write lock is taken now, so what the action reads from here on stays as it
    // is until the commit, and a busy file fails the action before anything is written.
    if (!m_db->execute(QByteArrayLiteral("BEGIN IMMEDIATE"))) {
        error = m_db->lastError();
        return false;
    }
    m_inTransaction = true;
    return true;
}

bool LedgerStore::transactionEndedBySqlite() const
{
    return m_inTransaction && (!m_db || sqlite3_get_autocommit(m_db->handle()));
}

bool LedgerStore::commit(QString& error)
{
    if (!m_inTransaction || !m_db)
        return false;
    if (!m_db->execute(QByteArrayLiteral("COMMIT"))) {
        error = m_db->lastError();
        return false;
    }
    m_inTransaction = false;
    for (const std::shared_ptr<Table>& table : std::as_const(m_tables))
        table->writtenInTransaction = false;
    return true;
}

void LedgerStore::rollback()
{
    if (!m_inTransaction)
        return;
    // SQLite has ended the transaction itself after some errors (a full disk, an I/O error).
    if (m_db && !sqlite3_get_autocommit(m_db->handle()))
        m_db->execute(QByteArrayLiteral("ROLLBACK"));
    m_inTransaction = false;
    // The written tables' snapshots hold what the file no longer does: they are read again.
    for (const std::shared_ptr<Table>& table : std::as_const(m_tables)) {
        if (table->writtenInTransaction)
            drop(*table);
        table->writtenInTransaction = false;
    }
}

void LedgerStore::setBeforeReadAheadHookForTests(std::function<void()> hook)
{
    beforeReadAheadHook() = std::move(hook);
}

void LedgerStore::setAfterReadHookForTests(std::function<void(const QString& table)> hook)
{
    afterReadHook() = std::move(hook);
}
