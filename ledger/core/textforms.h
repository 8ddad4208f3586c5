#pragma once

#include "localdatetime.h"

#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

// The one text form of dates and amounts that grids show, find conditions compare and totals
// parse back.
//
// Dates: "yyyy-MM-dd" for a date without time of day, "yyyy-MM-dd HH:mm:ss" otherwise. The width is
// fixed, so a day's text starts the text of every value on that day and stands inside no other
// day's text.
//
// Numbers: the shortest fixed-notation text that reads back to the same value, never an exponent.
//
// Amounts are held in double precision and show their double's shortest text, so what was typed is
// what is shown and summed: 1048576.25 stays 1048576.25, 200000.01 keeps its cents.

QString dateToText(const LocalDateTime& value);
// The day alone, whatever the time of day.
QString dayToText(const LocalDateTime& value);
// Reads both date forms back; nothing else is a date.
std::optional<LocalDateTime> textToDate(QStringView text);

QString numberToText(float value);
QString numberToText(double value);
// The number a text reads as: surrounding blanks are ignored, and a text that is not a finite
// decimal number reads as 0.
double textToNumber(QStringView text);
// The text an amount is shown in; a value that is no finite number shows as 0.
QString amountToText(double value);
// An amount's text as a whole number of 10^-scale units: "-12.5" is 125 units at scale 1.
struct AmountUnits
{
    bool negative = false;
    std::uint64_t units = 0;
    int scale = 0;
};
// The units of amountToText(value), worked out exactly from the value's binary form without making
// the text, at a fraction of the text's cost: long sums of amounts go this way. Nothing when the
// text would have more than 18 digits or the quick way cannot be sure (a value halfway between two
// candidates); the text then tells.
std::optional<AmountUnits> amountUnits(double value);
// The amount a typed text stands for, the one check of every place an amount is typed: an
// optional sign, at least one digit and at most one point, nothing else (no blanks, no exponent, no
// thousands separators), below 10^15 in size however long the text. Full-width digits, point and
// signs, as an input method types them in full-width mode, read as their ASCII forms. Anything
// else is no amount.
std::optional<double> typedAmount(QStringView text);
// The largest amount a ledger takes: whole units stay exact in double precision well below it.
inline constexpr double largestAmount = 1e15;

// Walks a number text in plain decimal form (an optional sign, digits with at most one point),
// handing each digit to `onDigit`, which may stop the walk by returning false. False when the
// text is not in that form or the walk was stopped.
template <typename OnDigit>
bool walkPlainDecimal(QStringView text, bool& negative, int& scale, OnDigit onDigit)
{
    qsizetype i = 0;
    negative = false;
    scale = 0;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    bool point = false;
    bool anyDigit = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c >= u'0' && c <= u'9') {
            anyDigit = true;
            if (!onDigit(char(c.unicode())))
                return false;
            if (point)
                ++scale;
        } else if (c == u'.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return anyDigit;
}
