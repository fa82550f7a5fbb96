#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "raster_core/critical_section.h"

namespace {

TEST(CriticalSection, TheOwningThreadEntersAgain)
{
    CXCriticalSection lock;
    lock.enter();
    lock.enter(); // a plain mutex would deadlock here
    lock.leave();
    lock.leave();

    // Released as often as entered: another thread gets it.
    bool entered = false;
    std::thread other([&] {
        lock.enter();
        entered = true;
        lock.leave();
    });
    other.join();
    EXPECT_TRUE(entered);
}

TEST(CriticalSection, NestedEntriesExcludeOtherThreads)
{
    CXCriticalSection lock;
    constexpr int threads = 4, rounds = 20000;
    long counter = 0; // guarded by lock only
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < rounds; ++i) {
                lock.enter();
                lock.enter();
                const long seen = counter;
                lock.leave();
                counter = seen + 1; // still held once
                lock.leave();
            }
        });
    for (std::thread& w : workers)
        w.join();
    EXPECT_EQ(counter, long{threads} * rounds);
}

} // namespace
