/*
 * Gives the current local time, or a fixed time while setFixed has set one; setFixed(std::nullopt)
 * returns to the real clock.
 */
#include "clock.h"

namespace {

std::optional<LocalDateTime>& fixed()
{
    static std::optional<LocalDateTime> value;
    return value;
}

} // namespace

namespace Clock {

LocalDateTime now()
{
    if (fixed())
        return *fixed();
    return LocalDateTime::fromQDateTime(QDateTime::currentDateTime());
}

void setFixed(std::optional<LocalDateTime> fixedNow)
{
    fixed() = fixedNow;
}

LocalDateTime firstDayOfMonth()
{
    const LocalDateTime today = now();
    // Example: on the 17th, day - 1 is 16, and going 16 days back gives the 1st.
    return today.addDays(-(today.civilDate().day - 1));
}

} // namespace Clock
