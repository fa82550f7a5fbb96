#include "vistaro_test/await.h"

#include <atomic>
#include <cstdio>
#include <optional>
#include <thread>

#include "await_loop.h"
#include "vistaro_test/test_limit.h"

namespace vistaro_test {

namespace {

using Clock = std::chrono::steady_clock;

// The end of the running test's budget, in the clock's ticks, and its
// length.
std::atomic<Clock::rep> testEnd{Clock::time_point::max().time_since_epoch().count()};
std::atomic<Clock::rep> testBudget{0};

// The last wait of the thread that ended, for WithinLimit.
thread_local std::optional<WaitSpan> lastWait;

// "10 s", "3.5 s".
std::string Seconds(Clock::duration span)
{
    const long long tenths = std::chrono::duration_cast<std::chrono::milliseconds>(span).count() / 100;
    char text[32];
    if (tenths % 10 == 0)
        std::snprintf(text, sizeof text, "%lld s", tenths / 10);
    else
        std::snprintf(text, sizeof text, "%lld.%lld s", tenths / 10, tenths % 10);
    return text;
}

} // namespace

void StartTestWaits(std::chrono::milliseconds budget)
{
    testBudget = Clock::duration(budget).count();
    testEnd = (Clock::now() + budget).time_since_epoch().count();
}

Clock::time_point WaitEnd(std::chrono::milliseconds limit)
{
    return WaitSpan(limit).End();
}

WaitSpan::WaitSpan(std::chrono::milliseconds limit)
{
    const Clock::time_point budget{Clock::duration(testEnd.load())};
    const Clock::time_point now = Clock::now();
    if (budget - now < limit) {
        m_end = budget;
        m_span = std::max(budget - now, Clock::duration::zero());
        m_budget = Clock::duration(testBudget.load());
    } else {
        m_end = now + limit;
        m_span = limit;
    }
}

std::string WaitSpan::Within(const std::string& missing) const
{
    const std::string budget =
        m_budget > Clock::duration::zero() ? " (the end of the test's " + Seconds(m_budget) + ")" : "";
    return "within " + Seconds(m_span) + budget + ": " + missing;
}

bool AwaitPausing(const std::function<bool()>& done, std::chrono::milliseconds limit, void (*pause)(),
                  const std::source_location& where)
{
    const WaitInProgress marked(limit, where);
    const WaitSpan span(limit);
    bool held = done();
    while (!held && Clock::now() < span.End()) {
        pause();
        held = done();
    }
    lastWait = span;
    return held;
}

bool AwaitWithoutToolkit(const std::function<bool()>& done, std::chrono::milliseconds limit,
                         const std::source_location& where)
{
    return AwaitPausing(
        done, limit, [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }, where);
}

std::string WithinLimit(const std::string& missing)
{
    return (lastWait ? *lastWait : WaitSpan()).Within(missing);
}

} // namespace vistaro_test
