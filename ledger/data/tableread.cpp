#include "tableread.h"

#include "sqlitehandle.h"
#include "textforms.h"

#include <functional>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

// is_transparent lets the maps below look up a string_view without building a std::string; stored
// std::string keys hash through the same string_view form.
struct TextHash
{
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

} // namespace

std::vector<TableColumn> TableReader::columns(const Sqlite::Database& db, const QString& table,
                                              QString& error)
{
    std::vector<TableColumn> columns;
    // table_info gives one row per column: result column 1 is its name, column 2 its declared
    // type, from which the field kind is chosen.
    Sqlite::Statement info(db, QStringLiteral("PRAGMA table_info(%1)").arg(Ledger::quoted(table)));
    while (info.next()) {
        const QString name = info.text(1);
        if (name.compare(QLatin1String("rowid"), Qt::CaseInsensitive) == 0)
            continue;
        columns.push_back({name, Ledger::kindOfDeclaredType(info.text(2))});
    }
    // Empty from a valid statement whose last step was not busy means the table does not exist; a
    // failed prepare or a busy file reports SQLite's own text instead.
    if (columns.empty())
        error = info.isValid() && sqlite3_errcode(db.handle()) != SQLITE_BUSY
                    ? QStringLiteral("no table %1").arg(table)
                    : db.lastError();
    return columns;
}

std::shared_ptr<TableRows> TableReader::table(const Sqlite::Database& db, const QString& table,
                                              const std::atomic<bool>& stop, QString& error)
{
    const std::vector<TableColumn> found = columns(db, table, error);
    if (found.empty())
        return nullptr;
    return rows(db, table, found, stop, error);
}

std::shared_ptr<TableRows> TableReader::rows(const Sqlite::Database& db, const QString& table,
                                             const std::vector<TableColumn>& columns,
                                             const std::atomic<bool>& stop, QString& error,
                                             std::optional<std::int64_t> onlyRecord)
{
    auto rows = std::make_shared<TableRows>(columns);
    QStringList names;
    for (const TableColumn& column : columns)
        names << Ledger::quoted(column.name);
    // For fields date and amount of table entries with onlyRecord set, the text reads SELECT
    // rowid, date,amount FROM entries WHERE rowid = ? ORDER BY rowid, each name quoted; without
    // onlyRecord the WHERE slot is empty.
    Sqlite::Statement select(db, QStringLiteral("SELECT rowid, %1 FROM %2 %3 ORDER BY rowid")
                                     .arg(names.join(u','), Ledger::quoted(table),
                                          onlyRecord ? QStringLiteral("WHERE rowid = ?") : QString()));
    if (!select.isValid()) {
        error = select.lastError();
        return nullptr;
    }
    sqlite3_stmt* statement = select.handle();
    if (onlyRecord)
        sqlite3_bind_int64(statement, 1, *onlyRecord);
    const int columnCount = static_cast<int>(columns.size());
    // Names and categories repeat on most rows: each short text is converted and kept once.
    // Dates repeat too, and each is parsed once.
    std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> shortTexts;
    std::unordered_map<std::string, LocalDateTime, TextHash, std::equal_to<>> dates;
    const auto dateOf = [&dates](std::string_view bytes) {
        auto known = dates.find(bytes);
        if (known == dates.end()) {
            const QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
            // A text that does not parse as a date is cached as a default LocalDateTime, so it
            // reads as that value rather than as its text.
            known = dates.emplace(std::string(bytes), textToDate(text).value_or(LocalDateTime())).first;
        }
        return known->second;
    };
    std::vector<QString>& texts = rows->m_texts;
    const auto textOf = [&](std::string_view bytes) {
        // Only texts of at most 48 bytes get one pool entry; each longer text takes an entry of
        // its own, even when repeated.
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
    using Stored = TableRows::Stored;
    auto& values = rows->m_values;
    // The text each column held on the row before: runs of one day, one category or one
    // description are taken over without a lookup.
    struct LastText
    {
        std::string bytes;
        Stored held;
    };
    // One slot per field, indexed c - 1 because result column 0 is the rowid.
    std::vector<std::optional<LastText>> lastTexts(static_cast<std::size_t>(columnCount));
    int step = SQLITE_ROW;
    // One pass: the vectors grow as rows come (their large blocks are mapped, not copied, as
    // they grow). A worker's read that is ended early stops between rows: an interrupt that comes
    // before SQLite runs the statement would be lost.
    while (!stop.load(std::memory_order_relaxed) && (step = sqlite3_step(statement)) == SQLITE_ROW) {
        rows->m_rowids.push_back(sqlite3_column_int64(statement, 0));
        for (int c = 1; c <= columnCount; ++c) {
            // Cells go row-major, fieldCount per row; a NULL leaves the cell Unset as emplaced.
            Stored& held = values.emplace_back();
            switch (sqlite3_column_type(statement, c)) {
            case SQLITE_NULL:
                break;
            case SQLITE_INTEGER:
                held.kind = Stored::Kind::Integer;
                held.integer = sqlite3_column_int64(statement, c);
                break;
            case SQLITE_FLOAT:
                held.kind = Stored::Kind::Real;
                held.real = sqlite3_column_double(statement, c);
                break;
            default: {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
                const std::string_view bytes(text,
                                             static_cast<std::size_t>(sqlite3_column_bytes(statement, c)));
                std::optional<LastText>& last = lastTexts[std::size_t(c - 1)];
                // The same bytes as the column's previous text reuse its Stored cell, Date or
                // Text, without hashing; NULLs or numbers in between leave the slot as it was.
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
    // The read fails when stop is set even after SQLite finished; step still holds its initial
    // SQLITE_ROW when stop was set before the first step, and both cases report a stopped read.
    if (step != SQLITE_DONE || stop.load(std::memory_order_relaxed)) {
        error = step == SQLITE_DONE || step == SQLITE_ROW ? QStringLiteral("the read was stopped")
                                                          : select.lastError();
        return nullptr;
    }
    return rows;
}
