// Tests of what only a fresh process shows (a library's state at load, the
// library a soname binds for good, the program's one start) run their
// checks through in_fresh_process:
//
//     TEST(LastError, IsZeroAtLoad)
//     {
//         test_support::in_fresh_process([] { EXPECT_EQ(QVEX_GetLastError(), Ok); });
//     }
//
// When the test is the only one its process runs (a CTest entry of one
// test: name the suite by FRESH where the binary is declared), the checks
// run here. Otherwise GoogleTest starts a copy of the test binary for this
// test alone (a death test of the "threadsafe" style: the binary started
// again, with the run's arguments, environment and working folder); the
// copy runs the test, checks included, and exits with its result, and its
// failures come back in this test's message. So a binary run whole runs
// every such test, and no other test sees what one leaves behind.
//
// One call per test. The test's fixture runs in both processes: it starts
// nothing that needs a fresh process itself (the checks do).
// Header only; for test binaries, which link GoogleTest.
#pragma once

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace test_support {

// True in the copy of the test binary that GoogleTest started for a death
// test.
inline bool in_death_test_copy()
{
    return !GTEST_FLAG_GET(internal_run_death_test).empty();
}

// True for the first checks of a process whose run holds one test (and
// only in its first repetition).
inline bool claim_fresh_process()
{
    static bool claimed = false;
    if (claimed || ::testing::UnitTest::GetInstance()->test_to_run_count() != 1)
        return false;
    claimed = true;
    return true;
}

// Writes the failures to the standard error (a death test's copy prints
// nothing of its tests) and says whether there were any.
inline bool report_failures(const ::testing::TestPartResultArray& results)
{
    bool failed = false;
    for (int i = 0; i < results.size(); ++i) {
        const ::testing::TestPartResult& result = results.GetTestPartResult(i);
        if (result.failed()) {
            failed = true;
            std::fprintf(stderr, "%s:%d: %s\n", result.file_name() ? result.file_name() : "?", result.line_number(),
                         result.message());
        }
    }
    return failed;
}

// Never called: the copy's own in_fresh_process runs the checks, and the
// copy exits with the test's result when the test ends.
[[noreturn]] inline void copy_runs_the_test()
{
    std::abort();
}

template <typename Checks>
void in_fresh_process(Checks checks)
{
    if (in_death_test_copy()) {
        ::testing::TestPartResultArray results;
        {
            const ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
            try {
                checks();
            } catch (const std::exception& error) {
                ADD_FAILURE() << "exception thrown: " << error.what();
            } catch (...) {
                ADD_FAILURE() << "exception thrown";
            }
        }
        if (report_failures(results))
            ADD_FAILURE() << "in a fresh process"; // the copy's exit status
        return;
    }
    if (claim_fresh_process()) {
        checks();
        return;
    }
    // CTest's shards run no such test: it gets an entry of its own.
    if (std::getenv("GTEST_TOTAL_SHARDS")) {
        ADD_FAILURE() << "a test that needs a fresh process in a shard: name its suite by FRESH where the binary is "
                         "declared";
        return;
    }
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(copy_runs_the_test(), ::testing::ExitedWithCode(0), "") << "the test in a fresh process";
    GTEST_FLAG_SET(death_test_style, style);
}

} // namespace test_support
