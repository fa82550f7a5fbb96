// Checks that need a fresh process, for state a process sets once and keeps
// (the binding of libqxapi.so.0, which is never closed): GoogleTest starts
// the test binary again for the running test alone (the "threadsafe" death
// test style) and runs the checks there, so the test passes alike in a
// binary run whole and in a shard. The child's failures come back as the
// death test's message.
#pragma once

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace vistaro_test {

// Runs the checks, writes their failures to the standard error and says
// whether there were any.
template <typename Checks>
bool ChecksFail(Checks& checks)
{
    ::testing::TestPartResultArray results;
    {
        const ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
        checks();
    }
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

template <typename Checks>
void InFreshProcess(Checks checks)
{
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(ChecksFail(checks) ? 1 : 0), ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

} // namespace vistaro_test
