/*
 * Converts between QDate/QTime and a count of whole local seconds from 1899-12-30, and splits that
 * count back into a date, a time of day or plain year-month-day numbers. Every split goes through
 * floorDiv, so seconds before the epoch still fall on their own day and the time of day never
 * comes out negative.
 */
#include "localdatetime.h"

#include <algorithm>
#include <cmath>

namespace {

// The Julian day of second 0; each conversion to or from QDate is an offset from it.
const std::int64_t epochJulianDay = QDate(1899, 12, 30).toJulianDay();

// Division rounded toward minus infinity: floorDiv(-1, 86400) is -1 where plain division gives 0,
// so second -1 lands on 1899-12-29.
std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

} // namespace

LocalDateTime LocalDateTime::fromDate(QDate date, QTime time)
{
    // An invalid date gives second 0, the unset value; an invalid time counts as midnight, and
    // milliseconds are dropped.
    if (!date.isValid())
        return {};
    const std::int64_t secondsOfDay = time.isValid() ? time.msecsSinceStartOfDay() / 1000 : 0;
    return LocalDateTime((date.toJulianDay() - epochJulianDay) * secondsPerDay + secondsOfDay);
}

LocalDateTime LocalDateTime::fromQDateTime(const QDateTime& dateTime)
{
    return fromDate(dateTime.date(), dateTime.time());
}

LocalDateTime LocalDateTime::fromSerialDays(double days)
{
    if (!std::isfinite(days))
        return {};
    days = std::clamp(days, -657434.0, 2958465.999988426);
    // Negative serial days count the whole days backwards but the fraction forwards.
    const double whole = std::trunc(days);
    // For -1.25, whole is -1 and the fraction 0.25 adds 21,600 seconds: -64,800, which is
    // 1899-12-29 06:00.
    const double fraction = std::fabs(days - whole);
    const auto secondsOfDay = static_cast<std::int64_t>(std::llround(fraction * secondsPerDay));
    return LocalDateTime(static_cast<std::int64_t>(whole) * secondsPerDay + secondsOfDay);
}

LocalDateTime LocalDateTime::minimum()
{
    return fromDate(QDate(100, 1, 1));
}

LocalDateTime LocalDateTime::maximum()
{
    return fromDate(QDate(9999, 12, 31), QTime(23, 59, 59));
}

QDate LocalDateTime::date() const
{
    return QDate::fromJulianDay(epochJulianDay + floorDiv(m_seconds, secondsPerDay));
}

CivilDate LocalDateTime::civilDate() const
{
    // Days since 1970-01-01 to the proleptic Gregorian calendar, by eras of 400 years.
    const std::int64_t days = floorDiv(m_seconds, secondsPerDay) - 25569 + 719468;
    const std::int64_t era = floorDiv(days, 146097);
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months are counted from March, so the leap day ends the year: shiftedMonth 0 to 9 are March
    // to December, 10 and 11 are January and February, which belong to the next calendar year.
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    const int month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

QTime LocalDateTime::time() const
{
    // Never negative: for second -1 it is 86,399, that is 23:59:59 of the day before.
    const std::int64_t secondsOfDay = m_seconds - floorDiv(m_seconds, secondsPerDay) * secondsPerDay;
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(secondsOfDay * 1000));
}

QDateTime LocalDateTime::toQDateTime() const
{
    return QDateTime(date(), time());
}

bool LocalDateTime::hasTimeOfDay() const
{
    return m_seconds % secondsPerDay != 0;
}

LocalDateTime LocalDateTime::dayOnly() const
{
    return LocalDateTime(floorDiv(m_seconds, secondsPerDay) * secondsPerDay);
}

LocalDateTime LocalDateTime::clamped() const
{
    return std::clamp(*this, minimum(), maximum());
}

double LocalDateTime::daysTo(const LocalDateTime& other) const
{
    return static_cast<double>(other.m_seconds - m_seconds) / secondsPerDay;
}

std::int64_t LocalDateTime::wholeDaysTo(const LocalDateTime& other) const
{
    return (other.m_seconds - m_seconds) / secondsPerDay; // C++ division truncates toward zero
}
