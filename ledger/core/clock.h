#pragma once

#include "localdatetime.h"

#include <optional>

// The program's one source of "now". Tests fix it to reach month ends, the 1st or midnight.
namespace Clock {

LocalDateTime now();
void setFixed(std::optional<LocalDateTime> fixedNow);
// The first day of the current month, at now's time of day.
LocalDateTime firstDayOfMonth();

} // namespace Clock
