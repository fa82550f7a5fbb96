/*
 * Tests the exported C entry points of the configuration store. Every call returns a status that
 * QVEX_GetLastError repeats; Ok is zero, as the conversion table relies on. A failed getter leaves
 * its out-value unchanged. The string getter hands out a pointer to text owned by the library,
 * which later string calls overwrite.
 */
#include <qxapi/qxapi.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>

namespace {

TEST(ConfigurationExports, ValuesComeBackUnderAnyCaseOfTheKey)
{
    // Keys match whatever their case. The int setter stores plain decimal text, and the float
    // setter stores nine significant digits, so 0.1f reads back as "0.100000001".
    EXPECT_EQ(QVEX_SetConfigurationString("MeasCondition", "M2"), Ok);
    const char* text = nullptr;
    EXPECT_EQ(QVEX_GetConfigurationString("MEASCONDITION", &text), Ok);
    EXPECT_STREQ(text, "M2");

    EXPECT_EQ(QVEX_SetConfigurationInt("Raw_Input_Channels", -12), Ok);
    int channels = 0;
    EXPECT_EQ(QVEX_GetConfigurationInt("raw_input_channels", &channels), Ok);
    EXPECT_EQ(channels, -12);
    EXPECT_EQ(QVEX_GetConfigurationString("raw_input_channels", &text), Ok);
    EXPECT_STREQ(text, "-12");

    EXPECT_EQ(QVEX_SetConfigurationFloat("temp_reduce", 0.1f), Ok);
    float reduce = 0;
    EXPECT_EQ(QVEX_GetConfigurationFloat("TEMP_REDUCE", &reduce), Ok);
    EXPECT_EQ(reduce, 0.1f);
    EXPECT_EQ(QVEX_GetConfigurationString("temp_reduce", &text), Ok);
    EXPECT_STREQ(text, "0.100000001");
    EXPECT_EQ(QVEX_GetLastError(), Ok);
}

TEST(ConfigurationExports, StringPointerHoldsTheLastCallsValue)
{
    QVEX_SetConfigurationString("a", "first");
    QVEX_SetConfigurationString("b", "second");
    const char* a = nullptr;
    const char* b = nullptr;
    ASSERT_EQ(QVEX_GetConfigurationString("a", &a), Ok);
    // The text is copied before the next call, since that call replaces what a points to.
    const std::string a_copy = a;
    ASSERT_EQ(QVEX_GetConfigurationString("b", &b), Ok);
    EXPECT_EQ(a_copy, "first");
    EXPECT_STREQ(b, "second");
    EXPECT_STREQ(a, "second") << "the first call's text is replaced";
}

// Values of path length and beyond: every pointer handed out stays readable
// (checked under AddressSanitizer), and one from an earlier call reads the
// latest value whenever that value fits where the earlier text was.
TEST(ConfigurationExports, StringPointersOfLongValuesStayReadable)
{
    // The path is 34 + 200 + 19 = 253 characters long, and longer adds 301 more; longest is far
    // beyond both.
    const std::string path = "/var/lib/quorvex/qxapi/references/" + std::string(200, 'p') + "/blackref.8.current";
    const std::string longer = path + "/" + std::string(300, 'q');
    const std::string longest(20000, 'r');
    QVEX_SetConfigurationString("short", "s");
    QVEX_SetConfigurationString("path", path.c_str());
    QVEX_SetConfigurationString("longer", longer.c_str());
    QVEX_SetConfigurationString("longest", longest.c_str());

    const char* first = nullptr;
    const char* second = nullptr;
    ASSERT_EQ(QVEX_GetConfigurationString("path", &first), Ok);
    ASSERT_EQ(QVEX_GetConfigurationString("longer", &second), Ok);
    // The pointer from the first call now reads the second call's value.
    EXPECT_EQ(std::string(first), longer);
    ASSERT_EQ(QVEX_GetConfigurationString("short", &second), Ok);
    EXPECT_STREQ(first, "s");

    // Longer than any value before: the earlier texts stay readable.
    const char* third = nullptr;
    // The 20000-character value is longer than any value fetched before it. The pointers handed
    // out earlier must still read valid text afterwards.
    ASSERT_EQ(QVEX_GetConfigurationString("longest", &third), Ok);
    EXPECT_EQ(std::string(third), longest);
    EXPECT_LE(std::strlen(first), longest.size());
    ASSERT_EQ(QVEX_GetConfigurationString("path", &second), Ok);
    EXPECT_EQ(std::string(second), path);
    // After "path" is fetched, all three pointers read it.
    EXPECT_EQ(std::string(third), path);
    EXPECT_EQ(std::string(first), path);
    EXPECT_EQ(QVEX_GetLastError(), Ok);
}

// Texts that the exported getters refuse (7, out-value untouched) or read.
TEST(ConfigurationExports, ConversionsAndUnknownKeys)
{
    // The int getter accepts only plain signed integers, while the float getter also takes
    // fractions and exponents. A zero result means Ok, so the loop expects the converted value,
    // and any other result expects the untouched value.
    const struct {
        const char* text;
        int int_result;
        int int_value;
        int float_result;
        float float_value;
    } cases[] = {
        {"12", Ok, 12, Ok, 12.0f},
        {"+12", Ok, 12, Ok, 12.0f},
        {"12.0", UnknownParameter, 0, Ok, 12.0f},
        {" 12", UnknownParameter, 0, UnknownParameter, 0},
        {"1e3", UnknownParameter, 0, Ok, 1000.0f},
        {"1,5", UnknownParameter, 0, UnknownParameter, 0},
        // Beyond the float range: infinite, not unknown.
        {"1e39", UnknownParameter, 0, 0, std::numeric_limits<float>::infinity()},
        {"-1e39", UnknownParameter, 0, 0, -std::numeric_limits<float>::infinity()},
        // Texts equal to the getters' own markers read as unknown.
        {"73984755", UnknownParameter, 0, UnknownParameter, 0},
        {"73984752", Ok, 73984752, UnknownParameter, 0},
    };
    constexpr int untouched_int = -99;
    constexpr float untouched_float = -99.5f;
    for (const auto& c : cases) {
        QVEX_SetConfigurationString("number", c.text);
        int i = untouched_int;
        EXPECT_EQ(QVEX_GetConfigurationInt("number", &i), c.int_result) << c.text;
        EXPECT_EQ(QVEX_GetLastError(), c.int_result) << c.text;
        // A nonzero status means failure, so the out-value must still hold what the test put in
        // it.
        EXPECT_EQ(i, c.int_result ? untouched_int : c.int_value) << c.text;
        float f = untouched_float;
        EXPECT_EQ(QVEX_GetConfigurationFloat("number", &f), c.float_result) << c.text;
        EXPECT_EQ(QVEX_GetLastError(), c.float_result) << c.text;
        EXPECT_EQ(f, c.float_result ? untouched_float : c.float_value) << c.text;
    }

    const char* text = "untouched";
    EXPECT_EQ(QVEX_GetConfigurationString("never_set", &text), UnknownParameter);
    EXPECT_STREQ(text, "untouched");
    // The string getter also treats a stored text equal to its own marker as unknown.
    QVEX_SetConfigurationString("marker", "japoijgpaoiwjepfoaijwf");
    EXPECT_EQ(QVEX_GetConfigurationString("marker", &text), UnknownParameter);
}

TEST(ConfigurationExports, NullArgumentsAreInvalidParameters)
{
    int i = 0;
    float f = 0;
    const char* text = nullptr;
    // Some calls capture the out-variables by reference and so can't be plain function pointers;
    // std::function holds both kinds.
    const std::function<int()> calls[] = {
        [] { return QVEX_SetConfigurationString(nullptr, "v"); },
        [] { return QVEX_SetConfigurationString("k", nullptr); },
        [] { return QVEX_SetConfigurationInt(nullptr, 1); },
        [] { return QVEX_SetConfigurationFloat(nullptr, 1.0f); },
        [&] { return QVEX_GetConfigurationString(nullptr, &text); },
        [] { return QVEX_GetConfigurationString("k", nullptr); },
        [&] { return QVEX_GetConfigurationInt(nullptr, &i); },
        [] { return QVEX_GetConfigurationInt("k", nullptr); },
        [&] { return QVEX_GetConfigurationFloat(nullptr, &f); },
        [] { return QVEX_GetConfigurationFloat("k", nullptr); },
    };
    // Key "k" exists, so a call can fail only because of its null argument.
    QVEX_SetConfigurationString("k", "1");
    for (std::size_t n = 0; n < std::size(calls); ++n) {
        QVEX_LoadConfiguration();
        EXPECT_EQ(calls[n](), InvalidParameter) << "call " << n;
        EXPECT_EQ(QVEX_GetLastError(), InvalidParameter) << "call " << n;
    }
}

} // namespace
