#include "busywait.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>

namespace {

using SteadyClock = std::chrono::steady_clock;

// The deadline of the action under way, in steady-clock ticks; none while zero. Read-ahead
// workers wait on the ledger too, hence atomic.
std::atomic<SteadyClock::rep> actionDeadline{0};

std::atomic<std::uint64_t> givenUp{0};

constexpr std::chrono::milliseconds pause{10};

int waitOnce(void* each, int attempts)
{
    const auto limit = std::chrono::milliseconds(reinterpret_cast<std::intptr_t>(each));
    if (attempts * pause >= limit || BusyWait::limitReached()) {
        ++givenUp;
        return 0;
    }
    std::this_thread::sleep_for(pause);
    return 1;
}

} // namespace

namespace BusyWait {

void install(sqlite3* db, std::chrono::milliseconds each)
{
    sqlite3_busy_handler(db, &waitOnce, reinterpret_cast<void*>(static_cast<std::intptr_t>(each.count())));
}

bool limitReached()
{
    const SteadyClock::rep deadline = actionDeadline.load();
    return deadline != 0 && SteadyClock::now().time_since_epoch().count() >= deadline;
}

std::uint64_t timesGivenUp()
{
    return givenUp.load();
}

} // namespace BusyWait

BusyWaitLimit::BusyWaitLimit(std::chrono::milliseconds total)
    : m_deadline(SteadyClock::now() + total), m_previous(actionDeadline.load())
{
    // A limit inside another never outlasts it.
    const SteadyClock::rep own = m_deadline.time_since_epoch().count();
    if (m_previous != 0 && m_previous < own)
        m_deadline = SteadyClock::time_point(SteadyClock::duration(m_previous));
    actionDeadline = m_deadline.time_since_epoch().count();
}

BusyWaitLimit::~BusyWaitLimit()
{
    actionDeadline = m_previous;
}

std::chrono::milliseconds BusyWaitLimit::remaining() const
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - SteadyClock::now());
    return std::max(left, std::chrono::milliseconds(0));
}
