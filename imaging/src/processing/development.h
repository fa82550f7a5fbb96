// Development routines of the image-processing object: the Harris corner
// response and the column transition-pattern scan.
#pragma once

namespace qxapi {

enum class TransitionEdge { Falling, Rising };

// The column scan's pattern: a dark run of u rows, then bright, dark and
// bright runs of u / 2 and a dark run of 1.5 u, each within 15 %; the
// spacing of two edges must lie in [2, 200] rows.
struct TransitionPattern {
    int phase = 0;
    float position = 0.0f; // row of the last edge
    float unit = 0.0f;

    // Takes the edge at `row`; true when it completes the pattern.
    bool Feed(TransitionEdge edge, int row);
};

// Walks down column 1776 of an 8-bit image, reading the byte one channel
// pitch after the pixel's first sample (bright above 128), and logs
// "found: <row>" at level 4 for every completed pattern. An image that is
// not 8-bit or too narrow for that byte throws qxapi::Exception.
void ScanColumnTransitions(unsigned image);

// The Harris corner response of the image's first channel (block 2,
// aperture 3, k 0.04), min-max normalised to 0..255 and converted to 8 bits
// by absolute value, saved as "debug.tif" in the developer folder through a
// temporary image that is removed on every path.
void HarrisCornerTest(unsigned image);

} // namespace qxapi
