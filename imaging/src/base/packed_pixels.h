// The sample formats the colour kernels read and write, checked together
// with a packed layout (raster_core/packed_layout.h) and rows that follow
// the line pitch.
#pragma once

#include <cstdint>

#include <lattix/raster_descriptor.h>

#include "raster_core/packed_layout.h"

namespace qxapi {

struct PixelFormat {
    int channels;
    int bits;
    std::uint32_t encoding;
};

inline constexpr PixelFormat SpectralFloat{36, 32, encoding_float};
inline constexpr PixelFormat Triple32Float{3, 32, encoding_float};
inline constexpr PixelFormat Triple8Unsigned{3, 8, encoding_unsigned};
inline constexpr PixelFormat Triple8Signed{3, 8, encoding_signed};
inline constexpr PixelFormat Triple16Signed{3, 16, encoding_signed};

// True when d has the format, is packed, its line pitch holds a whole row in
// whole bytes, and it has memory (unless empty).
inline bool HasPackedPixels(const raster_descriptor_t& d, const PixelFormat& f)
{
    if (d.channels != f.channels || d.bits_per_sample != f.bits || d.sample_encoding != f.encoding)
        return false;
    if (d.size.x < 0 || d.size.y < 0 || d.use_source || !is_packed(d) || d.line_pitch % 8 != 0)
        return false;
    if (static_cast<std::int64_t>(d.line_pitch) < static_cast<std::int64_t>(d.pixel_pitch) * d.size.x)
        return false;
    return d.data != nullptr || d.size.x == 0 || d.size.y == 0;
}

// 32-bit float samples in memory, at least one channel, in any layout: what
// the dark correction reads.
inline bool HasFloatSamples(const raster_descriptor_t& d)
{
    return d.data && d.channels > 0 && d.bits_per_sample == 32 && d.sample_encoding == encoding_float;
}

// HasFloatSamples held in memory (no data source), sizes not negative and
// every pitch in whole bytes, in any layout: what the shading correction
// walks.
inline bool HasByteAlignedFloatSamples(const raster_descriptor_t& d)
{
    return HasFloatSamples(d) && !d.use_source && d.size.x >= 0 && d.size.y >= 0 && d.pixel_pitch % 8 == 0 &&
           d.channel_pitch % 8 == 0 && d.line_pitch % 8 == 0;
}

// Three packed 32-bit float channels in memory, at least one pixel, rows
// line_pitch apart in whole bytes holding a whole row: what the raw
// resampling wraps as an OpenCV CV_32FC3 matrix.
inline bool HasPackedFloatTriples(const raster_descriptor_t& d)
{
    return HasFloatSamples(d) && d.channels == 3 && is_packed(d) && d.size.x > 0 && d.size.y > 0 &&
           d.line_pitch >= d.pixel_pitch * d.size.x && d.line_pitch % 8 == 0;
}

inline bool SameSize(const raster_descriptor_t& a, const raster_descriptor_t& b)
{
    return a.size.x == b.size.x && a.size.y == b.size.y;
}

// Start of row y, typed.
template <typename T>
T* RowPointer(const raster_descriptor_t& d, int y)
{
    return reinterpret_cast<T*>(get_sl_pointer(d, y));
}

} // namespace qxapi
