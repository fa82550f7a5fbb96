// Tests of what a freshly loaded library is (its last error at load, its
// first handle, which library a soname binds) hold only in a process where
// no other test ran before them. CTest runs them one per process (FRESH
// where the binary is declared); in a binary run whole they skip unless
// they come first:
//
//     TEST(LastError, IsZeroAtLoad)
//     {
//         SKIP_UNLESS_FIRST_TEST();
//         ...
//
// Header only; for test binaries, which link GoogleTest.
#pragma once

#include <gtest/gtest.h>

namespace test_support {

// True when no other test has started in this process before the current
// one (in an earlier repetition neither, as far as a first test asked).
inline bool first_test_of_process()
{
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    const ::testing::TestInfo* current = unit.current_test_info();
    // The test that found itself first, and when it started: results are
    // cleared between repetitions, the library's state is not.
    static const ::testing::TestInfo* first = nullptr;
    static ::testing::TimeInMillis first_start = 0;
    if (first)
        return first == current && current->result()->start_timestamp() == first_start;
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const ::testing::TestSuite& suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const ::testing::TestInfo* test = suite.GetTestInfo(t);
            if (test != current && test->result()->start_timestamp() != 0)
                return false;
        }
    }
    first = current;
    first_start = current->result()->start_timestamp();
    return true;
}

} // namespace test_support

#define SKIP_UNLESS_FIRST_TEST()                                                                                      \
    if (!::test_support::first_test_of_process())                                                                    \
    GTEST_SKIP() << "needs a freshly loaded library: other tests ran before it in this process (CTest runs it alone)"
