// Synthetic chart scans of the line-scan camera, with their ground truth.
//
// A chart layout is described in the coordinates of the reference channel
// (its rectified view): pixel (x, y) has its centre at (x, y) and covers
// [x - 0.5, x + 0.5) x [y - 0.5, y + 0.5). Each channel of a scan sees the
// chart displaced by a column-dependent (dx, dy): rectified column j of the
// channel comes from the channel's raw position (j + dx(j), i + dy(j)), so a
// chart point (x, y) lies at (x + dx(x), y + dy(x)) in the channel image.
// The reference channel (7 of 12, min(7, n - 1) in general) has dx = dy = 0;
// the other channels' displacements are relative to it.
//
// Rendering: markers, dots and patches are point-sampled at 4x (the
// supersampling factor) in each direction, each channel is displaced with
// cv::remap (bilinear) at that resolution and reduced with INTER_AREA. The
// channels are assembled into one raw 8-bit RGB scan of the camera's
// segment layout: channel k is plane k mod 3 of segment k / 3, segments side
// by side (the inverse of the channel split for input_sequence "RGB").
//
// Rendering is the expensive part: build a scan once per test suite.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <vector>

#include <opencv2/core.hpp>

#include <lattix/raster_descriptor.h>

namespace test_support {

// A marker of the family. `origin` is the outer upper-left corner of the
// 7 x 7-cell square (an edge position: a marker covering pixels 10..23 has
// its origin at 9.5); `cell` is the side of a cell in pixels.
struct chart_marker {
    int id = 0;
    cv::Point2d origin;
    double cell = 1.0;
    int quarter_turns = 0; // clockwise

    double side() const { return 7.0 * cell; }
    cv::Point2d centre() const { return origin + cv::Point2d(side() / 2, side() / 2); }

    // The outer corners in the marker's own order (corner 0 is its upper-left
    // corner when upright, then clockwise), wherever the turns put them.
    std::array<cv::Point2d, 4> corners() const;
};

struct chart_dot {
    cv::Point2d centre;
    double radius = 1.0;
};

// A filled rectangle; `levels` holds one level for every channel or one per
// channel.
struct chart_patch {
    cv::Rect2d area;
    std::vector<double> levels{128.0};

    double level(int channel) const;
};

struct chart_layout {
    int width = 0;  // of a channel image, pixels
    int height = 0;
    double paper = 255.0; // background level
    double ink = 0.0;     // level of black marker cells and dots
    std::vector<chart_marker> markers;
    std::vector<chart_dot> dots;
    std::vector<chart_patch> patches;
};

// dx(j) and dy(j) as polynomials of the column: sum of c[k] * j^k.
struct displacement {
    std::vector<double> dx;
    std::vector<double> dy;

    cv::Point2d at(double column) const;

    // The chart column x whose point lies at column u of the channel image:
    // x + dx(x) = u (found by iteration; dx must drift slowly).
    double inverse_column(double u) const;
};

// Marker sets of the calibration charts.
inline constexpr std::array<int, 13> chart3_set_a{34, 146, 210, 290, 402, 466, 546, 658, 722, 802, 850, 914, 978};
inline constexpr std::array<int, 13> chart3_set_b{535, 536, 537, 538, 539, 540, 541, 542, 543, 544, 545, 546, 547};
inline constexpr std::array<int, 10> chart5_set_a{500, 501, 502, 503, 504, 505, 506, 507, 508, 509};
inline constexpr std::array<int, 10> chart5_set_b{125, 189, 253, 381, 445, 509, 637, 701, 893, 957};
inline constexpr int sync_marker_id = 549; // 354 is the other sync id

// Chart 3: the 13 markers of set A (or B) in one row across the width, each
// with its own centre column. About 480 x 40 pixels at least.
//
// Every layout function throws std::invalid_argument when its markers would
// come out smaller than 3 px per cell or too small for the detector's
// contour filter at this width.
chart_layout chart3_layout(int width, int height, bool set_b = false);

// Chart 5: a band of the 10 markers of set A (or B) at the top and a field of
// dots below it, inside the columns the band spans (the area the grid
// calibration leaves unmasked). Dots of radius 6.5 px at a pitch of 24 px:
// after the 3 x 3 Sobel gradient binarised at 64, each dot's flat inside is
// one region of 70 to 80 pixels (area class 7 or 8, above the minimum area
// of 50), and neighbouring dots lie far outside the ±4 px matching window.
// A pitch that is not a whole number of pixels (22 to 26 px) gives the dots
// every sub-pixel phase. Needs at least 400 x 160 pixels.
chart_layout chart5_layout(int width, int height, bool set_b = false, double dot_pitch = 24.0);

// A strip of paper with one sync marker (cell 6 px) centred at
// (centre_column, centre_row), on an otherwise white chart.
chart_layout sync_strip_layout(int width, int height, double centre_column, double centre_row,
                               int id = sync_marker_id);

// Reference channel of n channels.
int reference_channel(int channels);

// Typical displacements of a 12-segment-plane camera (or `channels`): every
// channel but the reference is shifted by a few pixels and drifts by up to
// about 1.5 pixels across `width`.
std::vector<displacement> typical_displacements(int channels, int width);

// A rendered scan and its ground truth. Not copyable: `raw` points into
// `raw_memory` (moving keeps it valid).
struct chart_scan {
    chart_layout layout;
    std::vector<displacement> shifts; // one per channel
    std::vector<cv::Mat> channels;    // width x height CV_8UC1 per channel
    std::vector<unsigned char> raw_memory;
    raster_descriptor_t raw; // segments x width wide, 3 interleaved 8-bit planes, org_rgb

    chart_scan() = default;
    chart_scan(chart_scan&&) = default;
    chart_scan& operator=(chart_scan&&) = default;
    chart_scan(const chart_scan&) = delete;
    chart_scan& operator=(const chart_scan&) = delete;

    int channel_count() const { return static_cast<int>(channels.size()); }

    // Where the chart point lies in the image of `channel`.
    cv::Point2d to_channel(int channel, cv::Point2d chart_point) const;

    // The outer corners of layout marker `index` in the image of `channel`,
    // in the marker's own order.
    std::array<cv::Point2d, 4> marker_corners(int channel, std::size_t index) const;

    // The displacement table of `channel`: (dx(j), dy(j)) for j = 0..width-1.
    std::vector<cv::Point2d> warp_table(int channel) const;

    // A one-channel view of `channel` inside the raw scan (strided: the
    // pitches of the whole raw image).
    raster_descriptor_t channel_view(int channel) const;
};

// Renders `layout` as a raw scan with one channel per entry of `shifts`
// (a multiple of 3).
chart_scan synthesise_scan(const chart_layout& layout, const std::vector<displacement>& shifts);

// The chart as the reference channel sees it (no displacement), 8-bit.
cv::Mat render_chart(const chart_layout& layout, int channel = 0);

// A colour chart: rows x columns square patches of `patch` pixels whose grid
// starts at `grid_origin`, with a marker at each corner of the field whose
// corner 3 as the detector reports it on a point-sampled rendering (the
// centre of the bottom-left black pixel) lies where the chart reader's grid
// formulas put it: top-left id rows + 37 columns at
// o + e c + a r, top-right at that + (columns - 1 - 2e) c, bottom-right (id
// 100 e + 10 a, plus 100 for a negative a) at that + (rows + 1 - 2a) r,
// bottom-left id 1000 below the top-left one. `expected_corners` are the
// patch corners the reader finds: the grid moved by (+1, -1).
struct colour_chart {
    chart_layout layout;
    std::vector<std::array<cv::Point2d, 4>> expected_corners; // row-major, TL TR BR BL
};

struct colour_chart_spec {
    int rows = 4;
    int columns = 6;
    int column_offset = 0; // e, whole patch steps
    int row_offset_tenths = 0; // 10 a, -50..50
    double patch = 40.0;
    double marker_cell = 5.0;
    double margin = 20.0; // paper around the markers
    int top_right_id = 500;
};

// `levels(patch, channel)` gives the level of each patch (row-major) per
// channel.
colour_chart colour_chart_layout(const colour_chart_spec& spec,
                                 const std::function<double(int patch, int channel)>& levels);

// The layout point-sampled at pixel centres into a width x height image of
// `channels` interleaved 32-bit floats (CV_32FC(channels)): patch pixels
// carry their exact levels, marker cells paper or ink.
cv::Mat render_chart_float(const chart_layout& layout, int channels);

} // namespace test_support
