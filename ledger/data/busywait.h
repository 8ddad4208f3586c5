#pragma once

#include <QtGlobal>

#include <chrono>
#include <cstdint>

struct sqlite3;

// Waiting for a ledger that another program holds. Each wait of a handle is bounded; an action
// that touches the file several times in a row may bound all its waits together, so the user
// hears of a held file within that time however many reads the action makes.
namespace BusyWait {

// Lets a handle wait up to `each` for every lock it needs, and no longer than the limit of the
// action under way.
void install(sqlite3* db, std::chrono::milliseconds each);
// Whether the waits of the action under way have used up its limit.
bool limitReached();
// How many waits of this process have run out, the file still held: a busy file met.
std::uint64_t timesGivenUp();

} // namespace BusyWait

// While one lives, every wait of this process for a held ledger ends by its deadline.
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
