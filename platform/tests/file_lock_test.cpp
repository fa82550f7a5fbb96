#include <platform/file_lock.h>

#include <gtest/gtest.h>

#include <test_support/scratch_dir.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <system_error>

namespace {
using namespace std::chrono_literals;
using platform::FileLock;
using test_support::scratch_dir;

// One holder at a time, also within a process: a second waits for its
// time, is refused then, and takes the lock once the first lets it go.
TEST(FileLock, HoldsOffASecondUntilTheFirstLetsGo)
{
    scratch_dir dir;
    const auto path = dir.path() / ".shared.lock";
    std::optional<FileLock> first(std::in_place, path, 0ms);
    ASSERT_TRUE(first->Held()) << first->Error().message();

    const auto start = std::chrono::steady_clock::now();
    const FileLock refused(path, 200ms);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms) << "waited for its time";
    EXPECT_FALSE(refused.Held());
    EXPECT_EQ(refused.Error(), std::errc::resource_unavailable_try_again);

    first.reset();
    const FileLock second(path, 0ms);
    EXPECT_TRUE(second.Held()) << second.Error().message();
}

TEST(FileLock, ALockFileThatCannotBeMadeGivesTheReason)
{
    scratch_dir dir;
    const FileLock lock(dir.path() / "missing" / ".shared.lock", 0ms);
    EXPECT_FALSE(lock.Held());
    EXPECT_EQ(lock.Error(), std::error_code(ENOENT, std::generic_category()));
}

} // namespace
