/*
 * Checks that DeveloperFolder uses the first variable when it is non-empty. Otherwise it uses a
 * fixed subfolder of TMPDIR, or of /tmp when TMPDIR is also empty or unset. A null value in a case
 * marks the variable as unset.
 */
#include <platform/developer_folder.h>

#include <gtest/gtest.h>

#include <test_support/scratch_dir.h>

#include <filesystem>
#include <ostream>

namespace {
namespace fs = std::filesystem;
using test_support::scoped_env;

struct DeveloperCase {
    const char* name;
    const char* dev_dir;
    const char* tmpdir;
    const char* expected;
};

// Lets the test framework show a failing case by its name instead of raw bytes.
void PrintTo(const DeveloperCase& c, std::ostream* os)
{
    *os << c.name;
}

class DeveloperFolder : public ::testing::TestWithParam<DeveloperCase> {};

TEST_P(DeveloperFolder, FollowsTheEnvironment)
{
    const DeveloperCase& c = GetParam();
    scoped_env dev("QUORVEX_DEV_DIR", c.dev_dir);
    scoped_env tmp("TMPDIR", c.tmpdir);
    EXPECT_EQ(platform::DeveloperFolder(), fs::path(c.expected));
}

// Each instance is named after its case, so case names must contain only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Environment, DeveloperFolder,
    ::testing::Values(DeveloperCase{"dev_dir", "/srv/dev", "/var/tmp", "/srv/dev"},
                      DeveloperCase{"empty_dev_dir", "", "/var/tmp", "/var/tmp/quorvex-dev"},
                      DeveloperCase{"tmpdir", nullptr, "/var/tmp", "/var/tmp/quorvex-dev"},
                      DeveloperCase{"nothing_set", nullptr, nullptr, "/tmp/quorvex-dev"},
                      DeveloperCase{"empty_tmpdir", nullptr, "", "/tmp/quorvex-dev"}),
    [](const auto& info) { return info.param.name; });

} // namespace
