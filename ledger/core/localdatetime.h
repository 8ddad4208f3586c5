#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <compare>
#include <cstdint>

struct CivilDate
{
    std::int64_t year;
    int month;
    int day;
};

// A local calendar date and time of day, in whole seconds, with no time zone. Day arithmetic is
// plain calendar arithmetic: a day is always 86,400 seconds, also across a daylight-saving change,
// the way the ledger has always counted days. The value 0 is 1899-12-30 00:00:00, which is what an
// unset date field reads as.
class LocalDateTime final
{
public:
    static constexpr std::int64_t secondsPerDay = 86400;

    constexpr LocalDateTime() = default;
    static LocalDateTime fromDate(QDate date, QTime time = QTime(0, 0));
    static LocalDateTime fromQDateTime(const QDateTime& dateTime);
    static constexpr LocalDateTime fromSeconds(std::int64_t seconds) { return LocalDateTime(seconds); }
    // Days since 1899-12-30 with the time of day as the fraction, as other ledger tools store dates.
    static LocalDateTime fromSerialDays(double days);

    // The first and the last moment a stored date may take: 0100-01-01 and 9999-12-31 23:59:59.
    static LocalDateTime minimum();
    static LocalDateTime maximum();

    std::int64_t seconds() const { return m_seconds; }
    QDate date() const;
    // The same date as plain numbers, without going through QDate.
    CivilDate civilDate() const;
    QTime time() const;
    QDateTime toQDateTime() const;

    bool hasTimeOfDay() const;
    LocalDateTime dayOnly() const;
    LocalDateTime addDays(std::int64_t days) const { return LocalDateTime(m_seconds + days * secondsPerDay); }
    LocalDateTime clamped() const;
    // Difference in days from this to other, time of day included, as a fraction.
    double daysTo(const LocalDateTime& other) const;
    // The same, truncated toward zero: the day count of a day-by-day scan.
    std::int64_t wholeDaysTo(const LocalDateTime& other) const;

    friend constexpr auto operator<=>(const LocalDateTime&, const LocalDateTime&) = default;

private:
    constexpr explicit LocalDateTime(std::int64_t seconds) : m_seconds(seconds) {}
    std::int64_t m_seconds = 0;
};
