// Accessor results for descriptors the exported creation never makes.
#include <gtest/gtest.h>

#include <cstdint>

#include <qxapi/qxapi_images.h>

#include "base/api_state.h"
#include "store/image_store.h"

namespace {

// Registers a 4x2 single-channel descriptor whose channel pitch, pixel pitch and sample depth all
// equal `bits`, so only the organisation and the encoding differ between cases; returns the handle
// AddImage gives.
unsigned Register(std::uint32_t channelOrg, int bits, std::uint32_t encoding)
{
    raster_descriptor_t d({4, 2}, 1);
    d.channel_org = channelOrg;
    d.bits_per_sample = bits;
    d.channel_pitch = bits;
    d.pixel_pitch = bits;
    d.sample_encoding = encoding;
    return qxapi::ImageManager().AddImage(d);
}

TEST(ImageAccessors, TypeOfChannelOrganisations)
{
    const struct {
        std::uint32_t org;
        int result;
        int type;
    } cases[] = {{0, -1, 77}, {1, -1, 77}, {3, -1, 77}, {7, -1, 77}, {11, -1, 77}, {2, 0, 0},
                 {10, 0, 1},  {13, 0, 2},  {9, 0, 3},   {8, 0, 4},   {12, 0, 5}};
    // Set beforehand and checked after the loop: neither a successful nor a failing type query
    // writes LastError.
    qxapi::LastError = 42;
    for (const auto& c : cases) {
        // Preset to 77 so a case can tell whether the accessor wrote its output.
        int type = 77;
        EXPECT_EQ(QVEX_GetImageType(Register(c.org, 8, 0), &type), c.result) << c.org;
        EXPECT_EQ(type, c.type) << c.org; // untouched on failure
    }
    EXPECT_EQ(qxapi::LastError, 42);
}

// The organisation stays 13 (type 2 in the table above). Encoding 2 yields format 6 at every
// depth, encodings 0 and 1 yield 5 at 64 bits, and encodings 3 and 7 fail with -1.
TEST(ImageAccessors, SampleFormatOfDepthsAndEncodings)
{
    const struct {
        int bits;
        std::uint32_t encoding;
        int result;
        int format;
    } cases[] = {{8, 2, 0, 6},  {16, 2, 0, 6}, {64, 2, 0, 6}, {64, 0, 0, 5}, {64, 1, 0, 5},
                 {8, 3, -1, 77}, {32, 7, -1, 77}};
    for (const auto& c : cases) {
        int format = 77;
        EXPECT_EQ(QVEX_GetImageSampleFormat(Register(13, c.bits, c.encoding), &format), c.result)
            << c.bits << "/" << c.encoding;
        EXPECT_EQ(format, c.format) << c.bits << "/" << c.encoding;
    }
}

} // namespace
