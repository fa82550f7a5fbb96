// The image store of the build's own library, installed as the "real"
// variant and bound for the life of the test process.
#pragma once

#include <gtest/gtest.h>

#include <qxapi/IImageManager.h>
#include <qxapi/qxapi.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "core/qxapi_binding.h"
#include "vistaro_test/fake_installation.h"

namespace vistaro_test {

inline IImageManager& RealStore()
{
    static const Installation installation = Installation::Of("real");
    static const std::string loaded = vistaro::PreloadInstalledQxapi();
    EXPECT_EQ(loaded, "using existing QxApi installation");
    return *static_cast<IImageManager*>(QVEXPRIVATE(1));
}

// A new image of the store, which owns its memory: `channels` interleaved
// channels of the sample type (float, signed or unsigned as the type is),
// organised as `org`, sample (x, y, c) = value(x, y, c).
template <typename Sample, typename Value>
unsigned NewStoreImage(IImageManager& store, int width, int height, int channels, std::uint32_t org, Value value)
{
    raster_descriptor_t d({width, height}, channels);
    d.bits_per_sample = 8 * sizeof(Sample);
    d.pixel_pitch = d.bits_per_sample * channels;
    d.channel_pitch = d.bits_per_sample;
    d.line_pitch = d.pixel_pitch * width;
    d.sample_encoding = std::is_floating_point_v<Sample> ? encoding_float
                        : std::is_signed_v<Sample>       ? encoding_signed
                                                         : encoding_unsigned;
    d.channel_org = org;
    const unsigned handle = store.AddImage(d);
    const raster_descriptor_t& live = store.GetDescriptor(handle);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                const Sample v = value(x, y, c);
                std::memcpy(access_sample_at(live, x, y, c), &v, sizeof v);
            }
    return handle;
}

} // namespace vistaro_test
