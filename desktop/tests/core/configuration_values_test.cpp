// The typed helpers of IConfiguration and their text forms.
#include <qxapi/IConfiguration.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/xml_configuration.h"

namespace {

using vistaro::CXMLConfiguration;

TEST(ConfigurationValues, BoolTextForms)
{
    CXMLConfiguration store;
    store.SetValue("t", true);
    store.SetValue("f", false);
    EXPECT_EQ(store.Get("t", ""), "1");
    EXPECT_EQ(store.Get("f", ""), "0");

    const std::pair<const char*, int> cases[] = {{"1", 1}, {"0", 0}, {"+1", 1}, {"+0", 0}, {"-0", 0},
                                                 {"true", -1}, {"-1", -1}, {" 1", -1}, {"", -1}, {"01", -1}};
    for (const auto& [text, expected] : cases) {
        store.Set("k", text);
        if (expected < 0)
            EXPECT_THROW(store.GetValue("k", false), boost::bad_lexical_cast) << text;
        else
            EXPECT_EQ(store.GetValue("k", false), expected == 1) << text;
    }
    EXPECT_TRUE(store.GetValue("absent", true));
}

TEST(ConfigurationValues, IntTextForms)
{
    CXMLConfiguration store;
    store.SetValue("n", -42);
    EXPECT_EQ(store.Get("n", ""), "-42");

    const std::pair<const char*, int> accepted[] = {{"5", 5}, {"+5", 5}, {"-17", -17}, {"2147483647", 2147483647}};
    for (const auto& [text, value] : accepted) {
        store.Set("k", text);
        EXPECT_EQ(store.GetValue("k", 0), value) << text;
    }
    for (const char* text : {" 5", "5 ", "5x", "", "1.5", "2147483648", "0x10"}) {
        store.Set("k", text);
        EXPECT_THROW(store.GetValue("k", 0), boost::bad_lexical_cast) << text;
    }
    EXPECT_EQ(store.GetValue("absent", 7), 7);
}

TEST(ConfigurationValues, DoubleTextForms)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::pair<double, const char*> written[] = {{0.1, "0.10000000000000001"}, {1.0, "1"}, {-2.5, "-2.5"},
                                                      {1e300, "1.0000000000000001e+300"}, {inf, "inf"},
                                                      {-inf, "-inf"}, {nan, "nan"}, {-nan, "-nan"}};
    CXMLConfiguration store;
    for (const auto& [value, text] : written) {
        store.SetValue("k", value);
        EXPECT_EQ(store.Get("k", ""), text);
        const double back = store.GetValue("k", 0.0);
        if (std::isnan(value))
            EXPECT_TRUE(std::isnan(back)) << text;
        else
            EXPECT_EQ(back, value) << text;
    }
    for (const char* text : {"1e", "1E", "2.5e+", "3-", "+", "", "abc", "1.5x"}) {
        store.Set("k", text);
        EXPECT_THROW(store.GetValue("k", 0.0), boost::bad_lexical_cast) << text;
    }
    store.Set("k", "1e3");
    EXPECT_EQ(store.GetValue("k", 0.0), 1000.0);
}

TEST(ConfigurationValues, StringsAsTheyAre)
{
    CXMLConfiguration store;
    store.SetValue("s", std::string(" a b "));
    EXPECT_EQ(store.GetValue("s", std::string()), " a b ");
    EXPECT_EQ(store.GetValue("absent", std::string("d")), "d");
    store.Set("Key", "upper");
    EXPECT_EQ(store.Get("key", "lower"), "lower") << "keys differing in case are two keys";
}

} // namespace
