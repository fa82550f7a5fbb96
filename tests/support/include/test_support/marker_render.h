// Markers of the 1024-marker family, drawn from the family's rule.
//
// A marker is 7 x 7 cells: a black ring around five rows of five bits
// (white = 1); row r carries the data bits a, b of (id >> 2 (4 - r)) & 3 as
// one of the code words 10000 (0,0), 10111 (0,1), 01001 (1,0), 01110 (1,1).
#pragma once

#include <opencv2/core.hpp>

namespace test_support {

constexpr int marker_cells_per_side = 7;

// The 7 x 7 cells of marker `id` (0..1023) as CV_8UC1: 0 black, 255 white.
cv::Mat marker_cells(int id);

// The cells turned `quarter_turns` times a quarter clockwise.
cv::Mat marker_cells(int id, int quarter_turns);

// Draws marker `id` pixel-aligned into an 8-bit one-channel image: `cell`
// pixels per cell, upper-left pixel at `origin`, turned clockwise by
// `quarter_turns`; black and white take the given levels. Parts outside the
// image are clipped.
void draw_marker(cv::Mat& image, int id, cv::Point origin, int cell, int quarter_turns = 0,
                 unsigned char black = 0, unsigned char white = 255);

} // namespace test_support
