#include "database.h"

#include "busywait.h"
#include "files.h"
#include "findcondition.h"
#include "textforms.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <sqlite3.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

namespace {

// Rows that a recordset of this process read, offered to other recordsets on the same table: as
// long as the connection that read them has seen no write from elsewhere and this process wrote
// nothing to the table since, they are what reading the table again would give.
struct PublishedRows
{
    std::weak_ptr<TableRows> rows;
    const DatabaseConnection* reader = nullptr;
    std::int64_t readerDataVersion = 0;
    std::uint64_t tableChanges = 0;
};

QHash<QString, PublishedRows>& publishedRows()
{
    static QHash<QString, PublishedRows> published;
    return published;
}

// A read on the GUI thread runs to its end.
const std::atomic<bool> neverStopped{false};

std::vector<DatabaseConnection*>& openConnections()
{
    static std::vector<DatabaseConnection*> connections;
    return connections;
}

QString tableKey(const QString& fileKey, const QString& table)
{
    return fileKey + QChar(0x1f) + table;
}

// The recordset reading each table ahead, so that a recordset needing the same rows waits for it.
QHash<QString, Recordset*>& readAheadOwners()
{
    static QHash<QString, Recordset*> owners;
    return owners;
}

// Changes stored by this process, per file and table. PRAGMA data_version reports the writes of
// other programs only (this process's connections to a file share one handle); this counter
// covers this process's own.
std::uint64_t& tableChanges(const QString& fileKey, const QString& table)
{
    static QHash<QString, std::uint64_t> counters;
    return counters[tableKey(fileKey, table)];
}

constexpr int busyTimeoutMs = 2000;

// A data version that could not be read (a busy file), and the one seen by rows never read.
constexpr std::int64_t unknownDataVersion = -1;
constexpr std::int64_t neverReadDataVersion = -2;

// Pages are read with system calls, never through a memory map of the file: a ledger truncated
// by another program would turn a mapped read into SIGBUS, where a read call fails cleanly.
void readWithoutMemoryMap(sqlite3* db)
{
    sqlite3_exec(db, "PRAGMA mmap_size=0", nullptr, nullptr, nullptr);
}

// The transaction open on each handle, with the tables written under it: a rollback makes their
// rows read again.
struct OpenTransaction
{
    QString fileKey;
    QSet<QString> writtenTables;
};

QHash<sqlite3*, OpenTransaction>& openTransactions()
{
    static QHash<sqlite3*, OpenTransaction> transactions;
    return transactions;
}

std::function<void(const QString&)>& afterWriteHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

void afterWrite(const QString& table)
{
    if (afterWriteHook())
        afterWriteHook()(table);
}

QString sqliteError(sqlite3* db)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("no connection");
}

struct TextHash
{
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// A prepared statement that is always finalized, so no read stays open across events.
class Statement final
{
public:
    Statement(sqlite3* db, const QString& sql)
    {
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(db, text.constData(), static_cast<int>(text.size()), &m_stmt, nullptr) !=
            SQLITE_OK)
            m_stmt = nullptr;
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool isValid() const { return m_stmt != nullptr; }
    sqlite3_stmt* get() const { return m_stmt; }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

std::int64_t valueAsInteger(const FieldValue& value)
{
    if (const auto* integer = std::get_if<std::int64_t>(&value))
        return *integer;
    if (const auto* number = std::get_if<double>(&value))
        return std::isfinite(*number) ? std::llround(*number) : 0;
    if (const auto* text = std::get_if<QString>(&value))
        return text->trimmed().toLongLong();
    return 0;
}

double valueAsDouble(const FieldValue& value)
{
    if (const auto* integer = std::get_if<std::int64_t>(&value))
        return static_cast<double>(*integer);
    if (const auto* number = std::get_if<double>(&value))
        return std::isfinite(*number) ? *number : 0.0;
    if (const auto* text = std::get_if<QString>(&value))
        return textToNumber(*text);
    return 0;
}

// Dates are stored in their text form; a number is read as days since 1899-12-30.
LocalDateTime valueAsDateTime(const FieldValue& value)
{
    if (const auto* date = std::get_if<LocalDateTime>(&value))
        return *date;
    if (const auto* text = std::get_if<QString>(&value))
        return textToDate(*text).value_or(LocalDateTime());
    if (const auto* number = std::get_if<double>(&value))
        return LocalDateTime::fromSerialDays(*number);
    if (const auto* integer = std::get_if<std::int64_t>(&value))
        return LocalDateTime::fromSerialDays(static_cast<double>(*integer));
    return {};
}

// A value in the one text form of its field's kind; unset reads as empty text.
QString valueText(const FieldValue& value, FieldKind kind)
{
    if (std::holds_alternative<std::monostate>(value))
        return {};
    switch (kind) {
    case FieldKind::Integer:
        return QString::number(valueAsInteger(value));
    case FieldKind::Double:
        return amountToText(valueAsDouble(value));
    case FieldKind::DateTime:
        return dateToText(valueAsDateTime(value));
    case FieldKind::Text:
        break;
    }
    if (const auto* text = std::get_if<QString>(&value))
        return *text;
    if (const auto* integer = std::get_if<std::int64_t>(&value))
        return QString::number(*integer);
    if (const auto* date = std::get_if<LocalDateTime>(&value))
        return dateToText(*date);
    return numberToText(std::get<double>(value));
}

} // namespace

// ---- TableRows -------------------------------------------------------------------------------

QString TableRows::readText(int record, int field) const
{
    return valueText(value(record, field), m_kinds[std::size_t(field)]);
}

std::int64_t TableRows::readInteger(int record, int field) const
{
    return valueAsInteger(value(record, field));
}

// The two kinds a whole-table pass reads most are answered straight from what is held.
double TableRows::readDouble(int record, int field) const
{
    const Stored& held = stored(record, field);
    if (held.kind == Stored::Kind::Real)
        return std::isfinite(held.real) ? held.real : 0.0;
    return valueAsDouble(value(record, field));
}

LocalDateTime TableRows::readDateTime(int record, int field) const
{
    const Stored& held = stored(record, field);
    if (held.kind == Stored::Kind::Date)
        return LocalDateTime::fromSeconds(held.seconds);
    return valueAsDateTime(value(record, field));
}

bool TableRows::readsAsText(int record, int field, QStringView text) const
{
    const Stored& held = stored(record, field);
    if (held.kind == Stored::Kind::Text && m_kinds[std::size_t(field)] == FieldKind::Text)
        return m_texts[held.text] == text;
    return readText(record, field) == text;
}

FieldValue TableRows::value(int record, int field) const
{
    const Stored& held = stored(record, field);
    switch (held.kind) {
    case Stored::Kind::Unset:
        break;
    case Stored::Kind::Integer:
        return held.integer;
    case Stored::Kind::Real:
        return held.real;
    case Stored::Kind::Text:
        return m_texts[held.text];
    case Stored::Kind::Date:
        return LocalDateTime::fromSeconds(held.seconds);
    }
    return std::monostate{};
}

std::vector<FieldValue> TableRows::valuesOf(int record) const
{
    std::vector<FieldValue> values;
    values.reserve(m_kinds.size());
    for (int field = 0; field < int(m_kinds.size()); ++field)
        values.push_back(value(record, field));
    return values;
}

TableRows::Stored TableRows::store(const FieldValue& value)
{
    Stored held;
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        held.kind = Stored::Kind::Integer;
        held.integer = *integer;
    } else if (const auto* real = std::get_if<double>(&value)) {
        held.kind = Stored::Kind::Real;
        held.real = *real;
    } else if (const auto* text = std::get_if<QString>(&value)) {
        held.kind = Stored::Kind::Text;
        held.text = static_cast<std::uint32_t>(m_texts.size());
        m_texts.push_back(*text);
    } else if (const auto* date = std::get_if<LocalDateTime>(&value)) {
        held.kind = Stored::Kind::Date;
        held.seconds = date->seconds();
    }
    return held;
}

void TableRows::append(std::int64_t rowid, const std::vector<FieldValue>& values)
{
    m_rowids.push_back(rowid);
    for (const FieldValue& value : values)
        m_values.push_back(store(value));
}

void TableRows::replace(int record, const std::vector<FieldValue>& values)
{
    for (std::size_t field = 0; field < values.size(); ++field)
        m_values[std::size_t(record) * m_kinds.size() + field] = store(values[field]);
}

void TableRows::erase(int record)
{
    m_rowids.erase(m_rowids.begin() + record);
    const auto first = m_values.begin() + static_cast<std::ptrdiff_t>(std::size_t(record) * m_kinds.size());
    m_values.erase(first, first + static_cast<std::ptrdiff_t>(m_kinds.size()));
}

// ---- TableReadAhead -------------------------------------------------------------------------

// One table read on a worker thread with a read-only connection of its own. Ending it early
// interrupts the read and joins the thread; a locked file is waited on no longer than the ledger's
// busy time-out, and not at all once the read is ended.
class TableReadAhead final
{
public:
    using Read = std::function<std::shared_ptr<TableRows>(sqlite3*, const std::atomic<bool>& stop)>;

    // dataVersion and tableChanges: what the starting recordset's connection saw before the start.
    TableReadAhead(const QString& path, Read read, std::int64_t dataVersion, std::uint64_t tableChanges)
        : dataVersion(dataVersion), tableChanges(tableChanges),
          m_thread(&TableReadAhead::run, this, QFile::encodeName(path), std::move(read))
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
    const std::uint64_t tableChanges;

private:
    static int waitWhileLocked(void* readAhead, int attempts)
    {
        constexpr int pauseMs = 10;
        if (static_cast<TableReadAhead*>(readAhead)->m_stop.load() || attempts * pauseMs >= busyTimeoutMs)
            return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        return 1;
    }

    void run(const QByteArray& path, const Read& read)
    {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) ==
            SQLITE_OK) {
            sqlite3_busy_handler(db, &TableReadAhead::waitWhileLocked, this);
            readWithoutMemoryMap(db);
            {
                const std::lock_guard lock(m_dbMutex);
                m_db = db;
            }
            if (!m_stop.load())
                m_rows = read(db, m_stop);
            const std::lock_guard lock(m_dbMutex);
            m_db = nullptr;
        }
        sqlite3_close_v2(db);
        m_finished = true;
    }

    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_finished{false};
    std::mutex m_dbMutex;
    sqlite3* m_db = nullptr;           // while the worker reads, for an interrupt
    std::shared_ptr<TableRows> m_rows; // set by the worker, read after joining it
    std::thread m_thread;              // last: started once everything above is in place
};

// ---- DatabaseConnection ---------------------------------------------------------------------

DatabaseConnection::~DatabaseConnection()
{
    close();
}

namespace {

// Every connection of this process to one ledger file shares one SQLite handle. Its data version
// then changes only for what other programs store; what this process stores is counted per table
// (tableChanges). So the journal twin of a save leaves the rows of the entry table current, and
// the entry's write leaves the journal's, whichever window's connection wrote them.
struct SharedHandle
{
    sqlite3* db = nullptr;
    int users = 0;
};

QHash<QString, SharedHandle>& sharedHandles()
{
    static QHash<QString, SharedHandle> handles;
    return handles;
}

// The file itself, not only its name: a ledger replaced on disk (a restore) gets a handle of its
// own. Opened read-only or not is part of it too.
QString handleKey(const QString& canonicalPath, bool readOnly)
{
    struct stat status{};
    if (::stat(QFile::encodeName(canonicalPath).constData(), &status) != 0)
        return {};
    return QStringLiteral("%1|%2:%3|%4")
        .arg(canonicalPath)
        .arg(quint64(status.st_dev))
        .arg(quint64(status.st_ino))
        .arg(readOnly ? u'r' : u'w');
}

// A new handle on a ledger file; null, with the error, when the file is no database.
sqlite3* openHandle(const QString& path, bool readOnly, QString& error)
{
    sqlite3* db = nullptr;
    const QByteArray file = QFile::encodeName(path);
    // One thread uses a handle, so SQLite's own locking of every call is not needed.
    const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(file.constData(), &db, flags, nullptr) != SQLITE_OK) {
        error = sqliteError(db);
        sqlite3_close_v2(db);
        return nullptr;
    }
    BusyWait::install(db, std::chrono::milliseconds(busyTimeoutMs));
    readWithoutMemoryMap(db);
    // Opening is lazy: only the first read tells whether the file is a database at all.
    if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
        error = sqliteError(db);
        sqlite3_close_v2(db);
        return nullptr;
    }
    return db;
}

} // namespace

bool DatabaseConnection::open(const QString& path, const QString& password)
{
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
    const QString key = handleKey(info.canonicalFilePath(), readOnly);
    const auto shared = key.isEmpty() ? sharedHandles().end() : sharedHandles().find(key);
    const bool isShared = shared != sharedHandles().end();
    sqlite3* db = isShared ? shared->db : openHandle(info.absoluteFilePath(), readOnly, m_lastError);
    if (!db)
        return false;
    if (isShared)
        ++shared->users;
    else if (!key.isEmpty())
        sharedHandles().insert(key, {db, 1});
    m_db = db;
    m_handleKey = key;
    m_fileKey = info.canonicalFilePath();
    m_lastError.clear();
    openConnections().push_back(this);
    return true;
}

void DatabaseConnection::close()
{
    handOverPublishedRows();
    std::erase(openConnections(), this);
    const auto recordsets = m_recordsets;
    m_recordsets.clear();
    for (Recordset* recordset : recordsets)
        recordset->forgetConnection();
    if (!m_db)
        return;
    const auto shared = sharedHandles().find(m_handleKey);
    if (shared != sharedHandles().end() && shared->db == m_db) {
        if (--shared->users == 0) {
            sharedHandles().erase(shared);
            sqlite3_close_v2(m_db);
        }
    } else {
        sqlite3_close_v2(m_db);
    }
    m_db = nullptr;
    m_handleKey.clear();
}

// Rows this connection offered stay on offer while another connection's recordset holds them and
// is current; otherwise nobody can vouch for them any longer.
void DatabaseConnection::handOverPublishedRows()
{
    publishedRows().removeIf([this](auto entry) {
        PublishedRows& offer = entry.value();
        if (offer.reader != this)
            return false;
        const std::shared_ptr<TableRows> rows = offer.rows.lock();
        for (const DatabaseConnection* other : openConnections()) {
            if (other == this || !rows)
                continue;
            for (const Recordset* holder : other->m_recordsets) {
                if (holder->m_rows == rows && holder->m_loaded && holder->m_seenTableChanges == offer.tableChanges &&
                    other->dataVersion() == holder->m_seenDataVersion) {
                    offer.reader = other;
                    offer.readerDataVersion = holder->m_seenDataVersion;
                    return false;
                }
            }
        }
        return true;
    });
}

std::int64_t DatabaseConnection::dataVersion() const
{
    if (!m_db)
        return 0;
    Statement statement(m_db, QStringLiteral("PRAGMA data_version"));
    if (!statement.isValid() || sqlite3_step(statement.get()) != SQLITE_ROW)
        return unknownDataVersion;
    return sqlite3_column_int64(statement.get(), 0);
}

void DatabaseConnection::attach(Recordset* recordset)
{
    if (std::find(m_recordsets.begin(), m_recordsets.end(), recordset) == m_recordsets.end())
        m_recordsets.push_back(recordset);
}

void DatabaseConnection::detach(Recordset* recordset)
{
    std::erase(m_recordsets, recordset);
}

// ---- Recordset: opening and reading the table -----------------------------------------------

Recordset::Recordset() = default;

Recordset::~Recordset()
{
    endReadAhead();
    if (m_connection)
        m_connection->detach(this);
}

void Recordset::bind(DatabaseConnection* connection)
{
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

bool Recordset::openTable(const QString& table)
{
    // Opening again stands for reading the table again; rows already read of a table that has not
    // changed since are what that read would give, so they are kept.
    const bool unchanged =
        m_open && m_loaded && table == m_table && m_connection && m_connection->isOpen() && !isStale();
    const bool reopening = m_open && table == m_table;
    std::vector<Column> columns = m_columns;
    if (table != m_table)
        endReadAhead();
    m_table = table;
    const std::uint64_t givenUp = BusyWait::timesGivenUp();
    m_open = readColumns();
    // A table that a busy file keeps from being read again stays as it was.
    if (!m_open && reopening && BusyWait::timesGivenUp() != givenUp) {
        m_columns = std::move(columns);
        m_open = true;
        m_position = 0;
        return true;
    }
    // Otherwise the rows are read when they are first needed: a window may hold a table it rarely uses.
    m_loaded = m_open && unchanged;
    if (!m_loaded)
        m_rows = std::make_shared<TableRows>();
    m_position = 0;
    return m_open;
}

void Recordset::close()
{
    endReadAhead();
    m_open = false;
    m_loaded = false;
    m_columns.clear();
    m_rows = std::make_shared<TableRows>();
    m_position = -1;
    discardPending();
}

bool Recordset::readColumns()
{
    m_columns.clear();
    discardPending();
    if (!m_connection || !m_connection->isOpen())
        return fail(QStringLiteral("not bound to an open connection"));
    Statement info(m_connection->m_db, QStringLiteral("PRAGMA table_info(%1)").arg(Ledger::quoted(m_table)));
    while (info.isValid() && sqlite3_step(info.get()) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 1));
        const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 2));
        // A column named rowid is the record's key, which every read takes anyway: no field.
        if (QString::fromUtf8(name).compare(QLatin1String("rowid"), Qt::CaseInsensitive) == 0)
            continue;
        m_columns.push_back({QString::fromUtf8(name), Ledger::kindOfDeclaredType(QString::fromUtf8(type))});
    }
    if (m_columns.empty())
        return fail(QStringLiteral("no table %1").arg(m_table));
    return true;
}

void Recordset::ensureRows() const
{
    if (m_open && !m_loaded)
        readRows();
}

bool Recordset::adoptPublishedRows() const
{
    const auto found = publishedRows().constFind(tableKey(m_connection->m_fileKey, m_table));
    if (found == publishedRows().constEnd())
        return false;
    const std::shared_ptr<TableRows> rows = found->rows.lock();
    if (!rows || !found->reader || !found->reader->isOpen() || rows->m_kinds.size() != m_columns.size())
        return false;
    // This connection's view is taken first: a write that lands after it is seen at the next
    // rewind, one that lands before it shows in the reader's view and the rows are not taken.
    const std::int64_t ownDataVersion = m_connection->dataVersion();
    if (found->reader->dataVersion() != found->readerDataVersion ||
        tableChanges(m_connection->m_fileKey, m_table) != found->tableChanges)
        return false;
    m_rows = rows;
    m_seenDataVersion = ownDataVersion;
    m_seenTableChanges = found->tableChanges;
    return true;
}

bool Recordset::takeOfferedRows()
{
    if (!m_open || m_readAhead || !m_connection || !m_connection->isOpen() || (m_loaded && !isStale()))
        return false;
    if (!adoptPublishedRows())
        return false;
    m_loaded = true;
    return true;
}

bool Recordset::readRows() const
{
    if (takeReadAhead())
        return true;
    if (m_connection && m_connection->isOpen()) {
        // Another recordset of this process may be reading the table ahead: its rows are waited
        // for rather than read a second time.
        const auto owner = readAheadOwners().constFind(tableKey(m_connection->m_fileKey, m_table));
        if (owner != readAheadOwners().constEnd() && *owner != this)
            (*owner)->takeReadAhead();
        if (adoptPublishedRows()) {
            m_loaded = true;
            return true;
        }
    }
    // Rows read before stay when this read fails: a file another program holds is busy, not
    // empty. Rows never read stand empty until a read succeeds.
    if (!m_loaded) {
        auto empty = std::make_shared<TableRows>();
        for (const Column& column : m_columns)
            empty->m_kinds.push_back(column.kind);
        m_rows = empty;
        m_seenDataVersion = neverReadDataVersion;
    }
    m_loaded = true;
    if (!m_connection || !m_connection->isOpen())
        return fail(QStringLiteral("not bound to an open connection"));

    ++m_timesRead;
    const std::int64_t dataVersion = m_connection->dataVersion();
    const std::uint64_t changes = tableChanges(m_connection->m_fileKey, m_table);
    QString error;
    std::shared_ptr<TableRows> rows = dataVersion == unknownDataVersion
                                          ? nullptr
                                          : readTable(m_connection->m_db, m_table, m_columns, neverStopped, error);
    if (!rows)
        return fail(dataVersion == unknownDataVersion ? sqliteError(m_connection->m_db) : error);
    m_seenDataVersion = dataVersion;
    m_seenTableChanges = changes;
    m_rows = std::move(rows);
    publishRows();
    return true;
}

void Recordset::publishRows() const
{
    publishedRows()[tableKey(m_connection->m_fileKey, m_table)] = {m_rows, m_connection, m_seenDataVersion,
                                                                   m_seenTableChanges};
}

std::shared_ptr<TableRows> Recordset::readTable(sqlite3* db, const QString& table,
                                                const std::vector<Column>& columns,
                                                const std::atomic<bool>& stop, QString& error,
                                                std::optional<std::int64_t> onlyRecord)
{
    auto rows = std::make_shared<TableRows>();
    for (const Column& column : columns)
        rows->m_kinds.push_back(column.kind);
    QStringList names;
    for (const Column& column : columns)
        names << Ledger::quoted(column.name);
    Statement select(db, QStringLiteral("SELECT rowid, %1 FROM %2 %3 ORDER BY rowid")
                             .arg(names.join(u','), Ledger::quoted(table),
                                  onlyRecord ? QStringLiteral("WHERE rowid = ?") : QString()));
    if (!select.isValid()) {
        error = sqliteError(db);
        return nullptr;
    }
    if (onlyRecord)
        sqlite3_bind_int64(select.get(), 1, *onlyRecord);
    const int columnCount = static_cast<int>(columns.size());
    // Names and categories repeat on most rows: each short text is converted and kept once.
    // Dates repeat too, and each is parsed once.
    std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> shortTexts;
    std::unordered_map<std::string, LocalDateTime, TextHash, std::equal_to<>> dates;
    const auto dateOf = [&dates](std::string_view bytes) {
        auto known = dates.find(bytes);
        if (known == dates.end()) {
            const QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
            known = dates.emplace(std::string(bytes), textToDate(text).value_or(LocalDateTime())).first;
        }
        return known->second;
    };
    std::vector<QString>& texts = rows->m_texts;
    const auto textOf = [&](std::string_view bytes) {
        const bool shared = bytes.size() <= 48;
        if (shared) {
            if (const auto known = shortTexts.find(bytes); known != shortTexts.end())
                return known->second;
        }
        const auto index = static_cast<std::uint32_t>(texts.size());
        texts.push_back(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())));
        if (shared)
            shortTexts.emplace(std::string(bytes), index);
        return index;
    };
    // Room for every row at once: growing a vector of many values copies them and touches fresh
    // memory again at every step.
    if (!onlyRecord) {
        Statement count(db, QStringLiteral("SELECT count(*) FROM %1").arg(Ledger::quoted(table)));
        if (count.isValid() && sqlite3_step(count.get()) == SQLITE_ROW) {
            const auto rowCount =
                static_cast<std::size_t>(std::max<sqlite3_int64>(sqlite3_column_int64(count.get(), 0), 0));
            rows->m_rowids.reserve(rowCount);
            rows->m_values.reserve(rowCount * columns.size());
        }
    }
    using Stored = TableRows::Stored;
    auto& values = rows->m_values;
    // The text each column held on the row before: runs of one day, one category or one
    // description are taken over without a lookup.
    struct LastText
    {
        std::string bytes;
        Stored held;
    };
    std::vector<std::optional<LastText>> lastTexts(static_cast<std::size_t>(columnCount));
    int step = SQLITE_ROW;
    // A worker's read that is ended early stops between rows: an interrupt that comes before
    // SQLite runs the statement would be lost.
    while (!stop.load(std::memory_order_relaxed) && (step = sqlite3_step(select.get())) == SQLITE_ROW) {
        rows->m_rowids.push_back(sqlite3_column_int64(select.get(), 0));
        for (int c = 1; c <= columnCount; ++c) {
            Stored& held = values.emplace_back();
            switch (sqlite3_column_type(select.get(), c)) {
            case SQLITE_NULL:
                break;
            case SQLITE_INTEGER:
                held.kind = Stored::Kind::Integer;
                held.integer = sqlite3_column_int64(select.get(), c);
                break;
            case SQLITE_FLOAT:
                held.kind = Stored::Kind::Real;
                held.real = sqlite3_column_double(select.get(), c);
                break;
            default: {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select.get(), c));
                const std::string_view bytes(text,
                                             static_cast<std::size_t>(sqlite3_column_bytes(select.get(), c)));
                std::optional<LastText>& last = lastTexts[std::size_t(c - 1)];
                if (last && last->bytes == bytes) {
                    held = last->held;
                    break;
                }
                if (columns[std::size_t(c - 1)].kind == FieldKind::DateTime) {
                    held.kind = Stored::Kind::Date;
                    held.seconds = dateOf(bytes).seconds();
                } else {
                    held.kind = Stored::Kind::Text;
                    held.text = textOf(bytes);
                }
                last = LastText{std::string(bytes), held};
            }
            }
        }
    }
    if (step != SQLITE_DONE || stop.load(std::memory_order_relaxed)) {
        error = step == SQLITE_DONE || step == SQLITE_ROW ? QStringLiteral("the read was stopped")
                                                          : sqliteError(db);
        return nullptr;
    }
    return rows;
}

void Recordset::readAhead()
{
    if (!m_open || m_loaded || m_readAhead || !m_connection || !m_connection->isOpen())
        return;
    const QString key = tableKey(m_connection->m_fileKey, m_table);
    if (readAheadOwners().contains(key))
        return; // another recordset of this process reads the table already
    // What the file holds now, taken before the worker starts: its rows are what a read now would
    // give only if neither has moved when they are taken.
    const std::int64_t dataVersion = m_connection->dataVersion();
    if (dataVersion < 0)
        return; // the file cannot be read now (locked by a writer): nothing would vouch for the rows
    const std::uint64_t changes = tableChanges(m_connection->m_fileKey, m_table);
    // The worker gets copies: nothing it touches is shared with this thread.
    const QString table(m_table.constData(), m_table.size());
    std::vector<Column> columns;
    for (const Column& column : m_columns)
        columns.push_back({QString(column.name.constData(), column.name.size()), column.kind});
    auto read = [table, columns](sqlite3* db, const std::atomic<bool>& stop) {
        QString error;
        return readTable(db, table, columns, stop, error);
    };
    m_readAhead =
        std::make_unique<TableReadAhead>(m_connection->m_fileKey, std::move(read), dataVersion, changes);
    readAheadOwners().insert(key, this);
}

bool Recordset::isReadingAhead() const
{
    return m_readAhead && m_readAhead->isRunning();
}

bool Recordset::takeReadAhead() const
{
    if (!m_readAhead)
        return false;
    const std::unique_ptr<TableReadAhead> readAhead = std::move(m_readAhead);
    readAheadOwners().removeIf([this](const auto& entry) { return entry.value() == this; });
    std::shared_ptr<TableRows> rows = readAhead->finish();
    if (!rows || m_loaded || !m_connection || !m_connection->isOpen() ||
        rows->m_kinds.size() != m_columns.size() || m_connection->dataVersion() != readAhead->dataVersion ||
        tableChanges(m_connection->m_fileKey, m_table) != readAhead->tableChanges)
        return false;
    ++m_timesRead;
    m_rows = std::move(rows);
    m_loaded = true;
    m_seenDataVersion = readAhead->dataVersion;
    m_seenTableChanges = readAhead->tableChanges;
    publishRows();
    return true;
}

void Recordset::endReadAhead() const
{
    if (!m_readAhead)
        return;
    readAheadOwners().removeIf([this](const auto& entry) { return entry.value() == this; });
    m_readAhead.reset();
}

bool Recordset::isStale() const
{
    // A version that cannot be read now (the file is busy) tells of no change: the rows stay.
    const std::int64_t dataVersion = m_connection->dataVersion();
    if (dataVersion == unknownDataVersion)
        return false;
    return dataVersion != m_seenDataVersion ||
           tableChanges(m_connection->m_fileKey, m_table) != m_seenTableChanges;
}

void Recordset::refreshIfChanged()
{
    if (!m_open || !m_connection)
        return;
    if (!m_loaded) {
        readRows();
        return;
    }
    if (!isStale())
        return;
    // Keep the current record where it still exists, else the one that followed it.
    const bool before = isBeforeFirst();
    const bool after = isAfterLast();
    const std::int64_t rowid = (!before && !after) ? m_rows->rowid(m_position) : 0;
    readRows();
    if (before)
        m_position = -1;
    else if (after)
        m_position = recordCount();
    else
        m_position =
            static_cast<int>(std::lower_bound(m_rows->m_rowids.begin(), m_rows->m_rowids.end(), rowid) -
                             m_rows->m_rowids.begin());
}

// ---- Recordset: moving and finding ----------------------------------------------------------

void Recordset::moveFirst()
{
    refreshIfChanged();
    discardPending();
    m_position = 0;
}

void Recordset::moveLast()
{
    refreshIfChanged();
    discardPending();
    m_position = recordCount() - 1;
}

void Recordset::moveNext()
{
    ensureRows();
    discardPending();
    if (m_position < recordCount())
        ++m_position;
}

void Recordset::moveTo(int position)
{
    ensureRows();
    discardPending();
    m_position = std::clamp(position, -1, recordCount());
}

void Recordset::movePrevious()
{
    ensureRows();
    discardPending();
    if (m_position >= 0)
        --m_position;
}

std::optional<std::int64_t> Recordset::currentKey() const
{
    ensureRows();
    if (m_position < 0 || m_position >= recordCount())
        return std::nullopt;
    return m_rows->rowid(m_position);
}

bool Recordset::moveToKey(std::int64_t key)
{
    refreshIfChanged();
    discardPending();
    // The rows stand in key order: new records always get a key above all others.
    const auto& keys = m_rows->m_rowids;
    const auto found = std::lower_bound(keys.begin(), keys.end(), key);
    m_position = static_cast<int>(found - keys.begin());
    if (found == keys.end() || *found != key) {
        m_position = recordCount();
        return false;
    }
    return true;
}

bool Recordset::findNext(const QString& condition)
{
    refreshIfChanged();
    discardPending();
    const auto parsed = parseFindCondition(condition);
    const int field = parsed ? fieldIndex(parsed->field) : -1;
    if (field >= 0) {
        for (int i = std::max(m_position, 0); i < recordCount(); ++i) {
            if (recordMeets(i, field, parsed->value)) {
                m_position = i;
                return true;
            }
        }
    }
    m_position = recordCount();
    return false;
}

bool Recordset::currentMeets(const QString& condition) const
{
    ensureRows();
    const auto parsed = parseFindCondition(condition);
    const int field = parsed ? fieldIndex(parsed->field) : -1;
    if (field < 0 || m_position < 0 || m_position >= recordCount())
        return false;
    return recordMeets(m_position, field, parsed->value);
}

bool Recordset::recordMeets(int record, int field, const QString& value) const
{
    // An unset field reads as empty text, so it never meets a condition on a date or an amount.
    return m_rows->readText(record, field) == value;
}

TableRows& Recordset::changeableRows()
{
    if (m_rows.use_count() > 1)
        m_rows = std::make_shared<TableRows>(*m_rows);
    return *m_rows;
}

// ---- Recordset: reading fields --------------------------------------------------------------

int Recordset::fieldIndex(const QString& field) const
{
    for (std::size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].name == field)
            return static_cast<int>(i);
    return -1;
}

bool Recordset::isCurrent(int field) const
{
    ensureRows();
    return field >= 0 && field < int(m_columns.size()) && m_position >= 0 && m_position < recordCount();
}

QString Recordset::readText(int field) const
{
    return isCurrent(field) ? m_rows->readText(m_position, field) : QString();
}

std::int64_t Recordset::readInteger(int field) const
{
    return isCurrent(field) ? m_rows->readInteger(m_position, field) : 0;
}

double Recordset::readDouble(int field) const
{
    return isCurrent(field) ? m_rows->readDouble(m_position, field) : 0.0;
}

LocalDateTime Recordset::readDateTime(int field) const
{
    return isCurrent(field) ? m_rows->readDateTime(m_position, field) : LocalDateTime();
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
    if (!m_open)
        return;
    m_pending = Pending::Adding;
    m_pendingValues.assign(m_columns.size(), Value{});
    m_pendingSet.assign(m_columns.size(), false);
}

void Recordset::setPending(const QString& field, Value value)
{
    ensureRows();
    const int index = fieldIndex(field);
    if (index < 0) {
        // The record cannot be stored as asked: update refuses it rather than drop the value.
        if (m_missingField.isEmpty())
            m_missingField = field;
        return;
    }
    if (m_pending == Pending::None) {
        if (m_position < 0 || m_position >= recordCount())
            return; // no record to change
        m_pending = Pending::Editing;
        m_pendingValues = m_rows->valuesOf(m_position);
        m_pendingSet.assign(m_columns.size(), false);
    }
    m_pendingValues[index] = std::move(value);
    m_pendingSet[index] = true;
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
    setPending(field, value.clamped());
}

bool Recordset::update()
{
    ensureRows();
    const Pending pending = m_pending;
    const QString missingField = m_missingField;
    discardPending();
    if (!missingField.isEmpty())
        return fail(QStringLiteral("no field %1 in table %2").arg(missingField, m_table));
    if (pending == Pending::None || !m_connection || !m_connection->isOpen())
        return false;
    if (!mayWrite())
        return false;
    sqlite3* db = m_connection->m_db;

    QStringList names;
    std::vector<const Value*> values;
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        if (!m_pendingSet[i])
            continue;
        names << Ledger::quoted(m_columns[i].name);
        values.push_back(&m_pendingValues[i]);
    }
    QString sql;
    if (pending == Pending::Adding) {
        sql = names.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(Ledger::quoted(m_table))
                              : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                    .arg(Ledger::quoted(m_table), names.join(u','),
                                         QStringList(names.size(), QStringLiteral("?")).join(u','));
    } else {
        if (names.isEmpty())
            return true;
        sql = QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?")
                  .arg(Ledger::quoted(m_table), names.join(QStringLiteral(" = ?, ")));
    }
    Statement statement(db, sql);
    if (!statement.isValid())
        return fail(sqliteError(db));
    int slot = 1;
    for (const Value* value : values) {
        if (const auto* integer = std::get_if<std::int64_t>(value))
            sqlite3_bind_int64(statement.get(), slot, *integer);
        else if (const auto* number = std::get_if<double>(value))
            sqlite3_bind_double(statement.get(), slot, *number);
        else if (const auto* date = std::get_if<LocalDateTime>(value)) {
            const QByteArray utf8 = dateToText(*date).toUtf8();
            sqlite3_bind_text(statement.get(), slot, utf8.constData(), static_cast<int>(utf8.size()),
                              SQLITE_TRANSIENT);
        } else if (const auto* text = std::get_if<QString>(value)) {
            const QByteArray utf8 = text->toUtf8();
            sqlite3_bind_text(statement.get(), slot, utf8.constData(), static_cast<int>(utf8.size()),
                              SQLITE_TRANSIENT);
        } else
            sqlite3_bind_null(statement.get(), slot);
        ++slot;
    }
    if (pending == Pending::Editing)
        sqlite3_bind_int64(statement.get(), slot, m_rows->rowid(m_position));
    if (sqlite3_step(statement.get()) != SQLITE_DONE)
        return fail(sqliteError(db));
    // Another connection may have removed the record meanwhile: then nothing was stored.
    if (sqlite3_changes(db) == 0)
        return fail(QStringLiteral("the record is gone"));
    afterWrite(m_table);

    noteOwnWrite();
    // The record is kept as the file now holds it: with what the file filled in (the entry
    // number) and in the form it stored each value, as the next read would give it.
    const std::int64_t rowid = pending == Pending::Adding ? sqlite3_last_insert_rowid(db) : m_rows->rowid(m_position);
    const std::vector<Value> stored = storedRecord(rowid).value_or(m_pendingValues);
    if (pending == Pending::Adding) {
        changeableRows().append(rowid, stored);
        m_position = recordCount() - 1;
    } else {
        changeableRows().replace(m_position, stored);
    }
    publishIfCurrent();
    return true;
}

std::optional<std::vector<FieldValue>> Recordset::storedRecord(std::int64_t key) const
{
    QString error;
    const auto rows = readTable(m_connection->m_db, m_table, m_columns, neverStopped, error, key);
    if (!rows || rows->count() != 1)
        return std::nullopt;
    return rows->valuesOf(0);
}

void Recordset::publishIfCurrent() const
{
    // This process's writes leave the shared handle's data version as it was, so an unchanged
    // version means no other program wrote since the rows were read.
    if (m_seenTableChanges == tableChanges(m_connection->m_fileKey, m_table) &&
        m_connection->dataVersion() == m_seenDataVersion)
        publishRows();
}

bool Recordset::deleteCurrent()
{
    ensureRows();
    discardPending();
    if (!m_connection || !m_connection->isOpen() || m_position < 0 || m_position >= recordCount())
        return false;
    if (!mayWrite())
        return false;
    Statement statement(m_connection->m_db,
                        QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(Ledger::quoted(m_table)));
    if (!statement.isValid())
        return fail(sqliteError(m_connection->m_db));
    sqlite3_bind_int64(statement.get(), 1, m_rows->rowid(m_position));
    if (sqlite3_step(statement.get()) != SQLITE_DONE)
        return fail(sqliteError(m_connection->m_db));
    const bool removed = sqlite3_changes(m_connection->m_db) > 0;
    afterWrite(m_table);
    noteOwnWrite();
    changeableRows().erase(m_position);
    if (!removed)
        return fail(QStringLiteral("the record was gone already"));
    publishIfCurrent();
    return true;
}

bool Recordset::deleteAll()
{
    endReadAhead();
    discardPending();
    if (!m_open || !m_connection || !m_connection->isOpen())
        return false;
    if (!mayWrite())
        return false;
    Statement statement(m_connection->m_db, QStringLiteral("DELETE FROM %1").arg(Ledger::quoted(m_table)));
    if (!statement.isValid() || sqlite3_step(statement.get()) != SQLITE_DONE)
        return fail(sqliteError(m_connection->m_db));
    afterWrite(m_table);
    noteOwnWrite();
    auto rows = std::make_shared<TableRows>();
    rows->m_kinds = m_rows->m_kinds;
    m_rows = rows;
    m_loaded = true;
    m_position = 0;
    return true;
}

void Recordset::setAfterWriteHookForTests(std::function<void(const QString& table)> hook)
{
    afterWriteHook() = std::move(hook);
}

bool Recordset::mayWrite() const
{
    sqlite3* db = m_connection->m_db;
    if (!openTransactions().contains(db) || !sqlite3_get_autocommit(db))
        return true;
    return fail(QStringLiteral("the transaction was rolled back"));
}

void Recordset::noteOwnWrite()
{
    if (const auto open = openTransactions().find(m_connection->m_db); open != openTransactions().end())
        open->writtenTables.insert(m_table);
    std::uint64_t& counter = tableChanges(m_connection->m_fileKey, m_table);
    // This recordset applies its own change in memory; it only stays current if it was before.
    const bool wasCurrent = counter == m_seenTableChanges;
    ++counter;
    if (wasCurrent)
        m_seenTableChanges = counter;
}

bool Recordset::fail(const QString& error) const
{
    m_lastError = error;
    return false;
}

// ---- LedgerTransaction ----------------------------------------------------------------------

LedgerTransaction::LedgerTransaction(std::initializer_list<const Recordset*> recordsets)
{
    sqlite3* db = nullptr;
    QString fileKey;
    for (const Recordset* recordset : recordsets) {
        const DatabaseConnection* connection = recordset->m_connection;
        if (!connection || !connection->isOpen()) {
            m_lastError = QStringLiteral("not bound to an open connection");
            return;
        }
        if (db && connection->m_db != db) {
            m_lastError = QStringLiteral("the recordsets do not share one handle");
            return;
        }
        db = connection->m_db;
        fileKey = connection->m_fileKey;
    }
    if (!db) {
        m_lastError = QStringLiteral("no recordset");
        return;
    }
    if (openTransactions().contains(db)) {
        m_lastError = QStringLiteral("another transaction is open on the file");
        return;
    }
    // Immediate: the write lock is taken now, so what the action reads from here on stays as it
    // is until the commit, and a busy file fails the action before anything is written.
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        m_lastError = sqliteError(db);
        return;
    }
    openTransactions().insert(db, {fileKey, {}});
    m_db = db;
}

LedgerTransaction::~LedgerTransaction()
{
    if (m_db && !m_ended)
        rollback();
}

bool LedgerTransaction::commit()
{
    if (!m_db || m_ended)
        return false;
    if (sqlite3_get_autocommit(m_db)) {
        m_lastError = QStringLiteral("the transaction was rolled back");
        rollback();
        return false;
    }
    if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        m_lastError = sqliteError(m_db);
        rollback();
        return false;
    }
    m_ended = true;
    openTransactions().remove(m_db);
    return true;
}

void LedgerTransaction::rollback()
{
    m_ended = true;
    // SQLite has ended the transaction itself after some errors (a full disk, an I/O error).
    if (!sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    const OpenTransaction open = openTransactions().take(m_db);
    // The rows of the written tables, in this process's memory, hold what the file no longer
    // does: counted as changed, every recordset of those tables reads them again.
    for (const QString& table : open.writtenTables)
        ++tableChanges(open.fileKey, table);
}
