/*
 * Turns the stored bytes and numbers of an old ledger into the values its program showed. Amounts
 * go through their decimal text and are then parsed as a double, so the result matches the text
 * the program showed rather than the raw binary value. Texts are decoded from Jet 4's UTF-16 or
 * its compressed form, and a GBK test checks raw bytes byte by byte.
 */
#include "oldvalues.h"

#include <charconv>
#include <string>

namespace OldValues {

namespace {

// If the text cannot be parsed, from_chars leaves value untouched, so the result is 0.
double parseDecimal(const std::string& text)
{
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// A whole number of 10^-scale units as its decimal text.
std::string scaledText(bool negative, unsigned __int128 units, int scale)
{
    std::string digits;
    // A do-while so that zero units still give the single digit "0".
    do {
        digits.insert(digits.begin(), char('0' + int(units % 10)));
        units /= 10;
    } while (units != 0);
    if (scale > 0) {
        // Pads so that one digit stays before the point: 5 units at scale 4 become "00005", then
        // "0.0005".
        if (digits.size() <= std::size_t(scale))
            digits.insert(0, std::size_t(scale) + 1 - digits.size(), '0');
        digits.insert(digits.size() - std::size_t(scale), 1, '.');
    }
    return negative ? '-' + digits : digits;
}

// Four bytes from offset at, least significant first.
std::uint32_t word32(QByteArrayView bytes, qsizetype at)
{
    return std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(bytes[at + 2])) << 16 |
           std::uint32_t(std::uint8_t(bytes[at + 3])) << 24;
}

} // namespace

double amountOfSingle(float value)
{
    // to_chars without a precision writes the shortest text that reads back as the same float, and
    // that text is then parsed as a double.
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, value);
    double result = 0;
    std::from_chars(text, written.ptr, result);
    return result;
}

double amountOfCurrency(std::int64_t tenThousandths)
{
    const bool negative = tenThousandths < 0;
    // Negating in 128 bits keeps the most negative 64-bit value from overflowing.
    const unsigned __int128 units =
        negative ? (unsigned __int128)(-(__int128)tenThousandths) : (unsigned __int128)tenThousandths;
    return parseDecimal(scaledText(negative, units, 4));
}

double amountOfDecimal(QByteArrayView stored, int scale)
{
    // Too few bytes to hold the sign and four words gives 0.
    if (stored.size() < 17)
        return 0;
    unsigned __int128 units = 0;
    for (int word = 0; word < 4; ++word)
        units = units << 32 | word32(stored, 1 + 4 * word);
    // Only the top bit of the first byte marks a negative value; the scale is clamped to 0 through
    // 38.
    return parseDecimal(scaledText((std::uint8_t(stored[0]) & 0x80) != 0, units, qBound(0, scale, 38)));
}

QString jet4Text(QByteArrayView stored)
{
    QString text;
    const auto byte = [&](qsizetype i) { return std::uint8_t(stored[i]); };
    if (stored.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE) {
        text.reserve(stored.size());
        // The compressed form starts in one-byte mode, and each zero byte flips the mode.
        bool compressed = true;
        for (qsizetype i = 2; i < stored.size();) {
            if (byte(i) == 0) {
                compressed = !compressed;
                ++i;
            } else if (compressed) {
                text.append(QChar(char16_t(byte(i))));
                ++i;
            } else if (i + 1 < stored.size()) {
                text.append(QChar(char16_t(byte(i) | byte(i + 1) << 8)));
                i += 2;
            } else {
                break; // an odd last byte is no unit
            }
        }
        return text;
    }
    // Without the FF FE mark the bytes are plain UTF-16LE; an odd last byte is dropped by the
    // halving.
    text.resize(stored.size() / 2);
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(char16_t(byte(2 * i) | byte(2 * i + 1) << 8));
    return text;
}

bool isGbk(QByteArrayView stored)
{
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const auto lead = std::uint8_t(stored[i]);
        if (lead < 0x80)
            continue;
        // 0x80 and 0xFF are never lead bytes, and a lead byte at the end has no trail.
        if (lead == 0x80 || lead == 0xFF || i + 1 >= stored.size())
            return false;
        const auto trail = std::uint8_t(stored[++i]);
        if (trail < 0x40 || trail == 0x7F || trail == 0xFF)
            return false;
    }
    return true;
}

} // namespace OldValues
