// Region and polygon averaging: the mean of every channel of an image over
// an axis-parallel rectangle or the inside of a polygon.
//
// Samples are summed in double, rows top to bottom, columns left to right,
// channels in order. Averaged formats: 32-bit float, 16-bit signed (a 16-bit
// signed L*a*b* rectangle reads L unsigned), 16-bit unsigned and 8-bit
// (read unsigned, signed ones included).
//
// Status values: 0 (Ok), -1 (sample format or channel layout not averaged),
// 9 (InvalidParameter: bad vertex list), 11 (InvalidROI: no pixel covered).
// The means are empty unless the status is 0.
#pragma once

#include <vector>

#include <lattix/raster_descriptor.h>

namespace qxapi {

// The rectangle (inclusive corners) clamped into the image. Spectral and
// multichannel images give one mean per channel, other 3-channel images 3
// means and 1-channel images 1; any other layout is not averaged.
std::vector<double> AverageRect(const raster_descriptor_t& d, int left, int top, int right, int bottom,
                                int* status);

// The polygon of count / 2 vertices (x, y pairs of xy), closed back to its
// first vertex, filled by scan lines: row y covers x from each left crossing
// up to, not including, the right one (crossings truncated toward zero).
// The fill runs over the rows from the top vertex to the row above the
// bottom vertex, clipped to the image; spans are clipped to the image.
// One mean per channel. A negative or odd count, or a null xy with a count
// above 0, gives 9; a polygon covering no pixel of the image gives 11.
std::vector<double> AveragePolygon(const raster_descriptor_t& d, const int* xy, int count, int* status);

// Storage of an exported averaging function: the means of its last call and
// the float copy it hands out until its next call.
struct ChannelAverages {
    std::vector<double> means;
    std::vector<float> values;

    // Rebuilds the float copy; null when there are no means.
    const float* Publish();
};

} // namespace qxapi
