// The white-reference object, its registry, lookups and column means.
#include "references/white_reference.h"

#include <algorithm>
#include <cstring>

#include "base/api_state.h"
#include "store/image_store.h"
#include "base/logging.h"

namespace qxapi {
namespace {

// Adds the first sample of every pixel of rows first..last (inside the view)
// into one float sum per column.
template <typename Sample>
void AddRows(const raster_descriptor_t& view, int first, int last, float* sums)
{
    const int width = view.size.x;
    const std::ptrdiff_t pixelBytes = view.pixel_pitch / 8;
    for (int r = first; r <= last; ++r) {
        const unsigned char* row = get_sl_pointer(view, r);
        for (int c = 0; c < width; ++c) {
            Sample value;
            std::memcpy(&value, row + c * pixelBytes, sizeof value);
            sums[c] += static_cast<float>(value);
        }
    }
}

// Profile of one channel view over all rows; zeros for a sample type that
// has no column mean or a view without memory.
std::vector<float> ChannelProfile(const raster_descriptor_t& view)
{
    const int last = view.size.y - 1;
    std::vector<float> profile;
    if (view.sample_encoding == encoding_float && view.bits_per_sample == 32)
        profile = ColumnMeanRange<float>(view, 0, last, 1.0);
    else if (view.sample_encoding == encoding_signed && view.bits_per_sample == 16)
        profile = ColumnMeanRange<std::int16_t>(view, 0, last, 1.0);
    else if (view.sample_encoding == encoding_unsigned && view.bits_per_sample == 16)
        profile = ColumnMeanRange<std::uint16_t>(view, 0, last, 1.0);
    else if (view.sample_encoding != encoding_float && view.bits_per_sample == 8)
        profile = ColumnMeanRowsU8(view, last, 1.0);
    if (profile.empty())
        profile.assign(static_cast<std::size_t>(std::max(view.size.x, 0)), 0.0f);
    return profile;
}

} // namespace

template <typename Sample>
std::vector<float> ColumnMeanRange(const raster_descriptor_t& view, int first, int last, double scale)
{
    first = std::max(first, 0);
    last = std::min(last, view.size.y - 1);
    if (first > last || view.size.x <= 0 || !view.data)
        return {};
    std::vector<float> means(static_cast<std::size_t>(view.size.x), 0.0f);
    AddRows<Sample>(view, first, last, means.data());
    const float rows = static_cast<float>(last - first + 1);
    const float factor = static_cast<float>(scale);
    for (float& m : means)
        m = (m / rows) * factor;
    return means;
}

template std::vector<float> ColumnMeanRange<float>(const raster_descriptor_t&, int, int, double);
template std::vector<float> ColumnMeanRange<std::int16_t>(const raster_descriptor_t&, int, int, double);
template std::vector<float> ColumnMeanRange<std::uint16_t>(const raster_descriptor_t&, int, int, double);

std::vector<float> ColumnMeanRowsU8(const raster_descriptor_t& view, int last, double scale)
{
    return ColumnMeanRange<std::uint8_t>(view, 0, last, scale);
}

WhiteReferenceMap& WhiteReferenceRegistry()
{
    static WhiteReferenceMap registry;
    return registry;
}

std::shared_ptr<CWhiteReference> MakeWhiteReferenceFromImage(const std::string& name, bool shadingEnabled,
                                                             int parametric, int afterGeoTransform,
                                                             unsigned imageHandle)
{
    auto reference = std::make_shared<CWhiteReference>(name, shadingEnabled, parametric, afterGeoTransform,
                                                       WhiteReferenceParameters{});
    reference->ComputeFromImage(imageHandle);
    return reference;
}

std::shared_ptr<CWhiteReference> MakeWhiteReferenceFromParameters(const std::string& name, bool shadingEnabled,
                                                                  int parametric, int afterGeoTransform,
                                                                  const WhiteReferenceParameters& parameters)
{
    return std::make_shared<CWhiteReference>(name, shadingEnabled, parametric, afterGeoTransform, parameters);
}

WhiteReference* GetDefaultWhiteReference()
{
    const WhiteReferenceMap& registry = WhiteReferenceRegistry();
    const auto it = registry.find(DefaultWhiteReferenceHandle);
    if (it == registry.end()) {
        LogLine("severe API error: default white reference was not created.");
        return nullptr;
    }
    return it->second.get();
}

WhiteReference* GetWhiteReference(unsigned handle)
{
    WhiteReference* fallback = GetDefaultWhiteReference();
    const WhiteReferenceMap& registry = WhiteReferenceRegistry();
    const auto it = registry.find(handle);
    if (it != registry.end())
        return it->second.get();
    LogLine("warning: WR object not available, resorting to default WR\n");
    return fallback;
}

unsigned FindWhiteReferenceHandle(const std::string& name)
{
    for (const auto& [handle, reference] : WhiteReferenceRegistry())
        if (reference->GetName() == name)
            return handle;
    return 0;
}

} // namespace qxapi

CWhiteReference::CWhiteReference(std::string name, bool shadingEnabled, int parametric, int afterGeoTransform,
                                 const WhiteReferenceParameters& parameters)
    : shading_enabled_(shadingEnabled),
      name_(std::move(name)),
      parametric_(parametric),
      after_geo_transform_(afterGeoTransform),
      parameters_(parameters)
{
}

void CWhiteReference::ComputeFromImage(unsigned imageHandle)
{
    const std::shared_ptr<image_t> image = qxapi::ImageManager().ImageFromHandle(imageHandle);
    const raster_descriptor_t& d = image->get_descriptor();
    const int channels = std::max(d.channels, 0);
    const int width = std::max(d.size.x, 0);

    std::vector<std::vector<float>> profiles(static_cast<std::size_t>(channels));
    for (int c = 0; c < channels; ++c)
        profiles[c] = qxapi::ChannelProfile(d.get_channel_descriptor(static_cast<unsigned>(c)));

    std::vector<float> interleaved(static_cast<std::size_t>(channels) * width);
    for (int c = 0; c < channels; ++c)
        for (int x = 0; x < width; ++x)
            interleaved[static_cast<std::size_t>(x) * channels + c] = profiles[c][x];

    parametric_ = 0;
    profiles_ = std::move(profiles);
    interleaved_ = std::move(interleaved);
    channel_count_ = channels;
    width_ = width;
}
