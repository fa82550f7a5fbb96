// Synthetic raw scans of the line-scan camera with known dark offset,
// illumination falloff, sync marker, white band and sample areas.
//
// The scene is described in the coordinates of the corrected image (square
// pixels at res_x): one segment's view, `segment_width` columns by `height`
// rows, edge coordinates (pixel column j covers [j, j + 1)). Every segment
// of the camera sees the whole scene through its own three colour planes;
// the raw scan holds the segments side by side, planes interleaved (RGB).
//
// Sample (s, p, j) of the raw (segment s, plane p, column j of the segment
// in sample units) is dark(s, p, j) + white_level x gain(s, p, j) x R, R the
// scene's reflectance averaged over the sample's area: raw row r covers the
// scene rows [r / m, (r + 1) / m), m = res_y / res_x. 8-bit scans store the
// value rounded to a byte. Paired scans store it x 128 rounded to 15 bits,
// as 16-bit samples carried in pairs of 8-bit pixels (the camera's 16-bit
// output: one sample per two scene columns); their sample units are those
// pairs.
//
// After dark correction with `dark_frame` and a dynamic shading correction
// measured on the white band, a scene area of reflectance r comes out at
// target x round(L g r) / round(L g) (8-bit; L = white_level, g = gain of
// its column), and the marker's black cells at 0.
//
// Displaced channels: with `shifts`, channel k (plane k mod 3 of segment
// k / 3) sees the scene displaced as a chart scan's channel does (see
// chart_synth.h): the scene point of pixel (x, y) lies at (x + dx(x),
// y + dy(x)) in the channel, so a rectification with `warp_table(k)` brings
// every channel back onto the scene. Each sample then shows the scene at
// its column centre (point-sampled across) averaged over its rows.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include <lattix/raster_descriptor.h>

#include "test_support/chart_synth.h"

namespace test_support {

struct raw_scan_area {
    cv::Rect area;       // scene columns and rows, edge coordinates
    double reflectance = 0.5;
    // Stripes of this many columns (width) and rows (height), 0 for none:
    // counted from the area's upper-left corner, every other stripe (the
    // second, fourth, ...) has `stripe_reflectance`; with both, a chequer.
    cv::Size stripe{0, 0};
    double stripe_reflectance = 0.0;
};

struct raw_scan_layout {
    int segments = 4;
    int segment_width = 200; // scene columns (even for paired scans)
    int height = 400;        // scene rows
    double res_x = 254.0;    // pixels per inch: 10 pixels per millimetre
    double res_y = 254.0;    // raw vertical resolution
    bool paired16 = false;
    double white_level = 200.0;
    double background = 0.8; // paper reflectance
    double falloff = 0.3;    // gain loss at a segment's edges

    int marker_id = 549;
    cv::Point marker_origin{20, 60}; // scene position of the marker's upper-left corner
    int marker_cell = 6;             // scene pixels per cell (at least 52 / 7 for the search strip)

    int band_top = 110;      // white band (reflectance 1) over every column
    int band_bottom = 170;   // exclusive
    std::vector<raw_scan_area> samples{{cv::Rect(90, 220, 60, 60), 0.5}, {cv::Rect(160, 220, 30, 60), 0.25}};

    // One displacement per channel (3 x segments), or none.
    std::vector<displacement> shifts;

    // Raw rows: height x m, rounded.
    int raw_rows() const;
    double m() const { return res_y / res_x; }
};

// A rendered raw scan. Not copyable: the descriptors point into the
// vectors (moving keeps them valid).
struct raw_scan {
    raw_scan_layout layout;
    std::vector<unsigned char> raw_memory;
    raster_descriptor_t raw; // packed 8-bit RGB, org_rgb

    // Dark values on the 0..256 scale, one 3-channel float pixel per raw
    // sample column, two identical rows: the black reference's source image.
    std::vector<float> dark_memory;
    raster_descriptor_t dark_frame;

    cv::Mat marker_pattern; // 7 x 7 cells, 0 black

    raw_scan() = default;
    raw_scan(raw_scan&&) = default;
    raw_scan& operator=(raw_scan&&) = default;
    raw_scan(const raw_scan&) = delete;
    raw_scan& operator=(const raw_scan&) = delete;

    // Raw sample columns of one segment (segment_width, halved when paired).
    int samples_per_segment() const;

    // Illumination and sensor gain of plane p, sample column j of segment s.
    double gain(int segment, int plane, int column) const;

    // Integer dark level (0..256 scale) of plane p, sample column j of s.
    int dark(int segment, int plane, int column) const;

    // Centre of the marker in corrected-image pixel coordinates (pixel
    // centres at integers).
    cv::Point2d marker_centre(int segment) const;

    // Ends of a search strip 56 columns wide around the marker of a segment.
    int strip_from(int segment) const;
    int strip_to(int segment) const;

    // The scene's reflectance at a corrected-image position (edge coordinates).
    double reflectance(double column, double row) const;

    // The rectification's table of channel k: (dx(j), dy(j)) for every
    // column j of a channel image (zero without shifts).
    std::vector<cv::Point2d> warp_table(int channel) const;
};

// Throws std::invalid_argument for a layout it cannot render (odd segment
// width when paired, levels beyond the sample range, marker outside, shifts
// not one per channel).
raw_scan synthesise_raw_scan(const raw_scan_layout& layout);

} // namespace test_support
