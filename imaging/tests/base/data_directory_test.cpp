/*
 * Tests where the data directory comes from and how file paths are resolved against it. Each case
 * sets or clears the environment variables through scoped_env and sets the global override before
 * resolving. GetDataDirectory returns a wide path, which is compared as UTF-8. DataFilePath joins
 * a path onto a directory, and ReadConfigurationFile returns the text of qxapi.xml in a directory.
 */
#include "base/data_directory.h"
#include "base/path_text.h"

#include <gtest/gtest.h>

#include <test_support/scratch_dir.h>

#include <filesystem>
#include <ostream>
#include <string>

namespace {
using namespace qxapi;
using test_support::scoped_env;
using test_support::scratch_dir;
using namespace std::string_literals;
namespace fs = std::filesystem;

// One row of the precedence: override, then QUORVEX_DATA_DIR (even empty),
// then velmora/qxapi below ALLUSERSPROFILE, whose stand-in is the data root.
struct PrecedenceCase {
    const char* name;
    const wchar_t* override_dir;
    const char* quorvex_data_dir; // null: unset
    const char* all_users_profile;
    const char* expected;
};

// Lets gtest name each case by its short name rather than its fields.
void PrintTo(const PrecedenceCase& c, std::ostream* os)
{
    *os << c.name;
}

class DataDirectoryPrecedence : public ::testing::TestWithParam<PrecedenceCase> {};

TEST_P(DataDirectoryPrecedence, FirstSourceThatIsThereWins)
{
    const PrecedenceCase& c = GetParam();
    scoped_env data_dir("QUORVEX_DATA_DIR", c.quorvex_data_dir);
    scoped_env profile("ALLUSERSPROFILE", c.all_users_profile);
    // XDG_DATA_HOME is fixed so the last case, which has neither variable, gives a known path.
    scoped_env xdg("XDG_DATA_HOME", "/machine/share");
    // The cases show that an empty override string means no override.
    DataDirectoryOverride = c.override_dir;

    EXPECT_EQ(WidePathToUtf8(GetDataDirectory()), c.expected);
}

// A set but empty QUORVEX_DATA_DIR still wins and yields an empty path. A trailing separator on
// the profile does not double the separator in the result.
INSTANTIATE_TEST_SUITE_P(
    Sources, DataDirectoryPrecedence,
    ::testing::Values(
        PrecedenceCase{"override", L"/given/data", "/env/data", "/profile", "/given/data"},
        PrecedenceCase{"variable", L"", "/env/data", "/profile", "/env/data"},
        PrecedenceCase{"empty_variable", L"", "", "/profile", ""},
        PrecedenceCase{"profile", L"", nullptr, "/profile", "/profile/velmora/qxapi"},
        PrecedenceCase{"profile_with_separator", L"", nullptr, "/profile/", "/profile/velmora/qxapi"},
        PrecedenceCase{"data_root", L"", nullptr, nullptr, "/machine/share/velmora/qxapi"}));

// Folders already on disk are returned with their on-disk case instead of the lower-case defaults.
TEST(DataDirectory, ExistingFoldersAreFoundWhateverTheirCase)
{
    scratch_dir profile;
    fs::create_directories(profile.path() / "Velmora" / "QxApi");
    scoped_env data_dir("QUORVEX_DATA_DIR", nullptr);
    scoped_env all_users("ALLUSERSPROFILE", profile.path().c_str());

    EXPECT_EQ(fs::path(WidePathToUtf8(GetDataDirectory())), profile.path() / "Velmora" / "QxApi");
}

TEST(DataFilePath, RelativePathsLieInTheDataDirectory)
{
    struct Case {
        const char* directory;
        const char* path;
        const char* expected;
    };
    // An absolute path is returned as given, and ".." is kept rather than collapsed. An empty path
    // stays empty, and an empty directory leaves a relative path unchanged.
    const Case cases[] = {
        {"/data/qxapi", "white.tif", "/data/qxapi/white.tif"},
        {"/data/qxapi/", "refs/white.tif", "/data/qxapi/refs/white.tif"},
        {"/data/qxapi", "../shared/white.tif", "/data/qxapi/../shared/white.tif"},
        {"/data/qxapi", "/elsewhere/white.tif", "/elsewhere/white.tif"},
        {"/data/qxapi", "", ""},
        {"", "white.tif", "white.tif"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DataFilePath(c.directory, c.path), c.expected) << c.directory << " + " << c.path;

    scoped_env data_dir("QUORVEX_DATA_DIR", "/env/data");
    // The one-argument overload looks up the data directory at call time, so it sees the variable
    // just set.
    EXPECT_EQ(DataFilePath("white.tif"), "/env/data/white.tif") << "the directory resolved now";
}

class ReadingConfigurationFile : public ::testing::Test {
protected:
    scratch_dir dir;
    // Another data directory in the environment must not matter.
    scoped_env data_dir{"QUORVEX_DATA_DIR", "/nonexistent/quorvex"};
};

TEST_F(ReadingConfigurationFile, WholeTextUpToFirstZeroByte)
{
    dir.write_file("qxapi.xml", "<configuration a=\"1\"/>\n");
    EXPECT_EQ(ReadConfigurationFile(dir.path().string()), "<configuration a=\"1\"/>\n");
    // The "s" suffix keeps the zero byte in the file; the reader stops there.
    dir.write_file("qxapi.xml", "<configuration/>\0tail"s);
    EXPECT_EQ(ReadConfigurationFile(dir.path().string()), "<configuration/>");
}

TEST_F(ReadingConfigurationFile, EmptyWhenDirectoryOrFileIsMissing)
{
    EXPECT_EQ(ReadConfigurationFile(dir.path().string()), "");
    EXPECT_EQ(ReadConfigurationFile((dir.path() / "missing").string()), "");
    EXPECT_EQ(ReadConfigurationFile(""), "");
    // A data directory that is a file holds no qxapi.xml.
    const fs::path file = dir.write_file("plain", "x");
    EXPECT_EQ(ReadConfigurationFile(file.string()), "");
}

} // namespace
