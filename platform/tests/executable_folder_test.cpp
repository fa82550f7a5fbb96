/*
 * Checks that ExecutableFolder is absolute and holds this test's own binary, platform_test.
 */
#include <platform/executable_folder.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(ExecutableFolder, HoldsTheRunningTestProgram)
{
    const std::filesystem::path folder = platform::ExecutableFolder();
    EXPECT_TRUE(folder.is_absolute());
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "platform_test")) << folder;
}

} // namespace
