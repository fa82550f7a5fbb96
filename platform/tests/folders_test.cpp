/*
 * Tests the folder helpers against controlled environment variables and scratch directories. It
 * covers variable precedence and fallbacks, the write-access check, case-insensitive folder joins,
 * and the listing of data and condition archive files, including their order and error reporting.
 */
#include <platform/folders.h>

#include <gtest/gtest.h>

#include <test_support/permissions_apply.h>
#include <test_support/scratch_dir.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;
using test_support::scoped_env;
using test_support::scratch_dir;

TEST(MachineDataRoot, PrefersAbsoluteXdgDataHome)
{
    // HOME is set too, which shows that XDG_DATA_HOME wins over it.
    scoped_env xdg("XDG_DATA_HOME", "/srv/data");
    scoped_env home("HOME", "/home/op");
    EXPECT_EQ(platform::MachineDataRoot(), fs::path("/srv/data"));
}

TEST(MachineDataRoot, FallsBackToLocalShareForUnsetOrRelativeXdg)
{
    scoped_env home("HOME", "/home/op");
    // Unset, empty and relative values each fall back to HOME's .local/share.
    for (const char* xdg : {static_cast<const char*>(nullptr), "", "relative/data"}) {
        scoped_env variable("XDG_DATA_HOME", xdg);
        EXPECT_EQ(platform::MachineDataRoot(), fs::path("/home/op/.local/share")) << (xdg ? xdg : "(unset)");
    }
}

struct FolderCase {
    const char* variable;
    // The getter under test, paired with the variable it reads first.
    fs::path (*folder)();
};

void PrintTo(const FolderCase& c, std::ostream* os)
{
    *os << c.variable;
}

class EnvironmentFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(EnvironmentFolder, VariableWhenSetElseDataRoot)
{
    // An absolute data root makes the fallback value predictable.
    scoped_env xdg("XDG_DATA_HOME", "/srv/data");
    {
        scoped_env set(GetParam().variable, "/var/lib/quorvex");
        EXPECT_EQ(GetParam().folder(), fs::path("/var/lib/quorvex"));
    }
    // Unset and empty both count as absent and fall back to the data root.
    for (const char* unset : {static_cast<const char*>(nullptr), ""}) {
        scoped_env variable(GetParam().variable, unset);
        EXPECT_EQ(GetParam().folder(), fs::path("/srv/data"));
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, EnvironmentFolder,
                         ::testing::Values(FolderCase{"ALLUSERSPROFILE", &platform::AllUsersProfileFolder},
                                           FolderCase{"PROGRAMDATA", &platform::ProgramDataFolder}));

TEST(TempFolder, TempThenTmpdirThenSlashTmp)
{
    scoped_env tmpdir("TMPDIR", "/scratch");
    {
        scoped_env temp("TEMP", "/win/temp");
        EXPECT_EQ(platform::TempFolder(), fs::path("/win/temp"));
    }
    // With TEMP unset, TMPDIR is consulted next.
    scoped_env temp("TEMP", nullptr);
    EXPECT_EQ(platform::TempFolder(), fs::path("/scratch"));
    scoped_env no_tmpdir("TMPDIR", nullptr);
    // With both variables unset, the fixed /tmp remains.
    EXPECT_EQ(platform::TempFolder(), fs::path("/tmp"));
}

// Whether files can be made in a folder, by this process's rights; a
// folder without write permission refuses the superuser too (nothing
// overrides its permissions here).
TEST(FolderWriteRefusal, TheSystemsReasonForAFolderThatCannotBeWritten)
{
    scratch_dir dir;
    const fs::path locked = dir.path() / "locked";
    fs::create_directories(locked);
    const test_support::unwritable_folder unwritable(locked);
    const test_support::permissions_apply plain_rights;
    EXPECT_EQ(platform::FolderWriteRefusal(dir.path()), std::error_code());
    EXPECT_EQ(platform::FolderWriteRefusal(locked), std::error_code(EACCES, std::generic_category()));
    // A missing folder reports ENOENT rather than EACCES, because the system's own reason is
    // passed through.
    EXPECT_EQ(platform::FolderWriteRefusal(dir.path() / "missing"), std::error_code(ENOENT, std::generic_category()));
}

TEST(JoinFolderName, ExistingFolderMatchesWhateverTheCase)
{
    scratch_dir dir;
    fs::create_directories(dir.path() / "Velmora" / "QxApi");

    // Both levels are found even though they exist on disk only in other cases.
    const fs::path joined = platform::JoinFolderName(platform::JoinFolderName(dir.path(), "velmora"), "qxapi");
    EXPECT_EQ(joined, dir.path() / "Velmora" / "QxApi");
    EXPECT_EQ(platform::JoinFolderName(dir.path(), "VELMORA"), dir.path() / "Velmora");
}

TEST(JoinFolderName, ExactNameWinsAndMissingNameStaysAsGiven)
{
    scratch_dir dir;
    fs::create_directories(dir.path() / "Velmora");
    fs::create_directories(dir.path() / "velmora");

    // When two case variants exist, each call takes the exact spelling it was given.
    EXPECT_EQ(platform::JoinFolderName(dir.path(), "velmora"), dir.path() / "velmora");
    EXPECT_EQ(platform::JoinFolderName(dir.path(), "Velmora"), dir.path() / "Velmora");
    EXPECT_EQ(platform::JoinFolderName(dir.path(), "vistaro"), dir.path() / "vistaro");
    // A missing base cannot be listed, so the exact join is returned.
    EXPECT_EQ(platform::JoinFolderName(dir.path() / "missing", "velmora"), dir.path() / "missing" / "velmora");
}

// The order is the names' bytes, not the folder's: created in either order,
// the same file comes first.
TEST(FilesNamedIgnoringCase, EveryRegularFileOfTheNameInByteOrder)
{
    // Creating the files in both orders shows that the result does not follow directory order.
    for (const bool capitalsFirst : {true, false}) {
        scratch_dir dir;
        const char* names[] = {"M2.DAT", "m2.dat", "M2.dat"};
        if (!capitalsFirst)
            std::reverse(std::begin(names), std::end(names));
        for (const char* name : names)
            dir.write_file(name, "x");
        // M22.DAT differs from the requested name only in length and must not match.
        dir.write_file("M22.DAT", "x");
        // A folder with a matching name must be skipped because it is not a regular file.
        fs::create_directory(dir.path() / "m2.Dat");

        std::error_code error;
        const std::vector<fs::path> files = platform::FilesNamedIgnoringCase(dir.path(), "m2.DAT", error);
        EXPECT_FALSE(error);
        // Byte order puts capitals first: 'D' (0x44) sorts before 'd' (0x64), and 'M' before 'm'.
        EXPECT_EQ(files, (std::vector<fs::path>{dir.path() / "M2.DAT", dir.path() / "M2.dat", dir.path() / "m2.dat"}))
            << "capitals created first: " << capitalsFirst;
        EXPECT_TRUE(platform::FilesNamedIgnoringCase(dir.path(), "M3.DAT", error).empty());
        EXPECT_FALSE(error);
    }
    std::error_code error;
    // A folder that cannot be listed yields an empty list and sets the error.
    EXPECT_TRUE(platform::FilesNamedIgnoringCase("/nonexistent/quorvex", "M2.DAT", error).empty());
    EXPECT_TRUE(error);
}

} // namespace

TEST(LibraryDataFolder, VelmoraQxapiBelowTheRootInTheCaseItHasThere)
{
    scratch_dir dir;
    // With nothing on disk, the names are used as given.
    EXPECT_EQ(platform::LibraryDataFolder(dir.path()), dir.path() / "velmora" / "qxapi");
    fs::create_directories(dir.path() / "VELMORA" / "QxApi");
    EXPECT_EQ(platform::LibraryDataFolder(dir.path()), dir.path() / "VELMORA" / "QxApi");
}

// A condition's archives are named as the condition with ".dat", both in any
// letter case; the name is the whole stem.
TEST(ConditionArchives, TheConditionsNameWithDatInAnyCaseFirstByName)
{
    scratch_dir dir;
    // Of these names, only m2.dat and M2.Dat have the stem M2. The .bak file, the name with no
    // extension, M2.5 and xM2 do not.
    for (const char* name : {"m2.dat", "M2.Dat", "M2.DAT.bak", "M2", "M2.5.DAT", "xM2.DAT"})
        dir.write_file(name, "x");
    std::error_code error;
    // M2.Dat comes before m2.dat in byte order.
    EXPECT_EQ(platform::ConditionArchives(dir.path(), "M2", error),
              (std::vector<fs::path>{dir.path() / "M2.Dat", dir.path() / "m2.dat"}));
    // The condition is matched case-insensitively against the whole stem, dots included.
    EXPECT_EQ(platform::ConditionArchives(dir.path(), "m2.5", error), std::vector<fs::path>{dir.path() / "M2.5.DAT"});
    EXPECT_TRUE(platform::ConditionArchives(dir.path(), "M3", error).empty());
    EXPECT_FALSE(error);
    EXPECT_TRUE(platform::ConditionArchives(dir.path() / "missing", "M2", error).empty());
    EXPECT_TRUE(error);
}

// Every condition's archives of a folder follow the same rule: the name with
// ".dat" in any case, not a folder, something before the extension.
TEST(ConditionArchives, EveryConditionsArchivesByTheSameRule)
{
    // A name of ".dat" alone gives no condition because its stem would be empty, while "..dat"
    // gives ".".
    const struct {
        const char* name;
        const char* condition;
    } names[] = {
        {"M2.DAT", "M2"}, {"m2.dat", "m2"},   {"M2.5.Dat", "M2.5"}, {"..dat", "."}, {".dat", ""},
        {"M2.DAT.bak", ""}, {"M2.DATX", ""}, {"M2", ""},           {"M2dat", ""},
    };
    scratch_dir dir;
    std::set<fs::path> archives;
    for (const auto& n : names) {
        EXPECT_EQ(platform::ArchiveCondition(n.name), n.condition) << n.name;
        dir.write_file(n.name, "x");
        // Only names with a non-empty condition are expected in the listing.
        if (*n.condition)
            archives.insert(dir.path() / n.name);
    }
    // A folder with the extension must not be listed.
    fs::create_directory(dir.path() / "folder.DAT");
    std::error_code error;
    const std::vector<fs::path> listed = platform::AllConditionArchives(dir.path(), error);
    EXPECT_FALSE(error);
    // The results are compared as sets because AllConditionArchives keeps directory order.
    EXPECT_EQ(std::set<fs::path>(listed.begin(), listed.end()), archives);
    for (const fs::path& archive : listed) {
        const std::string condition(platform::ArchiveCondition(archive.filename().string()));
        // Each listed archive must also be found through its own condition.
        const std::vector<fs::path> same = platform::ConditionArchives(dir.path(), condition, error);
        EXPECT_NE(std::find(same.begin(), same.end(), archive), same.end()) << archive;
    }
    // An empty condition matches nothing, not even the file named .dat.
    EXPECT_TRUE(platform::ConditionArchives(dir.path(), "", error).empty()) << "\".dat\" holds no condition";
    EXPECT_TRUE(platform::AllConditionArchives(dir.path() / "missing", error).empty());
    EXPECT_TRUE(error);
}
