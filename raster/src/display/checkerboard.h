// The pattern beyond the image: squares of 128 view pixels anchored at the
// view pane's top left corner, 0x646464 where (x / 128 XOR y / 128) is odd,
// else 0x787878.
#pragma once

#include <algorithm>
#include <cstdint>

#include "display/frame.h"

namespace display {

constexpr std::uint32_t checker_dark = 0x646464;
constexpr std::uint32_t checker_light = 0x787878;
constexpr int checker_square = 128;

inline std::uint32_t checker_pixel(int x, int y)
{
    return ((x / checker_square) ^ (y / checker_square)) & 1 ? checker_dark : checker_light;
}

// Fills columns [from, to) of frame row y.
inline void fill_checker(std::uint32_t* row, int y, int from, int to)
{
    while (from < to) {
        const int end = std::min(to, (from / checker_square + 1) * checker_square);
        std::fill(row + from, row + end, checker_pixel(from, y));
        from = end;
    }
}

} // namespace display
