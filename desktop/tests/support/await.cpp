#include "vistaro_test/await.h"

#include <wx/app.h>

#include <atomic>
#include <thread>

namespace vistaro_test {

namespace {

using Clock = std::chrono::steady_clock;

// The end of the running test's budget, in the clock's ticks.
std::atomic<Clock::rep> testEnd{Clock::time_point::max().time_since_epoch().count()};

bool Await(const std::function<bool()>& done, std::chrono::milliseconds limit, bool toolkit)
{
    const Clock::time_point end = WaitEnd(limit);
    while (!done()) {
        if (Clock::now() >= end)
            return done();
        if (toolkit && wxTheApp)
            wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(toolkit ? 5 : 10));
    }
    return true;
}

} // namespace

void StartTestWaits()
{
    testEnd = (Clock::now() + TestWaitBudget).time_since_epoch().count();
}

Clock::time_point WaitEnd(std::chrono::milliseconds limit)
{
    const Clock::time_point budget{Clock::duration(testEnd.load())};
    const Clock::time_point now = Clock::now();
    return budget - now < limit ? budget : now + limit;
}

bool AwaitWithToolkit(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    return Await(done, limit, true);
}

bool AwaitWithoutToolkit(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    return Await(done, limit, false);
}

} // namespace vistaro_test
