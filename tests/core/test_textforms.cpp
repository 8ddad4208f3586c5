/*
 * Checks the text forms of dates and numbers. dateToText writes a LocalDateTime as fixed-width
 * year-month-day text, adding a time only when there is one, and textToDate reads it back and
 * refuses any other layout. Serial day numbers and clamping to the supported range are also
 * covered. numberToText must give text without an exponent that textToNumber reads back to the
 * same float or double. amountToText must show each double as its shortest fixed text, and
 * amountUnits, where it answers, must give the units of that same text, with forEachAmount
 * producing the values for each row.
 */
#include "localdatetime.h"
#include "textforms.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace {

// Where the values of a test row come from.
enum class AmountFamily {
    Cents,
    // Each cent rounded to the nearest single and widened back to a double.
    SingleCents,
    // Quarters and eighths held exactly by a single, over the ranges walked in forEachAmount.
    QuartersAndEighthsThatAreSingles,
    RandomDecimals,
    RandomSingles,
    RandomDoubles,
    PowersOfTwo,
    // Hand-picked values: both zeros, values that are not finite, single and double limits, and
    // integers around 2^24 and 2^53.
    Extremes,
    ManyDecimals
};

// The definition: an amount shows its double's shortest fixed text, whatever other precision the
// value happens to fit; zero and what is no finite number show "0".
QString definedAmountText(double value)
{
    // -0.0 compares equal to 0, so both zeros show "0" and never "-0".
    if (!std::isfinite(value) || value == 0)
        return QStringLiteral("0");
    // The longest fixed text is under 330 characters: 309 digits for the largest double, or "0."
    // and 323 zeros before the 5 of the smallest subnormal, plus a sign.
    std::array<char, 400> buffer{};
    char* const first = buffer.data();
    // With no precision given, std::to_chars in fixed format writes the fewest digits that read
    // back to the same double.
    const auto result = std::to_chars(first, first + buffer.size(), value, std::chars_format::fixed);
    return QString::fromLatin1(first, result.ptr - first);
}

// Units written out as a plain decimal text.
QString textOfUnits(const AmountUnits& amount)
{
    // Padding to scale + 1 digits keeps a leading zero: units 5 at scale 3 pad to 0005, and the
    // point then gives 0.005.
    QString digits = QString::number(amount.units).rightJustified(amount.scale + 1, u'0');
    if (amount.scale > 0)
        digits.insert(digits.size() - amount.scale, u'.');
    // The sign is dropped when units are zero, so a negative zero shows "0" as the definition
    // does.
    return (amount.negative && amount.units != 0 ? QStringLiteral("-") : QString()) + digits;
}

double randomDouble(int lowestExponent, int highestExponent)
{
    auto* random = QRandomGenerator::global();
    // The top 53 bits of a 64-bit draw divided by 2^53 give a mantissa in [0, 1) with every bit
    // random.
    const double mantissa = double(random->generate64() >> 11) / double(std::uint64_t(1) << 53);
    // The exponent is drawn inclusively from lowestExponent to highestExponent, because bounded()
    // excludes its upper end.
    return std::ldexp(mantissa, random->bounded(lowestExponent, highestExponent + 1));
}

void forEachAmount(AmountFamily family, const std::function<void(double)>& check)
{
    auto* random = QRandomGenerator::global();
    switch (family) {
    case AmountFamily::Cents:
        // 20000001 values from 0 to 200000.00 in steps of one cent.
        for (std::int64_t cents = 0; cents <= 20000000; ++cents)
            check(double(cents) / 100.0);
        break;
    case AmountFamily::SingleCents:
        for (std::int64_t cents = 0; cents <= 20000000; ++cents)
            check(double(static_cast<float>(double(cents) / 100.0)));
        break;
    case AmountFamily::QuartersAndEighthsThatAreSingles:
        // Typed amounts that are exactly single-precision values and have a shorter single text.
        for (std::int64_t quarters = 4 * 1048576; quarters <= 4 * (1048576 + 262144); ++quarters)
            check(double(quarters) / 4.0);
        for (std::int64_t quarters = 4 * (4194304 - 262144); quarters <= 4 * 4194304; ++quarters)
            check(double(quarters) / 4.0);
        // Singles in [2^18, 2^19) lie 1/32 apart, so each eighth there is exact too.
        for (std::int64_t eighths = 8 * 262144; eighths <= 8 * 524288; ++eighths)
            check(double(eighths) / 8.0);
        break;
    case AmountFamily::RandomDecimals:
        for (int i = 0; i < 1000000; ++i) {
            // An integer below 10^15 divided by a power of ten from 1 to 10^9 gives up to 15
            // significant digits with up to nine decimals.
            const double typed =
                double(random->bounded(quint64(1000000000000000))) / std::pow(10.0, random->bounded(0, 10));
            check(typed);
            check(double(static_cast<float>(typed)));
        }
        break;
    case AmountFamily::RandomSingles:
        for (int i = 0; i < 1000000; ++i) {
            // Any 32-bit pattern is taken as a single, so subnormals and the full exponent range
            // turn up; infinities and NaN are skipped.
            const auto single = std::bit_cast<float>(random->generate());
            if (std::isfinite(single))
                check(single);
        }
        break;
    case AmountFamily::RandomDoubles:
        for (int i = 0; i < 1000000; ++i) {
            check(randomDouble(-80, 80));
            const auto any = std::bit_cast<double>(random->generate64());
            // Raw 64-bit patterns are kept only below 1e30 in magnitude, which discards NaN and
            // infinities as well.
            if (std::fabs(any) < 1e30)
                check(any);
        }
        break;
    case AmountFamily::PowersOfTwo:
        // Every double power of two, from the smallest subnormal 2^-1074 up to 2^1023, is checked
        // along with its neighbours on both sides.
        for (int exponent = -1074; exponent <= 1023; ++exponent) {
            const double power = std::ldexp(1.0, exponent);
            // Rounding to a single gives infinity above the single range and 0 far below it, so
            // the single neighbours there are the largest single or the smallest subnormal single.
            const auto single = static_cast<float>(power);
            for (const double value :
                 {power, std::nextafter(power, 0.0), std::nextafter(power, 1e308),
                  double(std::nextafter(single, 0.0f)), double(std::nextafter(single, 1e38f))})
                check(value);
        }
        break;
    case AmountFamily::Extremes:
        for (const double value : {0.0,
                                   -0.0,
                                   std::numeric_limits<double>::infinity(),
                                   std::numeric_limits<double>::quiet_NaN(),
                                   double(std::numeric_limits<float>::max()),
                                   double(std::nextafter(std::numeric_limits<float>::max(), 0.0f)),
                                   std::nextafter(double(std::numeric_limits<float>::max()), 1e308),
                                   double(std::numeric_limits<float>::denorm_min()),
                                   double(std::numeric_limits<float>::min()),
                                   std::numeric_limits<double>::max(),
                                   std::numeric_limits<double>::denorm_min(),
                                   std::numeric_limits<double>::min(),
                                   1e15,
                                   999999999999999.99,
                                   9007199254740991.0,
                                   9007199254740993.0,
                                   1e18,
                                   999999999999999999.0,
                                   1e19,
                                   16777217.0,
                                   16777216.5})
            check(value);
        break;
    case AmountFamily::ManyDecimals:
        for (int digits = 1; digits <= 25; ++digits) {
            // Powers of ten from 10^-1 to 10^-25 and their nearest singles need long fixed texts.
            check(std::pow(10.0, -digits));
            check(double(static_cast<float>(std::pow(10.0, -digits))));
        }
        for (int i = 1; i < 100000; ++i) {
            check(1.0 / i);
            check(double(i) * 1e-7);
            check(12345.0 + double(i) / 1000003.0);
            check(double(static_cast<float>(1.0 / i)));
        }
        break;
    }
}

} // namespace

// Registering AmountFamily lets it be a test-data column and be read with QFETCH.
Q_DECLARE_METATYPE(AmountFamily)

class TestTextForms final : public QObject
{
    Q_OBJECT

private slots:
    void datesRenderInFixedWidth_data();
    void datesRenderInFixedWidth();
    void dateTextsReadBackExactly();
    void aDayTextStartsEveryValueOfThatDayAndNoOtherDay();
    void malformedDateTextsAreRejected_data();
    void malformedDateTextsAreRejected();
    void dayCountsAreCalendarArithmetic();
    void serialDaysAndClamping();
    void singlesRoundTripThroughTheirText();
    void doublesRoundTripThroughTheirText();
    void numbersNeverUseAnExponent_data();
    void numbersNeverUseAnExponent();
    void textToNumberReadsOnlyWholeNumbers_data();
    void textToNumberReadsOnlyWholeNumbers();
    void amountsShowAndSumAsTheShortestFixedTextOfTheirDouble_data();
    void amountsShowAndSumAsTheShortestFixedTextOfTheirDouble();
};

void TestTextForms::datesRenderInFixedWidth_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("text");
    // A time of exactly midnight is written as the day alone, in 10 characters.
    QTest::newRow("day only") << QDate(2026, 1, 1) << QTime(0, 0) << "2026-01-01";
    QTest::newRow("with time") << QDate(2026, 1, 10) << QTime(9, 5, 7) << "2026-01-10 09:05:07";
    QTest::newRow("one second") << QDate(2026, 12, 31) << QTime(0, 0, 1) << "2026-12-31 00:00:01";
    // The year is zero-padded to four digits.
    QTest::newRow("year 100") << QDate(100, 1, 1) << QTime(0, 0) << "0100-01-01";
    QTest::newRow("before 1899-12-30") << QDate(1899, 12, 29) << QTime(6, 0) << "1899-12-29 06:00:00";
    QTest::newRow("year 9999") << QDate(9999, 12, 31) << QTime(23, 59, 59) << "9999-12-31 23:59:59";
}

void TestTextForms::datesRenderInFixedWidth()
{
    QFETCH(QDate, date);
    QFETCH(QTime, time);
    QFETCH(QString, text);
    // Building, writing, reading back and taking the first 10 characters must all agree, so the
    // day text is a prefix of the full text.
    const LocalDateTime value = LocalDateTime::fromDate(date, time);
    QCOMPARE(dateToText(value), text);
    QCOMPARE(value.date(), date);
    QCOMPARE(value.time(), time);
    QCOMPARE(textToDate(text), value);
    QCOMPARE(dayToText(value), text.left(10));
}

void TestTextForms::dateTextsReadBackExactly()
{
    auto* random = QRandomGenerator::global();
    const std::int64_t low = LocalDateTime::minimum().seconds();
    const std::int64_t high = LocalDateTime::maximum().seconds();
    for (int i = 0; i < 20000; ++i) {
        // The draw falls anywhere between the minimum and the maximum, in whole seconds.
        std::int64_t seconds = low + static_cast<std::int64_t>(random->bounded(1.0) * double(high - low));
        if (i % 2 == 0)
            seconds -= ((seconds % 86400) + 86400) % 86400; // a day without time of day
        const auto value = LocalDateTime::fromSeconds(seconds);
        const CivilDate civil = value.civilDate();
        // civilDate must name the same calendar day as QDate.
        QCOMPARE(QDate(static_cast<int>(civil.year), civil.month, civil.day), value.date());
        const QString text = dateToText(value);
        QCOMPARE(textToDate(text), value);
        // Full text is 19 characters and a day alone is 10, so the two forms cannot be confused.
        QCOMPARE(text.size(), value.hasTimeOfDay() ? 19 : 10);
    }
}

void TestTextForms::aDayTextStartsEveryValueOfThatDayAndNoOtherDay()
{
    // The 1st must not begin the 10th, and no day may stand inside another day's text.
    const LocalDateTime first = LocalDateTime::fromDate(QDate(2026, 1, 1));
    const QString firstText = dateToText(first);
    // The loop covers 400 days either side of the first day at three times of day. Only the first
    // day itself may contain or begin with its own text.
    for (int offset = -400; offset <= 400; ++offset) {
        const LocalDateTime other = first.addDays(offset);
        for (const QTime& time : {QTime(0, 0), QTime(10, 1, 1), QTime(23, 59, 59)}) {
            const QString otherText = dateToText(LocalDateTime::fromDate(other.date(), time));
            QCOMPARE(otherText.contains(firstText), offset == 0);
            QCOMPARE(otherText.startsWith(firstText), offset == 0);
        }
    }
}

void TestTextForms::malformedDateTextsAreRejected_data()
{
    QTest::addColumn<QString>("text");
    // These rows refuse a missing zero pad, another separator, an impossible day, hour 24, a T
    // separator, year 99, blanks around the text and missing seconds.
    for (const char* text :
         {"", "2026-1-1", "2026/01/01", "2026-02-30", "2026-01-01 24:00:00", "2026-01-01T10:00:00",
          "0099-12-31", "abcd-ef-gh", "2026-01-01 ", " 2026-01-01", "2026-01-01 10:00"})
        QTest::newRow(text[0] ? text : "empty") << QString::fromLatin1(text);
}

void TestTextForms::malformedDateTextsAreRejected()
{
    QFETCH(QString, text);
    QVERIFY(!textToDate(text).has_value());
}

void TestTextForms::dayCountsAreCalendarArithmetic()
{
    // Across the end of daylight saving time in Berlin a day is still a whole day.
    const auto start = LocalDateTime::fromDate(QDate(2026, 3, 28), QTime(12, 0));
    const auto end = LocalDateTime::fromDate(QDate(2026, 3, 30), QTime(12, 0));
    QCOMPARE(start.wholeDaysTo(end), 2);
    // daysTo counts calendar days, so both days are whole even across the clock change.
    QCOMPARE(start.daysTo(end), 2.0);
    // The end's earlier time of day does not reach its own day; truncation is toward zero.
    const auto earlierTime = LocalDateTime::fromDate(QDate(2026, 3, 5), QTime(10, 0));
    const auto startAt15 = LocalDateTime::fromDate(QDate(2026, 3, 1), QTime(15, 0));
    // From day 1 at 15:00 to day 5 at 10:00 is 3 days and 19 hours, so the result is 3. The other
    // way it is -3, because the count truncates toward zero.
    QCOMPARE(startAt15.wholeDaysTo(earlierTime), 3);
    QCOMPARE(earlierTime.wholeDaysTo(startAt15), -3);
    QCOMPARE(start.addDays(-1).date(), QDate(2026, 3, 27));
    QCOMPARE(start.dayOnly().time(), QTime(0, 0));
    QVERIFY(start < end);
}

void TestTextForms::serialDaysAndClamping()
{
    // A default value is serial day zero.
    QCOMPARE(LocalDateTime().date(), QDate(1899, 12, 30));
    // For a negative serial, the whole part picks the day and the size of the fraction picks the
    // time. So -1.25 is the day before day zero at 06:00, not two days before at 18:00.
    QCOMPARE(dateToText(LocalDateTime::fromSerialDays(-1.25)), QStringLiteral("1899-12-29 06:00:00"));
    QCOMPARE(dateToText(LocalDateTime::fromSerialDays(46023.5)), QStringLiteral("2026-01-01 12:00:00"));
    // Out-of-range serials and values land exactly on the minimum or maximum.
    QCOMPARE(LocalDateTime::fromSerialDays(-1e9), LocalDateTime::minimum());
    QCOMPARE(LocalDateTime::fromDate(QDate(50, 1, 1)).clamped(), LocalDateTime::minimum());
    QCOMPARE(LocalDateTime::fromSeconds(LocalDateTime::maximum().seconds() + 99).clamped(),
             LocalDateTime::maximum());
}

void TestTextForms::singlesRoundTripThroughTheirText()
{
    auto* random = QRandomGenerator::global();
    for (int i = 0; i < 200000; ++i) {
        // Copying 32 random bits into a float covers every finite single, including subnormals.
        std::uint32_t bits = random->generate();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value))
            continue;
        const QString text = numberToText(value);
        // The text is read as a double and narrowed back, which must give the very same single.
        QCOMPARE(static_cast<float>(textToNumber(text)), value);
        // The pattern allows no exponent, no leading zero before other digits and no trailing zero
        // after the point.
        static const QRegularExpression plainDecimal(QStringLiteral("^-?(0|[1-9][0-9]*)(\\.[0-9]*[1-9])?$"));
        QVERIFY2(plainDecimal.match(text).hasMatch(), qPrintable(text));
    }
    QCOMPARE(numberToText(0.1f), QStringLiteral("0.1"));
    QCOMPARE(numberToText(100000.0f), QStringLiteral("100000"));
    // Negative zero shows as plain "0".
    QCOMPARE(numberToText(-0.0f), QStringLiteral("0"));
    QCOMPARE(numberToText(12.5f), QStringLiteral("12.5"));
}

void TestTextForms::doublesRoundTripThroughTheirText()
{
    auto* random = QRandomGenerator::global();
    for (int i = 0; i < 200000; ++i) {
        const std::uint64_t bits = random->generate64();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        // Only magnitudes up to 1e30 are sampled.
        if (!std::isfinite(value) || std::fabs(value) > 1e30)
            continue;
        QCOMPARE(textToNumber(numberToText(value)), value);
    }
    // Sums of amounts, as the summaries add them, come back exactly.
    double sum = 0;
    for (int i = 0; i < 1000; ++i) {
        // The running sum is re-read through its text each step, as stored summaries are, and then
        // gains a single-precision product. The check is that the new sum also survives its own
        // text.
        sum = textToNumber(numberToText(sum)) + static_cast<double>(0.1f * static_cast<float>(i));
        QCOMPARE(textToNumber(numberToText(sum)), sum);
    }
}

void TestTextForms::numbersNeverUseAnExponent_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("large") << 1e20 << "100000000000000000000";
    // Small values come out in full decimals rather than as 1e-07.
    QTest::newRow("small") << 1e-7 << "0.0000001";
    QTest::newRow("negative") << -2.5 << "-2.5";
    QTest::newRow("whole") << 250.0 << "250";
}

void TestTextForms::numbersNeverUseAnExponent()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(numberToText(value), text);
}

void TestTextForms::textToNumberReadsOnlyWholeNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("plain") << "12.5" << 12.5;
    // Blanks around the number and a plus sign are accepted here, unlike typedAmount.
    QTest::newRow("blanks around") << "  7 " << 7.0;
    QTest::newRow("plus sign") << "+3" << 3.0;
    QTest::newRow("negative") << "-0.25" << -0.25;
    QTest::newRow("letters") << "abc" << 0.0;
    // The whole text must be a number: a valid prefix followed by letters gives 0, not 12.
    QTest::newRow("trailing letters") << "12abc" << 0.0;
    QTest::newRow("empty") << "" << 0.0;
    // A value too large to hold and a NaN both give 0 rather than a non-finite number.
    QTest::newRow("infinite") << "1e400" << 0.0;
    QTest::newRow("not a number") << "nan" << 0.0;
    QTest::newRow("chinese digits") << "十二" << 0.0;
}

void TestTextForms::textToNumberReadsOnlyWholeNumbers()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    QCOMPARE(textToNumber(text), value);
}

void TestTextForms::amountsShowAndSumAsTheShortestFixedTextOfTheirDouble_data()
{
    QTest::addColumn<AmountFamily>("family");
    // Whether every value of the row must be worked out without its text.
    QTest::addColumn<bool>("allQuick");
    QTest::newRow("every cent to 200000") << AmountFamily::Cents << true;
    QTest::newRow("the single nearest each cent to 200000") << AmountFamily::SingleCents << true;
    QTest::newRow("quarters at both ends of 2^20 to 2^22, eighths from 2^18 to 2^19")
        << AmountFamily::QuartersAndEighthsThatAreSingles << true;
    QTest::newRow("random decimals of up to 15 digits") << AmountFamily::RandomDecimals << true;
    QTest::newRow("random singles") << AmountFamily::RandomSingles << false;
    QTest::newRow("random doubles over many magnitudes") << AmountFamily::RandomDoubles << false;
    QTest::newRow("powers of two and their neighbours") << AmountFamily::PowersOfTwo << false;
    QTest::newRow("zero, no number, the largest and the smallest") << AmountFamily::Extremes << false;
    QTest::newRow("values needing many decimals") << AmountFamily::ManyDecimals << false;
}

void TestTextForms::amountsShowAndSumAsTheShortestFixedTextOfTheirDouble()
{
    QFETCH(AmountFamily, family);
    QFETCH(bool, allQuick);
    int checked = 0;
    int slow = 0;
    QString firstFailure;
    forEachAmount(family, [&](double value) {
        // Each value is checked with both signs, so every family covers negatives as well.
        for (const double signed_ : {value, -value}) {
            ++checked;
            const QString defined = definedAmountText(signed_);
            const QString text = amountToText(signed_);
            // Only the first mismatch is kept and reported once at the end, so tens of millions of
            // values finish without one failure per value.
            if (firstFailure.isEmpty() && text != defined)
                firstFailure = QStringLiteral("%1 shows %2, not %3")
                                   .arg(QString::number(signed_, 'g', 17), text, defined);
            // The quick way, where it answers, gives the units of that very text.
            const auto units = amountUnits(signed_);
            // amountUnits may return nothing; those values are counted as going through their
            // text.
            if (!units)
                ++slow;
            else if (firstFailure.isEmpty() && textOfUnits(*units) != defined)
                firstFailure = QStringLiteral("%1 sums as %2, not %3")
                                   .arg(QString::number(signed_, 'g', 17), textOfUnits(*units), defined);
        }
    });
    QVERIFY2(firstFailure.isEmpty(), qPrintable(firstFailure));
    QVERIFY(checked > 0);
    // For rows marked all quick, not a single value may need its text.
    if (allQuick)
        QCOMPARE(slow, 0);
    // The counts are printed for every row, showing how many values took the text path.
    qDebug("%d values, %d through their text", checked, slow);
}

QTEST_GUILESS_MAIN(TestTextForms)
#include "test_textforms.moc"
