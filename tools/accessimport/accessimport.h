#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

struct AccessImportResult
{
    QString error;                 // empty on success: a reason in the user's words
    std::vector<std::size_t> rows; // rows per table, in the order of the ledger schema
};

// Converts an old Access ledger into a new ledger file, which must not exist yet: the seven tables
// in stored order, each value as the old program read it, plain passwords stored hashed. The new
// file is read back before it counts: quick_check passes, each table holds as many rows as the
// old one and every value equals the old one. On failure nothing is left at newLedger.
AccessImportResult importAccessLedger(const QString& accessFile, const QString& newLedger,
                                      const std::function<void(std::int64_t)>& onRowsRead = {});
