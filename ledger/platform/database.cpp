/*
 * Opens a SQLite ledger file, then lets recordsets read one table each into memory and write it
 * back, a record at a time. A DatabaseConnection holds the handle and a list of the recordsets
 * bound to it; closing it makes each recordset drop its rows and forget it. A Recordset reads its
 * table's columns on openTable, loads every row in rowid order when first needed, and moves a
 * position over them, from -1 (before the first) to the record count (after the last). Writes are
 * gathered as pending values and stored by update. Reading again happens only on some moves, when
 * another connection committed or this process wrote the table through another recordset.
 */
#include "database.h"

#include "findcondition.h"
#include "textforms.h"

#include <QFileInfo>
#include <QHash>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

// Changes stored by this process, per file and table. PRAGMA data_version reports the writes of
// every other connection but not a connection's own; this counter covers those.
std::uint64_t& tableChanges(const QString& fileKey, const QString& table)
{
    // Counters start at zero on first use; the 0x1f control character keeps the file part and the
    // table part of the key apart.
    static QHash<QString, std::uint64_t> counters;
    return counters[fileKey + QChar(0x1f) + table];
}

// Embedded quotes are doubled, so a"b becomes "a""b" and any name is usable as an SQL identifier.
QString quoted(const QString& identifier)
{
    QString text = identifier;
    text.replace(u'"', QStringLiteral("\"\""));
    return u'"' + text + u'"';
}

QString sqliteError(sqlite3* db)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("no connection");
}

// With is_transparent and std::equal_to<>, the map of short texts is searched with a string_view
// straight from SQLite, so a lookup builds no std::string; stored keys hash through the same
// string_view form.
struct TextHash
{
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// A prepared statement that is always finalized, so no read stays open across events.
class Statement final
{
public:
    // When preparation fails the handle stays null, isValid is false, and the destructor's
    // finalize of a null statement does nothing.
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

// A real is rounded half away from zero (2.5 gives 3, -2.5 gives -3), NaN or infinity gives 0, and
// a text that is not a whole number, such as "12a", gives 0.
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

// Integers widen to double; a NaN or infinite real reads as 0.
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
    // A text that does not read as a date gives a default LocalDateTime.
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
    // Integer, amount and date fields always read in their kind's text form, whatever the stored
    // value is; only text fields fall through to the stored value itself.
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
    // A text field that holds a number shows it as that number's text.
    if (const auto* text = std::get_if<QString>(&value))
        return *text;
    if (const auto* integer = std::get_if<std::int64_t>(&value))
        return QString::number(*integer);
    return numberToText(std::get<double>(value));
}

} // namespace

// ---- DatabaseConnection ---------------------------------------------------------------------

DatabaseConnection::~DatabaseConnection()
{
    close();
}

// Any previous file is closed first, so recordsets bound to this connection lose their rows even
// when the new open fails.
bool DatabaseConnection::open(const QString& path, const QString& password)
{
    close();
    if (!password.isEmpty()) {
        m_lastError = QStringLiteral("a ledger file carries no password");
        return false;
    }
    const QFileInfo info(path);
    // A missing path or a folder fails here; the flags below do not include SQLITE_OPEN_CREATE, so
    // a missing file is never created.
    if (!info.isFile()) {
        m_lastError = QStringLiteral("no ledger file at %1").arg(path);
        return false;
    }
    sqlite3* db = nullptr;
    const QByteArray file = QFile::encodeName(info.absoluteFilePath());
    // A ledger marked read-only is opened read-only, also for a user (root) whom the file system
    // would let write it anyway.
    const bool readOnly = !(QFile::permissions(info.absoluteFilePath()) &
                            (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther));
    // One thread uses a connection, so SQLite's own locking of every call is not needed.
    const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    // SQLite may return a handle even when opening fails, which is why it is closed here as well.
    if (sqlite3_open_v2(file.constData(), &db, flags, nullptr) != SQLITE_OK) {
        m_lastError = sqliteError(db);
        sqlite3_close_v2(db);
        return false;
    }
    // A file locked by another program is retried for up to 2000 ms before a call reports it busy.
    sqlite3_busy_timeout(db, 2000);
    // Opening is lazy: only the first read tells whether the file is a database at all.
    if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
        m_lastError = sqliteError(db);
        sqlite3_close_v2(db);
        return false;
    }
    m_db = db;
    // The canonical path makes two paths to the same file share the same change counters.
    m_fileKey = info.canonicalFilePath();
    m_lastError.clear();
    return true;
}

void DatabaseConnection::close()
{
    // The list is emptied before the recordsets are told, and each of them is then left without a
    // connection, so none of them detaches from this one later.
    const auto recordsets = m_recordsets;
    m_recordsets.clear();
    for (Recordset* recordset : recordsets)
        recordset->forgetConnection();
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

std::int64_t DatabaseConnection::dataVersion() const
{
    if (!m_db)
        return 0;
    Statement statement(m_db, QStringLiteral("PRAGMA data_version"));
    if (!statement.isValid() || sqlite3_step(statement.get()) != SQLITE_ROW)
        return -1;
    return sqlite3_column_int64(statement.get(), 0);
}

// Duplicates are ignored, so each recordset stands in the list once.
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

Recordset::~Recordset()
{
    if (m_connection)
        m_connection->detach(this);
}

// Binding the connection already held keeps the open table; any other binding drops the rows and
// pending values before attaching.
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

// Position 0 is the first record, or, for an empty table, the place after the last.
bool Recordset::openTable(const QString& table)
{
    m_table = table;
    m_open = readColumns();
    // The rows are read when they are first needed: a window may hold a table it rarely uses.
    m_loaded = false;
    m_position = 0;
    return m_open;
}

// Position -1, before the first record.
void Recordset::close()
{
    m_open = false;
    m_loaded = false;
    m_columns.clear();
    m_rows.clear();
    m_position = -1;
    discardPending();
}

bool Recordset::readColumns()
{
    m_rows.clear();
    m_columns.clear();
    discardPending();
    if (!m_connection || !m_connection->isOpen())
        return fail(QStringLiteral("not bound to an open connection"));
    // Each row of table_info gives the column name in column 1 and its declared type in column 2;
    // an unknown table gives no rows and so fails below.
    Statement info(m_connection->m_db, QStringLiteral("PRAGMA table_info(%1)").arg(quoted(m_table)));
    while (info.isValid() && sqlite3_step(info.get()) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 1));
        const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 2));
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

// The rows count as loaded even when the read fails, so ensureRows does not try again until the
// table is opened or refreshed.
bool Recordset::readRows() const
{
    m_rows.clear();
    m_loaded = true;
    if (!m_connection || !m_connection->isOpen())
        return fail(QStringLiteral("not bound to an open connection"));
    sqlite3* db = m_connection->m_db;

    // The versions are taken before the select, so a write made while rows are being read shows up
    // later as staleness.
    ++m_timesRead;
    m_seenDataVersion = m_connection->dataVersion();
    m_seenTableChanges = tableChanges(m_connection->m_fileKey, m_table);

    QStringList names;
    for (const Column& column : m_columns)
        names << quoted(column.name);
    // Ordering by rowid is what lets moveToKey and refreshIfChanged find records with lower_bound.
    Statement select(db, QStringLiteral("SELECT rowid, %1 FROM %2 ORDER BY rowid")
                             .arg(names.join(u','), quoted(m_table)));
    if (!select.isValid())
        return fail(sqliteError(db));
    const int columnCount = static_cast<int>(m_columns.size());
    // Names and categories repeat on most rows: one shared copy of each short text saves memory
    // and conversions.
    std::unordered_map<std::string, QString, TextHash, std::equal_to<>> shortTexts;
    int step;
    while ((step = sqlite3_step(select.get())) == SQLITE_ROW) {
        Row row;
        row.rowid = sqlite3_column_int64(select.get(), 0);
        row.values.reserve(columnCount);
        for (int c = 1; c <= columnCount; ++c) {
            switch (sqlite3_column_type(select.get(), c)) {
            case SQLITE_NULL:
                row.values.emplace_back(std::monostate{});
                break;
            case SQLITE_INTEGER:
                row.values.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(select.get(), c)));
                break;
            case SQLITE_FLOAT:
                row.values.emplace_back(sqlite3_column_double(select.get(), c));
                break;
            // Anything else, text or blob, is taken as UTF-8 text.
            default: {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select.get(), c));
                const std::string_view bytes(text, static_cast<std::size_t>(sqlite3_column_bytes(select.get(), c)));
                // Texts over 48 bytes each get their own QString; shorter ones share one QString
                // per distinct byte sequence for the length of this read.
                if (bytes.size() > 48) {
                    row.values.emplace_back(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())));
                    break;
                }
                auto known = shortTexts.find(bytes);
                if (known == shortTexts.end())
                    known = shortTexts.emplace(std::string(bytes), QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()))).first;
                row.values.emplace_back(known->second);
            }
            }
        }
        m_rows.push_back(std::move(row));
    }
    // An error during the read drops every row read so far, so the table reads as empty rather
    // than partial.
    if (step != SQLITE_DONE) {
        m_rows.clear();
        return fail(sqliteError(db));
    }
    return true;
}

// Stale when another connection has committed since the read, or when this process wrote the table
// through another recordset.
bool Recordset::isStale() const
{
    return m_connection->dataVersion() != m_seenDataVersion ||
           tableChanges(m_connection->m_fileKey, m_table) != m_seenTableChanges;
}

// Example: current rowid 7, rows afterwards 3, 5, 9; lower_bound lands on 9 at index 2. If 7 was
// the last record and is gone, the position becomes the count, after the last.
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
    const std::int64_t rowid = (!before && !after) ? m_rows[m_position].rowid : 0;
    readRows();
    if (before)
        m_position = -1;
    else if (after)
        m_position = recordCount();
    else
        m_position = static_cast<int>(
            std::lower_bound(m_rows.begin(), m_rows.end(), rowid,
                             [](const Row& row, std::int64_t id) { return row.rowid < id; }) -
            m_rows.begin());
}

// ---- Recordset: moving and finding ----------------------------------------------------------

void Recordset::moveFirst()
{
    // Only moveFirst, moveLast, moveToKey and findNext pick up changes; the stepping moves keep
    // the loaded rows, so a walk over them sees fixed positions.
    refreshIfChanged();
    discardPending();
    m_position = 0;
}

void Recordset::moveLast()
{
    refreshIfChanged();
    discardPending();
    // An empty table gives -1, before the first.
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
    // Example: with 3 records, moveTo(10) gives 3 (after the last) and moveTo(-5) gives -1.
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
    return m_rows[static_cast<std::size_t>(m_position)].rowid;
}

bool Recordset::moveToKey(std::int64_t key)
{
    refreshIfChanged();
    m_pending = Pending::None;
    // The rows stand in key order: new records always get a key above all others.
    const auto found = std::lower_bound(m_rows.begin(), m_rows.end(), key,
                                        [](const Row& row, std::int64_t id) { return row.rowid < id; });
    m_position = static_cast<int>(found - m_rows.begin());
    // A missing key puts the position after the last record, not where the key would stand: rows
    // 3, 5, 9 with key 4 give position 3 and false.
    if (found == m_rows.end() || found->rowid != key) {
        m_position = recordCount();
        return false;
    }
    return true;
}

bool Recordset::findNext(const QString& condition)
{
    refreshIfChanged();
    discardPending();
    // An unparsable condition or an unknown field ends after the last record.
    const auto parsed = parseFindCondition(condition);
    const int field = parsed ? fieldIndex(parsed->field) : -1;
    if (field >= 0) {
        // The search starts at the current record itself, so calling again without moving finds
        // the same record; from before the first it starts at 0.
        for (int i = std::max(m_position, 0); i < recordCount(); ++i) {
            if (rowMeets(m_rows[i], field, parsed->value)) {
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
    return rowMeets(m_rows[m_position], field, parsed->value);
}

// Comparison is by text form, so the value must be written exactly as valueText writes an amount
// or a date to match.
bool Recordset::rowMeets(const Row& row, int field, const QString& value) const
{
    // An unset field reads as empty text, so it never meets a condition on a date or an amount.
    return valueText(row.values[field], m_columns[field].kind) == value;
}

// ---- Recordset: reading fields --------------------------------------------------------------

int Recordset::fieldIndex(const QString& field) const
{
    for (std::size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].name == field)
            return static_cast<int>(i);
    return -1;
}

// Null for an unknown field (-1) or with no current record; the readers then give empty text, 0 or
// a default date.
const Recordset::Value* Recordset::currentValue(int field) const
{
    ensureRows();
    if (field < 0 || m_position < 0 || m_position >= recordCount())
        return nullptr;
    return &m_rows[m_position].values[field];
}

QString Recordset::readText(int field) const
{
    const Value* value = currentValue(field);
    return value ? valueText(*value, m_columns[field].kind) : QString();
}

std::int64_t Recordset::readInteger(int field) const
{
    const Value* value = currentValue(field);
    return value ? valueAsInteger(*value) : 0;
}

double Recordset::readDouble(int field) const
{
    const Value* value = currentValue(field);
    return value ? valueAsDouble(*value) : 0.0;
}

LocalDateTime Recordset::readDateTime(int field) const
{
    const Value* value = currentValue(field);
    return value ? valueAsDateTime(*value) : LocalDateTime();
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
    // Every field starts unset and unmarked, so the insert names only the fields written, and the
    // file fills in the rest.
    m_pendingValues.assign(m_columns.size(), Value{});
    m_pendingSet.assign(m_columns.size(), false);
}

void Recordset::setPending(const QString& field, Value value)
{
    ensureRows();
    const int index = fieldIndex(field);
    // Only the first unknown name is kept for the error.
    if (index < 0) {
        // The record cannot be stored as asked: update refuses it rather than drop the value.
        if (m_missingField.isEmpty())
            m_missingField = field;
        return;
    }
    // The first write to an existing record starts an edit from a copy of its values.
    if (m_pending == Pending::None) {
        if (m_position < 0 || m_position >= recordCount())
            return; // no record to change
        m_pending = Pending::Editing;
        m_pendingValues = m_rows[m_position].values;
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
    // A date is stored as the text of its clamped value.
    setPending(field, dateToText(value.clamped()));
}

bool Recordset::update()
{
    ensureRows();
    const Pending pending = m_pending;
    const QString missingField = m_missingField;
    // discardPending clears only the mode and the unknown name, so the values and marks gathered
    // are still read below; after any outcome nothing stays pending.
    discardPending();
    if (!missingField.isEmpty())
        return fail(QStringLiteral("no field %1 in table %2").arg(missingField, m_table));
    if (pending == Pending::None || !m_connection || !m_connection->isOpen())
        return false;
    sqlite3* db = m_connection->m_db;

    QStringList names;
    std::vector<const Value*> values;
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        if (!m_pendingSet[i])
            continue;
        names << quoted(m_columns[i].name);
        values.push_back(&m_pendingValues[i]);
    }
    QString sql;
    if (pending == Pending::Adding) {
        sql = names.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(m_table))
                              : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                    .arg(quoted(m_table), names.join(u','),
                                         QStringList(names.size(), QStringLiteral("?")).join(u','));
    } else {
        // An edit that marked no field leaves the file as it is and succeeds.
        if (names.isEmpty())
            return true;
        // Example: fields a and b give UPDATE "t" SET "a" = ?, "b" = ? WHERE rowid = ?, with the
        // rowid bound after the values.
        sql = QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?")
                  .arg(quoted(m_table), names.join(QStringLiteral(" = ?, ")));
    }
    Statement statement(db, sql);
    if (!statement.isValid())
        return fail(sqliteError(db));
    int slot = 1;
    for (const Value* value : values) {
        // Any other kind of value, unset included, is bound as NULL.
        if (const auto* integer = std::get_if<std::int64_t>(value))
            sqlite3_bind_int64(statement.get(), slot, *integer);
        else if (const auto* number = std::get_if<double>(value))
            sqlite3_bind_double(statement.get(), slot, *number);
        else if (const auto* text = std::get_if<QString>(value)) {
            const QByteArray utf8 = text->toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 ends with
            // this branch.
            sqlite3_bind_text(statement.get(), slot, utf8.constData(), static_cast<int>(utf8.size()),
                              SQLITE_TRANSIENT);
        } else
            sqlite3_bind_null(statement.get(), slot);
        ++slot;
    }
    if (pending == Pending::Editing)
        sqlite3_bind_int64(statement.get(), slot, m_rows[m_position].rowid);
    // On a failed step the rows in memory stay as they were.
    if (sqlite3_step(statement.get()) != SQLITE_DONE)
        return fail(sqliteError(db));
    // Another connection may have removed the record meanwhile: then nothing was stored.
    if (sqlite3_changes(db) == 0)
        return fail(QStringLiteral("the record is gone"));

    noteOwnWrite();
    if (pending == Pending::Adding) {
        // The file fills in what was not written (the entry number); the new record is current.
        Row row{sqlite3_last_insert_rowid(db), m_pendingValues};
        // Columns of SELECT * are matched to m_columns by position and checked only by count; only
        // unwritten fields that came back as integers are taken, and other defaults stay unset in
        // memory.
        Statement reread(db, QStringLiteral("SELECT * FROM %1 WHERE rowid = ?").arg(quoted(m_table)));
        sqlite3_bind_int64(reread.get(), 1, row.rowid);
        if (reread.isValid() && sqlite3_step(reread.get()) == SQLITE_ROW &&
            sqlite3_column_count(reread.get()) == static_cast<int>(m_columns.size())) {
            for (std::size_t i = 0; i < m_columns.size(); ++i)
                if (!m_pendingSet[i] && sqlite3_column_type(reread.get(), static_cast<int>(i)) == SQLITE_INTEGER)
                    row.values[i] = static_cast<std::int64_t>(sqlite3_column_int64(reread.get(), static_cast<int>(i)));
        }
        // Appended at the end, where its key belongs.
        m_rows.push_back(std::move(row));
        m_position = recordCount() - 1;
    } else {
        // The edited record keeps its position.
        m_rows[m_position].values = m_pendingValues;
    }
    return true;
}

bool Recordset::deleteCurrent()
{
    ensureRows();
    discardPending();
    if (!m_connection || !m_connection->isOpen() || m_position < 0 || m_position >= recordCount())
        return false;
    Statement statement(m_connection->m_db, QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(quoted(m_table)));
    if (!statement.isValid())
        return fail(sqliteError(m_connection->m_db));
    sqlite3_bind_int64(statement.get(), 1, m_rows[m_position].rowid);
    if (sqlite3_step(statement.get()) != SQLITE_DONE)
        return fail(sqliteError(m_connection->m_db));
    // The row leaves memory even when nothing was deleted, since the record is gone either way;
    // the position then rests on the record that followed, or after the last.
    const bool removed = sqlite3_changes(m_connection->m_db) > 0;
    noteOwnWrite();
    m_rows.erase(m_rows.begin() + m_position);
    if (!removed)
        return fail(QStringLiteral("the record was gone already"));
    return true;
}

bool Recordset::deleteAll()
{
    discardPending();
    if (!m_open || !m_connection || !m_connection->isOpen())
        return false;
    Statement statement(m_connection->m_db, QStringLiteral("DELETE FROM %1").arg(quoted(m_table)));
    if (!statement.isValid() || sqlite3_step(statement.get()) != SQLITE_DONE)
        return fail(sqliteError(m_connection->m_db));
    noteOwnWrite();
    m_rows.clear();
    // Marked as loaded with no rows, so nothing is read again; position 0 equals the count, which
    // is after the last.
    m_loaded = true;
    m_position = 0;
    return true;
}

// Example: counter 4 and seen 4 give counter 5 and seen 5. If another recordset wrote first
// (counter 5, seen 4), the counter becomes 6 and seen stays 4, so the next refresh reads the other
// write too.
void Recordset::noteOwnWrite()
{
    std::uint64_t& counter = tableChanges(m_connection->m_fileKey, m_table);
    // This recordset applies its own change in memory; it only stays current if it was before.
    const bool wasCurrent = counter == m_seenTableChanges;
    ++counter;
    if (wasCurrent)
        m_seenTableChanges = counter;
}

// Always returns false, so a failing call can end with return fail(...).
bool Recordset::fail(const QString& error) const
{
    m_lastError = error;
    return false;
}
