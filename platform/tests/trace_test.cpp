/*
 * Checks that QUORVEX_TRACE turns tracing on for "1" and "yes" but not when unset, empty or "0",
 * and that Trace writes its text to standard error unchanged when on and nothing when off.
 */
#include <platform/trace.h>

#include <gtest/gtest.h>

#include <test_support/scratch_dir.h>

#include <ostream>

namespace {
using test_support::scoped_env;

struct TraceCase {
    const char* value;
    bool on;
};

// Names each case in test output, a null value as unset and an empty string as empty.
void PrintTo(const TraceCase& c, std::ostream* os)
{
    *os << (!c.value ? "unset" : *c.value ? c.value : "empty");
}

class TraceSwitch : public ::testing::TestWithParam<TraceCase> {};

TEST_P(TraceSwitch, WritesToStandardErrorOnlyWhenOn)
{
    scoped_env trace("QUORVEX_TRACE", GetParam().value);
    EXPECT_EQ(platform::TraceEnabled(), GetParam().on);

    ::testing::internal::CaptureStderr();
    platform::Trace("QxAPI logging thread start\n");
    const std::string written = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(written, GetParam().on ? "QxAPI logging thread start\n" : "");
}

INSTANTIATE_TEST_SUITE_P(Trace, TraceSwitch,
                         ::testing::Values(TraceCase{nullptr, false}, TraceCase{"", false}, TraceCase{"0", false},
                                           TraceCase{"1", true}, TraceCase{"yes", true}));

} // namespace
