// The white-reference object, its registry and lookups.
#include "references/white_reference.h"

#include <algorithm>

#include "base/api_state.h"
#include "base/sample_types.h"
#include "references/column_means.h"
#include "store/image_store.h"
#include "base/logging.h"

namespace qxapi {
namespace {

// Profile of one channel view over all rows; zeros for a sample type that
// has no column mean or a view without memory.
std::vector<float> ChannelProfile(const raster_descriptor_t& view)
{
    // Only float, int16, uint16 and uint8 samples get column means at scale 1.0; the zero fallback
    // clamps a negative width to an empty profile.
    return DispatchLenientSampleType<float, std::int16_t, std::uint16_t, std::uint8_t>(
        view,
        [&]<typename T>(SampleType<T>) { return ColumnMeansOfAllRows<T>(view, 1.0, ScaleRounding::Single); },
        [&] { return std::vector<float>(static_cast<std::size_t>(std::max(view.size.x, 0)), 0.0f); });
}

} // namespace

HandleRegistry<std::shared_ptr<CWhiteReference>>& WhiteReferenceRegistry()
{
    // A function-local static, created on the first call; every lookup and factory shares this one
    // registry.
    static HandleRegistry<std::shared_ptr<CWhiteReference>> registry;
    return registry;
}

std::shared_ptr<CWhiteReference> MakeWhiteReferenceFromImage(const std::string& name, bool shadingEnabled,
                                                             int parametric, int afterGeoTransform,
                                                             unsigned imageHandle)
{
    // The reference is built with default parameters before its profiles are computed. If
    // ComputeFromImage throws, the new reference is released and the exception reaches the caller.
    // ComputeFromImage resets parametric to 0, so the `parametric` argument has no lasting effect
    // here.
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
    // Find yields a pointer to the stored shared pointer, or null for an unregistered handle.
    const std::shared_ptr<CWhiteReference>* reference = WhiteReferenceRegistry().Find(DefaultWhiteReferenceHandle);
    if (!reference) {
        LogLine("severe API error: default white reference was not created.");
        return nullptr;
    }
    return reference->get();
}

WhiteReference* GetWhiteReference(unsigned handle)
{
    // The default is looked up first, so a missing default logs its severe error even when
    // `handle` itself is registered.
    WhiteReference* fallback = GetDefaultWhiteReference();
    if (const std::shared_ptr<CWhiteReference>* reference = WhiteReferenceRegistry().Find(handle))
        return reference->get();
    LogLine("warning: WR object not available, resorting to default WR\n");
    return fallback;
}

unsigned FindWhiteReferenceHandle(const std::string& name)
{
    return WhiteReferenceRegistry().FirstHandle([&](const auto& reference) { return reference->GetName() == name; });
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
    // Looking up the image can throw before any member is touched, which leaves the reference
    // unchanged. The local shared pointer keeps the image alive while its profiles are measured.
    const std::shared_ptr<image_t> image = qxapi::ImageManager().ImageFromHandle(imageHandle);
    const raster_descriptor_t& d = image->get_descriptor();
    const int channels = std::max(d.channels, 0);
    const int width = std::max(d.size.x, 0);

    std::vector<std::vector<float>> profiles(static_cast<std::size_t>(channels));
    for (int c = 0; c < channels; ++c)
        profiles[c] = qxapi::ChannelProfile(d.get_channel_descriptor(static_cast<unsigned>(c)));

    // Example: with 3 channels, channel 1 of column 2 lands at index 2 * 3 + 1 = 7.
    std::vector<float> interleaved(static_cast<std::size_t>(channels) * width);
    for (int c = 0; c < channels; ++c)
        for (int x = 0; x < width; ++x)
            interleaved[static_cast<std::size_t>(x) * channels + c] = profiles[c][x];

    // Members are assigned only after both profile forms are complete. The reference becomes
    // static even if it was created as parametric.
    parametric_ = 0;
    profiles_ = std::move(profiles);
    interleaved_ = std::move(interleaved);
    channel_count_ = channels;
    width_ = width;
}
