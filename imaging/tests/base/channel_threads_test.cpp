// Row stripes on threads: every row handed out once, whatever the counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <latch>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <dlfcn.h>
#include <sched.h>

#include "base/channel_threads.h"

namespace {

// Result of one run, built so that it can be compared regardless of the order in which threads
// finished. The stripes are the (first, rows) pairs the body reported, sorted. The hits are
// per-row visit counts. The thread count is the number of distinct thread ids that ran a stripe.
struct StripeRun {
    std::vector<std::pair<int, int>> stripes; // (first, rows), sorted
    std::vector<int> hits;                    // per row
    std::size_t threads = 0;
};

// Runs the body through either the pooled or the per-stripe-thread entry point. The returned
// counts are copied out only after that call returns, so they are complete only if the call waits
// for every stripe to end.
StripeRun RunStripes(int height, int stripes, bool pooled = false)
{
    StripeRun run;
    // Clamping at zero keeps a negative height from converting to a huge size_t; such a height
    // gets no rows to check.
    run.hits.assign(static_cast<std::size_t>(std::max(height, 0)), 0);
    // Stripes run concurrently, so rows are counted in atomics; the plain ints in the result are
    // filled from them afterwards.
    std::vector<std::atomic<int>> hits(run.hits.size());
    std::mutex lock;
    std::set<std::thread::id> ids;
    const auto body = [&](int first, int rows) {
        // at() throws on a row outside the height, so a stripe reaching past the end fails the run
        // instead of writing out of bounds.
        for (int y = first; y < first + rows; ++y)
            ++hits.at(static_cast<std::size_t>(y));
        // The stripe list and id set are shared by all stripes, so both updates happen under one
        // lock.
        const std::lock_guard<std::mutex> guard(lock);
        run.stripes.emplace_back(first, rows);
        ids.insert(std::this_thread::get_id());
    };
    if (pooled)
        qxapi::RunPooledStripes(height, stripes, body);
    else
        qxapi::RunStripeThreads(height, stripes, body);
    for (std::size_t y = 0; y < hits.size(); ++y)
        run.hits[y] = hits[y].load();
    // The threads append in whatever order they finish; sorting by first row makes the list
    // comparable with a fixed expectation.
    std::sort(run.stripes.begin(), run.stripes.end());
    run.threads = ids.size();
    return run;
}

// Heights equal to, below and far above the stripe count are covered, plus zero and negative
// stripe counts and an empty image. With zero rows both the stripe list and the thread set may be
// empty, and 0 == 0 still passes the thread check.
TEST(StripeThreads, EveryRowOnceWhateverTheStripeCount)
{
    const std::pair<int, int> cases[] = {{100, 8}, {99, 8}, {8, 8}, {7, 8}, {1, 8}, {1, 1},
                                         {1000, 3}, {17, 16}, {5, 0}, {5, -2}, {0, 8}};
    for (const auto& [height, stripes] : cases) {
        const StripeRun run = RunStripes(height, stripes);
        const std::string what = std::to_string(height) + " rows in " + std::to_string(stripes) + " stripes";
        for (std::size_t y = 0; y < run.hits.size(); ++y)
            ASSERT_EQ(run.hits[y], 1) << what << ", row " << y;
        for (const auto& [first, rows] : run.stripes)
            EXPECT_GT(rows, 0) << what << ": a stripe without rows ran";
        // A distinct id for each stripe means no two stripes shared a thread.
        EXPECT_EQ(run.threads, run.stripes.size()) << what << ": one thread per stripe";
    }
}

TEST(StripeThreads, StripesAreEqualAndTheLastTakesTheRest)
{
    // 100 rows in 8 stripes: seven of 12 rows, the last of 16.
    const StripeRun run = RunStripes(100, 8);
    // 100 / 8 = 12, so the stripes start at multiples of 12, and the last starts at 7 * 12 = 84
    // and takes the remaining 100 - 84 = 16 rows.
    const std::vector<std::pair<int, int>> expected = {{0, 12},  {12, 12}, {24, 12}, {36, 12},
                                                       {48, 12}, {60, 12}, {72, 12}, {84, 16}};
    EXPECT_EQ(run.stripes, expected);

    // Fewer rows than stripes: the last stripe holds them all.
    EXPECT_EQ(RunStripes(7, 8).stripes, (std::vector<std::pair<int, int>>{{0, 7}}));
    // Fewer than one stripe counts as one.
    EXPECT_EQ(RunStripes(5, 0).stripes, (std::vector<std::pair<int, int>>{{0, 5}}));

    // StripeOf(99, 8, 7): 99 / 8 = 12 rows per stripe, so stripe 7 starts at 84 and holds 99 - 84
    // = 15 rows.
    const qxapi::RowStripe last = qxapi::StripeOf(99, 8, 7);
    EXPECT_EQ(last.first, 84);
    EXPECT_EQ(last.rows, 15);
}

// 80 rows in 8 stripes gives 10 rows each, so the stripe starting at row 30 is stripe 3. The count
// of 8 proves the other stripes still ran before the exception reached the caller.
TEST(StripeThreads, AFailingStripeReachesTheCallerAfterAllEnded)
{
    std::atomic<int> ran{0};
    try {
        qxapi::RunStripeThreads(80, 8, [&](int first, int) {
            ++ran;
            if (first == 30)
                throw std::runtime_error("stripe 3 failed");
        });
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "stripe 3 failed");
    }
    EXPECT_EQ(ran.load(), 8);
}

// Passing pid 0 asks for the calling thread's mask. The return value is not checked, so on failure
// an empty set comes back.
cpu_set_t CallerCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    return set;
}

// On Linux each thread of the process has one entry under /proc/self/task, so this counts live
// threads.
int TaskCount()
{
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return static_cast<int>(std::distance(begin(tasks), end(tasks)));
}

// The pooled runner may reuse threads, so only row coverage and the stripe layout are compared
// with the threaded run, not the thread count.
TEST(PooledStripes, TheStripesOfTheThreadedRunEachOnce)
{
    const std::pair<int, int> cases[] = {{100, 8}, {99, 8}, {7, 8}, {1, 1}, {1000, 3}, {17, 16}, {5, 0}, {0, 8}};
    for (const auto& [height, stripes] : cases) {
        const StripeRun pooled = RunStripes(height, stripes, true);
        const std::string what = std::to_string(height) + " rows in " + std::to_string(stripes) + " stripes";
        for (std::size_t y = 0; y < pooled.hits.size(); ++y)
            ASSERT_EQ(pooled.hits[y], 1) << what << ", row " << y;
        EXPECT_EQ(pooled.stripes, RunStripes(height, stripes).stripes) << what;
    }
}

// Stripes 3 and 6 both throw, yet stripe 3's text is expected, so the error that reaches the
// caller must not depend on which stripe throws first in time. The second round shows the pool
// still works after a failed call.
TEST(PooledStripes, AFailingStripeReachesTheCallerAfterAllEnded)
{
    for (int round = 0; round < 2; ++round) {
        std::atomic<int> ran{0};
        try {
            qxapi::RunPooledStripes(80, 8, [&](int first, int) {
                ++ran;
                if (first == 30 || first == 60)
                    throw std::runtime_error("stripe " + std::to_string(first / 10) + " failed");
            });
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "stripe 3 failed");
        }
        EXPECT_EQ(ran.load(), 8);
    }
}

// Four callers each split 200 rows into 8 stripes, and each stripe makes its own pooled call over
// its rows in 4 stripes. The inner block joins the jthreads before the check, so a deadlock in
// nested or concurrent use would hang here.
TEST(PooledStripes, NestedAndConcurrentCallsEnd)
{
    std::atomic<int> rows{0};
    {
        std::vector<std::jthread> callers;
        for (int k = 0; k < 4; ++k)
            callers.emplace_back([&rows] {
                qxapi::RunPooledStripes(200, 8, [&rows](int, int count) {
                    qxapi::RunPooledStripes(count, 4, [&rows](int, int inner) { rows += inner; });
                });
            });
    }
    // Each caller's inner calls together cover its 200 rows once.
    EXPECT_EQ(rows.load(), 4 * 200);
}

// The caller's mask goes from all cores, to two, and back to all. Each stripe records its own
// thread's mask, so a worker must take on the caller's current mask on every call, including
// widening again.
TEST(PooledStripes, WorkersRunOnTheCallersCores)
{
    const cpu_set_t all = CallerCores();
    if (CPU_COUNT(&all) < 2)
        GTEST_SKIP() << "one usable core: no workers";
    cpu_set_t two;
    CPU_ZERO(&two);
    // The two lowest-numbered usable cores form the narrowed set.
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &two);
            ++taken;
        }
    for (const cpu_set_t& cores : {all, two, all}) {
        ASSERT_EQ(sched_setaffinity(0, sizeof cores, &cores), 0);
        // The first stripe waits for a second one: a worker runs it.
        std::latch both(2);
        std::mutex lock;
        std::vector<cpu_set_t> seen;
        // With 10 rows per stripe, first <= 10 selects the stripes at rows 0 and 10. The two-count
        // latch releases only when both wait at once, which needs two threads.
        qxapi::RunPooledStripes(80, 8, [&](int first, int) {
            if (first <= 10)
                both.arrive_and_wait();
            const std::lock_guard guard(lock);
            seen.push_back(CallerCores());
        });
        for (const cpu_set_t& s : seen)
            EXPECT_TRUE(CPU_EQUAL(&s, &cores)) << CPU_COUNT(&s) << " cores instead of " << CPU_COUNT(&cores);
    }
    // Restores the mask this test started with, so later tests see all cores.
    sched_setaffinity(0, sizeof all, &all);
}

TEST(PooledStripes, OnOneCoreTheCallerRunsEveryStripe)
{
    const cpu_set_t all = CallerCores();
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    // The mask is restored right after the run, before the expectations are checked.
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const StripeRun run = RunStripes(100, 8, true);
    sched_setaffinity(0, sizeof all, &all);
    EXPECT_EQ(run.stripes.size(), 8u);
    // With one usable core the pooled runner starts no workers, so all 8 stripes share the
    // caller's thread id.
    EXPECT_EQ(run.threads, 1u);
}

// The probe library is loaded privately, made to run pooled work, and then unloaded. Its workers
// must be gone within about ten seconds of 1 ms polls.
TEST(PooledStripes, WorkersEndWhenTheLibraryIsUnloaded)
{
    if (const cpu_set_t cores = CallerCores(); CPU_COUNT(&cores) < 2)
        GTEST_SKIP() << "one usable core: no workers";
    const int before = TaskCount();
    void* library = dlopen(QXAPI_POOL_PROBE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    // The pointer type must match the signature the probe library exports under this name.
    const auto rows = reinterpret_cast<int (*)(int)>(dlsym(library, "pool_probe_rows"));
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows(800), 800);
    EXPECT_GT(TaskCount(), before) << "no workers were started";
    ASSERT_EQ(dlclose(library), 0);
    // With RTLD_NOLOAD, dlopen returns null when the library is no longer resident.
    EXPECT_EQ(dlopen(QXAPI_POOL_PROBE, RTLD_NOW | RTLD_NOLOAD), nullptr) << "still loaded";
    // A joined thread leaves the task list just after the join returns.
    for (int wait = 0; wait < 10000 && TaskCount() > before; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(TaskCount(), before) << "workers outlived the library";
}

TEST(PooledStripesDeathTest, TheProcessExitsWithWorkersParked)
{
    // The threadsafe style runs the statement in a fresh copy of the test binary, so the pool in
    // the child starts without earlier workers.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit code 0 means std::exit returned control to the system with pool workers still alive. It
    // also means the sum of the stripe sizes came to 800.
    EXPECT_EXIT(
        {
            std::atomic<int> rows{0};
            qxapi::RunPooledStripes(800, 8, [&rows](int, int count) { rows += count; });
            std::exit(rows == 800 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
