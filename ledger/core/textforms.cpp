#include "textforms.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <type_traits>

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
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    return QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
}

// A finite binary floating-point value as mantissa * 2^exponent, and whether the next value below
// it lies half as far as the next above (a power of two, where the exponent steps down).
struct BinaryValue
{
    bool negative = false;
    std::uint64_t mantissa = 0;
    int exponent = 0;
    bool narrowerGapBelow = false;
};

template <typename T> BinaryValue binaryValueOf(T value)
{
    using Bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
    constexpr int fractionBits = std::numeric_limits<T>::digits - 1;
    constexpr int exponentBias = std::numeric_limits<T>::max_exponent - 1;
    constexpr int signBit = int(sizeof(T)) * 8 - 1;
    const auto bits = std::bit_cast<Bits>(value);
    const bool negative = (bits >> signBit) != 0;
    const Bits fraction = bits & ((Bits(1) << fractionBits) - 1);
    const int biasedExponent =
        static_cast<int>((bits >> fractionBits) & ((Bits(1) << (signBit - fractionBits)) - 1));
    if (biasedExponent == 0) // subnormal: the same exponent as the smallest normal value
        return {negative, fraction, 1 - exponentBias - fractionBits, false};
    return {negative, fraction | (Bits(1) << fractionBits), biasedExponent - exponentBias - fractionBits,
            fraction == 0 && biasedExponent > 1};
}

// What an input method types in full-width mode reads as its ASCII form: digits, point and signs.
QChar asciiFormOf(QChar c)
{
    const char16_t code = c.unicode();
    if (code >= u'\uFF10' && code <= u'\uFF19')
        return QChar(char16_t(u'0' + (code - u'\uFF10')));
    switch (code) {
    case u'\uFF0E':
        return QChar(u'.');
    case u'\uFF0B':
        return QChar(u'+');
    case u'\uFF0D':
        return QChar(u'-');
    default:
        return c;
    }
}

// The digits before the point of a plain decimal text, not counting leading zeros.
qsizetype significantWholeDigits(QStringView plainDecimal)
{
    if (plainDecimal.startsWith(u'-') || plainDecimal.startsWith(u'+'))
        plainDecimal = plainDecimal.sliced(1);
    const qsizetype point = plainDecimal.indexOf(u'.');
    QStringView whole = point < 0 ? plainDecimal : plainDecimal.first(point);
    while (whole.startsWith(u'0'))
        whole = whole.sliced(1);
    return whole.size();
}

using Wide = unsigned __int128;

constexpr int largestUnitsScale = 18;
constexpr std::uint64_t unitsLimit = 1000000000000000000; // 10^18: at most 18 digits
constexpr std::uint64_t exactWholeLimit = std::uint64_t(1) << 53;

// The shortest fixed text of a value as units: the fewest decimals at which a decimal reads back
// as the value, i.e. lies closer to it than half the gap to its neighbour on that side; of two
// such decimals the nearer. Exact integer arithmetic throughout. Nothing where a decimal lies
// exactly half a gap away, where reading it back is decided by rounding a tie.
std::optional<AmountUnits> shortestFixedUnits(const BinaryValue& value)
{
    if (value.mantissa == 0)
        return AmountUnits{};
    if (value.exponent >= 0) {
        if (value.exponent > 53 || (Wide(value.mantissa) << value.exponent) >= exactWholeLimit)
            return std::nullopt;
        return AmountUnits{value.negative, value.mantissa << value.exponent, 0};
    }
    const int shift = -value.exponent;
    if (shift > 120) // mantissa * 10^18 stays below 2^113; the unit 2^shift must fit beside it
        return std::nullopt;
    // At `scale` decimals, value * 10^scale = scaled / 2^shift. Distances are counted in
    // 1 / (4 * 10^scale * 2^shift); half the gap above the value is then 2 * 10^scale.
    const Wide one = Wide(1) << shift;
    Wide scaled = value.mantissa;
    std::uint64_t power = 1;
    for (int scale = 0; scale <= largestUnitsScale; ++scale, scaled *= 10, power *= 10) {
        const Wide below = scaled >> shift;
        const Wide rest = scaled & (one - 1);
        if (below >= unitsLimit)
            return std::nullopt;
        if (rest == 0)
            return AmountUnits{value.negative, std::uint64_t(below), scale};
        const Wide toBelow = 4 * rest;
        const Wide toAbove = 4 * (one - rest);
        const Wide aboveLimit = Wide(2) * power;
        const Wide belowLimit = value.narrowerGapBelow ? Wide(power) : aboveLimit;
        if (toBelow == belowLimit || toAbove == aboveLimit)
            return std::nullopt;
        const bool belowReadsBack = toBelow < belowLimit;
        const bool aboveReadsBack = toAbove < aboveLimit;
        if (!belowReadsBack && !aboveReadsBack)
            continue;
        // Two decimals at once only where the gap is wider than a step of 10^-scale; midway
        // between them, the even one.
        const bool nearerBelow = toBelow < toAbove || (toBelow == toAbove && below % 2 == 0);
        const bool takeBelow = belowReadsBack && (!aboveReadsBack || nearerBelow);
        const Wide units = takeBelow ? below : below + 1;
        if (units >= unitsLimit)
            return std::nullopt;
        return AmountUnits{value.negative, std::uint64_t(units), scale};
    }
    return std::nullopt;
}

} // namespace

QString dateToText(const LocalDateTime& value)
{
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
    return QString::fromLatin1(text, length);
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
    return std::isfinite(value) ? numberToText(value) : QStringLiteral("0");
}

std::optional<AmountUnits> amountUnits(double value)
{
    if (!std::isfinite(value))
        return AmountUnits{};
    return shortestFixedUnits(binaryValueOf(value));
}

std::optional<double> typedAmount(QStringView text)
{
    QString ascii(text.size(), Qt::Uninitialized);
    std::transform(text.begin(), text.end(), ascii.begin(), asciiFormOf);
    bool negative = false;
    int scale = 0;
    if (!walkPlainDecimal(ascii, negative, scale, [](char) { return true; }))
        return std::nullopt;
    // More than 15 whole digits past any leading zeros is 10^15 or more, however long the text:
    // such a text never reaches the conversion, which cannot hold a value past the largest double.
    if (significantWholeDigits(ascii) > 15)
        return std::nullopt;
    const QByteArray latin = ascii.toLatin1();
    const char* begin = latin.constData() + (latin.startsWith('+') ? 1 : 0);
    const char* end = latin.constData() + latin.size();
    double value = 0;
    // A value too small to hold is refused too, rather than stored as 0.
    const auto result = std::from_chars(begin, end, value, std::chars_format::fixed);
    if (result.ec != std::errc() || result.ptr != end || !(std::fabs(value) < largestAmount))
        return std::nullopt;
    return value;
}
