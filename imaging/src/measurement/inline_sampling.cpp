/*
 * Cuts a raw scan and its dark and white rows into 12 one-channel views: 4 column segments times 3
 * colour planes. For each output pixel, it takes a bilinear, dark- and shading-corrected sample of
 * all 12 views at the position given by the warp tables. SplitRawChannels12 must run first. Its
 * views share the callers' memory, so the raw image and both rows must stay alive while
 * SampleWarpedPixel12 reads them.
 */
#include "measurement/inline_sampling.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "rectify/split_raw.h"

namespace qxapi {

namespace {

float FloatAt(const raster_descriptor_t& row, int m)
{
    // Column m of a one-row float view. The pixel pitch is in bits.
    return *reinterpret_cast<const float*>(row.data + static_cast<std::ptrdiff_t>(m) * (row.pixel_pitch / 8));
}

} // namespace

RawChannelViews SplitRawChannels12(const raster_descriptor_t& raw, const raster_descriptor_t& dark,
                                   const raster_descriptor_t& white)
{
    // For example, a raw width of 7296 gives 4 segments of 1824 columns. Any remainder columns at
    // the right are left out.
    const int segmentWidth = raw.size.x / 4;
    const bool forward = ForwardPlaneOrder(raw);
    RawChannelViews views;
    for (int k = 0; k < InlineChannels; ++k) {
        // Channel 7 is segment 2, starting at column 3648, and plane 1 in either order. Channel 5
        // is segment 1 and plane 2 in forward order, or plane 0 otherwise.
        const int plane = forward ? k % 3 : 2 - k % 3;
        const libutil::vector2t_t<int> origin{k / 3 * segmentWidth, 0};
        views.raw[k] = raw.get_section_descriptor(origin, {segmentWidth, raw.size.y}).get_channel_descriptor(plane);
        // The dark and white rows are cut at the same origins, so column m of a raw view pairs
        // with column m of its rows.
        views.dark[k] = dark.get_section_descriptor(origin, {segmentWidth, 1}).get_channel_descriptor(plane);
        views.white[k] = white.get_section_descriptor(origin, {segmentWidth, 1}).get_channel_descriptor(plane);
    }
    return views;
}

bool SampleWarpedPixel12(const RawChannelViews& views, float* out, const WarpTable* const* tables, int x, int y,
                         float target)
{
    for (int k = 0; k < InlineChannels; ++k) {
        const raster_descriptor_t& raw = views.raw[k];
        const auto& d = (*tables[k])[static_cast<std::size_t>(x)];
        const double sx = x + d.x;
        const double sy = y + d.y;
        // The negated form also rejects a NaN position.
        if (!(sx > -1.0 && sy > -1.0 && sx < raw.size.x - 1 && sy < raw.size.y - 1))
            return false;
        const int m = static_cast<int>(sx);
        const int o = static_cast<int>(sy);
        if (m < 0 || o < 0 || m + 1 >= raw.size.x || o + 1 >= raw.size.y)
            return false;
        // For example, with sx = 10.25 and sy = 3.5: m = 10 and o = 3. Then w00 = 0.375, w10 =
        // 0.375 (the pixel one line down), w01 = 0.125 and w11 = 0.125 (the next column).
        const double fx = sx - m;
        const double fy = sy - o;
        const float w00 = static_cast<float>((1.0 - fx) * (1.0 - fy));
        const float w10 = static_cast<float>((1.0 - fx) * fy);
        const float w01 = static_cast<float>(fx * (1.0 - fy));
        const float w11 = static_cast<float>(fx * fy);

        const float d0 = FloatAt(views.dark[k], m);
        const float d1 = FloatAt(views.dark[k], m + 1);
        const float white0 = FloatAt(views.white[k], m);
        const float white1 = FloatAt(views.white[k], m + 1);
        // A zero white value is a divisor below, so it rejects the pixel only when its column
        // carries weight.
        if ((white0 == 0.0f && (w00 != 0.0f || w10 != 0.0f)) || (white1 == 0.0f && (w01 != 0.0f || w11 != 0.0f)))
            return false;

        const std::ptrdiff_t step = raw.pixel_pitch / 8;
        const std::ptrdiff_t line = raw.line_pitch / 8;
        const unsigned char* p = raw.data + o * line + m * step;
        const float p00 = p[0];
        const float p10 = p[line];
        const float p01 = p[step];
        const float p11 = p[line + step];

        // A column whose weights are both 0 adds nothing (its white may be 0).
        float v = 0.0f;
        if (w00 != 0.0f || w10 != 0.0f)
            v += (p00 - d0) * target / white0 * w00 + (p10 - d0) * target / white0 * w10;
        if (w01 != 0.0f || w11 != 0.0f)
            v += (p01 - d1) * target / white1 * w01 + (p11 - d1) * target / white1 * w11;
        if (!std::isfinite(v))
            return false;
        // The result is truncated to an integer level in the range 0 to 255 but stored as a float,
        // matching an 8-bit rectified image.
        out[k] = static_cast<float>(static_cast<int>(std::clamp(v, 0.0f, 255.0f)));
    }
    return true;
}

} // namespace qxapi
