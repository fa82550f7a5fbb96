// Row stripes on threads: every row handed out once, whatever the counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/channel_threads.h"

namespace {

struct StripeRun {
    std::vector<std::pair<int, int>> stripes; // (first, rows), sorted
    std::vector<int> hits;                    // per row
    std::size_t threads = 0;
};

StripeRun RunStripes(int height, int stripes)
{
    StripeRun run;
    run.hits.assign(static_cast<std::size_t>(std::max(height, 0)), 0);
    std::vector<std::atomic<int>> hits(run.hits.size());
    std::mutex lock;
    std::set<std::thread::id> ids;
    qxapi::RunStripeThreads(height, stripes, [&](int first, int rows) {
        for (int y = first; y < first + rows; ++y)
            ++hits.at(static_cast<std::size_t>(y));
        const std::lock_guard<std::mutex> guard(lock);
        run.stripes.emplace_back(first, rows);
        ids.insert(std::this_thread::get_id());
    });
    for (std::size_t y = 0; y < hits.size(); ++y)
        run.hits[y] = hits[y].load();
    std::sort(run.stripes.begin(), run.stripes.end());
    run.threads = ids.size();
    return run;
}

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
        EXPECT_EQ(run.threads, run.stripes.size()) << what << ": one thread per stripe";
    }
}

TEST(StripeThreads, StripesAreEqualAndTheLastTakesTheRest)
{
    // 100 rows in 8 stripes: seven of 12 rows, the last of 16.
    const StripeRun run = RunStripes(100, 8);
    const std::vector<std::pair<int, int>> expected = {{0, 12},  {12, 12}, {24, 12}, {36, 12},
                                                       {48, 12}, {60, 12}, {72, 12}, {84, 16}};
    EXPECT_EQ(run.stripes, expected);

    // Fewer rows than stripes: the last stripe holds them all.
    EXPECT_EQ(RunStripes(7, 8).stripes, (std::vector<std::pair<int, int>>{{0, 7}}));
    // Fewer than one stripe counts as one.
    EXPECT_EQ(RunStripes(5, 0).stripes, (std::vector<std::pair<int, int>>{{0, 5}}));

    const qxapi::RowStripe last = qxapi::StripeOf(99, 8, 7);
    EXPECT_EQ(last.first, 84);
    EXPECT_EQ(last.rows, 15);
}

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

} // namespace
