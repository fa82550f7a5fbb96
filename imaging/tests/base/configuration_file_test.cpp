/*
 * Tests how a qxapi.xml in a given directory is applied to the configuration store. Each test
 * writes the file into its own scratch directory and applies it. Only the first element named
 * exactly "configuration" counts; its attributes are set in document order, so a later spelling of
 * the same key wins. That element is returned so its children stay reachable, and a null node
 * means nothing was set.
 */
#include "base/config_store.h"
#include "base/configuration_file.h"

#include <gtest/gtest.h>

#include <test_support/scratch_dir.h>

#include <string>

namespace {
using namespace qxapi;
using test_support::scratch_dir;
using namespace std::string_literals;

// A default no stored value uses, so a missing key can be told apart from an empty value.
const std::string Absent = "(absent)";

class ConfigurationFile : public ::testing::Test {
protected:
    // The fixture's document owns the parsed tree, so the returned node stays valid after Apply
    // returns.
    pugi::xml_node Apply(const std::string& text)
    {
        dir.write_file("qxapi.xml", text);
        return ApplyConfigurationFile(document, dir.path().string());
    }

    scratch_dir dir;
    pugi::xml_document document;
};

TEST_F(ConfigurationFile, FirstConfigurationElementSetsItsAttributesInOrder)
{
    const pugi::xml_node element = Apply(R"(<?xml version="1.0"?>
<Configuration ignored="1"/>
<configuration meascondition="M1" camoutputmode="8bit/ch" MEASCONDITION="M2" empty="">
  <references><white_reference file="wr.tif"/></references>
</configuration>
<configuration second="1"/>)");

    ASSERT_TRUE(element);
    EXPECT_TRUE(element.first_element_by_path("references/white_reference"));
    // MEASCONDITION comes after meascondition and names the same key, so its value replaces the
    // first.
    EXPECT_EQ(GetConfigString("meascondition", Absent), "M2");
    EXPECT_EQ(GetConfigString("CamOutputMode", Absent), "8bit/ch");
    EXPECT_EQ(GetConfigString("empty", Absent), "");
    // The element spelled "Configuration" is skipped even though it comes first: element names
    // match only in lower case, unlike keys.
    EXPECT_EQ(GetConfigString("ignored", Absent), Absent);
    EXPECT_EQ(GetConfigString("second", Absent), Absent);
}

// Keys set from the file go through the same setter path as direct sets, so each application fires
// the callback.
TEST_F(ConfigurationFile, FileKeysFireRegisteredCallbacks)
{
    static int calls = 0;
    RegisterConfigCallback("dynamicshading", [] { ++calls; });
    Apply(R"(<configuration dynamicshading="off"/>)");
    Apply(R"(<configuration DynamicShading="off"/>)");
    EXPECT_EQ(calls, 2);
}

// The parse fails after both attributes, yet both stay set.
TEST_F(ConfigurationFile, MalformedFileKeepsWhatWasReadBeforeTheFault)
{
    Apply("<configuration a=\"1\" b=\"2\" <broken");
    EXPECT_EQ(GetConfigString("a", Absent), "1");
    EXPECT_EQ(GetConfigString("b", Absent), "2");
}

TEST_F(ConfigurationFile, TextEndsAtFirstZeroByte)
{
    // The "s" suffix keeps the zero byte inside the string, so the second element really is
    // written to the file.
    Apply("<configuration a=\"1\"/>\0<configuration b=\"2\"/>"s);
    EXPECT_EQ(GetConfigString("b", Absent), Absent);
    EXPECT_EQ(GetConfigString("a", Absent), "1");
}

TEST_F(ConfigurationFile, MissingEmptyOrWithoutElementSetsNothing)
{
    // Nothing has been written yet, so the directory holds no file.
    EXPECT_FALSE(ApplyConfigurationFile(document, dir.path().string()));
    EXPECT_FALSE(Apply(""));
    EXPECT_FALSE(Apply("<settings a=\"1\"/>"));
    EXPECT_EQ(GetConfigString("a", Absent), Absent);
}

} // namespace
