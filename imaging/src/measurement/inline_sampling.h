// Sampling rectified pixels straight from a raw scan: the 12 channel views
// of the raw image and of its dark and white rows, and the dark- and
// shading-corrected bilinear sample of one output pixel.
#pragma once

#include <array>

#include <lattix/raster_descriptor.h>

#include "rectify/rig.h"

namespace qxapi {

inline constexpr int InlineChannels = 12;

// Columns of the dark and white rows: 21888 values, 3 per column.
inline constexpr int InlineRowColumns = 7296;

// One-channel views sharing the given memory. Channel k is column segment
// k / 3 (of 4 segments raw width / 4 wide) and colour plane k % 3, or
// 2 - k % 3 unless ForwardPlaneOrder (split_raw.h).
struct RawChannelViews {
    std::array<raster_descriptor_t, InlineChannels> raw;
    std::array<raster_descriptor_t, InlineChannels> dark;
    std::array<raster_descriptor_t, InlineChannels> white;
};

// The raw image needs 8-bit samples of at least 3 interleaved channels; the
// dark and white rows (one row, 3 float channels) at least its width.
RawChannelViews SplitRawChannels12(const raster_descriptor_t& raw, const raster_descriptor_t& dark,
                                   const raster_descriptor_t& white);

// The 12 corrected channel values of rectified pixel (x, y). For channel k
// with (dx, dy) = tables[k][x], the source (sx, sy) = (x + dx, y + dy),
// m, o truncated toward zero, fx = sx - m, fy = sy - o:
//   v = Σ (p - d) T / w × weight
// over the four neighbours p (8-bit) with the dark d and white w of their
// column and bilinear weights rounded to float; the value is v clamped to
// 0..255 and truncated toward zero.
// False (the pixel is not counted) when a channel's source lies outside its
// view (m < 0, o < 0, m + 1 >= width or o + 1 >= height), a white value with
// a non-zero weight is 0, or a value is not finite. Every table must hold
// column x.
bool SampleWarpedPixel12(const RawChannelViews& views, float* out, const WarpTable* const* tables, int x, int y,
                         float target);

} // namespace qxapi
