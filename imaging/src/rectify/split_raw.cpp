#include "rectify/split_raw.h"

#include <string>

#include <qxapi/IImageManager.h>

#include "base/block_pool.h"
#include "base/api_error.h"
#include "base/config_store.h"
#include "raster_core/packed_layout.h"

namespace qxapi {

namespace {

[[noreturn]] void Refuse(const std::string& text)
{
    throw IImageManager::Exception("SplitRawImage: " + text, InvalidParameter);
}

} // namespace

bool ForwardPlaneOrder(const raster_descriptor_t& raw)
{
    const std::string sequence = GetConfigString(config_keys::InputSequence, "RGB");
    return sequence == "RGB" || (sequence == "auto" && raw.channel_org == org_rgb);
}

ChannelImages SplitRawImage(const raster_descriptor_t& raw, int n)
{
    if (n < 3 || n % 3 != 0)
        Refuse("raw_input_channels must be a positive multiple of 3, not " + std::to_string(n));
    const int segments = n / 3;
    if (raw.size.x < segments)
        Refuse("raw image narrower than its " + std::to_string(segments) + " segments");
    if (raw.size.y < 1 || raw.channels < 1 || raw.data == nullptr || raw.use_source)
        Refuse("raw image without pixels");
    const int bits = raw.bits_per_sample;
    if (bits != 8 && bits != 16 && bits != 32 && bits != 64)
        Refuse("unsupported sample width " + std::to_string(bits));

    const int width = raw.size.x / segments;
    const auto layout =
        make_packed_descriptor({width, raw.size.y}, 1, bits, raw.sample_encoding, raw.channel_org, raw.resolution);
    if (!layout)
        Refuse("raw image too wide");
    const bool forward = ForwardPlaneOrder(raw);
    ChannelImages channels;
    channels.reserve(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        const int segment = k / 3;
        int plane = forward ? k % 3 : 2 - k % 3;
        if (plane >= raw.channels)
            plane = 0;
        raster_descriptor_t source =
            raw.get_section_descriptor({segment * width, 0}, {width, raw.size.y}).get_channel_descriptor(
                static_cast<unsigned>(plane));

        ChannelImage channel = MakePooledImage(*layout);
        raster_descriptor_t target = channel->get_descriptor();
        if (copy_pixel_data(target, source) != 0)
            Refuse("pixel copy failed");
        channels.push_back(std::move(channel));
    }
    return channels;
}

} // namespace qxapi
