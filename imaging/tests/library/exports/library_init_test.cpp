// Library initialisation and the private accessor through the exported
// boundary: data directories, qxapi.xml, handles and QVEXPRIVATE.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <qxapi/IApi.h>
#include <qxapi/IImageManager.h>
#include <qxapi/IMarkerDetector.h>
#include <qxapi/qxapi_base.h>
#include <qxapi/qxapi_images.h>
#include <qxapi/qxapi_jobs.h>
#include <qxapi/qxapi_references.h>

#include "qxapi_exports_test/log_lines.h"
#include "test_support/data_directory_fixture.h"
#include "test_support/fresh_process.h"
#include "test_support/scratch_dir.h"

namespace {

using exports_test::LogLines;
using test_support::qxapi_xml;
using test_support::scoped_env;
using test_support::scratch_dir;

// Matched verbatim against the log, including the embedded newline and the two tabs.
const std::string MissingWarning = "warning: Quorvex API data directory does not exist,\n\t\tis this installation complete?";
const std::string InitComplete = "QxApi init complete";

// Any nonzero return becomes std::nullopt, so an absent key is told apart from a key whose value
// is an empty string.
std::optional<std::string> ConfigString(const char* key)
{
    const char* value = nullptr;
    if (QVEX_GetConfigurationString(key, &value) != 0)
        return std::nullopt;
    return std::string(value);
}

// A data directory holding only qxapi.xml.
void WriteXml(const std::filesystem::path& root, const std::string& text)
{
    test_support::data_directory_spec spec;
    spec.qxapi_xml = text;
    test_support::write_data_directory(root, spec);
}

class Initialisation : public ::testing::Test {
protected:
    // Deinitialising in the destructor runs even after a failed ASSERT, so the next test starts
    // from an uninitialised library.
    ~Initialisation() override { QVEX_DeInitialize(); }

    scratch_dir dir_;
    LogLines log_;
};

// The tests of the directory that QUORVEX_DATA_DIR names, which no longer
// counts once QVEX_InitializeEx was given one (for the rest of the
// process): they check in a fresh process.
class EnvironmentDirectory : public Initialisation {};

TEST_F(EnvironmentDirectory, MissingDirectoryWarnsAndStillCompletes)
{
    // The lambda captures this so that it can use dir_ and log_ inside the separate process.
    test_support::in_fresh_process([this] {
        const std::string missing = (dir_.path() / "missing").string();
        scoped_env env("QUORVEX_DATA_DIR", missing.c_str());
        EXPECT_EQ(QVEX_Initialize(), Ok);
        // A missing data directory is not an error: both the return value and the last error stay
        // Ok.
        EXPECT_EQ(QVEX_GetLastError(), Ok);
        EXPECT_TRUE(log_.WaitFor(InitComplete));
        // The warning is logged exactly once per initialisation.
        EXPECT_EQ(log_.Count(MissingWarning), 1);
        EXPECT_NE(QEVX_GetBlackReferenceHandle("default"), 0u) << "references come from their defaults";
        EXPECT_NE(QEVX_GetWhiteReferenceHandle("default"), 0u);
    });
}

TEST_F(EnvironmentDirectory, EmptyDirectoryGivesAnEmptyConfiguration)
{
    test_support::in_fresh_process([this] {
        scoped_env env("QUORVEX_DATA_DIR", dir_.path().c_str());
        EXPECT_EQ(QVEX_Initialize(), Ok);
        EXPECT_TRUE(log_.WaitFor(InitComplete));
        EXPECT_EQ(log_.Count(MissingWarning), 0);
        // An empty directory has no qxapi.xml, so even a common key such as meascondition is
        // absent.
        EXPECT_EQ(ConfigString("meascondition"), std::nullopt);
    });
}

// Each run repeats every step; the last line of each run is delivered.
TEST_F(EnvironmentDirectory, RunsAgainAndDeliversLinesAfterDeInitialize)
{
    test_support::in_fresh_process([this] {
        // QVEX_DeInitialize before any QVEX_Initialize returns Ok.
        EXPECT_EQ(QVEX_DeInitialize(), Ok) << "no thread yet";
        scoped_env env("QUORVEX_DATA_DIR", dir_.path().c_str());
        ASSERT_EQ(QVEX_Initialize(), Ok);
        EXPECT_EQ(QVEX_DeInitialize(), Ok);
        // A second QVEX_DeInitialize in a row also returns Ok.
        EXPECT_EQ(QVEX_DeInitialize(), Ok);
        ASSERT_EQ(QVEX_Initialize(), Ok);
        // Waits for the second "init complete" line, one for each QVEX_Initialize.
        EXPECT_TRUE(log_.WaitFor(InitComplete, 2));
    });
}

// The data directory is resolved once per initialisation: when
// QUORVEX_DATA_DIR changes afterwards, the change callbacks still rebuild
// the default black reference from the initialisation's directory.
TEST_F(EnvironmentDirectory, CallbacksKeepTheDirectoryOfTheInitialisation)
{
    test_support::in_fresh_process([this] {
        std::filesystem::create_directories(dir_.path() / "first");
        std::filesystem::create_directories(dir_.path() / "second");
        // Neither directory holds the file, so each rebuild logs its path.
        const std::string first = "unable to load " + (dir_.path() / "first" / "blackref.8.current").string();
        const std::string second = "unable to load " + (dir_.path() / "second" / "blackref.8.current").string();

        scoped_env env("QUORVEX_DATA_DIR", (dir_.path() / "first").c_str());
        ASSERT_EQ(QVEX_Initialize(), 0);
        EXPECT_TRUE(log_.WaitFor(first));
        {
            scoped_env moved("QUORVEX_DATA_DIR", (dir_.path() / "second").c_str());
            // Changing darkcorrection triggers the change callbacks that rebuild the default black
            // reference; the inner scope puts QUORVEX_DATA_DIR back to first when it ends.
            EXPECT_EQ(QVEX_SetConfigurationString("darkcorrection", "1"), 0);
        }
        // A second "unable to load" line naming first, with none naming second, shows the rebuild
        // used the directory resolved at initialisation.
        EXPECT_TRUE(log_.WaitFor(first, 2));
        EXPECT_EQ(log_.Count(second), 0);
    });
}

// The store keeps every key for the rest of the process: each case has keys
// of its own.
struct XmlCase {
    const char* label;
    std::string text;
    // Keys to look up after initialisation, each paired with its expected value or std::nullopt
    // when the key must be absent.
    std::vector<std::pair<const char*, std::optional<std::string>>> expected;
};

class ConfigurationFile : public Initialisation, public ::testing::WithParamInterface<XmlCase> {};

TEST_P(ConfigurationFile, SetsTheAttributesOfTheFirstConfigurationElement)
{
    WriteXml(dir_.path(), GetParam().text);
    ASSERT_EQ(QVEX_InitializeEx(dir_.path().c_str()), Ok);
    for (const auto& [key, value] : GetParam().expected)
        EXPECT_EQ(ConfigString(key), value) << key;
}

INSTANTIATE_TEST_SUITE_P(
    Variants, ConfigurationFile,
    ::testing::Values(
        XmlCase{"case_duplicates", qxapi_xml({{"Alpha", "1"}, {"beta", "x y"}, {"ALPHA", "2"}}),
                {{"alpha", "2"}, {"BETA", "x y"}}},
        XmlCase{"not_first", "<?xml version=\"1.0\"?>\n<!-- c -->\n<other gamma=\"1\"/>\n<configuration delta=\"4\"/>\n",
                {{"delta", "4"}, {"gamma", std::nullopt}}},
        XmlCase{"second_ignored", "<configuration one=\"1\"/>\n<configuration one=\"2\" two=\"2\"/>\n",
                {{"one", "1"}, {"two", std::nullopt}}},
        XmlCase{"other_case", "<Configuration upper=\"1\"/>\n", {{"upper", std::nullopt}}},
        XmlCase{"malformed_tail", "<configuration head=\"1\" tail=\"2\"><references><broken",
                {{"head", "1"}, {"tail", "2"}}},
        XmlCase{"empty_file", "", {{"empty", std::nullopt}}}),
    [](const auto& info) { return std::string(info.param.label); });

// A missing path leaves the previous data directory in force; an existing
// file is taken as the data directory.
TEST_F(Initialisation, InitializeExKeepsTheLastDirectoryThatExists)
{
    // Two data directories whose origin values show which one was read.
    WriteXml(dir_.path() / "a", qxapi_xml({{"origin", "a"}}));
    WriteXml(dir_.path() / "env", qxapi_xml({{"origin", "env"}}));
    scoped_env env("QUORVEX_DATA_DIR", (dir_.path() / "env").c_str());

    // The explicit directory takes precedence over QUORVEX_DATA_DIR.
    ASSERT_EQ(QVEX_InitializeEx((dir_.path() / "a").c_str()), Ok);
    EXPECT_EQ(ConfigString("origin"), "a");

    // A nonexistent path fails with FileNotFound, and a null path fails with InvalidParameter; the
    // last error matches each code.
    EXPECT_EQ(QVEX_InitializeEx((dir_.path() / "missing").c_str()), FileNotFound);
    EXPECT_EQ(QVEX_GetLastError(), FileNotFound);
    EXPECT_EQ(QVEX_InitializeEx(nullptr), InvalidParameter);
    EXPECT_EQ(QVEX_GetLastError(), InvalidParameter);

    WriteXml(dir_.path() / "a", qxapi_xml({{"origin", "a2"}}));
    ASSERT_EQ(QVEX_Initialize(), Ok);
    // QVEX_Initialize rereads the rewritten a, not env, so the earlier explicit directory is still
    // in force.
    EXPECT_EQ(ConfigString("origin"), "a2") << "the override outlives a failed QVEX_InitializeEx";

    const auto file = dir_.write_file("plain.txt", "not a directory");
    // A path to a regular file is accepted and returns Ok.
    EXPECT_EQ(QVEX_InitializeEx(file.c_str()), Ok);
    EXPECT_EQ(QVEX_GetLastError(), Ok);
}

// The default references hold handles 1 and 2 from load on, so the first
// object made in a fresh process is handle 3, initialised or not.
class FirstHandle : public ::testing::TestWithParam<bool> {};

TEST_P(FirstHandle, IsThree)
{
    test_support::in_fresh_process([this] {
        scratch_dir dir;
        // The true case initialises with a data directory, and the false case only loads the
        // library before creating objects.
        if (GetParam()) {
            WriteXml(dir.path(), qxapi_xml({{"darkcorrection", "1"}}));
            ASSERT_EQ(QVEX_InitializeEx(dir.path().c_str()), Ok);
        }
        const unsigned image = QVEX_CreateNewImage(4, 2, 0, SampleFormatU8, 3, ImageTypeRGB, 100.0f, 100.0f, nullptr);
        const unsigned job = QVEX_CreateJobDescriptor();
        EXPECT_EQ(image, 3u);
        // Images and jobs draw from one handle counter, so the job made right after the image gets
        // the next number.
        EXPECT_EQ(job, 4u);
        QVEX_DeleteObject(job);
        QVEX_DeleteObject(image);
        QVEX_DeInitialize();
    });
}

INSTANTIATE_TEST_SUITE_P(Process, FirstHandle, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "initialised" : "loaded"; });

TEST(Private, HandsOutTheThreeObjects)
{
    // Index 0 gives the API object, whose image processing object is the same pointer on each
    // call.
    auto* api = static_cast<IApi*>(QVEXPRIVATE(0));
    ASSERT_NE(api, nullptr);
    EXPECT_NE(api->GetImageProcessing(), nullptr);
    EXPECT_EQ(api->GetImageProcessing(), api->GetImageProcessing());

    auto* store = static_cast<IImageManager*>(QVEXPRIVATE(1));
    ASSERT_NE(store, nullptr);
    const unsigned image = QVEX_CreateNewImage(5, 4, 0, SampleFormatU8, 3, ImageTypeRGB, 100.0f, 100.0f, nullptr);
    // An image created through the exported function is visible with its width of 5, so both reach
    // one store.
    EXPECT_EQ(store->GetDescriptor(image).size.x, 5) << "the store behind the exported functions";
    // The store lists exactly this image, so the reference handles are not part of it.
    EXPECT_EQ(store->GetHandles(), std::vector<unsigned>{image});
    // Asking for an unknown handle throws instead of returning an empty descriptor.
    EXPECT_THROW(store->GetDescriptor(9999), IImageManager::Exception);

    auto* markers = static_cast<IMarkerDetector*>(QVEXPRIVATE(2));
    ASSERT_NE(markers, nullptr);
    EXPECT_TRUE(markers->GetMarkerList().empty());
    // The marker list is empty before Reset and stays empty after it.
    markers->Reset();
    EXPECT_TRUE(markers->GetMarkerList().empty());

    // Any index other than 0, 1 or 2 returns nullptr, including negative values and both int
    // limits.
    for (const int which : {3, -1, INT_MIN, INT_MAX})
        EXPECT_EQ(QVEXPRIVATE(which), nullptr) << which;
    // Each index always returns the same object.
    EXPECT_EQ(QVEXPRIVATE(1), QVEXPRIVATE(1));
    QVEX_DeleteObject(image);
}

// The host's sink reaches the library's own clipboard, across the boundary.
TEST(Private, ClipboardSinkInstalledThroughTheApiObject)
{
    auto* api = static_cast<IApi*>(QVEXPRIVATE(0));
    auto* store = static_cast<IImageManager*>(QVEXPRIVATE(1));
    const unsigned image = QVEX_CreateNewImage(2, 1, 0, SampleFormatU8, 1, ImageTypeRGB, 100.0f, 100.0f, nullptr);
    // The descriptor is held by reference, so writing through data changes the image's own pixels.
    const raster_descriptor_t& pixels = store->GetDescriptor(image);
    pixels.data[0] = 17;
    pixels.data[1] = 200;

    std::vector<std::string> received;
    // The sink stores each text it receives and returns true.
    api->SetClipboardSink([&received](std::string_view text) {
        received.emplace_back(text);
        return true;
    });
    api->GetImageProcessing()->CopyRegionToClipboard(image, {0, 0, 2, 1});
    // An empty function removes the sink, so the second copy reaches nothing in received.
    api->SetClipboardSink({});
    api->GetImageProcessing()->CopyRegionToClipboard(image, {0, 0, 2, 1});
    // A 2 by 1 single-channel region is copied as its values separated by a tab and ending with a
    // newline.
    EXPECT_EQ(received, std::vector<std::string>{"17\t200\n"}) << "nothing after the sink was removed";
    QVEX_DeleteObject(image);
}

} // namespace
