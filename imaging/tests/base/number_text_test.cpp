// Number texts by the "C" rules: the forms at the edges of the grammar.
#include "base/number_text.h"

#include <gtest/gtest.h>

#include <boost/lexical_cast/bad_lexical_cast.hpp>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {
using namespace qxapi;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double untouched = 7.5;

TEST(ParseBoolText, ZerosBeforeTheDigitAndASignAreAllowed)
{
    const struct {
        const char* text;
        bool converts;
        bool value;
    } cases[] = {{"001", true, true}, {"+01", true, true}, {"-00", true, false}, {"000", true, false},
                 {"-01", false, false}, {"10", false, false}, {"0+1", false, false}, {"+", false, false}};
    for (const auto& c : cases) {
        bool value = !c.value;
        EXPECT_EQ(ParseBoolText(c.text, value), c.converts) << c.text;
        EXPECT_EQ(value, c.converts ? c.value : !c.value) << c.text;
    }
}

TEST(ParseIntText, OneSignThenDigits)
{
    const struct {
        const char* text;
        bool converts;
        int value;
    } cases[] = {{"007", true, 7}, {"+0", true, 0}, {"+-1", false, 0}, {"-+1", false, 0}, {"-", false, 0},
                 {"1_000", false, 0}};
    for (const auto& c : cases) {
        int value = -99;
        EXPECT_EQ(ParseIntText(c.text, value), c.converts) << c.text;
        EXPECT_EQ(value, c.converts ? c.value : -99) << c.text;
    }
}

// Below the double range a number is zero of its sign, as strtod gives it;
// above it, and for malformed words, nothing converts.
TEST(ParseDoubleText, RangeEndsAndWords)
{
    const struct {
        const char* text;
        bool converts;
        double value;
    } cases[] = {
        {"1e-400", true, 0.0},
        {"-1e-400", true, -0.0},
        {"0.000001e-320", true, 0.0},
        {"5e-324", true, std::numeric_limits<double>::denorm_min()},
        {"1e309", false, 0.0},
        {"-18e307", false, 0.0},
        {"0e99999", true, 0.0},
        {"+Inf", true, inf},
        {"-infinity", true, -inf},
        {"infinit", false, 0.0},
        {"nan(x y)", true, nan},
        {"nan(", false, 0.0},
        {"nanx", false, 0.0},
        {"0x10", false, 0.0},
        {"1.5.", false, 0.0},
        {"1e5.5", false, 0.0},
    };
    for (const auto& c : cases) {
        double value = untouched;
        EXPECT_EQ(ParseDoubleText(c.text, value), c.converts) << c.text;
        if (!c.converts)
            EXPECT_EQ(value, untouched) << c.text;
        else if (std::isnan(c.value))
            EXPECT_TRUE(std::isnan(value)) << c.text;
        else {
            EXPECT_EQ(value, c.value) << c.text;
            EXPECT_EQ(std::signbit(value), std::signbit(c.value)) << c.text;
        }
    }
    EXPECT_TRUE(std::signbit(ParseDouble("-nan")));
    EXPECT_THROW(ParseDouble("1,5"), boost::bad_lexical_cast);
}

TEST(FormatGeneral, AsPrintfGFormatsIt)
{
    EXPECT_EQ(FormatGeneral(0.0001, 6), "0.0001");
    EXPECT_EQ(FormatGeneral(0.00001, 6), "1e-05");
    EXPECT_EQ(FormatGeneral(123456.0, 6), "123456");
    EXPECT_EQ(FormatGeneral(1234567.0, 6), "1.23457e+06");
    EXPECT_EQ(FormatGeneral(-0.0, 9), "-0");
}

TEST(FormatFixed, AsPrintfFFormatsIt)
{
    EXPECT_EQ(FormatFixed(0.0, 6), "0.000000");
    EXPECT_EQ(FormatFixed(-2.5, 6), "-2.500000");
    EXPECT_EQ(FormatFixed(0.0000005, 6), "0.000000"); // the double just below one half of the last digit
    EXPECT_EQ(FormatFixed(1234567.1234567, 6), "1234567.123457");
    EXPECT_EQ(FormatFixed(1e20, 2), "100000000000000000000.00");
}

TEST(ByteSizeText, TakesTheUnitTheRoundedSizeReadsIn)
{
    const struct {
        std::uint64_t bytes;
        const char* text;
    } cases[] = {
        {43200000000ull, "43.2 GB"}, // 30000 x 30000 x 12 floats
        {3110400000ull, "3.1 GB"},   {999950000ull, "1.0 GB"}, {999949999ull, "999.9 MB"},
        {1000000ull, "1.0 MB"},      {999950ull, "1.0 MB"},    {999949ull, "999.9 kB"},
        {0ull, "0.0 kB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ByteSizeText(c.bytes), c.text) << c.bytes;
}

} // namespace
