// Whole-image conversions, checked at probe pixels against independent
// values (flat spectra, Little CMS).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <lcms2.h>

#include <qxapi/qxapi_exception.h>

#include "colour/colorimetry.h"
#include "colour/colorimetry_images.h"
#include "base/config_store.h"
#include "qxapi_test/srgb_reference.h"
#include "raster_core/kernel_forms.h"
#include "test_support/raster_fixture.h"

namespace {

using namespace qxapi;
using test_support::layout;
using test_support::test_raster;

// sRGB from Little CMS's own D50-adapted primaries against the published
// matrix: a fraction of an 8-bit step.
constexpr double LcmsRGBTolerance = 0.3;
// A double result delivered as float: half a float ulp, relative.
constexpr double FloatRounding = 6e-8;
// A neutral through the published D50-to-sRGB matrix, on the 0..255 scale:
// the matrix's white differs from the D50 white of the 10 nm tables by about
// 0.1 %.
constexpr double NeutralSRGBTolerance = 0.3;

// Packed float pixels; `pad_pixels` unused pixels end every row.
test_raster FloatImage(int width, int height, int channels, int pad_pixels = 0)
{
    test_raster r(width + pad_pixels, height, channels, 32, layout::interleaved, encoding_float);
    r.desc.size.x = width;
    return r;
}

float* FloatAt(const test_raster& r, int x, int y)
{
    return reinterpret_cast<float*>(r.at(x, y, 0));
}

// Row y holds the flat spectrum of value 2 y + 1 (mod 256).
test_raster RowCodedSpectra(int width, int height)
{
    test_raster s = FloatImage(width, height, SpectralBands);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int i = 0; i < SpectralBands; ++i)
                FloatAt(s, x, y)[i] = static_cast<float>((2 * y + 1) % 256);
    return s;
}

// The sRGB value of a neutral of level v, all on the 0..255 scale.
double SRGBOfNeutral(double v)
{
    return 255.0 * srgb_reference::Encode(v / 255.0);
}

void ExpectLcmsSRGB(const float* xyz, const float* rgb, double tolerance)
{
    cmsHPROFILE xyz_profile = cmsCreateXYZProfile();
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t =
        cmsCreateTransform(xyz_profile, TYPE_XYZ_DBL, srgb, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    const cmsCIEXYZ in{xyz[0] / 100.0, xyz[1] / 100.0, xyz[2] / 100.0};
    double out[3];
    cmsDoTransform(t, &in, out, 1);
    cmsDeleteTransform(t);
    cmsCloseProfile(srgb);
    cmsCloseProfile(xyz_profile);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(rgb[k], 255.0 * out[k], tolerance) << "channel " << k;
}

} // namespace

TEST(SpectralToXYZImage, FollowsTheLinePitchAndMatchesTheFlatSpectra)
{
    InitColorimetry();
    test_raster s = RowCodedSpectra(3, 4);
    test_raster xyz = FloatImage(3, 4, 3, 2);
    SpectralToXYZImage(s.desc, xyz.desc);
    for (int y = 0; y < 4; ++y) {
        const double r = (2 * y + 1) / 255.0;
        EXPECT_NEAR(FloatAt(xyz, 2, y)[0], D50WhitePoint[0] * r, 1e-4);
        EXPECT_NEAR(FloatAt(xyz, 2, y)[1], 100.0 * r, 1e-4);
        EXPECT_NEAR(FloatAt(xyz, 2, y)[2], D50WhitePoint[2] * r, 1e-4);
    }
}

TEST(XYZToRGBImage, MatchesLittleCMSAndLeavesSaturatedColoursUnclamped)
{
    InitColorimetry();
    test_raster xyz = FloatImage(3, 1, 3);
    const float colours[3][3] = {{41.0f, 30.0f, 12.0f}, {20.0f, 35.0f, 40.0f}, {5.0f, 20.0f, 60.0f}};
    for (int x = 0; x < 3; ++x)
        std::memcpy(FloatAt(xyz, x, 0), colours[x], sizeof colours[x]);
    test_raster rgb = FloatImage(3, 1, 3);
    XYZToRGBImage(xyz.desc, rgb.desc);
    for (int x = 0; x < 2; ++x)
        ExpectLcmsSRGB(colours[x], FloatAt(rgb, x, 0), LcmsRGBTolerance);
    // A saturated blue beyond sRGB: red below 0 passes through.
    EXPECT_LT(FloatAt(rgb, 2, 0)[0], 0.0f);

    test_raster rgb8(3, 1, 3, 8, layout::interleaved);
    XYZToRGB8Image(xyz.desc, rgb8.desc);
    EXPECT_EQ(*rgb8.at(2, 0, 0), 0);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(*rgb8.at(0, 0, k), static_cast<int>(FloatAt(rgb, 0, 0)[k])) << k;
}

TEST(XYZToRGBImage, DebugKeyGivesLinearProPhoto)
{
    InitColorimetry();
    test_raster xyz = FloatImage(1, 1, 3);
    const float r = 0.2f;
    float* p = FloatAt(xyz, 0, 0);
    p[0] = static_cast<float>(D50WhitePoint[0] * r);
    p[1] = 100.0f * r;
    p[2] = static_cast<float>(D50WhitePoint[2] * r);
    test_raster rgb = FloatImage(1, 1, 3);
    XYZToRGBImage(xyz.desc, rgb.desc);
    EXPECT_NEAR(FloatAt(rgb, 0, 0)[1], SRGBOfNeutral(255.0 * r), NeutralSRGBTolerance);

    SetConfigInt("xyz2xyzdebug", 1);
    XYZToRGBImage(xyz.desc, rgb.desc);
    // ProPhoto's white is D50: a neutral stays neutral and linear.
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(FloatAt(rgb, 0, 0)[k], 255.0 * r, 0.05) << k;
    SetConfigInt("xyz2xyzdebug", 0);
}

TEST(XYZToLabImages, EightAndSixteenBitEncodings)
{
    InitColorimetry();
    test_raster xyz = FloatImage(2, 1, 3);
    float* white = FloatAt(xyz, 0, 0);
    white[0] = static_cast<float>(D50WhitePoint[0]);
    white[1] = 100.0f;
    white[2] = static_cast<float>(D50WhitePoint[2]);
    float* black = FloatAt(xyz, 1, 0);
    black[0] = black[1] = black[2] = 0.0f;

    test_raster lab = FloatImage(2, 1, 3);
    XYZToLabImage(xyz.desc, lab.desc);
    EXPECT_NEAR(FloatAt(lab, 0, 0)[0], 100.0f, 1e-4);
    EXPECT_NEAR(FloatAt(lab, 1, 0)[0], 0.0f, 1e-4);

    test_raster lab8(2, 1, 3, 8, layout::interleaved);
    XYZToLab8Image(xyz.desc, lab8.desc);
    EXPECT_EQ(*lab8.at(0, 0, 0), 255);
    EXPECT_EQ(*lab8.at(1, 0, 0), 0);

    test_raster lab16(2, 1, 3, 16, layout::interleaved, encoding_signed);
    XYZToLab16Image(xyz.desc, lab16.desc);
    std::uint16_t L;
    std::memcpy(&L, lab16.at(0, 0, 0), 2);
    // 100 × 655.35 in single precision may land just below 65535.
    EXPECT_GE(L, 65534);
}

TEST(XYZToLabImage, AgreesWithLittleCMSOverTheWholeRange)
{
    InitColorimetry();
    // Ratios below, at and above 216/24389, zero, negative and far beyond white.
    const std::vector<float> levels = {-20.0f, -0.01f, 0.0f, 1e-6f, 0.05f, 0.3f, 0.8539f, 0.8854f, 0.9f,
                                       2.0f,   7.5f,   18.0f, 33.3f, 50.0f, 77.7f, 96.3f, 100.0f, 140.0f, 1e5f};
    const int n = static_cast<int>(levels.size());
    test_raster xyz = FloatImage(n * n, n, 3);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n * n; ++x) {
            float* p = FloatAt(xyz, x, y);
            p[0] = levels[x % n];
            p[1] = levels[y];
            p[2] = levels[(x / n + y) % n];
        }
    test_raster lab = FloatImage(n * n, n, 3, 1);
    XYZToLabImage(xyz.desc, lab.desc);

    const cmsCIEXYZ white{D50WhitePoint[0], D50WhitePoint[1], D50WhitePoint[2]};
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n * n; ++x) {
            const float* p = FloatAt(xyz, x, y);
            const cmsCIEXYZ in{p[0], p[1], p[2]};
            cmsCIELab expected;
            cmsXYZ2Lab(&white, &expected, &in);
            const float* got = FloatAt(lab, x, y);
            const double e[3] = {expected.L, expected.a, expected.b};
            for (int k = 0; k < 3; ++k)
                ASSERT_NEAR(got[k], e[k], FloatRounding * (1.0 + std::fabs(e[k])))
                    << p[0] << " " << p[1] << " " << p[2] << " component " << k;
        }
}

class SpectralToRGBStripes : public ::testing::TestWithParam<int> {};

// Every row, in every stripe layout, gets the sRGB of its own flat spectrum.
TEST_P(SpectralToRGBStripes, EveryRowIsConvertedOnce)
{
    InitColorimetry();
    const int height = GetParam();
    test_raster s = RowCodedSpectra(2, height);
    test_raster rgb = FloatImage(2, height, 3, 1);
    for (int y = 0; y < height; ++y)
        for (int k = 0; k < 3; ++k)
            FloatAt(rgb, 1, y)[k] = -1.0f;
    SpectralToRGBImage(s.desc, rgb.desc);
    for (int y = 0; y < height; ++y) {
        const double expected = SRGBOfNeutral((2 * y + 1) % 256);
        for (int k = 0; k < 3; ++k)
            ASSERT_NEAR(FloatAt(rgb, 1, y)[k], expected, NeutralSRGBTolerance) << "row " << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Heights, SpectralToRGBStripes, ::testing::Values(7, 99, 100, 103, 250));

TEST(SpectralToRGBRows, ClampsToTheUnitRange)
{
    InitColorimetry();
    test_raster s = FloatImage(1, 1, SpectralBands);
    // A spectrum above the white and one with only short wavelengths.
    for (int i = 0; i < SpectralBands; ++i)
        FloatAt(s, 0, 0)[i] = i < 8 ? 600.0f : 0.0f;
    test_raster rgb = FloatImage(1, 1, 3);
    SpectralToRGBRows(s.desc, rgb.desc);
    for (int k = 0; k < 3; ++k) {
        EXPECT_GE(FloatAt(rgb, 0, 0)[k], 0.0f);
        EXPECT_LE(FloatAt(rgb, 0, 0)[k], 255.0f);
    }
    EXPECT_EQ(FloatAt(rgb, 0, 0)[2], 255.0f);
}

TEST(ImageConversions, RefuseOtherFormatsBeforeWriting)
{
    test_raster s = FloatImage(2, 2, 12);
    test_raster rgb = FloatImage(2, 2, 3);
    test_raster wrong_size = FloatImage(3, 2, 3);
    test_raster xyz8(2, 2, 3, 8, layout::interleaved);
    EXPECT_THROW(SpectralToRGBImage(s.desc, rgb.desc), qxapi::Exception);
    EXPECT_THROW(SpectralToXYZImage(s.desc, rgb.desc), qxapi::Exception);
    EXPECT_THROW(XYZToLabImage(rgb.desc, wrong_size.desc), qxapi::Exception);
    EXPECT_THROW(XYZToRGBImage(xyz8.desc, rgb.desc), qxapi::Exception);
}

// Rows longer than the conversion's chunks, values on both sides of the
// linear branch: every component is the plain double conversion rounded to
// float, bit for bit.
TEST(XYZToLabImage, EqualsThePlainConversionRoundedToFloat)
{
    InitColorimetry();
    constexpr int Width = 700, Height = 5;
    test_raster xyz = FloatImage(Width, Height, 3, 1);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            for (int c = 0; c < 3; ++c) {
                const double u = std::fmod(0.618033988749 * (3 * (x + Width * y) + c + 1), 1.0);
                FloatAt(xyz, x, y)[c] = static_cast<float>(c == 1 && x % 4 == 0 ? u : 120.0 * u * u);
            }
    test_raster lab = FloatImage(Width, Height, 3);
    XYZToLabImage(xyz.desc, lab.desc);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            const float* p = FloatAt(xyz, x, y);
            double expected[3];
            XYZToLab(p[0], p[1], p[2], expected);
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(FloatAt(lab, x, y)[k], static_cast<float>(expected[k])) << x << ", " << y << " component " << k;
        }
}

// The AVX2 kernel and the portable one, bit for bit (NaN payloads included),
// over a dense sweep of XYZ: both sides of the linear branch's threshold,
// zero, subnormal, negative, huge, infinite and NaN values, and runs of every
// length to 40 pixels at every start, so each partial step is covered.
TEST(XYZToLabRows, AVX2KernelEqualsThePortableOneBitForBit)
{
    if (!machine_kernel_forms().avx2)
        GTEST_SKIP() << "this machine runs no AVX2 forms";
    InitColorimetry();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> specials = {0.0f, -0.0f, 1e-45f, 1e-38f, 1e-30f, -1e-6f, -1.0f, -500.0f, 1e30f,
                                         std::numeric_limits<float>::max(), inf, -inf,
                                         std::numeric_limits<float>::quiet_NaN()};
    std::vector<float> xyz;
    for (int c = 0; c < 3; ++c) {
        // Values around the threshold t = 216/24389 of each channel's white.
        const double threshold = D50WhitePoint[c] * 216.0 / 24389.0;
        for (int k = -2000; k <= 2000; ++k)
            for (int other : {0, 1})
                for (int j = 0; j < 3; ++j)
                    xyz.push_back(j == c ? static_cast<float>(threshold * (1.0 + k * 1e-6))
                                         : static_cast<float>(other ? 40.0 : threshold));
    }
    const int special_start = static_cast<int>(xyz.size() / 3);
    for (float a : specials)
        for (float b : specials)
            for (float level : {0.5f, 50.0f})
                xyz.insert(xyz.end(), {a, b, level, level, a, b, b, level, a});
    // Spread over -10 .. 250, denser near 0.
    for (std::uint32_t i = 0; i < 3u << 18; ++i) {
        const double u = static_cast<double>((i * 2654435761u) >> 8) / (1u << 24);
        xyz.push_back(static_cast<float>(260.0 * u * u * u - 10.0));
    }
    const int pixels = static_cast<int>(xyz.size() / 3);

    std::vector<float> fastest(xyz.size()), portable(xyz.size());
    const XYZToLabRows vector_kernel;
    const XYZToLabRows portable_kernel(XYZToLabRows::Kernel::Portable);
    vector_kernel(xyz.data(), fastest.data(), pixels);
    portable_kernel(xyz.data(), portable.data(), pixels);
    ASSERT_EQ(std::memcmp(fastest.data(), portable.data(), 4 * xyz.size()), 0);
    for (int length = 1; length <= 40; ++length)
        for (int start = 0; start < 16; ++start) {
            const int first = special_start + 7 * length + start;
            vector_kernel(xyz.data() + 3 * first, fastest.data(), length);
            portable_kernel(xyz.data() + 3 * first, portable.data(), length);
            ASSERT_EQ(std::memcmp(fastest.data(), portable.data(), 12 * static_cast<std::size_t>(length)), 0)
                << length << " pixels from " << first;
        }
}
