#pragma once

#include "tablerows.h"

#include <atomic>
#include <memory>
#include <optional>

namespace Sqlite {
class Database;
}

// Reading a table of the ledger in one pass. Touches nothing but its arguments, so a worker
// thread may read with a connection of its own.
class TableReader final
{
public:
    // The columns of a table in the file's order; empty, with the error, when it has none (no
    // such table, or a file that cannot be read now). A column named rowid is the record's key,
    // which every read takes anyway: no field.
    static std::vector<TableColumn> columns(const Sqlite::Database& db, const QString& table, QString& error);
    // The rows of a table in stored order, with these columns; null, with the error, when the
    // read fails or stop is set. With onlyRecord, just the record of that key.
    static std::shared_ptr<TableRows> rows(const Sqlite::Database& db, const QString& table,
                                           const std::vector<TableColumn>& columns,
                                           const std::atomic<bool>& stop, QString& error,
                                           std::optional<std::int64_t> onlyRecord = std::nullopt);
    // Columns and rows, read as they stand now.
    static std::shared_ptr<TableRows> table(const Sqlite::Database& db, const QString& table,
                                            const std::atomic<bool>& stop, QString& error);
};
