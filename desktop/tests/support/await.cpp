#include "vistaro_test/await.h"

#include <atomic>
#include <thread>

#include "await_loop.h"

namespace vistaro_test {

namespace {

using Clock = std::chrono::steady_clock;

// The end of the running test's budget, in the clock's ticks.
std::atomic<Clock::rep> testEnd{Clock::time_point::max().time_since_epoch().count()};

} // namespace

void StartTestWaits(std::chrono::seconds budget)
{
    testEnd = (Clock::now() + budget).time_since_epoch().count();
}

Clock::time_point WaitEnd(std::chrono::milliseconds limit)
{
    const Clock::time_point budget{Clock::duration(testEnd.load())};
    const Clock::time_point now = Clock::now();
    return budget - now < limit ? budget : now + limit;
}

bool AwaitPausing(const std::function<bool()>& done, std::chrono::milliseconds limit, void (*pause)())
{
    const Clock::time_point end = WaitEnd(limit);
    while (!done()) {
        if (Clock::now() >= end)
            return done();
        pause();
    }
    return true;
}

bool AwaitWithoutToolkit(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    return AwaitPausing(done, limit, [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); });
}

std::string WithinLimit(const std::string& missing)
{
    return "within " + std::to_string(WaitLimit.count()) + " s: " + missing;
}

} // namespace vistaro_test
