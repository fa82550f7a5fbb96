/*
 * Tests draw_line. After clamping both end points into the raster, it sets the first byte of each
 * pixel on a Bresenham line to 255 and leaves every other byte alone. Rasters without pixels or
 * without memory are not written.
 */
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include <lattix/filters.h>

#include "test_support/raster_fixture.h"

namespace {

using test_support::layout;
using test_support::test_raster;

using point_set = std::set<std::pair<int, int>>;

point_set marked(const test_raster& r)
{
    point_set points;
    for (int y = 0; y < r.desc.size.y; ++y)
        for (int x = 0; x < r.desc.size.x; ++x)
            if (*r.at(x, y, 0) == 255)
                points.insert({x, y});
    return points;
}

TEST(DrawLine, ClampedEndPointsAndBresenhamSteps)
{
    // (-5, 3) clamps to (0, 3), and (12, 20) clamps to (9, 9), giving a vertical run down to (9,
    // 7). On the line from (0, 0) to (5, 2), y steps at x = 2 and x = 4.
    const struct {
        libutil::vector2t_t<int> from, to;
        point_set expected;
    } cases[] = {
        {{-5, 3}, {4, 3}, {{0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 3}}},
        {{0, 0}, {3, 3}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {{0, 0}, {5, 2}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
        {{12, 20}, {9, 7}, {{9, 7}, {9, 8}, {9, 9}}},
    };
    for (const auto& k : cases) {
        // Two channels and a zero fill: a nonzero byte anywhere other than a marked pixel's first
        // channel would change the count below.
        test_raster r(10, 10, 2, 8, layout::padded, 0, 1, 0);
        draw_line(r.desc, k.from, k.to);
        EXPECT_EQ(marked(r), k.expected) << k.from.x << "," << k.from.y << " -> " << k.to.x << "," << k.to.y;
        std::size_t written = 0;
        for (unsigned char b : r.memory)
            written += b != 0;
        EXPECT_EQ(written, k.expected.size()) << "only first bytes";
    }
}

TEST(DrawLine, RasterWithoutPixelsIsLeftAlone)
{
    std::vector<unsigned char> memory(16, 0);
    for (auto size : {libutil::vector2t_t<int>{0, 4}, libutil::vector2t_t<int>{4, 0}}) {
        raster_descriptor_t d(size, 1);
        d.line_pitch = 32;
        d.data = memory.data();
        draw_line(d, {0, 0}, {3, 3});
        EXPECT_EQ(memory, std::vector<unsigned char>(16, 0)) << size.x << " x " << size.y;
    }
    raster_descriptor_t no_memory({4, 4}, 1);
    // With null data on a 4 × 4 raster, the call must simply return.
    draw_line(no_memory, {0, 0}, {3, 3});
}

} // namespace
