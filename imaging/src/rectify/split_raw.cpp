#include "rectify/split_raw.h"

#include <climits>
#include <cstdint>
#include <string>

#include <qxapi/IImageManager.h>

#include "base/api_error.h"
#include "base/config_store.h"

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
    if (static_cast<std::int64_t>(width) * bits > INT32_MAX)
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

        raster_descriptor_t d;
        d.size = {width, raw.size.y};
        d.resolution = raw.resolution;
        d.channels = 1;
        d.bits_per_sample = raw.bits_per_sample;
        d.sample_encoding = raw.sample_encoding;
        d.channel_pitch = raw.bits_per_sample;
        d.pixel_pitch = raw.bits_per_sample;
        d.line_pitch = raw.bits_per_sample * width;
        d.channel_org = raw.channel_org;
        ChannelImage channel(new image_t(d));
        raster_descriptor_t target = channel->get_descriptor();
        if (copy_pixel_data(target, source) != 0)
            Refuse("pixel copy failed");
        channels.push_back(std::move(channel));
    }
    return channels;
}

} // namespace qxapi
