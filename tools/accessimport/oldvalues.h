#pragma once

#include <QByteArrayView>
#include <QString>
#include <cstdint>

// The stored forms of an old ledger's values, read the way the old program read them rather
// than through libmdb's text forms, which lose digits, dates and characters.
namespace OldValues {

// A single-precision amount as the double of the text the old program showed for it: its shortest
// single-precision text (the single nearest 0.1 becomes 0.1, 1002509.25 stays 1002509.25).
double amountOfSingle(float value);
// A currency value (ten-thousandths as a 64-bit whole number) as the double of its decimal text.
double amountOfCurrency(std::int64_t tenThousandths);
// A scaled decimal: 17 stored bytes (a sign byte and a 128-bit whole number as four 32-bit words,
// the most significant first) with its scale, as the double of its decimal text.
double amountOfDecimal(QByteArrayView stored, int scale);

// A text field of a Jet 4 file: UTF-16LE, or the compressed form that starts with FF FE and
// switches between one byte (basic Latin) and two bytes per unit at every zero byte.
QString jet4Text(QByteArrayView stored);
// Whether every byte of a text reads as GBK: ASCII, or a lead byte 81-FE followed by a trail byte
// 40-7E or 80-FE.
bool isGbk(QByteArrayView stored);

} // namespace OldValues
