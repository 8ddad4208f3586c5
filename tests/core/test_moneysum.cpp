/*
 * Checks exact decimal arithmetic on money. MoneySum takes terms as text through add() or as
 * doubles through addAmount(), and text() gives the running total as a plain decimal without
 * trailing zeros. sumText and differenceText do the same arithmetic on two texts. amountToText
 * shows a stored double as the text that gets summed, and typedAmount decides which typed strings
 * become an amount at all. The rows aim at cases that binary floating point gets wrong: tenths,
 * cents beyond single precision, totals wider than a 64-bit word, and very large or very long
 * numbers.
 */
#include "moneysum.h"
#include "textforms.h"

#include <QTest>
#include <cmath>
#include <limits>

class TestMoneySum final : public QObject
{
    Q_OBJECT

private slots:
    void sumsAreExactDecimals_data();
    void sumsAreExactDecimals();
    void manyAmountsAddWithoutNoise();
    void differences_data();
    void differences();
    void amountsAddAsTheyShow_data();
    void amountsAddAsTheyShow();
    void amountsShowWhatWasStored_data();
    void amountsShowWhatWasStored();
    void typedAmounts_data();
    void typedAmounts();
};

void TestMoneySum::sumsAreExactDecimals_data()
{
    QTest::addColumn<QStringList>("terms");
    QTest::addColumn<QString>("sum");
    QTest::newRow("nothing") << QStringList{} << "0";
    // Ten terms of 0.1 must give exactly 1; summed as binary doubles they come to
    // 0.9999999999999999.
    QTest::newRow("ten tenths") << QStringList(10, QStringLiteral("0.1")) << "1";
    QTest::newRow("0.1 + 0.2") << QStringList{"0.1", "0.2"} << "0.3";
    QTest::newRow("mixed signs and zero") << QStringList{"12.5", "-0.25", "0", "-12.25", "3"} << "3";
    QTest::newRow("to exactly zero") << QStringList{"0.1", "-0.1"} << "0";
    QTest::newRow("negative result") << QStringList{"0.05", "-1"} << "-0.95";
    QTest::newRow("only small") << QStringList{"0.001", "0.002"} << "0.003";
    QTest::newRow("trailing zeros dropped") << QStringList{"1.50", "2.50"} << "4";
    // 123456789012345678 + 0.000001 - 0.000002 needs 24 significant digits, more than a double
    // holds, so only an exact sum yields the trailing 999999.
    QTest::newRow("wide apart") << QStringList{"123456789012345678", "0.000001", "-0.000002"}
                                << "123456789012345677.999999";
    QTest::newRow("many decimals") << QStringList{"0.0000000000000000000001", "1"}
                                   << "1.0000000000000000000001";
    // Above 131072, that is 2^17, singles lie 1/64 apart, so single precision cannot hold these
    // cents.
    QTest::newRow("cents above 131072") << QStringList{"200000.01", "0.01"} << "200000.02";
    // Two of the largest single-precision amounts: no "inf".
    QTest::newRow("huge") << QStringList(2, numberToText(std::numeric_limits<float>::max()))
                          << "680564693277057719623408366969033850880";
    // Terms without a number add nothing, giving 0 + 0 + 2.
    QTest::newRow("empty and no number count as 0") << QStringList{"", "abc", "2"} << "2";
    // Twenty terms of 18 digits outgrow a machine word: the running sum must carry on exactly.
    QTest::newRow("many terms of 18 digits")
        << (QStringList(20, QStringLiteral("999999999999999999"))
            << QStringLiteral("-999999999999999999") << QStringLiteral("0.5"))
        << "18999999999999999981.5";
    // Terms that fill most of a machine word, added to large limbs, must not wrap.
    QTest::newRow("a nearly full word folded into large limbs")
        << (QStringList{"10000000000000000001"} << QStringList(18, QStringLiteral("999999999999999999"))
                                                << QStringLiteral("446744073709551633"))
        << "28446744073709551616";
    // Blanks around a term, a plus sign and an exponent are all read by add(): 1.5 + 2 + 100 =
    // 103.5. typedAmount refuses blanks and exponents.
    QTest::newRow("other number forms") << QStringList{" 1.5 ", "+2", "1e2"} << "103.5";
    // A limb that fills to exactly the base carries into the next one.
    QTest::newRow("a carry that fills a limb exactly")
        << QStringList{"999999999.0000000000000000001", "0.9999999999999999999"} << "1000000000";
}

void TestMoneySum::sumsAreExactDecimals()
{
    QFETCH(QStringList, terms);
    QFETCH(QString, sum);
    // A fresh MoneySum shows "0", as the "nothing" row checks.
    MoneySum total;
    for (const QString& term : terms)
        total.add(term);
    QCOMPARE(total.text(), sum);
}

void TestMoneySum::manyAmountsAddWithoutNoise()
{
    // 69015.70 over three years of daily amounts, whose binary sum shows noise.
    MoneySum total;
    // The same amounts are summed in binary alongside, only to show that the exact total differs
    // from the binary one.
    double binary = 0;
    // Days 0, 3, ..., 1092 give 365 terms of 63.03, and the other 730 days give 63.02, so the
    // total is 23005.95 + 46004.60 = 69010.55.
    for (int day = 0; day < 1095; ++day) {
        const QString amount = day % 3 == 0 ? QStringLiteral("63.03") : QStringLiteral("63.02");
        total.add(amount);
        binary += textToNumber(amount);
    }
    QCOMPARE(total.text(), QStringLiteral("69010.55"));
    QVERIFY(numberToText(binary) != total.text()); // the noise this avoids
}

void TestMoneySum::differences_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("difference");
    QTest::newRow("income minus expense") << "0.3"
                                          << "0.1"
                                          << "0.2";
    QTest::newRow("negative") << "0.1"
                              << "0.3"
                              << "-0.2";
    QTest::newRow("minus a negative") << "1"
                                      << "-2.5"
                                      << "3.5";
    QTest::newRow("empty side") << ""
                                << "3.5"
                                << "-3.5";
    QTest::newRow("equal") << "7.25"
                           << "7.25"
                           << "0";
}

void TestMoneySum::differences()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, difference);
    QCOMPARE(differenceText(first, second), difference);
    // Adding the second value back to the difference must restore the first. An empty first value
    // reads as 0, so the "empty side" row expects "0" rather than an empty text.
    QCOMPARE(sumText(difference, second), textToNumber(first) == 0 ? QStringLiteral("0") : first);
}

void TestMoneySum::amountsAddAsTheyShow_data()
{
    QTest::addColumn<QList<double>>("amounts");
    QTest::addColumn<QString>("sum");
    constexpr double infinity = std::numeric_limits<double>::infinity();
    const double largestSingle = std::numeric_limits<float>::max();
    QTest::newRow("cents") << QList<double>{0.01, 0.02, 12.34, 200000.01} << "200012.38";
    QTest::newRow("values that happen to be single-precision add every digit they hold")
        << QList<double>{double(0.1f), double(12345.67f), double(200000.01f)} << "212345.78554687649011612";
    QTest::newRow("typed amounts that are exactly single-precision")
        << QList<double>{1048576.25, -1048576.75, 317952.625, 4194303.75} << "4512255.875";
    // -0.0 adds like 0, and -0.001 keeps three decimals: -2.5 + 1.25 - 0.001 = -1.251.
    QTest::newRow("signs and zero") << QList<double>{-2.5, 0.0, -0.0, 1.25, -0.001} << "-1.251";
    QTest::newRow("scales growing") << QList<double>{5, 0.5, 0.0625, 1e-7, 123456789012.25}
                                    << "123456789017.8125001";
    QTest::newRow("no finite number counts as 0")
        << QList<double>{infinity, -infinity, std::numeric_limits<double>::quiet_NaN(), 3} << "3";
    QTest::newRow("more than 18 digits")
        << QList<double>{1e20, 1e-25, 1} << "100000000000000000001.0000000000000000000000001";
    QTest::newRow("largest single twice")
        << QList<double>{largestSingle, largestSingle} << "680564693277057719623408366969033850880";
    QTest::newRow("a long fraction, then a large whole")
        << QList<double>{0.12345678901234568, 1e15, 1.0 / 3} << "1000000000000000.45679012234567898";
}

void TestMoneySum::amountsAddAsTheyShow()
{
    QFETCH(QList<double>, amounts);
    QFETCH(QString, sum);
    MoneySum byValue;
    MoneySum byText;
    // Each amount goes in both as a double and as the text amountToText shows for it. The two
    // totals must agree, so the shown amounts sum to what they show.
    for (const double amount : amounts) {
        byValue.addAmount(amount);
        byText.add(amountToText(amount));
    }
    QCOMPARE(byValue.text(), sum);
    QCOMPARE(byText.text(), sum);
}

void TestMoneySum::amountsShowWhatWasStored_data()
{
    QTest::addColumn<double>("stored");
    QTest::addColumn<QString>("text");
    QTest::newRow("typed 200000.01") << 200000.01 << "200000.01";
    QTest::newRow("typed 0.1") << 0.1 << "0.1";
    // A value that happens to be a single-precision value is a double like any other.
    QTest::newRow("the single nearest 0.1") << double(0.1f) << "0.10000000149011612";
    QTest::newRow("the single nearest 200000.01") << double(200000.01f) << "200000.015625";
    QTest::newRow("the single nearest 12345.67") << double(12345.67f) << "12345.669921875";
    QTest::newRow("typed 1048576.25") << 1048576.25 << "1048576.25";
    QTest::newRow("typed 1048603.75") << 1048603.75 << "1048603.75";
    QTest::newRow("typed -1048576.75") << -1048576.75 << "-1048576.75";
    QTest::newRow("typed 317952.625") << 317952.625 << "317952.625";
    QTest::newRow("typed 4194303.75") << 4194303.75 << "4194303.75";
    QTest::newRow("whole") << 100000.0 << "100000";
    QTest::newRow("negative") << -2.5 << "-2.5";
    // A value that is not finite shows as "0", matching how the sums treat it.
    QTest::newRow("not finite") << std::numeric_limits<double>::infinity() << "0";
}

void TestMoneySum::amountsShowWhatWasStored()
{
    QFETCH(double, stored);
    QFETCH(QString, text);
    QCOMPARE(amountToText(stored), text);
}

void TestMoneySum::typedAmounts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<double>("value");
    QTest::newRow("whole") << "12" << true << 12.0;
    QTest::newRow("cents") << "200000.01" << true << 200000.01;
    QTest::newRow("negative") << "-3.5" << true << -3.5;
    QTest::newRow("plus") << "+4" << true << 4.0;
    QTest::newRow("zero") << "0" << true << 0.0;
    QTest::newRow("trailing point") << "5." << true << 5.0;
    QTest::newRow("leading point") << ".5" << true << 0.5;
    QTest::newRow("exactly single-precision") << "1048576.25" << true << 1048576.25;
    // Leading zeros do not count toward any size limit: 23 characters are still read as 12.5.
    QTest::newRow("leading zeros are no size") << "000000000000000000012.5" << true << 12.5;
    // This value is accepted while 1e15 is refused, so the limit lies between them. Doubles there
    // are 0.125 apart, so 999999999999999.99 reads as 1e15 and is refused too.
    QTest::newRow("just below the largest") << "999999999999999.875" << true << 999999999999999.875;
    // A fraction of 400 digits is accepted and read as the nearest double, so the length of a
    // fraction is not limited.
    QTest::newRow("a long fraction") << "0." + QString(400, u'3') << true << 1.0 / 3;
    // What an input method types in full-width mode.
    QTest::newRow("full-width digits and point") << "１２．５" << true << 12.5;
    QTest::newRow("full-width minus") << "－０．２５" << true << -0.25;
    QTest::newRow("full-width plus") << "＋７" << true << 7.0;
    QTest::newRow("full-width and ASCII mixed") << "1２.５" << true << 12.5;
    // Each of these is refused: blanks, exponents, group separators, lone signs or points, doubled
    // signs, non-Arabic digits and values of 1e15 or more.
    for (const char* text : {"",
                             "-",
                             "+",
                             ".",
                             "-.",
                             "+.",
                             "abc",
                             "1e5",
                             "1.2.3",
                             " 1",
                             "1 ",
                             "1,5",
                             "--1",
                             "1,000",
                             "１，０００",
                             "１２ ",
                             "一二",
                             "1000000000000000",
                             "-1000000000000000",
                             "99999999999999999999",
                             "999999999999999.99"})
        QTest::newRow(text) << QString::fromUtf8(text) << false << 0.0;
    // Too large to hold, however long: never read as 0.
    for (const int digits : {309, 310, 400, 5000}) {
        // 309 nines already exceed the largest double, which has 309 digits starting 1.79, so
        // reading them overflows rather than giving a number.
        QTest::addRow("%d digits", digits) << QString(digits, u'9') << false << 0.0;
        QTest::addRow("-%d digits", digits) << "-" + QString(digits, u'1') << false << 0.0;
        QTest::addRow("%d digits and a fraction", digits) << QString(digits, u'1') + ".5" << false << 0.0;
    }
}

void TestMoneySum::typedAmounts()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(double, value);
    const auto amount = typedAmount(text);
    QCOMPARE(amount.has_value(), accepted);
    // The value is compared only for accepted rows; refused rows carry a 0 that is never looked
    // at.
    if (accepted)
        QCOMPARE(*amount, value);
}

QTEST_GUILESS_MAIN(TestMoneySum)
#include "test_moneysum.moc"
