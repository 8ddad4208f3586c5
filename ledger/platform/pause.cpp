/*
 * Pauses by running a nested event loop that a single-shot timer quits and that holds back user
 * input, unless a test waiter is set, which then takes every pause.
 */
#include "pause.h"

#include <QEventLoop>
#include <QTimer>

namespace {

std::function<void(int)>& testWaiter()
{
    static std::function<void(int)> waiter;
    return waiter;
}

} // namespace

namespace Pause {

void milliseconds(int duration)
{
    // A set waiter is called even for zero or negative durations.
    if (testWaiter()) {
        testWaiter()(duration);
        return;
    }
    if (duration <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void setWaiterForTests(std::function<void(int)> waiter)
{
    testWaiter() = std::move(waiter);
}

} // namespace Pause
