/*
 * Translates the exported sample-format and image-type numbers into descriptor values and back. A
 * number is an index into one of the two tables. The reverse lookup of an image type scans its
 * table, and the sample format is worked out from the encoding and the depth.
 */
#include "store/image_kinds.h"

#include <iterator>

namespace qxapi {

namespace {

constexpr SampleLayout kSampleLayouts[] = {
    {8, encoding_unsigned},  {8, encoding_signed},  {16, encoding_unsigned}, {16, encoding_signed},
    {32, encoding_unsigned}, {32, encoding_signed}, {32, encoding_float},
};

constexpr std::uint32_t kChannelOrgs[] = {
    org_rgb, org_rgb_spectral, org_multichannel, org_xyz, org_lab, org_spectral,
};

} // namespace

std::optional<SampleLayout> SampleLayoutOf(unsigned sampleFormat)
{
    // The parameter is unsigned, so one bound check also covers negative values passed by callers.
    if (sampleFormat >= std::size(kSampleLayouts))
        return std::nullopt;
    return kSampleLayouts[sampleFormat];
}

std::optional<int> SampleFormatOf(std::int32_t bitsPerSample, std::uint32_t sampleEncoding)
{
    if (sampleEncoding == encoding_float)
        return SampleFormatFloat;
    if (sampleEncoding != encoding_unsigned && sampleEncoding != encoding_signed)
        return std::nullopt;
    // Each signed format follows its unsigned one, so SampleFormatOf(16, signed) gives
    // SampleFormatU16 + 1, which is 3.
    const int sign = sampleEncoding == encoding_signed ? 1 : 0;
    switch (bitsPerSample) {
    case 8: return SampleFormatU8 + sign;
    case 16: return SampleFormatU16 + sign;
    case 32: return SampleFormatU32 + sign;
    default: return SampleFormatS32;
    }
}

std::optional<std::uint32_t> ChannelOrgOf(int imageType)
{
    if (imageType < 0 || imageType >= static_cast<int>(std::size(kChannelOrgs)))
        return std::nullopt;
    return kChannelOrgs[imageType];
}

std::optional<int> ImageTypeOf(std::uint32_t channelOrg)
{
    // Returns the first index whose entry matches.
    for (int type = 0; type < static_cast<int>(std::size(kChannelOrgs)); ++type)
        if (kChannelOrgs[type] == channelOrg)
            return type;
    return std::nullopt;
}

} // namespace qxapi
