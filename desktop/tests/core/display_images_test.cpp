/*
 * Tests the conversion of L*a*b* images to 8-bit sRGB for display, the store-level helpers that
 * build display images from L*a*b* and spectral images, and the colour-name table. Pixel results
 * are compared with a transform built directly with Little CMS in Expected. LabImage lays out
 * samples of any type, encoding and row padding, and RgbImage supplies a prefilled destination
 * whose untouched bytes stay visible. The 16-bit tests move a* and b* between the stored signed
 * form and Little CMS's offset form by flipping bit 15. They sweep grids, every sample value and
 * every row length across each kernel form. Store tests run in the installation fixture; the
 * colour-name tests call LoadColorNameTable and ParseColorNames directly.
 */
#include "core/display_images.h"

#include <gtest/gtest.h>

#include <qxapi/IImageManager.h>
#include <qxapi/qxapi.h>

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <test_support/kernel_form_sweep.h>
#include <test_support/raster_fixture.h>

#include "core/colour_names.h"
#include "core/exceptions.h"
#include "core/qxapi_binding.h"
#include "core/resources.h"
#include <vistaro_test/fake_installation.h>
#include <vistaro_test/real_store.h>

namespace {

// Little CMS's own rendering of one pixel: Lab in the given layout to 8-bit
// sRGB, relative colorimetric, through a transform made here.
template <typename Sample>
std::vector<std::uint8_t> Expected(cmsUInt32Number format, const std::vector<Sample>& lab)
{
    cmsHPROFILE labProfile = cmsCreateLab4Profile(nullptr);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform =
        cmsCreateTransform(labProfile, format, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    // There is one output byte per input sample and three per pixel. `lab` should hold whole
    // pixels, because a trailing partial pixel is left out of the count below.
    std::vector<std::uint8_t> rgb(lab.size());
    cmsDoTransform(transform, lab.data(), rgb.data(), static_cast<cmsUInt32Number>(lab.size() / 3));
    cmsDeleteTransform(transform);
    cmsCloseProfile(srgb);
    cmsCloseProfile(labProfile);
    return rgb;
}

// A width x height image of three interleaved samples per pixel whose rows
// are `padding` bytes wider than the pixels (filled with 0x5A).
template <typename Sample>
struct LabImage {
    // Rows lie back to back in `bytes`, each ending in `padding` bytes of filler. The descriptor's
    // pitches are in bits, 8 per byte, so line_pitch spans the padding too.
    LabImage(int width, int height, std::uint32_t encoding, int padding = 0)
        : bytesPerRow(width * 3 * static_cast<int>(sizeof(Sample)) + padding),
          bytes(static_cast<std::size_t>(bytesPerRow) * height, 0x5A)
    {
        descriptor.size = {width, height};
        descriptor.channels = 3;
        descriptor.bits_per_sample = 8 * sizeof(Sample);
        descriptor.channel_pitch = descriptor.bits_per_sample;
        descriptor.pixel_pitch = 3 * descriptor.bits_per_sample;
        descriptor.line_pitch = 8 * bytesPerRow;
        descriptor.sample_encoding = encoding;
        descriptor.channel_org = org_lab;
        descriptor.data = bytes.data();
    }
    void Set(int x, int y, Sample l, Sample a, Sample b)
    {
        const Sample values[3] = {l, a, b};
        // memcpy writes the three samples without assuming the address is aligned for Sample.
        std::memcpy(&bytes[static_cast<std::size_t>(y) * bytesPerRow + x * 3 * sizeof(Sample)], values, sizeof values);
    }

    int bytesPerRow;
    std::vector<unsigned char> bytes;
    raster_descriptor_t descriptor;
};

// An 8-bit RGB image to convert into, rows as wide as given.
struct RgbImage {
    // A zero bytesPerRow means packed rows. The 0xEE fill marks any byte the conversion must not
    // touch.
    RgbImage(int width, int height, int bytesPerRow = 0)
        : rowBytes(bytesPerRow ? bytesPerRow : width * 3), bytes(static_cast<std::size_t>(rowBytes) * height, 0xEE),
          descriptor({width, height}, 3)
    {
        descriptor.line_pitch = 8 * rowBytes;
        descriptor.data = bytes.data();
    }
    // Copies only the pixel bytes of row y, leaving out any row padding.
    std::vector<std::uint8_t> Row(int y, int width) const
    {
        const auto* row = &bytes[static_cast<std::size_t>(y) * rowBytes];
        return {row, row + width * 3};
    }
    int rowBytes;
    std::vector<std::uint8_t> bytes;
    raster_descriptor_t descriptor;
};

TEST(LabDisplay, SixteenBitSamplesTakeTheirSignedAxesOffsetBy32768)
{
    // L* unsigned; a* and b* signed: 0, -1 (stored 65535), extremes.
    LabImage<std::uint16_t> lab(3, 2, encoding_signed, 10);
    // In the Little CMS form below each stored a* and b* has its top bit flipped: 0 becomes 32768,
    // 0xFFFF (-1) becomes 32767 and 0x0100 becomes 0x8100.
    lab.Set(0, 0, 0x8000, 0, 0);
    lab.Set(1, 0, 0xC000, 0xFFFF, 0x0100);
    lab.Set(2, 0, 0xFFFF, 0x7FFF, 0x8000);
    lab.Set(0, 1, 0x2000, 0x1400, 0xEC00);
    lab.Set(1, 1, 0x6000, 0xD800, 0x2800);
    lab.Set(2, 1, 0x0000, 0x8000, 0x7FFF);
    // A 16-byte destination row leaves padding at bytes 9 to 15, after the 9 pixel bytes.
    RgbImage rgb(3, 2, 16);
    vistaro::ConvertLabToRgb(lab.descriptor, rgb.descriptor);

    const std::vector<std::uint8_t> first = Expected<std::uint16_t>(
        TYPE_Lab_16, {0x8000, 32768, 32768, 0xC000, 32767, 0x8100, 0xFFFF, 0xFFFF, 0x0000});
    const std::vector<std::uint8_t> second = Expected<std::uint16_t>(
        TYPE_Lab_16, {0x2000, 0x9400, 0x6C00, 0x6000, 0x5800, 0xA800, 0x0000, 0x0000, 0xFFFF});
    EXPECT_EQ(rgb.Row(0, 3), first);
    EXPECT_EQ(rgb.Row(1, 3), second);
    // The destination's row padding is left alone.
    EXPECT_EQ(rgb.bytes[9], 0xEE);
    EXPECT_EQ(rgb.bytes[15], 0xEE);

    // The same pixels with padding after every pixel.
    test_support::test_raster padded(3, 2, 3, 16, test_support::layout::padded, encoding_signed, 2);
    // copy_pixel_data returns 0 on success. It lays out the same samples in the padded layout, so
    // only the source pitches differ from the run above.
    ASSERT_EQ(copy_pixel_data(padded.desc, lab.descriptor), 0);
    RgbImage again(3, 2);
    vistaro::ConvertLabToRgb(padded.desc, again.descriptor);
    EXPECT_EQ(again.Row(0, 3), first);
    EXPECT_EQ(again.Row(1, 3), second);
}

// The 16-bit grid in every form of its row kernel.
class LabDisplayForms : public test_support::in_each_kernel_form {};

TEST_P(LabDisplayForms, SixteenBitPixelsAreLittleCMSsOwnOnAGridAroundEveryNodeAndOnVariedColours)
{
    // Every node of the 33-node grid Little CMS optimises into, a step
    // either side of it, the ends; then 262144 hashed colours.
    std::vector<std::uint16_t> axis{0, 1, 65534, 65535};
    // Inner node i sits at i * 65535 / 32, rounded, and is added with both neighbours. That gives
    // 4 + 93 = 97 values per axis and 97^3 = 912673 grid pixels.
    for (int i = 1; i < 32; ++i) {
        const auto node = static_cast<std::uint16_t>(i * 65535.0 / 32 + 0.5);
        axis.insert(axis.end(), {static_cast<std::uint16_t>(node - 1), node, static_cast<std::uint16_t>(node + 1)});
    }
    std::vector<std::uint16_t> encoded; // a* and b* offset by 32768, as Little CMS takes them
    for (const std::uint16_t l : axis)
        for (const std::uint16_t a : axis)
            for (const std::uint16_t b : axis)
                encoded.insert(encoded.end(), {l, a, b});
    // The hashed colours spread over the whole 16-bit range of each axis.
    for (std::uint32_t i = 0; i < (1u << 18); ++i) {
        const std::uint32_t h = i * 2654435761u;
        encoded.insert(encoded.end(), {static_cast<std::uint16_t>(h >> 16), static_cast<std::uint16_t>(h),
                                       static_cast<std::uint16_t>((h >> 8) ^ (h << 5))});
    }
    // 912673 + 262144 = 1174817 pixels fill 1147 full rows of 1024. The resize drops the last 289
    // so that the image and Expected see the same pixels.
    const int width = 1024, height = static_cast<int>(encoded.size() / 3 / width);
    encoded.resize(static_cast<std::size_t>(width) * height * 3);
    LabImage<std::uint16_t> lab(width, height, encoding_signed);
    for (std::size_t i = 0; i < encoded.size(); i += 3) {
        // The image stores a* and b* signed, so each one is flipped back from the offset form
        // before it is written.
        const auto stored = [&](std::size_t k) { return static_cast<std::uint16_t>(encoded[k] ^ 0x8000); };
        lab.Set(static_cast<int>(i / 3 % width), static_cast<int>(i / 3 / width), encoded[i], stored(i + 1), stored(i + 2));
    }
    RgbImage rgb(width, height);
    vistaro::ConvertLabToRgb(lab.descriptor, rgb.descriptor);
    // RgbImage rows are packed here, so the whole buffer lines up with Expected's output pixel for
    // pixel.
    EXPECT_TRUE(rgb.bytes == Expected<std::uint16_t>(TYPE_Lab_16, encoded));
}

TEST_P(LabDisplayForms, SixteenBitRowsOfEveryLengthAndEverySampleValueAreLittleCMSsOwn)
{
    // Every value on each axis (the others mid-range), in rows of 1 to 20
    // pixels, one of them starting at an odd byte; first, colours whose
    // interpolation sums pass 2^31 (where Little CMS's 32-bit sums wrap).
    std::vector<std::uint16_t> encoded = {0xC7FE, 0xA7FE, 0x0FFF, 0xC7FE, 0xA7F1, 0x0FE5, 0xC7FE, 0xA7E4, 0x0FD8};
    // Each pass sets one axis to every value 0..65535. While L* or b* is swept, 97 * v also moves
    // a* across its range.
    for (int axis = 0; axis < 3; ++axis)
        for (std::uint32_t v = 0; v < 65536; ++v) {
            std::uint16_t pixel[3] = {0x8000, static_cast<std::uint16_t>(0x8000 + 97 * v), 0x7000};
            pixel[axis] = static_cast<std::uint16_t>(v);
            encoded.insert(encoded.end(), pixel, pixel + 3);
        }
    const std::vector<std::uint8_t> expected = Expected<std::uint16_t>(TYPE_Lab_16, encoded);
    const int rows = static_cast<int>(encoded.size() / 3);
    int done = 0;
    // Lengths cycle 1, 2 ... 20, 1 ..., and the last row is cut to the pixels left.
    for (int length = 1; done < rows; length = length % 20 + 1) {
        const int width = std::min(length, rows - done);
        // Only 13-pixel rows start one byte into the buffer, so their 16-bit samples sit at odd
        // addresses.
        const int odd = width == 13 ? 1 : 0;
        LabImage<std::uint16_t> lab(width, 1, encoding_signed, odd);
        lab.descriptor.data = lab.bytes.data() + odd; // the row's one spare byte comes first
        for (int x = 0; x < width; ++x) {
            const std::uint16_t* p = &encoded[3 * static_cast<std::size_t>(done + x)];
            const std::uint16_t values[3] = {p[0], static_cast<std::uint16_t>(p[1] ^ 0x8000),
                                             static_cast<std::uint16_t>(p[2] ^ 0x8000)};
            std::memcpy(lab.descriptor.data + 6 * x, values, sizeof values);
        }
        RgbImage rgb(width, 1);
        vistaro::ConvertLabToRgb(lab.descriptor, rgb.descriptor);
        // ASSERT stops at the first wrong row, and the message names its pixel range.
        ASSERT_EQ(rgb.Row(0, width), std::vector<std::uint8_t>(expected.begin() + 3 * done,
                                                               expected.begin() + 3 * (done + width)))
            << "pixels " << done << " to " << done + width;
        done += width;
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, LabDisplayForms, test_support::each_kernel_form(), test_support::kernel_form_name);

TEST(LabDisplay, FloatAndEightBitSamplesAreDecodedToLab)
{
    LabImage<float> floats(2, 1, encoding_float, 4);
    floats.Set(0, 0, 50.0f, 20.0f, -30.0f);
    floats.Set(1, 0, 90.0f, -60.0f, 70.0f);
    RgbImage fromFloat(2, 1);
    vistaro::ConvertLabToRgb(floats.descriptor, fromFloat.descriptor);
    // Float samples are taken as L*a*b* values as they stand, so TYPE_Lab_FLT gives the reference
    // directly.
    EXPECT_EQ(fromFloat.Row(0, 2), Expected<float>(TYPE_Lab_FLT, {50, 20, -30, 90, -60, 70}));

    // L* x 2.55 unsigned, a* and b* x 1.27 signed.
    LabImage<std::uint8_t> bytes(2, 1, encoding_signed, 3);
    // 204 / 2.55 = 80 and 51 / 2.55 = 20 for L*. a* and b* are the signed bytes divided by 1.27,
    // so 127 becomes 100.
    bytes.Set(0, 0, 204, static_cast<std::uint8_t>(-38), 51);
    bytes.Set(1, 0, 51, 127, static_cast<std::uint8_t>(-128));
    RgbImage fromBytes(2, 1);
    vistaro::ConvertLabToRgb(bytes.descriptor, fromBytes.descriptor);
    EXPECT_EQ(fromBytes.Row(0, 2), Expected<double>(TYPE_Lab_DBL, {80, -38 / 1.27, 51 / 1.27, 20, 100, -128 / 1.27}));
}

// 32-bit integers as the sample-type conversion makes them of a 16-bit
// L*a*b* image: the 16-bit encoding's values, widened (signed: a* and b*
// keep their sign, L* reads as its low 16 bits). Unsigned ones, or any
// sample beyond 16 bits, hold no such values: refused, the first such
// sample named.
TEST(LabDisplay, ThirtyTwoBitIntegersAreTheSixteenBitEncodingWidened)
{
    LabImage<std::int32_t> widened(2, 1, encoding_signed, 5);
    // L* is stored sign-extended as -16384 yet reads as 0xC000. a* -2048 becomes the offset form
    // 0x7800, and b* 0x0800 becomes 0x8800.
    widened.Set(0, 0, static_cast<std::int16_t>(0xC000), -2048, 0x0800);
    widened.Set(1, 0, 0x4000, 0x1234, -0x3000);
    RgbImage fromWidened(2, 1);
    vistaro::ConvertLabToRgb(widened.descriptor, fromWidened.descriptor);
    EXPECT_EQ(fromWidened.Row(0, 2),
              Expected<std::uint16_t>(TYPE_Lab_16, {0xC000, 0x7800, 0x8800, 0x4000, 0x9234, 0x5000}));

    const std::string readable = "only 32-bit L*a*b* samples that are signed and lie within 16 bits (a 16-bit "
                                 "L*a*b* image converted to 32-bit signed) can be read";
    const struct {
        const char* what;
        std::uint32_t encoding;
        int x, y, channel;
        std::int64_t value; // at (x, y) in the channel; the others 0x1000
        std::string reason;
    } refused[] = {
        {"unsigned", encoding_unsigned, 0, 0, 0, 0xC000, "its 32-bit L*a*b* samples are unsigned; " + readable},
        {"b* above 16 bits", encoding_signed, 2, 1, 2, 32768, "its sample of channel 2 at (2, 1) is 32768; " + readable},
        {"L* below 16 bits", encoding_signed, 1, 0, 0, -32769, "its sample of channel 0 at (1, 0) is -32769; " + readable},
    };
    // Every sample starts at the readable 0x1000, so the error can only come from the one sample
    // each case sets, and the message must give its channel, position and value.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        LabImage<std::int32_t> lab(3, 2, c.encoding, 4);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                lab.Set(x, y, 0x1000, 0x1000, 0x1000);
        std::int32_t samples[3] = {0x1000, 0x1000, 0x1000};
        samples[c.channel] = static_cast<std::int32_t>(c.value);
        lab.Set(c.x, c.y, samples[0], samples[1], samples[2]);
        RgbImage rgb(3, 2);
        try {
            vistaro::ConvertLabToRgb(lab.descriptor, rgb.descriptor);
            ADD_FAILURE() << "converted";
        } catch (const vistaro::VistaroException& error) {
            EXPECT_EQ(error.what(), c.reason);
        }
        // Even the case whose bad sample is the last pixel leaves the 0xEE fill intact, so no
        // pixel is written before the refusal.
        EXPECT_EQ(rgb.bytes, std::vector<std::uint8_t>(rgb.bytes.size(), 0xEE)) << "nothing written";
    }
}

TEST(LabDisplay, OtherFormatsAreRefused)
{
    // 64-bit integer samples and a 2-channel image are both outside the accepted formats and throw
    // VistaroException.
    LabImage<std::uint64_t> integers(1, 1, encoding_unsigned);
    RgbImage rgb(1, 1);
    EXPECT_THROW(vistaro::ConvertLabToRgb(integers.descriptor, rgb.descriptor), vistaro::VistaroException);
    LabImage<std::uint16_t> two(1, 1, encoding_signed);
    two.descriptor.channels = 2;
    EXPECT_THROW(vistaro::ConvertLabToRgb(two.descriptor, rgb.descriptor), vistaro::VistaroException);
}

class LabDisplayImage : public ::testing::Test {
protected:
    // installation_ is a member, so it exists before SetUp runs the preload and lasts for the
    // whole test.
    void SetUp() override { ASSERT_EQ(vistaro::PreloadInstalledQxapi(), "using existing QxApi installation"); }
    static IImageManager& Store() { return *static_cast<IImageManager*>(QVEXPRIVATE(1)); }
    vistaro_test::Installation installation_ = vistaro_test::Installation::Of("real");
};

TEST_F(LabDisplayImage, IsANewRgbImageOfTheStoreOfTheSameSize)
{
    LabImage<std::uint16_t> lab(4, 3, encoding_signed);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            lab.Set(x, y, static_cast<std::uint16_t>(0x4000 + 0x1000 * x), static_cast<std::uint16_t>(0x0800 * y), 0xF800);
    // The display image must carry the source resolution, checked below through its vertical 150.
    lab.descriptor.resolution = {300.0, 150.0};
    const unsigned source = Store().AddImage(lab.descriptor);
    const unsigned display = vistaro::MakeLabDisplayImage(source);
    ASSERT_NE(display, source);
    const raster_descriptor_t& d = Store().GetDescriptor(display);
    EXPECT_EQ(d.size.x, 4);
    EXPECT_EQ(d.size.y, 3);
    EXPECT_EQ(d.channel_org, static_cast<std::uint32_t>(org_rgb));
    EXPECT_EQ(d.channels, 3);
    EXPECT_EQ(d.bits_per_sample, 8);
    // 4 pixels of 24 bits give 96 bits per row, so the display image has no row padding.
    EXPECT_EQ(d.line_pitch, 24 * 4);
    EXPECT_DOUBLE_EQ(d.resolution.y, 150.0);
    // Row 2 has a* 0x1000, flipped to 0x9000, and b* 0xF800, flipped to 0x7800, while L* steps by
    // 0x1000 per pixel.
    const std::vector<std::uint8_t> last(get_sl_pointer(d, 2), get_sl_pointer(d, 2) + 12);
    EXPECT_EQ(last, Expected<std::uint16_t>(TYPE_Lab_16, {0x4000, 0x9000, 0x7800, 0x5000, 0x9000, 0x7800, 0x6000,
                                                          0x9000, 0x7800, 0x7000, 0x9000, 0x7800}));
}

TEST_F(LabDisplayImage, AnEmptyImageGivesAnEmptyDisplayImage)
{
    // With zero rows there is nothing to convert, but the display image still takes the source
    // width and the RGB organisation.
    LabImage<std::uint16_t> lab(5, 0, encoding_signed);
    const unsigned source = Store().AddImage(lab.descriptor);
    const raster_descriptor_t& d = Store().GetDescriptor(vistaro::MakeLabDisplayImage(source));
    EXPECT_EQ(d.size.x, 5);
    EXPECT_EQ(d.size.y, 0);
    EXPECT_EQ(d.channel_org, static_cast<std::uint32_t>(org_rgb));
}

TEST_F(LabDisplayImage, UnknownHandlesGetTheStoresError)
{
    try {
        // 4711 was never added to the store, and the store's own exception, code 5, reaches the
        // caller.
        vistaro::MakeLabDisplayImage(4711);
        FAIL() << "no exception";
    } catch (const IImageManager::Exception& error) {
        EXPECT_EQ(error.code, 5);
    }
}

// The sRGB encoding of a linear value (IEC 61966-2-1), on 0..255.
double SrgbByte(double linear)
{
    // Linear segment up to 0.0031308, power curve above it.
    return 255.0 * (linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055);
}

constexpr double SrgbTolerance = 0.5; // the library's colour tables against the formula, on 0..255

// Integer spectra, as the sample-type conversion makes them from float
// spectra (16-bit unsigned: 256 x the value, the others the value), show as
// those float spectra: a flat spectrum of level v is the grey of
// reflectance v / 255.
using SpectralDisplayImage = LabDisplayImage;

TEST_F(SpectralDisplayImage, IntegerSpectraShowAsTheFloatSpectraTheyWereMadeFrom)
{
    IImageManager& store = Store();
    const double levels[] = {20.0, 127.0, 255.0};
    // Every channel of each pixel in row 1 must be the grey of its level. The stored value is
    // capped at the type's maximum and truncated, then divided back by the scale. Level 127 in
    // 16-bit unsigned is stored as 32512 and shows as SrgbByte(127 / 255).
    const auto check = [&](unsigned spectra, double scale, const char* kind) {
        const unsigned display = vistaro::MakeSpectralDisplayImage(spectra);
        const raster_descriptor_t& d = store.GetDescriptor(display);
        EXPECT_EQ(d.channel_org, static_cast<std::uint32_t>(org_rgb_spectral)) << kind;
        ASSERT_EQ(d.size.x, 3) << kind;
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 3; ++c) {
                float v = 0;
                std::memcpy(&v, access_sample_at(d, x, 1, c), sizeof v);
                // 255 * 256 = 65280 stays under 65535, so none of these levels reaches the cap.
                const double stored = std::trunc(std::min(levels[x] * scale, scale == 1 ? 255.0 : 65535.0));
                EXPECT_NEAR(v, SrgbByte(stored / scale / 255.0), SrgbTolerance) << kind << " level " << levels[x];
            }
        QVEX_DeleteObject(display);
        QVEX_DeleteObject(spectra);
    };
    // A flat spectrum: the same level in every band and row, varying only with x.
    const auto flat = [&](int x, int, int) { return levels[x]; };
    check(vistaro_test::NewStoreImage<std::uint8_t>(store, 3, 2, 36, org_spectral, flat), 1, "8-bit");
    check(vistaro_test::NewStoreImage<std::uint16_t>(
              store, 3, 2, 36, org_spectral,
              [&](int x, int, int) { return std::min(levels[x] * 256, 65535.0); }),
          256, "16-bit unsigned");
    // 36 channels of another organisation are spectra too.
    check(vistaro_test::NewStoreImage<std::int16_t>(store, 3, 2, 36, org_multichannel, flat), 1, "16-bit signed");
}

TEST(ColorNames, TheShippedListGivesOneEntryPerLineAndExactNames)
{
    vistaro::LoadColorNameTable();
    const std::string list = vistaro::GetResource("x11-rgb.txt");
    // The resource has one entry per line, so its newline count equals the table size.
    EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 782);
    EXPECT_EQ(vistaro::g_colorNames.size(), 782u);
    struct Case {
        const char* name;
        int r, g, b;
    };
    // The spaced and the joined spellings are separate entries.
    for (const Case& c : {Case{"red", 255, 0, 0}, Case{"dark slate gray", 47, 79, 79}, Case{"gray100", 255, 255, 255},
                          Case{"teal", 0, 128, 128}, Case{"DarkSlateGray", 47, 79, 79}}) {
        const auto found = vistaro::g_colorNames.find(c.name);
        ASSERT_NE(found, vistaro::g_colorNames.end()) << c.name;
        EXPECT_EQ(found->second.r, c.r) << c.name;
        EXPECT_EQ(found->second.g, c.g) << c.name;
        EXPECT_EQ(found->second.b, c.b) << c.name;
    }
    // Lookup uses the exact string, so another case, doubled or trailing spaces and the empty name
    // all miss.
    for (const char* absent : {"Red", "dark  slate gray", "dark slate gray ", ""})
        EXPECT_EQ(vistaro::g_colorNames.count(absent), 0u) << absent;

    // A second load keeps what is there.
    vistaro::g_colorNames["red"].g = 7;
    // The edited entry survives and the size stays 782, so the second load adds no entry again.
    vistaro::LoadColorNameTable();
    EXPECT_EQ(vistaro::g_colorNames.size(), 782u);
    EXPECT_EQ(vistaro::g_colorNames["red"].g, 7);
}

TEST(ColorNames, LinesAreReadByTheirFields)
{
    // Fields are split on spaces and tabs, with leading blanks skipped. The name is the rest of
    // the line with inner runs of blanks collapsed to one space. Lines with no name or a
    // non-integer field are dropped, and a later line for the same name replaces an earlier one.
    const auto names = vistaro::ParseColorNames("  1\t2 3\t\tsome   long\tname\n"
                                                "256 -1 +7 wrapped\n"
                                                "1 2 3\n"
                                                "1 2 x bad\n"
                                                "1 2 3.0 bad\n"
                                                "1 2 -- bad\n"
                                                "9 9 9 some long name\n"
                                                "4 5 6 last");
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names.at("some long name").r, 9);
    const rgb8_t wrapped = names.at("wrapped");
    // 256 and -1 wrap modulo 256 to 0 and 255, and a leading plus is accepted.
    EXPECT_EQ(wrapped.r, 0);
    EXPECT_EQ(wrapped.g, 255);
    EXPECT_EQ(wrapped.b, 7);
    // The last line is read even without a closing newline.
    EXPECT_EQ(names.at("last").b, 6);
}

} // namespace
