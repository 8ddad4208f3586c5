#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <vector>

// The exact decimal sum of amounts as the grids show them: ten times "0.1" is "1", not the binary
// floating-point sum "1.0000001". Any number of digits, so two huge amounts never make "inf".
class MoneySum final
{
public:
    // Adds or takes away the number a text reads as; a text that is no number counts as 0.
    void add(QStringView text);
    void subtract(QStringView text);
    // Adds an amount as the program shows it: the same as adding amountToText(value).
    void addAmount(double value);
    // Plain decimal text: no exponent, trailing zeros dropped, "0" for zero, "-" before a negative.
    QString text() const;

private:
    // A non-negative whole number in base 10^9, least significant limb first.
    using Magnitude = std::vector<std::uint32_t>;

    void addTerm(QStringView text, bool negate);
    // Adds a whole number of 10^-scale units; false, adding nothing, when at the sum's scale it
    // would have more than 19 digits.
    bool addSmallTerm(bool negative, std::uint64_t units, int scale);
    void addLargeTerm(QStringView text, bool negate);
    void rescale(int scale);
    static void multiplyByPowerOfTen(Magnitude& value, int exponent);
    static void addMagnitude(Magnitude& sum, const Magnitude& term);
    static void addUnits(Magnitude& sum, std::uint64_t units);

    // The positive and the negative terms apart, each in units of 10^-m_scale; they meet only
    // in text().
    Magnitude m_positive;
    Magnitude m_negative;
    int m_scale = 0;
};

// The exact sum and difference of two number texts, in MoneySum's text form.
QString sumText(QStringView first, QStringView second);
QString differenceText(QStringView first, QStringView second);
