// The image types and sample formats of the exported functions
// (ApiImageType and ApiSampleFormat, published in qxapi_images.h) and their
// mapping to the descriptor's channel_org, bits per sample and encoding.
#pragma once

#include <cstdint>
#include <optional>

#include <lattix/raster_descriptor.h>
#include <qxapi/qxapi_images.h>

namespace qxapi {

struct SampleLayout {
    std::int32_t bits_per_sample;
    std::uint32_t sample_encoding;
};

// Empty for a value without an ApiSampleFormat.
std::optional<SampleLayout> SampleLayoutOf(unsigned sampleFormat);

// Float encoding gives 6 whatever the depth; unsigned and signed give
// 0/1 for 8 bits, 2/3 for 16, 4/5 for 32 and 5 for any other depth. Empty
// for an encoding other than unsigned, signed and float.
std::optional<int> SampleFormatOf(std::int32_t bitsPerSample, std::uint32_t sampleEncoding);

// Empty for a value without an ApiImageType.
std::optional<std::uint32_t> ChannelOrgOf(int imageType);

// Empty for a channel_org without an image kind (0, 1, 3 to 7, 11, ...).
std::optional<int> ImageTypeOf(std::uint32_t channelOrg);

} // namespace qxapi
