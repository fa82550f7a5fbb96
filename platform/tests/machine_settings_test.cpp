/*
 * Checks how the machine settings file is found and read. MachineSettingsFile takes the path from
 * QUORVEX_MACHINE_SETTINGS and falls back to a fixed path when the variable is unset or empty.
 * Each reading test writes a scratch file, points the variable at it through scoped_env, reads the
 * InstallPath key, and checks the outcome (Present, Absent or Unreadable) and the value that comes
 * with it.
 */
#include <platform/machine_settings.h>

#include <gtest/gtest.h>

#include <test_support/permissions_apply.h>
#include <test_support/scratch_dir.h>

#include <filesystem>
#include <fstream>

namespace {
namespace fs = std::filesystem;
using Outcome = platform::MachineSetting::Outcome;
using test_support::scoped_env;
using test_support::scratch_dir;

TEST(MachineSettingsFile, VariableElseEtc)
{
    {
        scoped_env file("QUORVEX_MACHINE_SETTINGS", "/srv/qxapi.conf");
        EXPECT_EQ(platform::MachineSettingsFile(), fs::path("/srv/qxapi.conf"));
    }
    // A null value and an empty string must both give the default path.
    for (const char* unset : {static_cast<const char*>(nullptr), ""}) {
        scoped_env file("QUORVEX_MACHINE_SETTINGS", unset);
        EXPECT_EQ(platform::MachineSettingsFile(), fs::path("/etc/velmora/qxapi.conf"));
    }
}

struct SettingCase {
    const char* content;
    Outcome outcome;
    const char* value;
};

TEST(ReadMachineSetting, LinesOfTheFile)
{
    // The cases fix the parsing rules: comment and blank lines are skipped, spaces around key and
    // value and a trailing carriage return are trimmed, the first matching line wins, an empty
    // value is still Present, and the key must match exactly with an equals sign after it.
    const SettingCase cases[] = {
        {"InstallPath=/opt/qxapi\n", Outcome::Present, "/opt/qxapi"},
        {"# comment\n\n  InstallPath = /opt/with space \r\n", Outcome::Present, "/opt/with space"},
        {"Other=1\nInstallPath=/a\nInstallPath=/b\n", Outcome::Present, "/a"},
        {"InstallPath=\n", Outcome::Present, ""},
        {"installpath=/opt\nInstallPathX=/x\nInstallPath\n", Outcome::Absent, ""},
        {"", Outcome::Absent, ""},
    };
    scratch_dir dir;
    for (const SettingCase& c : cases) {
        const fs::path path = dir.write_file("qxapi.conf", c.content);
        scoped_env named("QUORVEX_MACHINE_SETTINGS", path.c_str());
        const platform::MachineSetting setting = platform::ReadMachineSetting("InstallPath");
        EXPECT_EQ(setting.outcome, c.outcome) << c.content;
        EXPECT_EQ(setting.value, c.value) << c.content;
    }
}

TEST(ReadMachineSetting, MissingFileIsAbsentAndAFolderIsUnreadable)
{
    scratch_dir dir;
    {
        scoped_env file("QUORVEX_MACHINE_SETTINGS", (dir.path() / "none.conf").c_str());
        EXPECT_EQ(platform::ReadMachineSetting("InstallPath").outcome, Outcome::Absent);
    }
    // A path that exists but names a folder is Unreadable, unlike a missing path, which counts as
    // Absent.
    scoped_env file("QUORVEX_MACHINE_SETTINGS", dir.path().c_str());
    EXPECT_EQ(platform::ReadMachineSetting("InstallPath").outcome, Outcome::Unreadable);
}

TEST(ReadMachineSetting, FileWithoutReadPermissionIsUnreadable)
{
    scratch_dir dir;
    const fs::path path = dir.write_file("qxapi.conf", "InstallPath=/opt\n");
    fs::permissions(path, fs::perms::none);
    scoped_env file("QUORVEX_MACHINE_SETTINGS", path.c_str());
    const test_support::permissions_apply plain_rights;
    // The expectation below means something only if the file really cannot be opened; where
    // permission bits do not stop this process, the test stops here.
    ASSERT_FALSE(std::ifstream(path)) << "the file reads in spite of its permissions";
    EXPECT_EQ(platform::ReadMachineSetting("InstallPath").outcome, Outcome::Unreadable);
}

} // namespace
