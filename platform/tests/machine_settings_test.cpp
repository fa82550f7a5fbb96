#include <platform/machine_settings.h>

#include <gtest/gtest.h>

#include <test_support/scratch_dir.h>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {
namespace fs = std::filesystem;
using Outcome = platform::MachineSetting::Outcome;
using test_support::scoped_env;
using test_support::scratch_dir;

// The calling thread without the capabilities that read any file (root has
// them), for the life of the object: file permissions apply to it then.
class without_read_override {
public:
    without_read_override()
    {
        if (syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[0].effective &= ~(1u << CAP_DAC_OVERRIDE | 1u << CAP_DAC_READ_SEARCH);
        changed_ = syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~without_read_override()
    {
        if (changed_)
            syscall(SYS_capset, &header_, saved_);
    }
    without_read_override(const without_read_override&) = delete;
    without_read_override& operator=(const without_read_override&) = delete;

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool changed_ = false;
};

TEST(MachineSettingsFile, VariableElseEtc)
{
    {
        scoped_env file("QUORVEX_MACHINE_SETTINGS", "/srv/qxapi.conf");
        EXPECT_EQ(platform::MachineSettingsFile(), fs::path("/srv/qxapi.conf"));
    }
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
    scoped_env file("QUORVEX_MACHINE_SETTINGS", dir.path().c_str());
    EXPECT_EQ(platform::ReadMachineSetting("InstallPath").outcome, Outcome::Unreadable);
}

TEST(ReadMachineSetting, FileWithoutReadPermissionIsUnreadable)
{
    scratch_dir dir;
    const fs::path path = dir.write_file("qxapi.conf", "InstallPath=/opt\n");
    fs::permissions(path, fs::perms::none);
    scoped_env file("QUORVEX_MACHINE_SETTINGS", path.c_str());
    const without_read_override plain_rights;
    ASSERT_FALSE(std::ifstream(path)) << "the file reads in spite of its permissions";
    EXPECT_EQ(platform::ReadMachineSetting("InstallPath").outcome, Outcome::Unreadable);
}

} // namespace
