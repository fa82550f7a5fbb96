// The reference dot each dot matches: the first one in the reference's
// order inside the window, against a plain scan of the reference.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "calibration/grid_match.h"

namespace {

using qxapi::GridPoint;

constexpr double Window = 4.0;

// The first reference point inside the window, found by a scan.
std::size_t ScannedMatch(const std::vector<GridPoint>& reference, const GridPoint& q)
{
    for (std::size_t i = 0; i < reference.size(); ++i) {
        const GridPoint& r = reference[i];
        if (q.x - Window <= r.x && r.x <= q.x + Window && q.y - Window <= r.y && r.y <= q.y + Window)
            return i;
    }
    return qxapi::NoGridMatch;
}

void ExpectScannedMatches(const std::vector<GridPoint>& reference, const std::vector<GridPoint>& queries)
{
    const std::vector<std::size_t> found = qxapi::FirstGridPointsWithin(reference, queries, Window);
    ASSERT_EQ(found.size(), queries.size());
    std::size_t matched = 0;
    for (std::size_t k = 0; k < queries.size(); ++k) {
        EXPECT_EQ(found[k], ScannedMatch(reference, queries[k])) << "query " << k << " at " << queries[k].x << ", "
                                                                 << queries[k].y;
        matched += found[k] != qxapi::NoGridMatch;
    }
    EXPECT_GT(matched, queries.size() / 4); // the fixture matches
}

TEST(GridMatch, FirstPointInTheReferencesOrder)
{
    // A dot grid of pitch 7.3 px with jitter, every tenth dot twice (the
    // copy later), clusters of near dots, dots on the strip and window
    // bounds, and a few that are not finite.
    std::mt19937 random(34);
    std::uniform_real_distribution<double> jitter(-0.8, 0.8);
    std::vector<GridPoint> reference;
    for (int row = 0; row < 40; ++row)
        for (int column = 0; column < 40; ++column) {
            const GridPoint dot{column * 7.3 + jitter(random), row * 7.3 + jitter(random)};
            reference.push_back(dot);
            if ((row * 40 + column) % 10 == 0)
                reference.push_back(dot);
            if ((row * 40 + column) % 37 == 0)
                for (int k = 1; k <= 5; ++k)
                    reference.push_back({dot.x + 0.7 * k, dot.y - 0.6 * k});
        }
    for (int k = 0; k < 20; ++k)
        reference.push_back({4.0 * k, 4.0 * k});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    reference.push_back({nan, 10.0});
    reference.push_back({10.0, inf});

    // Queries: the same dots moved by fractions of the window, points
    // exactly one window from a reference point, non-finite ones.
    std::uniform_real_distribution<double> shift(-6.0, 6.0);
    std::vector<GridPoint> queries;
    for (std::size_t i = 0; i < reference.size(); i += 2)
        queries.push_back({reference[i].x + shift(random), reference[i].y + shift(random)});
    for (int k = 0; k < 20; ++k) {
        queries.push_back({4.0 * k + Window, 4.0 * k - Window});
        queries.push_back({4.0 * k - Window - 1e-9, 4.0 * k});
    }
    queries.push_back({nan, 0.0});
    queries.push_back({0.0, -inf});
    queries.push_back({inf, inf});
    ExpectScannedMatches(reference, queries);
}

TEST(GridMatch, OnePileOfEqualPoints)
{
    // Every point in one spot: the first one.
    const std::vector<GridPoint> reference(3000, GridPoint{5.5, -2.25});
    std::vector<GridPoint> queries(3000, GridPoint{3.0, 1.0});
    queries.push_back({20.0, 1.0});
    const std::vector<std::size_t> found = qxapi::FirstGridPointsWithin(reference, queries, Window);
    for (std::size_t k = 0; k + 1 < queries.size(); ++k)
        ASSERT_EQ(found[k], 0u);
    EXPECT_EQ(found.back(), qxapi::NoGridMatch);
}

} // namespace
