// Resampling of one channel through a per-column warp table.
//
// Destination sample (j, i) comes from source position
//     sx = j + dx[j],  sy = (i + dy[j]) * rowScale
// by bilinear interpolation: g = trunc(sx), h = trunc(sy) (toward zero, so a
// position in (-1, 0) extrapolates from the first column or row with a
// negative fraction), fx = sx - g, fy = sy - h, weights
//     (1 - fx)(1 - fy), (1 - fx) fy, (1 - fy) fx, fy fx
// computed in double and rounded to float, applied to the samples at
// (g, h), (g, h + 1), (g + 1, h), (g + 1, h + 1) and summed in float.
// Positions whose neighbourhood leaves the source (g or h outside
// [0, size - 2], non-finite table entries included) are not written. 8-bit
// results are truncated toward zero and keep their low 8 bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <lattix/raster_descriptor.h>

#include "rectify/rig.h"

namespace qxapi {

// Thread bodies: resample the whole destination, one channel each. Both
// descriptors address one channel (their pixel pitch may be that of an
// interleaved image); the table covers at least the destination's width.
// A descriptor of another sample type, or a short table, throws
// qxapi::Exception and writes nothing.
void WarpChannelFloat(const raster_descriptor_t& source, const raster_descriptor_t& destination,
                      const WarpTable& table, const double& rowScale);
void WarpChannel8(const raster_descriptor_t& source, const raster_descriptor_t& destination,
                  const WarpTable& table, const double& rowScale);

// Samples of one channel with steps counted in samples. Non-owning.
template <typename T>
struct SampleGrid {
    T* origin = nullptr;            // sample (0, 0)
    std::ptrdiff_t pixelStep = 1;
    std::ptrdiff_t lineStep = 0;
    int width = 0;
    int height = 0;
};

// True when `d` describes T samples (float: 32-bit floating point; uint8:
// 8-bit unsigned) with memory and positive pitches of whole samples.
template <typename T>
bool DescribesSamples(const raster_descriptor_t& d);

// The grid of channel 0 of a descriptor for which DescribesSamples<T> holds.
template <typename T>
SampleGrid<T> GridOf(const raster_descriptor_t& d);

// Per destination column: where its source neighbourhood starts and, for
// unscaled rows, the bilinear weights. Columns whose horizontal
// neighbourhood leaves the source have valid false.
//
// With a row scale of 1 the row fraction is the same in every row whose
// source row sy = i + dy is not negative: fy = dy - floor(dy), and the row
// h = trunc(sy) = i + floor(dy). Those rows use the column's weights; the
// one row with sy in (-1, 0) (h = 0, a negative fy) is computed per sample.
struct ColumnPlan {
    std::ptrdiff_t column;    // g * pixelStep
    std::ptrdiff_t rowBase;   // floor(dy): h = i + rowBase for sy >= 0
    std::ptrdiff_t offset;    // rowBase * lineStep + column
    float w00, w01, w10, w11; // weights of unscaled rows with sy >= 0
    double fx;
    double dy;
    bool valid;
};

// The plan of the first `width` columns of a warp from `source` through
// `table` (at least `width` entries). It depends on the table and the
// source's width and steps only, so one plan serves every row of a channel.
template <typename T>
std::vector<ColumnPlan> PlanColumns(const SampleGrid<const T>& source, const WarpTable& table, int width);

// Rows [firstRow, endRow) of the destination; `rows` addresses destination
// row firstRow (its height is ignored). Assumes checked inputs: a plan made
// by PlanColumns for this source with at least rows.width columns (or a
// table of at least rows.width entries, planned here), rows inside the
// caller's destination.
template <typename T>
void WarpRows(const SampleGrid<const T>& source, const std::vector<ColumnPlan>& plan, double rowScale,
              const SampleGrid<T>& rows, int firstRow, int endRow);
template <typename T>
void WarpRows(const SampleGrid<const T>& source, const WarpTable& table, double rowScale,
              const SampleGrid<T>& rows, int firstRow, int endRow);

} // namespace qxapi
