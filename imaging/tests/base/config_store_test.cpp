/*
 * Tests the process-wide configuration store. The typed getters turn stored text into numbers and
 * fall back to the caller's default unless the whole text converts and fits. The setters write
 * numbers in fixed formats that do not depend on the locale, and the getters read back what the
 * setters write. Keys match whatever their case, and a callback registered for a key runs after
 * every set of that key. All tests share one store, so each test writes its own keys before
 * reading them.
 */
#include "base/config_store.h"

#include <qxapi/qxapi_base.h>

#include <gtest/gtest.h>

#include "qxapi_test/comma_locale.h"

#include <climits>
#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

namespace {
using namespace qxapi;

constexpr double inf = std::numeric_limits<double>::infinity();

// One table row: a text to store and, when it converts, the value a getter should return.
template <typename T>
struct ConversionCase {
    const char* text;
    std::optional<T> value; // nullopt: the getter returns the default
};

// Lets gtest name each parameterized case by its stored text.
template <typename T>
void PrintTo(const ConversionCase<T>& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

// Conversion tables: a value where the text converts, nullopt where the
// getter must fall back to the caller's default.
class IntConversion : public ::testing::TestWithParam<ConversionCase<int>> {};

TEST_P(IntConversion, WholeTextOrDefault)
{
    // No case in the table expects 4242, so getting it back can only mean the getter fell back.
    constexpr int fallback = 4242;
    SetConfigString("value", GetParam().text);
    EXPECT_EQ(GetConfigInt("value", fallback), GetParam().value.value_or(fallback));
}

// Only plain decimal integers with an optional sign convert. Surrounding spaces, a fraction, an
// exponent, a hex prefix, and values one past INT_MAX or INT_MIN all give the default.
INSTANTIATE_TEST_SUITE_P(
    Texts, IntConversion,
    ::testing::Values(ConversionCase<int>{"12", 12}, ConversionCase<int>{"+12", 12}, ConversionCase<int>{"-12", -12},
                      ConversionCase<int>{"-0", 0}, ConversionCase<int>{"2147483647", INT_MAX},
                      ConversionCase<int>{"-2147483648", INT_MIN}, ConversionCase<int>{" 12", {}},
                      ConversionCase<int>{"12 ", {}}, ConversionCase<int>{"12.0", {}}, ConversionCase<int>{"1e3", {}},
                      ConversionCase<int>{"", {}}, ConversionCase<int>{"2147483648", {}},
                      ConversionCase<int>{"-2147483649", {}}, ConversionCase<int>{"0x10", {}},
                      ConversionCase<int>{"twelve", {}}));

class BoolConversion : public ::testing::TestWithParam<ConversionCase<bool>> {};

// Each text is tried with both defaults, so a rejected text can't pass just because the default
// matches. Only 1 or 0, optionally signed, convert; "-1" and "2" are rejected while "-0" reads
// false.
TEST_P(BoolConversion, OneOrZeroWithSignElseDefault)
{
    SetConfigString("flag", GetParam().text);
    for (const bool fallback : {false, true})
        EXPECT_EQ(GetConfigBool("flag", fallback), GetParam().value.value_or(fallback)) << "default " << fallback;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, BoolConversion,
    ::testing::Values(ConversionCase<bool>{"1", true}, ConversionCase<bool>{"+1", true},
                      ConversionCase<bool>{"0", false}, ConversionCase<bool>{"+0", false},
                      ConversionCase<bool>{"-0", false}, ConversionCase<bool>{"true", {}},
                      ConversionCase<bool>{"yes", {}}, ConversionCase<bool>{"2", {}}, ConversionCase<bool>{"-1", {}},
                      ConversionCase<bool>{" 1", {}}, ConversionCase<bool>{"", {}}));

class DoubleConversion : public ::testing::TestWithParam<ConversionCase<double>> {};

// The double and float getters read the same text. NaN never compares equal to itself, so a NaN
// expectation is checked with isnan.
TEST_P(DoubleConversion, DecimalOrWordElseDefault)
{
    constexpr double fallback = -7.25;
    SetConfigString("number", GetParam().text);
    const double got = GetConfigDouble("number", fallback);
    const float got_float = GetConfigFloat("number", static_cast<float>(fallback));
    const double want = GetParam().value.value_or(fallback);
    if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(got));
        EXPECT_TRUE(std::isnan(got_float));
    } else {
        EXPECT_DOUBLE_EQ(got, want);
        EXPECT_FLOAT_EQ(got_float, static_cast<float>(want));
    }
}

// Decimal forms with or without digits on either side of the point convert, as do the words inf,
// infinity and nan in any case. An exponent without digits, a comma, a trailing sign or space,
// "infx" and values beyond the double range give the default.
INSTANTIATE_TEST_SUITE_P(
    Texts, DoubleConversion,
    ::testing::Values(ConversionCase<double>{"1e3", 1000.0}, ConversionCase<double>{"1.5", 1.5},
                      ConversionCase<double>{".5", 0.5}, ConversionCase<double>{"5.", 5.0},
                      ConversionCase<double>{"+.5e-2", 0.005}, ConversionCase<double>{"-2E2", -200.0},
                      ConversionCase<double>{"inf", inf}, ConversionCase<double>{"-Infinity", -inf},
                      ConversionCase<double>{"INFINITY", inf}, ConversionCase<double>{"NaN", std::nan("")},
                      ConversionCase<double>{"-nan", std::nan("")}, ConversionCase<double>{"1,5", {}},
                      ConversionCase<double>{"1e", {}}, ConversionCase<double>{"1E+", {}},
                      ConversionCase<double>{"1+", {}}, ConversionCase<double>{"1-", {}},
                      ConversionCase<double>{" 1", {}}, ConversionCase<double>{"1 ", {}},
                      ConversionCase<double>{"infx", {}}, ConversionCase<double>{"", {}},
                      ConversionCase<double>{"1e400", {}}, ConversionCase<double>{"-1e400", {}}));

// Read as a double, then rounded to the nearest float: a value beyond the
// float range is infinite, the text of FLT_MAX comes back as FLT_MAX, and a
// text beyond the double range gives the default.
TEST(GetConfigFloat, BeyondFloatRangeReadsAsInfinity)
{
    constexpr float fallback = 3.5f;
    constexpr float finf = std::numeric_limits<float>::infinity();
    constexpr float fmax = std::numeric_limits<float>::max();
    const struct {
        const char* text;
        float value;
    } cases[] = {
        {"1e39", finf},
        {"-1e39", -finf},
        {"1.7976931348623157e308", finf},
        {"3.40282347e+38", fmax},          // FLT_MAX as SetConfigFloat writes it
        {"-3.4028235677973362e38", -fmax}, // just below the point that rounds to infinity
        {"3.4028235677973366e38", finf},   // FLT_MAX + half a unit in the last place
        {"1e-50", 0.0f},
        {"1e400", fallback},
    };
    // The same key is overwritten for each case, so every read sees only that case's text.
    for (const auto& c : cases) {
        SetConfigString("big", c.text);
        EXPECT_EQ(GetConfigFloat("big", fallback), c.value) << c.text;
    }
    // The double getter keeps 1e39 finite; only narrowing to float makes it infinite.
    SetConfigString("big", "1e39");
    EXPECT_DOUBLE_EQ(GetConfigDouble("big", 0.0), 1e39);
    // The setter's nine-digit text for FLT_MAX reads back exactly, without rounding up to
    // infinity.
    SetConfigFloat("big", fmax);
    EXPECT_EQ(GetConfigFloat("big", fallback), fmax);
}

TEST(GetConfig, AbsentKeyGivesDefault)
{
    EXPECT_EQ(GetConfigString("absent", "fallback"), "fallback");
    EXPECT_EQ(GetConfigInt("absent", -3), -3);
    EXPECT_TRUE(GetConfigBool("absent", true));
    EXPECT_EQ(GetConfigDouble("absent", 2.5), 2.5);
    EXPECT_EQ(GetConfigFloat("absent", 1.25f), 1.25f);
    // A null key is treated like an absent one.
    EXPECT_EQ(GetConfigInt(nullptr, 9), 9);
}

// Formats of the setters: "%.9g" for floats, "%.17g" for doubles.
TEST(SetConfig, NumbersAreStoredInTheirFormats)
{
    // The lambdas capture nothing, so they convert to plain function pointers. Nine significant
    // digits show a float's stored value, so 0.1f prints as 0.100000001; %g drops trailing zeros,
    // so 300.0 prints as "300".
    const struct {
        void (*set)();
        const char* text;
    } cases[] = {
        {[] { SetConfigInt("v", -42); }, "-42"},
        {[] { SetConfigFloat("v", 0.1f); }, "0.100000001"},
        {[] { SetConfigFloat("v", 2.5f); }, "2.5"},
        {[] { SetConfigFloat("v", 1e20f); }, "1.00000002e+20"},
        {[] { SetConfigDouble("v", 0.1); }, "0.10000000000000001"},
        {[] { SetConfigDouble("v", 300.0); }, "300"},
        {[] { SetConfigDouble("v", inf); }, "inf"},
        {[] { SetConfigDouble("v", -inf); }, "-inf"},
        {[] { SetConfigDouble("v", std::nan("")); }, "nan"},
        {[] { SetConfigDouble("v", -std::nan("")); }, "-nan"},
    };
    for (const auto& c : cases) {
        c.set();
        EXPECT_EQ(GetConfigString("v", ""), c.text);
    }
}

// Number texts follow the "C" rules whatever the process's locales are: "."
// is the decimal point, nothing groups digits.
class ConfigNumbersUnderCommaLocale : public test_locale::CommaLocaleTest {};

// Under each comma-decimal locale, numbers are still written with "." and without digit grouping,
// as 1234567.5 shows. Texts written with a comma or with grouping are rejected by the getters.
TEST_P(ConfigNumbersUnderCommaLocale, UseTheClassicRules)
{
    const struct {
        void (*set)();
        const char* text;
    } stored[] = {
        {[] { SetConfigFloat("v", 0.1f); }, "0.100000001"},
        {[] { SetConfigFloat("v", 1e20f); }, "1.00000002e+20"},
        {[] { SetConfigDouble("v", 0.1); }, "0.10000000000000001"},
        {[] { SetConfigDouble("v", 1234567.5); }, "1234567.5"},
        {[] { SetConfigInt("v", -1234567); }, "-1234567"},
    };
    for (const auto& c : stored) {
        c.set();
        EXPECT_EQ(GetConfigString("v", ""), c.text);
    }

    constexpr double fallback = -7.25;
    const ConversionCase<double> doubles[] = {{"1.5", 1.5}, {"-2.5e3", -2500.0}, {"1,5", {}}, {"1.000,5", {}}};
    for (const auto& c : doubles) {
        SetConfigString("v", c.text);
        EXPECT_EQ(GetConfigDouble("v", fallback), c.value.value_or(fallback)) << c.text;
        EXPECT_EQ(GetConfigFloat("v", static_cast<float>(fallback)), static_cast<float>(c.value.value_or(fallback)))
            << c.text;
    }
    constexpr int int_fallback = 4242;
    const ConversionCase<int> ints[] = {{"1000", 1000}, {"-12", -12}, {"1.000", {}}, {"1,000", {}}};
    for (const auto& c : ints) {
        SetConfigString("v", c.text);
        EXPECT_EQ(GetConfigInt("v", int_fallback), c.value.value_or(int_fallback)) << c.text;
    }

    // What a setter stores, the getter reads back.
    SetConfigFloat("v", 2.75f);
    EXPECT_EQ(GetConfigFloat("v", 0.0f), 2.75f);
    SetConfigDouble("v", -0.125);
    EXPECT_EQ(GetConfigDouble("v", 0.0), -0.125);
}

INSTANTIATE_TEST_SUITE_P(Locales, ConfigNumbersUnderCommaLocale, test_locale::CommaLocales);

TEST(ConfigKeys, AreCaseInsensitive)
{
    // A later set under another spelling of the key overwrites the same entry.
    SetConfigString("CamOutputMode", "16bit/ch");
    EXPECT_EQ(GetConfigString("camoutputmode", ""), "16bit/ch");
    EXPECT_EQ(GetConfigString("CAMOUTPUTMODE", ""), "16bit/ch");
    SetConfigString("camoutputmode", "8bit/ch");
    EXPECT_EQ(GetConfigString("CamOutputMode", ""), "8bit/ch");

    // The exported setter and the internal getter meet under one key.
    QVEX_SetConfigurationInt("Gamma_Correction", 1);
    EXPECT_TRUE(GetConfigBool("gamma_correction", false));
}

// A capture-free callback can reach the test's state only through statics. Repeating a value still
// counts as a set, and every setter type fires the callback. The final text "13.25" shows the
// callback runs after the new value is stored.
TEST(ConfigCallbacks, FireOnEverySetAfterTheValueIsStored)
{
    static int calls = 0;
    static std::string seen;
    RegisterConfigCallback("whiterefstart", [] {
        ++calls;
        seen = GetConfigString("whiterefstart", "");
    });

    SetConfigString("WhiteRefStart", "10");
    SetConfigString("WHITEREFSTART", "10");
    SetConfigInt("whiterefstart", 11);
    SetConfigFloat("whiterefstart", 12.5f);
    SetConfigDouble("whiterefstart", 13.25);
    EXPECT_EQ(calls, 5);
    EXPECT_EQ(seen, "13.25");

    // A key that differs only by a suffix is a separate key and does not fire the callback.
    SetConfigString("whiterefend", "10");
    EXPECT_EQ(calls, 5);
}

TEST(ConfigCallbacks, SecondRegistrationReplacesTheFirst)
{
    static int first = 0;
    static int second = 0;
    // Both registrations name the same key in different case, so the second replaces the first
    // rather than adding to it.
    RegisterConfigCallback("darkcorrection", [] { ++first; });
    RegisterConfigCallback("DarkCorrection", [] { ++second; });
    SetConfigString("darkcorrection", "0");
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST(ConfigCallbacks, ThrowingCallbackDoesNotReachTheSetter)
{
    // The setter catches the callback's exception, and the value stays stored.
    RegisterConfigCallback("BR_default_file", [] { throw std::runtime_error("rebuild failed"); });
    EXPECT_NO_THROW(SetConfigString("br_default_file", "blackref.8.current"));
    EXPECT_EQ(GetConfigString("BR_DEFAULT_FILE", ""), "blackref.8.current");
}

} // namespace
