#include "busywait.h"

#include <algorithm>
#include <cstdint>
#include <sqlite3.h>
#include <thread>
#include <utility>

namespace {

using SteadyClock = std::chrono::steady_clock;

// One thread's waiting. SQLite calls a handle's busy handler on the thread that runs the
// statement, so the handler finds the state of the action it waits for here.
struct ThreadWaits
{
    // The deadline of the action under way, in steady-clock ticks; none while zero.
    SteadyClock::rep deadline = 0;
    std::uint64_t givenUp = 0;
    BusyWait::WhileWaiting whileWaiting = nullptr;
    bool inWhileWaiting = false;
};

thread_local ThreadWaits waits;

constexpr std::chrono::milliseconds pauseLength{10};

} // namespace

void BusyWait::pause(std::chrono::milliseconds longest)
{
    if (waits.whileWaiting && !waits.inWhileWaiting) {
        waits.inWhileWaiting = true;
        waits.whileWaiting();
        waits.inWhileWaiting = false;
    }
    // No pause past the action's deadline: the action's whole wait stays within its limit.
    auto length = std::chrono::duration_cast<SteadyClock::duration>(longest);
    if (waits.deadline != 0)
        length =
            std::min(length, SteadyClock::duration(waits.deadline) - SteadyClock::now().time_since_epoch());
    if (length > SteadyClock::duration::zero())
        std::this_thread::sleep_for(length);
}

namespace {

int waitOnce(void* each, int attempts)
{
    const auto limit = std::chrono::milliseconds(reinterpret_cast<std::intptr_t>(each));
    if (attempts * pauseLength >= limit || BusyWait::limitReached()) {
        ++waits.givenUp;
        return 0;
    }
    BusyWait::pause();
    return 1;
}

} // namespace

namespace BusyWait {

void install(sqlite3* db, std::chrono::milliseconds each)
{
    sqlite3_busy_handler(db, &waitOnce, reinterpret_cast<void*>(static_cast<std::intptr_t>(each.count())));
}

bool hasLimit()
{
    return waits.deadline != 0;
}

bool limitReached()
{
    return waits.deadline != 0 && SteadyClock::now().time_since_epoch().count() >= waits.deadline;
}

std::uint64_t timesGivenUp()
{
    return waits.givenUp;
}

WhileWaiting setWhileWaiting(WhileWaiting routine)
{
    return std::exchange(waits.whileWaiting, routine);
}

} // namespace BusyWait

BusyWaitLimit::BusyWaitLimit(std::chrono::milliseconds total)
    : m_deadline(SteadyClock::now() + total), m_previous(waits.deadline)
{
    // A limit inside another never outlasts it.
    const SteadyClock::rep own = m_deadline.time_since_epoch().count();
    if (m_previous != 0 && m_previous < own)
        m_deadline = SteadyClock::time_point(SteadyClock::duration(m_previous));
    waits.deadline = m_deadline.time_since_epoch().count();
}

BusyWaitLimit::~BusyWaitLimit()
{
    waits.deadline = m_previous;
}

std::chrono::milliseconds BusyWaitLimit::remaining() const
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - SteadyClock::now());
    return std::max(left, std::chrono::milliseconds(0));
}
