// CRig::CreateMultichannel: the channel images of a raw scan rectified into
// one multichannel image (rectify_bands.cpp), then shading, autocrop and
// flips.
#include "rectify/rig.h"

#include <cstdint>
#include <string>
#include <vector>

#include "base/block_pool.h"
#include "base/config_store.h"
#include "base/sample_types.h"
#include "rectify/flips.h"
#include "raster_core/packed_layout.h"
#include "base/logging.h"
#include "rectify/rectify_bands.h"
#include "references/shading.h"
#include "references/target_levels.h"
#include "rectify/warp_channel.h"
#include "references/white_reference.h"

namespace qxapi {

namespace {

// Why the channels cannot be rectified with these tables; empty when they can.
std::string RectificationProblem(const ChannelImages& channels, const std::vector<WarpTable>& tables)
{
    // The checks run in this order and only the first problem found is reported.
    // CreateMultichannel logs it and returns null.
    if (channels.empty())
        return "rectification: no channel images";
    // BandRing holds its plane pointers in an array of MaxRectifiedChannels entries, so more
    // channels cannot be interleaved.
    if (channels.size() > static_cast<std::size_t>(MaxRectifiedChannels))
        return "rectification: more than 16 channels";
    for (const ChannelImage& channel : channels)
        if (!channel)
            return "rectification: missing channel image";
    const raster_descriptor_t& first = channels.front()->get_descriptor();
    // Every channel image must hold samples of the first one's type.
    using SampleCheck = bool (*)(const raster_descriptor_t&);
    // Selects DescribesSamples for float or 8-bit unsigned according to the first descriptor, and
    // null for any other type. Calling holds(first) then checks that the first image fully matches
    // that type.
    const SampleCheck holds = DispatchSampleType<float, std::uint8_t>(
        first, []<typename T>(SampleType<T>) -> SampleCheck { return &DescribesSamples<T>; },
        []() -> SampleCheck { return nullptr; });
    if (!holds || !holds(first))
        return "rectification: channel sample format not supported";
    if (first.size.x < 1 || first.size.y < 1)
        return "rectification: empty channel image";
    // The first image is compared with itself too, which always passes.
    for (const ChannelImage& channel : channels) {
        const raster_descriptor_t& d = channel->get_descriptor();
        if (!holds(d) || d.size.x != first.size.x || d.size.y != first.size.y)
            return "rectification: channel images differ in size or sample format";
    }
    // The result is as wide as the channels, so every table needs at least one entry per column.
    for (const WarpTable& table : tables)
        if (table.size() < static_cast<std::size_t>(first.size.x))
            return "rectification: warp table shorter than the channel width";
    // A negative bit count is the packed layout's signal that the row is too large.
    if (packed_row_bits(first.size.x, static_cast<int>(channels.size()), first.bits_per_sample) < 0)
        return "rectification: result too large";
    return {};
}

// A new packed multichannel image of the channels' size and sample type.
// Its rows fit their pitch: RectificationProblem saw to it, and a crop is
// narrower.
std::shared_ptr<image_t> NewMultichannel(const raster_descriptor_t& like, int channels, int width)
{
    const auto d = make_packed_descriptor({width, like.size.y}, channels, like.bits_per_sample, like.sample_encoding,
                                          org_multichannel, like.resolution);
    return MakePooledImage(d.value());
}

// The columns x0..x1 of the net image rectangle, or the image unchanged when
// the rectangle does not fit it.
std::shared_ptr<image_t> CropToNetColumns(const std::shared_ptr<image_t>& image, const libutil::rectt_t<int>& net)
{
    const raster_descriptor_t& d = image->get_descriptor();
    // x1 is inclusive: x0 = 10 and x1 = 19 give 10 columns, and x1 must be smaller than the width.
    if (net.x0 < 0 || net.x1 < net.x0 || net.x1 >= d.size.x) {
        LogLine("[qxapi] autocrop skipped: net image columns " + std::to_string(net.x0) + " to " +
            std::to_string(net.x1) + " do not fit the image\n");
        return image;
    }
    const int width = net.x1 - net.x0 + 1;
    std::shared_ptr<image_t> cropped = NewMultichannel(d, d.channels, width);
    raster_descriptor_t target = cropped->get_descriptor();
    const raster_descriptor_t section = d.get_section_descriptor({net.x0, 0}, {width, d.size.y});
    // The section is a view into the old image. Copying it into a new packed image keeps the
    // result packed.
    copy_pixel_data(target, section);
    return cropped;
}

} // namespace

std::shared_ptr<image_t> CRig::CreateMultichannel(std::shared_ptr<image_t>& result, const ChannelImages& channels,
                                                  WhiteReference* whiteReference)
{
    // Cleared first so that every early return leaves both result and the return value null.
    result.reset();
    const std::vector<WarpTable>& tables = GetWarpTables();
    // Each channel image is warped by the table at the same index, so the counts must match.
    if (tables.size() != channels.size()) {
        LogLine("number of warps mismatch");
        return result;
    }
    if (const std::string problem = RectificationProblem(channels, tables); !problem.empty()) {
        LogLine(problem);
        return result;
    }

    const raster_descriptor_t& first = channels.front()->get_descriptor();
    std::shared_ptr<image_t> image = NewMultichannel(first, static_cast<int>(channels.size()), first.size.x);

    // The default of 1.0 applies when SyncPos is unset. A SyncPos of 0 (search disabled) or -1
    // (marker not found) leaves LastPos unchanged.
    const double sync = GetConfigDouble(config_keys::SyncPos, 1.0);
    if (sync > 0.0)
        SetConfigDouble(config_keys::LastPos, sync);

    // RectifyBands writes every sample, so the new image needs no clearing beforehand.
    RectifyBands(image->get_descriptor(), channels, tables);

    // The shading corrects float samples only.
    if (whiteReference && whiteReference->IsAfterGeoTransform() == 1 && first.bits_per_sample == 32) {
        // Applied only when the white reference reports 1 for IsAfterGeoTransform, because the
        // image is already rectified at this point.
        const std::vector<double> levels = ComputeShadingTargetLevels();
        ApplyShadingCorrection(image->get_descriptor(), levels, whiteReference);
    }
    if (GetConfigInt("autocrop", 0) != 0)
        image = CropToNetColumns(image, GetNetImageRect());
    if (GetConfigInt(config_keys::HorizontalFlip, 0) != 0) {
        LogLine("[qxapi] horizontalflip...\n");
        // Both flips work in place on the possibly cropped image.
        FlipColumns(image->get_descriptor());
    }
    if (GetConfigInt("verticalflip", 0) != 0) {
        LogLine("[qxapi] verticalflip...\n");
        FlipRows(image->get_descriptor());
    }
    // Reached only on success, so result is non-null only here.
    result = image;
    return result;
}

} // namespace qxapi
