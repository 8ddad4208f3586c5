#pragma once

#include <QString>

struct sqlite3;

// Makes a first ledger: the seven tables and one user. The ledger program itself never creates a
// file, a table or a user.
struct LedgerMakerResult
{
    bool ok = false;
    QString error;
    bool noRoom = false; // a write failed for want of room on the disk
};

// Refuses to touch an existing file. The password is stored in its hashed form.
LedgerMakerResult makeLedger(const QString& path, const QString& userName, const QString& password);
// The seven tables and no rows at all, with the same refusals: what a converted ledger is filled into.
LedgerMakerResult makeEmptyLedger(const QString& path);
// The same with the password stored exactly as given; tests use it for ledgers made elsewhere.
LedgerMakerResult makeLedgerWithStoredPassword(const QString& path, const QString& userName,
                                               const QString& storedPassword);

// Whether the last failure of a database was for want of room: the disk or the file size limit
// ran full.
bool isNoRoomFailure(sqlite3* db);
