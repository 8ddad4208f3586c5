/*
 * Adds and subtracts decimal number texts exactly, keeping positive and negative terms as two
 * unbounded base-10^9 magnitudes at one common count of decimals. A term first tries the
 * allocation-free path of at most 18 significant digits held in a 64-bit unit count; longer or
 * non-plain texts become a digit string cut into limbs. Raising the scale multiplies both
 * magnitudes, and only text() subtracts them, sets the sign and places the point.
 */
#include "moneysum.h"

#include "textforms.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <string>

namespace {

constexpr std::uint32_t limbBase = 1000000000;
constexpr int limbDigits = 9;

// A number text in plain decimal form, split into its sign, its digits and its count of decimals.
struct Decimal
{
    bool negative = false;
    std::string digits;
    int scale = 0;
};

std::optional<Decimal> plainDecimal(QStringView text)
{
    Decimal decimal;
    decimal.digits.reserve(std::size_t(text.size()));
    const auto keep = [&](char digit) {
        decimal.digits.push_back(digit);
        return true;
    };
    // A text the walk refuses gives nothing, so callers can fall back.
    if (!walkPlainDecimal(text, decimal.negative, decimal.scale, keep))
        return std::nullopt;
    return decimal;
}

// Any text: the plain form as it stands, otherwise the number the program reads it as.
Decimal decimalOf(QStringView text)
{
    if (auto decimal = plainDecimal(text))
        return *decimal;
    // A text that is not plain decimal is taken as the double it reads as, written back in fixed
    // form: "1e3" adds 1000, and "abc" reads as 0 and adds "0".
    return *plainDecimal(numberToText(textToNumber(text)));
}

int compare(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
{
    // Comparing sizes first holds because the magnitudes never keep a zero limb at the top.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = a.size(); i-- > 0;)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    return 0;
}

void trim(std::vector<std::uint32_t>& value)
{
    while (!value.empty() && value.back() == 0)
        value.pop_back();
}

// a - b, with a >= b.
std::vector<std::uint32_t> difference(std::vector<std::uint32_t> a, const std::vector<std::uint32_t>& b)
{
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // For 10^9 minus 1, [0, 1] minus [1] gives 999999999 with a borrow that clears the top
        // limb, which trim then drops.
        std::int64_t limb = std::int64_t(a[i]) - borrow - (i < b.size() ? std::int64_t(b[i]) : 0);
        borrow = limb < 0 ? 1 : 0;
        if (limb < 0)
            limb += limbBase;
        a[i] = std::uint32_t(limb);
    }
    trim(a);
    return a;
}

std::string digitsOf(const std::vector<std::uint32_t>& value)
{
    if (value.empty())
        return "0";
    std::string text = std::to_string(value.back());
    for (std::size_t i = value.size() - 1; i-- > 0;) {
        const std::string limb = std::to_string(value[i]);
        // Limbs below the top are padded to nine digits: [5, 12] reads "12000000005".
        text.append(std::size_t(limbDigits) - limb.size(), '0');
        text += limb;
    }
    return text;
}

// The common case without allocating: a plain text of at most 18 significant digits, held as
// a whole number of 10^-scale units.
struct SmallDecimal
{
    bool negative = false;
    std::uint64_t units = 0;
    int digits = 0;
    int scale = 0;
};

std::optional<SmallDecimal> smallDecimal(QStringView text)
{
    SmallDecimal decimal;
    const auto accumulate = [&](char digit) {
        // Leading zeros are not counted, so tiny fractions stay on the small path; the callback
        // answers false once a 19th significant digit arrives.
        if (decimal.units != 0 || digit != '0')
            ++decimal.digits;
        decimal.units = decimal.units * 10 + std::uint64_t(digit - '0');
        return decimal.digits <= 18;
    };
    if (!walkPlainDecimal(text, decimal.negative, decimal.scale, accumulate))
        return std::nullopt;
    return decimal;
}

// 10^0 to 10^19, all that fit in 64 bits.
constexpr std::array<std::uint64_t, 20> powersOfTen = [] {
    std::array<std::uint64_t, 20> powers{};
    std::uint64_t power = 1;
    for (std::uint64_t& entry : powers) {
        entry = power;
        power *= 10;
    }
    return powers;
}();

std::uint64_t powerOfTen(int exponent)
{
    return powersOfTen[std::size_t(exponent)];
}

} // namespace

void MoneySum::add(QStringView text)
{
    addTerm(text, false);
}

void MoneySum::subtract(QStringView text)
{
    addTerm(text, true);
}

void MoneySum::addAmount(double value)
{
    // Where amountUnits finds a units form the double is added without building text; otherwise,
    // or when that form is too large at the sum's scale, its fixed text is parsed as a long term.
    if (const auto amount = amountUnits(value)) {
        if (addSmallTerm(amount->negative, amount->units, amount->scale))
            return;
    }
    addLargeTerm(amountToText(value), false);
}

void MoneySum::addTerm(QStringView text, bool negate)
{
    if (const auto small = smallDecimal(text)) {
        if (addSmallTerm(small->negative != negate, small->units, small->scale))
            return;
    }
    addLargeTerm(text, negate);
}

bool MoneySum::addSmallTerm(bool negative, std::uint64_t units, int scale)
{
    // Rescaling first keeps m_scale the largest scale seen; it leaves the sum's value unchanged
    // even when this term then falls through to addLargeTerm.
    if (scale > m_scale)
        rescale(scale);
    const int shift = m_scale - scale;
    // units * 10^shift must stay below 10^19 to fit 64 bits: "1.23", 123 at scale 2, added to a
    // sum at scale 4 adds 12300.
    if (shift > 19 || units >= powersOfTen[std::size_t(19 - shift)])
        return false;
    addUnits(negative ? m_negative : m_positive, units * powerOfTen(shift));
    return true;
}

void MoneySum::addLargeTerm(QStringView text, bool negate)
{
    Decimal decimal = decimalOf(text);
    if (decimal.scale > m_scale)
        rescale(decimal.scale);
    // The term is padded to the sum's scale; digits 123456789015 at scale 1 are then cut from the
    // right into limbs [456789015, 123].
    decimal.digits.append(std::size_t(m_scale - decimal.scale), '0');

    Magnitude term;
    term.reserve(decimal.digits.size() / limbDigits + 1);
    for (auto end = decimal.digits.size(); end > 0;) {
        const std::size_t begin = end > std::size_t(limbDigits) ? end - limbDigits : 0;
        std::uint32_t limb = 0;
        for (std::size_t i = begin; i < end; ++i)
            limb = limb * 10 + std::uint32_t(decimal.digits[i] - '0');
        term.push_back(limb);
        end = begin;
    }
    trim(term);
    addMagnitude(decimal.negative != negate ? m_negative : m_positive, term);
}

void MoneySum::rescale(int scale)
{
    multiplyByPowerOfTen(m_positive, scale - m_scale);
    multiplyByPowerOfTen(m_negative, scale - m_scale);
    m_scale = scale;
}

void MoneySum::multiplyByPowerOfTen(Magnitude& value, int exponent)
{
    // Nine decimal digits per step keep limb * factor + carry below 2^64; an empty magnitude is
    // zero and stays empty.
    while (exponent > 0 && !value.empty()) {
        const int step = std::min(exponent, limbDigits);
        std::uint64_t factor = 1;
        for (int i = 0; i < step; ++i)
            factor *= 10;
        std::uint64_t carry = 0;
        for (std::uint32_t& limb : value) {
            const std::uint64_t product = std::uint64_t(limb) * factor + carry;
            limb = std::uint32_t(product % limbBase);
            carry = product / limbBase;
        }
        if (carry != 0)
            value.push_back(std::uint32_t(carry));
        exponent -= step;
    }
}

void MoneySum::addMagnitude(Magnitude& sum, const Magnitude& term)
{
    if (sum.size() < term.size())
        sum.resize(term.size(), 0);
    std::uint32_t carry = 0;
    // A limb sum is at most 2 * (10^9 - 1) + 1, which fits 32 bits; the loop stops once the term
    // is used up and no carry is left.
    for (std::size_t i = 0; i < sum.size() && (i < term.size() || carry != 0); ++i) {
        const std::uint32_t limb = sum[i] + carry + (i < term.size() ? term[i] : 0);
        carry = limb >= limbBase ? 1 : 0;
        sum[i] = limb - carry * limbBase;
    }
    if (carry != 0)
        sum.push_back(carry);
}

void MoneySum::addUnits(Magnitude& sum, std::uint64_t units)
{
    // The low limb of what is left is added alone, so a nearly full word never wraps.
    std::uint64_t carry = units;
    for (std::size_t i = 0; carry != 0; ++i) {
        if (i == sum.size())
            sum.push_back(0);
        const std::uint64_t limb = carry % limbBase + sum[i];
        sum[i] = std::uint32_t(limb % limbBase);
        carry = carry / limbBase + limb / limbBase;
    }
}

QString MoneySum::text() const
{
    const int order = compare(m_positive, m_negative);
    // Equal halves give "0" directly, so a zero result never carries a minus sign.
    if (order == 0)
        return QStringLiteral("0");
    const bool negative = order < 0;
    std::string digits =
        digitsOf(negative ? difference(m_negative, m_positive) : difference(m_positive, m_negative));
    // Short digits get leading zeros so one whole digit remains: 5 at scale 3 becomes "0005", read
    // as 0.005.
    if (digits.size() <= std::size_t(m_scale))
        digits.insert(0, std::size_t(m_scale) + 1 - digits.size(), '0');
    std::string whole = digits.substr(0, digits.size() - std::size_t(m_scale));
    std::string fraction = digits.substr(whole.size());
    // Trailing zeros go: 1050 at scale 3 reads "1.05", and 1000 reads "1".
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    std::string text = negative ? "-" : "";
    text += whole;
    if (!fraction.empty())
        text += '.' + fraction;
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

QString sumText(QStringView first, QStringView second)
{
    MoneySum sum;
    sum.add(first);
    sum.add(second);
    return sum.text();
}

QString differenceText(QStringView first, QStringView second)
{
    MoneySum sum;
    sum.add(first);
    sum.subtract(second);
    return sum.text();
}
