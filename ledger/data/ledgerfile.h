#pragma once

#include "outcome.h"

#include <QString>
#include <chrono>

// The ledger file as a whole: backups taken and restored while other programs may use it.
namespace LedgerFile {

// How long a ledger that another program holds is waited for, as every connection waits.
inline constexpr std::chrono::milliseconds busyWait{2000};

// Makes target a consistent copy of the ledger at source: SQLite's online backup API takes a
// snapshot under SQLite's own locks into an owner-only file beside target, which must be a sound
// ledger (as checkLedger) and is synced and renamed over target. On any failure, a source that
// is no ledger among them, target is left exactly as it was and nothing is left beside it.
Outcome backUp(const QString& source, const QString& target, std::chrono::milliseconds wait = busyWait);

// Whether a file is a sound ledger: it opens read-only, holds the seven tables with their fields
// and passes SQLite's quick check.
Outcome checkLedger(const QString& path);

// Puts a sound backup in place of the ledger. The backup is copied into the ledger under SQLite's
// locks, so a reader or writer of another program never sees a torn file; a ledger that is no
// database at all (or missing) is replaced by renaming a checked copy over it. A backup that is
// not a sound ledger is refused and the ledger left exactly as it was, as is a ledger whose
// permission bits allow no writing. The copy into the ledger is one transaction: a kill midway
// leaves the old ledger, which the next opening of the file rolls back to.
Outcome restore(const QString& backup, const QString& ledger, std::chrono::milliseconds wait = busyWait);

} // namespace LedgerFile
