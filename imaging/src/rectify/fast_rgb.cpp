/*
 * FastRGBPreviewSize derives the preview size from the raw size and resolutions. CanMakeFastRGB
 * adds checks on the sample type and on warp tables 6 to 8. TransformToFastRGB repeats both checks
 * and throws on failure, then clears the output. It warps the three planes of the raw image's
 * third quarter on three threads, each through its own table, and mirrors the result when
 * HorizontalFlip is set.
 */
#include "rectify/fast_rgb.h"

#include <climits>
#include <cmath>
#include <cstdint>

#include <qxapi/qxapi_exception.h>

#include "base/channel_threads.h"
#include "base/config_store.h"
#include "rectify/flips.h"
#include "rectify/split_raw.h"
#include "rectify/warp_channel.h"

namespace qxapi {

namespace {

// The raw width is split into four segments; the preview reads segment 2, columns 2W to 3W - 1 of
// the W-wide segments.
constexpr int PreviewSegments = 4;
constexpr int FirstPreviewChannel = 6; // channels 6, 7, 8: the third segment

} // namespace

bool FastRGBPreviewSize(const raster_descriptor_t& raw, libutil::vector2t_t<int>& size)
{
    const double rx = raw.resolution.x;
    const double ry = raw.resolution.y;
    if (!(std::isfinite(rx) && std::isfinite(ry) && rx > 0.0 && ry > 0.0))
        return false;
    const int width = raw.size.x / PreviewSegments;
    // For example, a raw scan 8000 x 1000 at 600 x 300 gives a preview of 2000 x 2000.
    const double height = raw.size.y * (rx / ry);
    if (width < 1 || !(height >= 1.0) || height >= static_cast<double>(INT_MAX))
        return false;
    // One packed 3-channel 8-bit image: its byte count must fit the
    // descriptor's 32-bit data size.
    if (static_cast<double>(width) * 3.0 * static_cast<int>(height) > static_cast<double>(INT32_MAX))
        return false;
    size = {width, static_cast<int>(height)};
    return true;
}

bool CanMakeFastRGB(CRig& rig, const raster_descriptor_t& raw)
{
    libutil::vector2t_t<int> size{};
    if (!FastRGBPreviewSize(raw, size))
        return false;
    if (raw.channels < 3 || !DescribesSamples<std::uint8_t>(raw))
        return false;
    const std::vector<WarpTable>& tables = rig.GetWarpTables();
    // Table indices 6, 7 and 8 must exist, so at least 9 tables are needed.
    if (tables.size() < FirstPreviewChannel + 3)
        return false;
    for (int k = FirstPreviewChannel; k < FirstPreviewChannel + 3; ++k)
        if (tables[static_cast<std::size_t>(k)].size() < static_cast<std::size_t>(size.x))
            return false;
    return true;
}

void CRig::TransformToFastRGB(const raster_descriptor_t& raw, const raster_descriptor_t& output)
{
    libutil::vector2t_t<int> size{};
    // The size is computed again here because CanMakeFastRGB discards it.
    if (!CanMakeFastRGB(*this, raw) || !FastRGBPreviewSize(raw, size))
        QXAPI_THROW("TransformToFastRGB: raw image or transformation not suitable");
    if (output.channels < 3 || !DescribesSamples<std::uint8_t>(output) || output.size.x != size.x ||
        output.size.y != size.y)
        QXAPI_THROW("TransformToFastRGB: output image not suitable");

    // Cleared so that any sample the warps leave unwritten reads as 0.
    zero_pixel_data(output);
    const bool forward = ForwardPlaneOrder(raw);
    const int width = size.x;
    // The inverse of the height factor rx / ry that the preview size was computed with.
    const double row_scale = raw.resolution.y / raw.resolution.x;
    const raster_descriptor_t segment = raw.get_section_descriptor({2 * width, 0}, {width, raw.size.y});
    const std::vector<WarpTable>& tables = GetWarpTables();
    RunChannelThreads(3, [&](int plane) {
        const int k = FirstPreviewChannel + plane;
        // k % 3 maps channels 6, 7 and 8 to planes 0, 1 and 2; in reverse plane order they read
        // planes 2, 1 and 0.
        const int source_plane = forward ? k % 3 : 2 - k % 3;
        WarpChannel8(segment.get_channel_descriptor(static_cast<unsigned>(source_plane)),
                     output.get_channel_descriptor(static_cast<unsigned>(plane)), tables[static_cast<std::size_t>(k)],
                     row_scale);
    });
    // The same HorizontalFlip setting that CreateMultichannel uses.
    if (GetConfigInt(config_keys::HorizontalFlip, 0) != 0)
        FlipColumns(output);
}

} // namespace qxapi
