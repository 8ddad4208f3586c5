#pragma once

#include "localdatetime.h"

#include <QString>
#include <QStringView>

#include <optional>

// The one text form of dates and amounts that grids show, find conditions compare and totals
// parse back.
//
// Dates: "yyyy-MM-dd" for a date without time of day, "yyyy-MM-dd HH:mm:ss" otherwise. The width is
// fixed, so a day's text starts the text of every value on that day and stands inside no other
// day's text.
//
// Numbers: the shortest fixed-notation text that reads back to the same value, never an exponent.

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
// The single-precision value nearest to a number, held at the largest finite single value at most.
float toSingle(double value);
