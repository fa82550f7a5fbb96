/*
 * Turns the configured shading target level into a flat list of levels, and turns such a list into
 * one float profile per image channel with one target per column. ComputeTargetLevelProfiles
 * checks the channel count and the list size. It then sends three-channel images to
 * SegmentProfiles, which spreads groups of three entries over side-by-side segments, and six- or
 * twelve-channel images to ChannelProfiles, which fills each channel with its own entry.
 */
#include "references/target_levels.h"

#include <algorithm>
#include <string>

#include "base/config_store.h"
#include "base/logging.h"

namespace qxapi {

namespace {

// No camera has more input channels; a larger value is a broken setting.
constexpr int kMaxInputChannels = 4096;

// Any sequence text other than "RGB" or "auto" counts as reversed order; "auto" uses the image's
// channel organisation instead.
bool RGBOrder(const raster_descriptor_t& image)
{
    const std::string sequence = GetConfigString(config_keys::InputSequence, "RGB");
    return sequence == "RGB" || (sequence == "auto" && image.channel_org == org_rgb);
}

std::vector<std::vector<float>> SegmentProfiles(const std::vector<double>& levels, const raster_descriptor_t& image)
{
    const int width = image.size.x;
    // The caller ensures at least 3 entries, so there is at least one segment; a trailing
    // remainder (e.g. 4 entries) is ignored. Example: 9 entries give 3 segments, and width 1000
    // gives segment width 333.
    const int segments = static_cast<int>(levels.size() / 3);
    const int segment_width = width / segments;
    if (segment_width <= 0)
        return {};
    const bool rgb = RGBOrder(image);
    std::vector<std::vector<float>> profiles(3, std::vector<float>(static_cast<std::size_t>(width)));
    for (int c = 0; c < 3; ++c) {
        // In reversed order, channel 0 takes the third entry of each group and channel 2 the
        // first.
        const int k = rgb ? c : 2 - c;
        float* profile = profiles[c].data();
        for (int j = 0; j < width; ++j) {
            // With width 1000 and 3 segments, column 999 gives 999 / 333 = 3, clamped to segment
            // 2.
            const int segment = std::min(j / segment_width, segments - 1);
            profile[j] = static_cast<float>(levels[static_cast<std::size_t>(k + 3 * segment)]);
        }
    }
    return profiles;
}

std::vector<std::vector<float>> ChannelProfiles(const std::vector<double>& levels, const raster_descriptor_t& image)
{
    const std::size_t channels = static_cast<std::size_t>(image.channels);
    // Surplus entries are ignored: the default 12 levels with a 6-channel image use entries 0 to
    // 5.
    if (levels.size() < channels)
        return {};
    std::vector<std::vector<float>> profiles;
    profiles.reserve(channels);
    for (std::size_t i = 0; i < channels; ++i)
        profiles.emplace_back(static_cast<std::size_t>(image.size.x), static_cast<float>(levels[i]));
    return profiles;
}

} // namespace

std::vector<double> ComputeShadingTargetLevels()
{
    const float level = GetConfigFloat("dynamicshadingtargetlevel", 240.0f);
    const int channels = GetConfigInt(config_keys::RawInputChannels, 12);
    if (channels < 3 || channels > kMaxInputChannels)
        return {};
    return std::vector<double>(static_cast<std::size_t>(channels), static_cast<double>(level));
}

std::vector<std::vector<float>> ComputeTargetLevelProfiles(const std::vector<double>& levels,
                                                           const raster_descriptor_t& image)
{
    switch (image.channels) {
    case 3:
    case 6:
    case 12:
        break;
    default:
        LogLine("invalid input image");
        return {};
    }
    // The width check keeps SegmentProfiles from building empty profiles or dividing by a zero
    // segment count.
    if (levels.size() < 3 || image.size.x <= 0)
        return {};
    return image.channels == 3 ? SegmentProfiles(levels, image) : ChannelProfiles(levels, image);
}

} // namespace qxapi
