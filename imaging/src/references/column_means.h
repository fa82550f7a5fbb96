// Column means of one-channel views: the first sample of every pixel of a
// run of rows, added per column into single-precision sums, each sum divided
// by the number of rows in single precision and multiplied by a scale.
//
// White references and the shading correction multiply in single precision;
// black references multiply in double precision and round once.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include <lattix/raster_descriptor.h>

namespace qxapi {

// How the scale is applied to a mean m = sum / rows (a float).
enum class ScaleRounding {
    Single, // m * float(scale), in single precision
    Double, // double(m) * scale, rounded to float
};

// Means of the rows first..last inclusive, one per column of the view. The
// rows are clipped to the view; when no row is left (first > last after
// clipping, or a view without columns or memory) the result is EMPTY.
// Instances: Sample = float, std::int16_t, std::uint16_t, std::uint8_t.
template <typename Sample>
std::vector<float> ColumnMeans(const raster_descriptor_t& view, int first, int last, double scale,
                               ScaleRounding rounding);

// ColumnMeans over all rows; an empty result becomes one zero per column.
template <typename Sample>
std::vector<float> ColumnMeansOfAllRows(const raster_descriptor_t& view, double scale, ScaleRounding rounding)
{
    std::vector<float> means = ColumnMeans<Sample>(view, 0, view.size.y - 1, scale, rounding);
    if (means.empty())
        means.assign(static_cast<std::size_t>(std::max(view.size.x, 0)), 0.0f);
    return means;
}

// The white references' means (single precision) of rows first..last;
// instances for float, std::int16_t and std::uint16_t samples.
template <typename Sample>
std::vector<float> ColumnMeanRange(const raster_descriptor_t& view, int first, int last, double scale)
{
    return ColumnMeans<Sample>(view, first, last, scale, ScaleRounding::Single);
}

// ColumnMeanRange of 8-bit unsigned samples over the rows 0..last.
inline std::vector<float> ColumnMeanRowsU8(const raster_descriptor_t& view, int last, double scale)
{
    return ColumnMeans<std::uint8_t>(view, 0, last, scale, ScaleRounding::Single);
}

// The black references' means (double-precision scale) over all rows of a
// view of float, 16-bit unsigned or 8-bit unsigned samples; a view without
// rows or memory gives zeros.
inline std::vector<float> ColumnMeanFloat(const raster_descriptor_t& channelView, double scale)
{
    return ColumnMeansOfAllRows<float>(channelView, scale, ScaleRounding::Double);
}

inline std::vector<float> ColumnMeanU16(const raster_descriptor_t& channelView, double scale)
{
    return ColumnMeansOfAllRows<std::uint16_t>(channelView, scale, ScaleRounding::Double);
}

inline std::vector<float> ColumnMeanU8(const raster_descriptor_t& channelView, double scale)
{
    return ColumnMeansOfAllRows<std::uint8_t>(channelView, scale, ScaleRounding::Double);
}

} // namespace qxapi
