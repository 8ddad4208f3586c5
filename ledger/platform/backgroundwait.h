#pragma once

#include <functional>
#include <optional>

// Blocking work (a network transfer) run off the GUI thread. The caller waits in a local event
// loop that takes no user input (a close box included): its steps keep their order, and no click
// can start something else meanwhile, while windows still paint and timers still run.
namespace BackgroundWait {

// Returns once work has ended. Off the GUI thread, or without an application, work runs in place.
void run(const std::function<void()>& work);

template <typename Result> Result result(const std::function<Result()>& work)
{
    std::optional<Result> value;
    run([&] { value.emplace(work()); });
    return std::move(*value);
}

} // namespace BackgroundWait
