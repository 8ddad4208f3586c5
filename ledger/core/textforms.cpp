#include "textforms.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

void putDigits(char* out, int value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

// Parses exactly `width` ASCII digits.
std::optional<int> digits(QStringView text, qsizetype from, int width)
{
    int value = 0;
    for (int i = 0; i < width; ++i) {
        const QChar c = text[from + i];
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

template <typename T> QString fixedText(T value)
{
    if (value == 0)
        return QStringLiteral("0"); // also for -0
    std::array<char, 400> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed);
    return QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
}

} // namespace

QString dateToText(const LocalDateTime& value)
{
    // Grids turn long runs of the same day into text: the last text is kept and shared.
    thread_local LocalDateTime lastValue;
    thread_local QString lastText;
    if (value == lastValue && !lastText.isEmpty())
        return lastText;

    const CivilDate date = value.civilDate();
    char text[19];
    putDigits(text, static_cast<int>(date.year), 4);
    text[4] = '-';
    putDigits(text + 5, date.month, 2);
    text[7] = '-';
    putDigits(text + 8, date.day, 2);
    int length = 10;
    if (value.hasTimeOfDay()) {
        const std::int64_t secondsOfDay = value.seconds() - value.dayOnly().seconds();
        text[10] = ' ';
        putDigits(text + 11, static_cast<int>(secondsOfDay / 3600), 2);
        text[13] = ':';
        putDigits(text + 14, static_cast<int>(secondsOfDay / 60 % 60), 2);
        text[16] = ':';
        putDigits(text + 17, static_cast<int>(secondsOfDay % 60), 2);
        length = 19;
    }
    lastValue = value;
    lastText = QString::fromLatin1(text, length);
    return lastText;
}

QString dayToText(const LocalDateTime& value)
{
    return dateToText(value.dayOnly());
}

std::optional<LocalDateTime> textToDate(QStringView text)
{
    if (text.size() != 10 && text.size() != 19)
        return std::nullopt;
    if (text[4] != u'-' || text[7] != u'-')
        return std::nullopt;
    const auto year = digits(text, 0, 4);
    const auto month = digits(text, 5, 2);
    const auto day = digits(text, 8, 2);
    if (!year || !month || !day)
        return std::nullopt;
    const QDate date(*year, *month, *day);
    if (!date.isValid() || *year < 100)
        return std::nullopt;
    QTime time(0, 0);
    if (text.size() == 19) {
        if (text[10] != u' ' || text[13] != u':' || text[16] != u':')
            return std::nullopt;
        const auto hour = digits(text, 11, 2);
        const auto minute = digits(text, 14, 2);
        const auto second = digits(text, 17, 2);
        if (!hour || !minute || !second)
            return std::nullopt;
        time = QTime(*hour, *minute, *second);
        if (!time.isValid())
            return std::nullopt;
    }
    return LocalDateTime::fromDate(date, time);
}

QString numberToText(float value)
{
    return fixedText(value);
}

QString numberToText(double value)
{
    return fixedText(value);
}

double textToNumber(QStringView text)
{
    const QByteArray latin = text.trimmed().toLatin1();
    const char* begin = latin.constData();
    const char* end = begin + latin.size();
    if (begin != end && *begin == '+')
        ++begin;
    if (begin == end)
        return 0;
    double value = 0;
    const auto result = std::from_chars(begin, end, value, std::chars_format::general);
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(value))
        return 0;
    return value;
}


QString amountToText(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    if (std::fabs(value) <= std::numeric_limits<float>::max()) {
        const auto single = static_cast<float>(value);
        if (static_cast<double>(single) == value)
            return numberToText(single);
    }
    return numberToText(value);
}

std::optional<double> typedAmount(QStringView text)
{
    bool negative = false;
    int scale = 0;
    if (!walkPlainDecimal(text, negative, scale, [](char) { return true; }))
        return std::nullopt;
    const double value = textToNumber(text);
    if (!(std::fabs(value) < largestAmount))
        return std::nullopt;
    return value;
}
