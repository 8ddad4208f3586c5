#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>

// An old Access ledger standing where the ledger belongs is converted once, before the login
// opens the file. The converter program beside this one reads it in a child process with a time
// limit, so a file that crashes or hangs the reader never takes this program down. Its result
// counts only once checked: it passes quick_check and holds as many rows per table as the old
// file. Then the original moves, byte-identical, into the backup folder as "ACCJZ-access.mdb"
// ("ACCJZ-access-2.mdb" and on; nothing there is ever overwritten) and the new ledger takes its
// place. On any failure the ledger file stays exactly as it was and nothing is left behind.
namespace OldLedgerConversion {

struct Options
{
    QString converter; // the converter program; empty: the one beside this program
    std::chrono::milliseconds timeLimit{std::chrono::minutes(2)};
    std::function<void()> inChild; // runs in the child before the converter starts
};
// Test seam: how the converter runs.
void setOptions(Options options);
void resetOptions();

struct Result
{
    bool ok = false;
    QString reason; // why it failed, in the user's words
    std::int64_t users = 0, members = 0, expenses = 0, incomes = 0;
    QString originalKeptAs; // relative to the ledger's folder, as the user is told it
};

// Converts the Access file at ledger; onRowsRead hears the rows read so far. The caller waits in
// a local event loop that takes no user input; windows keep painting.
Result convert(const QString& ledger, const std::function<void(std::int64_t)>& onRowsRead = {});

// Before the login opens the ledger: an Access file is converted with its progress shown, and the
// user is told the outcome; an ".accdb" file is refused naming its format. Any other file is left
// to be opened as always.
void convertIfOld(const QString& ledger);

} // namespace OldLedgerConversion
