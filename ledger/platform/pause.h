#pragma once

#include <functional>

// Pauses on the GUI thread. Window repaints and timers go on during a pause; user input waits
// until it has ended. Tests replace the wait so that a two-second pause costs nothing.
namespace Pause {

void milliseconds(int duration);

// Test seam: while set, every pause calls this instead of waiting.
void setWaiterForTests(std::function<void(int)> waiter);

} // namespace Pause
