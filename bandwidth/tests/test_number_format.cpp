// The meter's number formats, in a fixed locale and in one with other separators.
#include <gtest/gtest.h>

#include "qstring_printer.h"

#include <limits>

#include "core/number_format.h"

namespace {
// The C locale groups with "," and uses "." for decimals; the German one swaps them, so a fixed
// separator fails one of the two.
const QLocale kC = QLocale::c();
const QLocale kGerman(QLocale::German, QLocale::Germany);
}  // namespace

TEST(NumberFormat, TotalsAreGroupedByThreeAndZeroIsEmpty) {
    struct Case {
        qint64 value;
        const char* c;
        const char* german;
    };
    // 4294967296 is one past the 32-bit unsigned range, so totals must not be cut to 32 bits.
    const Case cases[] = {
        {0, "", ""},
        {7, "7", "7"},
        {999, "999", "999"},
        {1000, "1,000", "1.000"},
        {5012500, "5,012,500", "5.012.500"},
        {4294967296LL, "4,294,967,296", "4.294.967.296"},
        // Longer than the four groups of the classic pattern: grouping goes on.
        {std::numeric_limits<qint64>::max(), "9,223,372,036,854,775,807", "9.223.372.036.854.775.807"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatTotals(c.value, kC), QString::fromLatin1(c.c));
        EXPECT_EQ(FormatTotals(c.value, kGerman), QString::fromLatin1(c.german));
    }
}

TEST(NumberFormat, RatesAreShortestGeneralFormWithoutGrouping) {
    struct Case {
        double value;
        const char* c;
        const char* german;
    };
    // Rates never group: 12345.678 stays one run of digits, only the decimal sign follows the
    // locale, and a whole value such as 24 carries no decimals.
    const Case cases[] = {
        {0, "0", "0"},
        {1.234, "1.234", "1,234"},
        {12.345, "12.345", "12,345"},
        {24, "24", "24"},
        {0.5, "0.5", "0,5"},
        {12345.678, "12345.678", "12345,678"},
        {20000.001, "20000.001", "20000,001"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatRate(c.value, kC), QString::fromLatin1(c.c));
        EXPECT_EQ(FormatRate(c.value, kGerman), QString::fromLatin1(c.german));
    }
}

TEST(NumberFormat, RecordsKeepAtMostSevenSignificantDigits) {
    struct Case {
        float value;
        const char* text;
    };
    // The values are floats: 12345.678f rounds to seven significant digits, 12345.68, while eight
    // digits, 12345678, switch to a capital-E exponent with two exponent digits.
    const Case cases[] = {
        {0.0f, "0"},
        {12345.678f, "12345.68"},
        {1.234f, "1.234"},
        {999999.9f, "999999.9"},
        {12345678.0f, "1.234568E+07"},  // beyond seven digits the exponent form keeps the precision honest
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatRecord(c.value, kC), QString::fromLatin1(c.text));
}

TEST(NumberFormat, TrayTipShowsBothTotalsOnTwoLinesUncut) {
    // Zero totals leave both labels empty, as FormatTotals does; the second line starts with a
    // space.
    EXPECT_EQ(TrayTipText(0, 0, kC), QStringLiteral("Bytes received: \n Bytes sent: "));
    EXPECT_EQ(TrayTipText(5012500, 1234, kC), QStringLiteral("Bytes received: 5,012,500\n Bytes sent: 1,234"));
    const QString large = TrayTipText(std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max(), kC);
    // The largest total must arrive whole and grouped at the end of the tip.
    EXPECT_TRUE(large.endsWith(QStringLiteral(" Bytes sent: 9,223,372,036,854,775,807"))) << large.toStdString();
}
