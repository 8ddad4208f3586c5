#pragma once

#include <QtGlobal>
#include <chrono>
#include <cstdint>

struct sqlite3;

// Waiting for a ledger that another program holds. Each wait of a handle is bounded; an action
// that touches the file several times in a row may bound all its waits together, so the user
// hears of a held file within that time however many reads the action makes. Limits, counts and
// what is done while waiting belong to the thread that waits: a worker reading ahead neither
// counts for the action of the GUI thread nor is cut short by its limit.
namespace BusyWait {

// Lets a handle wait up to `each` for every lock it needs, and no longer than the limit of this
// thread's action under way.
void install(sqlite3* db, std::chrono::milliseconds each);
// Whether an action under way on this thread limits its waits.
bool hasLimit();
// Whether the waits of this thread's action under way have used up its limit.
bool limitReached();
// How many waits of this thread have run out, the file still held: a busy file met.
std::uint64_t timesGivenUp();

// One pause of a wait that is no handle's (a backup's copy retried, a worker waited for): this
// thread's routine, then a sleep of at most `length` that ends by the limit of this thread's action.
void pause(std::chrono::milliseconds length = std::chrono::milliseconds(10));

// Run between the pauses of this thread's waits, e.g. to let a window paint. It must not touch
// the ledger: SQLite calls it from inside the waiting statement. Never called from within itself.
using WhileWaiting = void (*)();
// Sets this thread's routine (none: only pause) and returns the one it replaces.
WhileWaiting setWhileWaiting(WhileWaiting routine);

} // namespace BusyWait

// While one lives, every wait of this thread for a held ledger ends by its deadline.
class BusyWaitLimit final
{
public:
    explicit BusyWaitLimit(std::chrono::milliseconds total);
    ~BusyWaitLimit();
    Q_DISABLE_COPY_MOVE(BusyWaitLimit)

    // What is left of the limit; zero once it has run out.
    std::chrono::milliseconds remaining() const;

private:
    std::chrono::steady_clock::time_point m_deadline;
    std::chrono::steady_clock::time_point::rep m_previous;
};
