// The kit's waits: what a failed one says, and what a process says of its
// steps before its limit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include <vistaro_test/await.h>
#include <vistaro_test/test_limit.h>

namespace {

using namespace std::chrono_literals;

// A failed wait says the limit it had: the one given, or the rest of the
// test's budget where that ended it, and none past the budget.
TEST(KitWaits, AFailedWaitSaysTheLimitItHad)
{
    const auto never = [] { return false; };
    EXPECT_FALSE(vistaro_test::AwaitWithoutToolkit(never, 200ms));
    EXPECT_EQ(vistaro_test::WithinLimit("x"), "within 0.2 s: x");
    EXPECT_EQ(vistaro_test::StepWait(1500ms).Missed("y"), "within 1.5 s: y");

    vistaro_test::StartTestWaits(2s);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(vistaro_test::AwaitWithoutToolkit(never, 10s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    const std::string cut = vistaro_test::WithinLimit("z");
    EXPECT_TRUE(std::regex_match(cut, std::regex(R"(within (1\.[5-9]|2) s \(the end of the test's 2 s\): z)")))
        << cut;
    EXPECT_EQ(vistaro_test::StepWait().Missed("w"), "within 0 s (the end of the test's 2 s): w");
}

// Only time in waits spends the budget: a test's own slow work (a program's
// start on a loaded machine) leaves its later waits their time, and waits
// in progress together count once.
TEST(KitWaits, OnlyTimeInWaitsSpendsTheBudget)
{
    const auto never = [] { return false; };
    vistaro_test::StartTestWaits(4s);
    const auto work = std::chrono::steady_clock::now() + 4500ms; // the test's own, no wait
    while (std::chrono::steady_clock::now() < work)
        std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(vistaro_test::AwaitWithoutToolkit(never, 500ms));
    EXPECT_EQ(vistaro_test::WithinLimit("x"), "within 0.5 s: x");
    {
        const vistaro_test::StepWait outer(10s); // a dialog's wait, a wait inside it
        EXPECT_FALSE(vistaro_test::AwaitWithoutToolkit(never, 1s));
    }
    const std::string left = vistaro_test::StepWait(10s).Missed("y");
    EXPECT_TRUE(std::regex_match(left, std::regex(R"(within (1\.[6-9]|2\.[0-5]) s \(the end of the test's 4 s\): y)"))) << left;
}

// The watcher of a test's limit says the process's step and the kit's
// waits it is in (where, how long, their limits).
TEST(KitWaits, TheWatcherSaysTheStepAndTheWaitsInProgress)
{
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
    vistaro_test::SetProcessStep("the step of a test");
    vistaro_test::WatchSteps({{300ms, "[said] "}}, ends[1]);
    std::string said;
    const int line = __LINE__ + 1;
    vistaro_test::AwaitWithoutToolkit(
        [&] {
            char part[512];
            const ssize_t got = read(ends[0], part, sizeof part);
            if (got > 0)
                said.append(part, static_cast<std::size_t>(got));
            return said.size() > 1 && said.back() == '\n';
        },
        5s);
    close(ends[0]);
    if (!said.empty()) // else the watcher may write still
        close(ends[1]);
    const std::regex expected("\n\\[said\\] the step of a test; waiting at await_test\\.cpp:" + std::to_string(line) +
                              R"( for [0-9.]+ s \(its limit 5\.0 s\)\n)");
    EXPECT_TRUE(std::regex_match(said, expected)) << said;
}

} // namespace
