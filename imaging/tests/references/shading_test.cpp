// Shading correction: static and dynamic references, the band's placement
// after the sync position, and the refusals that leave the image alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "qxapi_test/log_capture.h"
#include "base/config_store.h"
#include "store/image_store.h"
#include "references/shading.h"
#include "references/target_levels.h"
#include "test_support/kernel_form_sweep.h"
#include "test_support/raster_fixture.h"

namespace {

using namespace qxapi;
using test_support::layout;
using test_support::test_raster;

// Single-precision (t * s) / r against the exact quotient.
constexpr double FloatTolerance = 1e-4;
// The level every corrected band is expected to reach. It matches the default 240 that
// ComputeShadingTargetLevels returns in the target-level tests.
constexpr double Target = 240.0;
// Band limits in millimetres become rows by multiplying by 508 / 25.4. For example, 2 mm becomes
// row 40.
constexpr double PixelsPerInch = 508.0; // 20 pixels per millimetre

// A 32-bit float raster whose resolution is set, so dynamic bands given in millimetres map to
// rows.
struct FloatImage {
    test_raster raster;

    FloatImage(int width, int height, int channels, layout l = layout::interleaved)
        : raster(width, height, channels, 32, l, encoding_float)
    {
        raster.desc.resolution = {PixelsPerInch, PixelsPerInch};
    }
    // Samples may sit at any byte (padded layout).
    float at(int x, int y, int c) const
    {
        float v;
        std::memcpy(&v, raster.at(x, y, c), sizeof v);
        return v;
    }
    void set(int x, int y, int c, double v) const
    {
        // Narrows to float before storing, so callers can pass doubles.
        const float f = static_cast<float>(v);
        std::memcpy(raster.at(x, y, c), &f, sizeof f);
    }
    const raster_descriptor_t& desc() const { return raster.desc; }
};

// An illumination falloff across the columns, different per channel.
double Falloff(int x, int width, int c)
{
    // u goes from just above -1 to just below 1 across the column centres. The falloff is 1 at the
    // centre and about 0.6 at the edges, scaled by 1, 0.95 and 0.9 for channels 0, 1 and 2.
    const double u = 2.0 * (x + 0.5) / width - 1.0;
    return (1.0 - 0.05 * c) * (1.0 - 0.4 * u * u);
}

// Every sample is level x falloff; rows [brightFrom, brightTo) twice as bright.
void FillFalloff(const FloatImage& image, double level, int brightFrom = 0, int brightTo = 0)
{
    const raster_descriptor_t& d = image.desc();
    // With brightTo left at 0, the test is false for every row, so no row is doubled.
    for (int y = 0; y < d.size.y; ++y)
        for (int x = 0; x < d.size.x; ++x)
            for (int c = 0; c < d.channels; ++c)
                image.set(x, y, c, static_cast<float>(level * Falloff(x, d.size.x, c) *
                                                       (y >= brightFrom && y < brightTo ? 2.0 : 1.0)));
}

// Builds a dynamic white reference whose band runs from start to end millimetres. With show set,
// band rows are painted, as PlacedAfterTheSyncPosition checks.
std::shared_ptr<CWhiteReference> Dynamic(double start, double end, double minLevel = 0.0, bool show = false)
{
    WhiteReferenceParameters p;
    p.start = start;
    p.end = end;
    p.minLevel = minLevel;
    p.showArea = show;
    return MakeWhiteReferenceFromParameters("test", true, 1, 0, p);
}

// Both limits are inclusive, so rows 40 to 80 average 41 samples.
double ColumnMean(const FloatImage& image, int x, int c, int first, int last)
{
    double sum = 0.0;
    for (int y = first; y <= last; ++y)
        sum += image.at(x, y, c);
    return sum / (last - first + 1);
}

// Compares the whole byte buffer, so padding bytes must be unchanged as well.
void ExpectUnchanged(const FloatImage& image, const std::vector<unsigned char>& before)
{
    EXPECT_EQ(image.raster.memory, before);
}

} // namespace

TEST(ShadingKernel, MinimumLevelLeavesDarkReferenceColumnsAlone)
{
    FloatImage image(4, 2, 1);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            image.set(x, y, 0, 50.0f);
    const float reference[4] = {10.0f, 10.5f, 100.0f, 0.0f};
    const float target[4] = {240.0f, 240.0f, 120.0f, 240.0f};

    // With minimum level 10, columns whose reference is at most 10 are kept. Column 0 (exactly 10)
    // and column 3 (0) stay 50, column 1 becomes 240 × 50 / 10.5, and column 2 becomes 120 × 50 /
    // 100 = 60.
    ApplyShadingFloat(image.desc(), reference, target, 10.0f);
    const float expected[4] = {50.0f, 240.0f * 50.0f / 10.5f, 60.0f, 50.0f};
    for (int x = 0; x < 4; ++x)
        EXPECT_NEAR(image.at(x, 1, 0), expected[x], FloatTolerance) << x;

    // A minimum level of 0 corrects every column. Row 0 of column 0 was kept at 50 and now becomes
    // 240 × 50 / 10 = 1200, while column 3 divides by its zero reference and becomes infinity.
    ApplyShadingFloat(image.desc(), reference, target, 0.0f);
    EXPECT_NEAR(image.at(0, 0, 0), 240.0 * 50.0 / 10.0, FloatTolerance);
    EXPECT_TRUE(std::isinf(image.at(3, 0, 0)));
}

TEST(ShadingKernel, RowStripesCorrectEveryRowOnce)
{
    // Heights of one stripe, of stripes that divide them and of a last
    // stripe with the remaining rows; packed and padded rows.
    for (const layout rows : {layout::interleaved, layout::padded})
        for (const int height : {1, 127, 128, 300, 517}) {
            SCOPED_TRACE(::testing::Message() << height << " rows");
            FloatImage image(7, height, 1, rows);
            std::vector<float> reference(7);
            std::vector<float> target(7);
            for (int x = 0; x < 7; ++x) {
                reference[x] = 90.0f + 7.0f * x;
                target[x] = 240.0f - x;
                for (int y = 0; y < height; ++y)
                    image.set(x, y, 0, 0.37 * (y + 1) + x);
            }
            // 95 keeps only column 0, whose reference is 90. Column 1's reference of 97 already
            // exceeds it.
            ApplyShadingFloat(image.desc(), reference.data(), target.data(), 95.0f);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < 7; ++x) {
                    const float sample = static_cast<float>(0.37 * (y + 1) + x);
                    // Expects exact equality because the expected value uses the same float
                    // operations in the same order. Each row is checked against its own untouched
                    // value, so a row corrected twice or skipped fails.
                    ASSERT_EQ(image.at(x, y, 0), x == 0 ? sample : (target[x] * sample) / reference[x]) << x << "," << y;
                }
        }
}

// Every corrected sample has the bits of the single-precision division (a
// NaN any NaN: which operand's payload a product keeps is the compiler's),
// for samples and references across the float range (zeros, subnormals,
// infinities and NaNs included) and for the levels of a scan, in every
// form of the kernel.
class ShadingKernelForms : public test_support::in_each_kernel_form {};

TEST_P(ShadingKernelForms, QuotientsHaveTheBitsOfTheDivision)
{
    constexpr int Width = 1536;
    constexpr int Height = 160;
    // A fixed seed makes any failing sample reproducible.
    std::mt19937 random(7);
    // Reinterprets 32 random bits, so every class of float can appear, including NaNs, infinities
    // and subnormals.
    const auto any_float = [&] {
        const std::uint32_t bits = random();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    };
    const auto level = [&](float low, float high) {
        return std::uniform_real_distribution<float>(low, high)(random);
    };
    // 1e-40f is below the smallest normal float, so it is a subnormal.
    const float specials[] = {0.0f, -0.0f, 1e-40f, std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::min(),
                              std::numeric_limits<float>::max(), 3.0f, -7.5f};
    struct Case {
        const char* name;
        std::function<float()> sample, reference, target;
    };
    // Uniform bit patterns, realistic scan levels, and a mix of special values with ordinary
    // targets.
    const std::vector<Case> cases = {
        {"any bits", any_float, any_float, any_float},
        {"scan levels", [&] { return level(-20.0f, 300.0f); }, [&] { return level(0.0f, 260.0f); },
         [&] { return level(200.0f, 255.0f); }},
        {"specials", [&] { return specials[random() % 9]; }, [&] { return specials[random() % 9]; },
         [&] { return random() % 2 ? specials[random() % 9] : level(0.0f, 1e30f); }},
    };
    for (const Case& c : cases)
        for (const float minLevel : {0.0f, 40.0f}) {
            SCOPED_TRACE(::testing::Message() << c.name << ", minimum level " << minLevel);
            FloatImage image(Width, Height, 1);
            std::vector<float> reference(Width);
            std::vector<float> target(Width);
            for (int x = 0; x < Width; ++x) {
                reference[x] = c.reference();
                target[x] = c.target();
            }
            std::vector<float> expected(static_cast<std::size_t>(Width) * Height);
            for (int y = 0; y < Height; ++y)
                for (int x = 0; x < Width; ++x) {
                    const float sample = c.sample();
                    image.set(x, y, 0, sample);
                    // Mirrors the kept rule: only a positive minimum level can keep a sample. A
                    // NaN reference compares false with <=, so it is divided.
                    const bool kept = minLevel > 0.0f && reference[x] <= minLevel;
                    expected[static_cast<std::size_t>(y) * Width + x] =
                        kept ? sample : (target[x] * sample) / reference[x];
                }
            ApplyShadingFloat(image.desc(), reference.data(), target.data(), minLevel);
            int wrong = 0;
            for (int y = 0; y < Height; ++y)
                for (int x = 0; x < Width; ++x) {
                    const float got = image.at(x, y, 0);
                    const float want = expected[static_cast<std::size_t>(y) * Width + x];
                    // A NaN result only has to be some NaN. Every other result must match byte for
                    // byte, so -0 and +0 count as different.
                    const bool same = std::isnan(want) ? std::isnan(got) : std::memcmp(&got, &want, sizeof got) == 0;
                    // Counts every mismatch but reports only the first five, keeping the failure
                    // output short.
                    if (!same && ++wrong <= 5)
                        ADD_FAILURE() << x << "," << y << ": " << got << " instead of " << want;
                }
            EXPECT_EQ(wrong, 0);
        }
}

// Runs the kernel test once for each kernel form listed by test_support.
INSTANTIATE_TEST_SUITE_P(Forms, ShadingKernelForms, test_support::each_kernel_form(), test_support::kernel_form_name);

// A dynamic band of 2 to 4 mm without a sync marker (syncpos 0) at 20 px/mm
// covers rows 40 to 80; afterwards every column's band mean is the target.
class DynamicShading : public testing::TestWithParam<layout> {};

TEST_P(DynamicShading, FalloffBecomesFlat)
{
    // 120 by 100 pixels, three channels, in the layout given as the parameter.
    FloatImage image(120, 100, 3, GetParam());
    FillFalloff(image, 180.0);
    SetConfigDouble("syncpos", 0.0);
    auto white = Dynamic(2.0, 4.0);
    ApplyShadingCorrection(image.desc(), ComputeShadingTargetLevels(), white.get());
    for (int c = 0; c < 3; ++c)
        for (int x = 0; x < 120; ++x) {
            // Every row has the same falloff, so dividing by the band mean flattens the whole
            // image. Rows 0 and 99, outside the band, must also reach the target.
            ASSERT_NEAR(ColumnMean(image, x, c, 40, 80), Target, FloatTolerance * Target) << x << " " << c;
            ASSERT_NEAR(image.at(x, 0, c), Target, FloatTolerance * Target);
            ASSERT_NEAR(image.at(x, 99, c), Target, FloatTolerance * Target);
        }
}

// The test above runs once each for interleaved, planar and padded rows.
INSTANTIATE_TEST_SUITE_P(Layouts, DynamicShading, testing::Values(layout::interleaved, layout::planar, layout::padded));

// The band means of interleaved rows, measured in column sections, have the
// bits of the per-channel means of the planar layout: so has every corrected
// sample (a band of 606 000 samples, several sections).
TEST(DynamicShadingBand, InterleavedHasTheBitsOfPlanar)
{
    constexpr int Width = 2000;
    constexpr int Height = 140;
    FloatImage interleaved(Width, Height, 3, layout::interleaved);
    FloatImage planar(Width, Height, 3, layout::planar);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> level(20.0f, 250.0f);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            for (int c = 0; c < 3; ++c) {
                const float v = level(random);
                interleaved.set(x, y, c, v);
                planar.set(x, y, c, v);
            }
    SetConfigDouble("syncpos", 0.0);
    auto white = Dynamic(1.0, 6.0); // rows 20 to 120
    // Both images use the same reference, so any difference in bits can only come from the layout.
    ApplyShadingCorrection(interleaved.desc(), ComputeShadingTargetLevels(), white.get());
    ApplyShadingCorrection(planar.desc(), ComputeShadingTargetLevels(), white.get());
    int wrong = 0;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            for (int c = 0; c < 3; ++c) {
                const float got = interleaved.at(x, y, c);
                const float want = planar.at(x, y, c);
                if (std::memcmp(&got, &want, sizeof got) != 0 && ++wrong <= 5)
                    ADD_FAILURE() << x << "," << y << "," << c << ": " << got << " instead of " << want;
            }
    EXPECT_EQ(wrong, 0);
    // One spot check that the bit-identical result actually reaches the target over the band.
    EXPECT_NEAR(ColumnMean(interleaved, 1234, 2, 20, 120), Target, FloatTolerance * Target);
}

TEST(DynamicShadingBand, PlacedAfterTheSyncPosition)
{
    // syncpos 100, band 1..2 mm at 20 px/mm: rows 120 to 140, which are
    // twice as bright as the rest; shown rows are painted 255.
    FloatImage image(30, 200, 3);
    // brightTo is exclusive, so rows 120 to 140 are bright, matching the band exactly.
    FillFalloff(image, 100.0, 120, 141);
    SetConfigDouble("syncpos", 100.0);
    auto white = Dynamic(1.0, 2.0, 0.0, true);
    ApplyShadingCorrection(image.desc(), ComputeShadingTargetLevels(), white.get());
    for (int c = 0; c < 3; ++c)
        for (int x = 0; x < 30; ++x) {
            // Row 119 lies outside the band at the normal level. The band mean is twice that
            // level, so the row comes out at half the target.
            EXPECT_NEAR(image.at(x, 119, c), Target / 2, FloatTolerance * Target);
            EXPECT_EQ(image.at(x, 120, c), 255.0f);
            // Row 130 lies inside the band but is not painted, so only the band's edge rows 120
            // and 140 are expected at 255.
            EXPECT_NEAR(image.at(x, 130, c), Target, FloatTolerance * Target);
            EXPECT_EQ(image.at(x, 140, c), 255.0f);
            EXPECT_NEAR(image.at(x, 141, c), Target / 2, FloatTolerance * Target);
        }
}

TEST(DynamicShadingBand, ClippedToTheImage)
{
    // Rows 180 to 220 of a 200-row image: the band is rows 180 to 199.
    FloatImage image(20, 200, 3);
    FillFalloff(image, 100.0, 180, 200);
    SetConfigDouble("syncpos", 0.0);
    // 9 to 11 mm is rows 180 to 220. Only rows 180 to 199 exist, and those are the rows made
    // bright.
    auto white = Dynamic(9.0, 11.0);
    ApplyShadingCorrection(image.desc(), ComputeShadingTargetLevels(), white.get());
    EXPECT_NEAR(image.at(7, 190, 1), Target, FloatTolerance * Target);
    // Row 10 is at half the band's brightness, so it comes out at half the target.
    EXPECT_NEAR(image.at(7, 10, 1), Target / 2, FloatTolerance * Target);
}

TEST(StaticShading, StoredProfilesCorrectTheirChannels)
{
    // A 12-channel reference on a 3-channel image uses its first three profiles.
    FloatImage reference(40, 2, 12, layout::planar);
    // Channel c of the reference is 200 × Falloff, which is twice the image's level in the same
    // channel.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 40; ++x)
            for (int c = 0; c < 12; ++c)
                reference.set(x, y, c, static_cast<float>(200.0 * Falloff(x, 40, c)));
    // Default parameters: the profiles are loaded by ComputeFromImage rather than taken from a
    // band.
    auto white = MakeWhiteReferenceFromParameters("static", true, 0, 0, WhiteReferenceParameters{});
    // The profiles come from an image in the store.
    const unsigned handle = ImageManager().AddImage(reference.desc());
    white->ComputeFromImage(handle);

    FloatImage image(40, 5, 3);
    // Level 100 against reference profiles of 200 × the same falloff gives 240 × 100 / 200 = 120
    // in every column.
    FillFalloff(image, 100.0);
    ApplyShadingCorrection(image.desc(), ComputeShadingTargetLevels(), white.get());
    for (int c = 0; c < 3; ++c)
        for (int x = 0; x < 40; ++x)
            EXPECT_NEAR(image.at(x, 3, c), Target / 2, FloatTolerance * Target) << x << " " << c;
}

// One refusal case: the sync position, band limits, enabled flag and channel count to use, and the
// line that must appear in the log.
struct Refusal {
    const char* name;
    double syncpos;
    double start;
    double end;
    bool enabled;
    int channels;
    const char* line; // logged, or empty
};

// Lets gtest print a case by its name.
void PrintTo(const Refusal& p, std::ostream* os)
{
    *os << p.name;
}

class ShadingRefusals : public testing::TestWithParam<Refusal> {};

TEST_P(ShadingRefusals, ImageStaysAsItWas)
{
    const Refusal& p = GetParam();
    // Created before the call, so the sink is registered when the refusal is logged.
    test_log::Capture log;
    FloatImage image(24, 60, p.channels);
    FillFalloff(image, 100.0);
    // A byte copy of the untouched image for ExpectUnchanged.
    const std::vector<unsigned char> before = image.raster.memory;
    SetConfigDouble("syncpos", p.syncpos);
    auto white = MakeWhiteReferenceFromParameters("r", p.enabled, 1, 0, [&] {
        WhiteReferenceParameters w;
        w.start = p.start;
        w.end = p.end;
        return w;
    }());
    ApplyShadingCorrection(image.desc(), ComputeShadingTargetLevels(), white.get());
    ExpectUnchanged(image, before);
    // Cases with an empty line, like ShadingOff, only check that the image is unchanged.
    if (*p.line) {
        EXPECT_TRUE(log.Contains(p.line)) << p.line;
    }
}

const double NaN = std::numeric_limits<double>::quiet_NaN();

// A negative or NaN sync position, an inverted or unset band, and bands lying wholly outside the
// 60 rows must all leave the image alone. For example, 100 to 110 mm is rows 2000 to 2200.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShadingRefusals,
    testing::Values(Refusal{"NoSyncMarker", -1.0, 0.0, 1.0, true, 3, "sync pos is invalid (marker not detected?)"},
                    Refusal{"NaNSync", NaN, 0.0, 1.0, true, 3, "sync pos is invalid (marker not detected?)"},
                    Refusal{"EndBeforeStart", 0.0, 5.0, 3.0, true, 3,
                            "reference area for dynamic shading was not set or is invalid"},
                    Refusal{"UnsetStart", 0.0, -2e9, 3.0, true, 3,
                            "reference area for dynamic shading was not set or is invalid"},
                    Refusal{"BandBelowImage", 0.0, 100.0, 110.0, true, 3,
                            "reference area for dynamic shading lies outside the image"},
                    Refusal{"BandAboveImage", 0.0, -20.0, -10.0, true, 3,
                            "reference area for dynamic shading lies outside the image"},
                    Refusal{"ShadingOff", 0.0, 0.0, 1.0, false, 3, ""}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST(ShadingRefusals, FourChannelImageNamesTheShape)
{
    test_log::Capture log;
    FloatImage image(24, 10, 4);
    SetConfigDouble("syncpos", 0.0);
    // No fill and no unchanged check: this test checks only the log.
    ApplyShadingCorrection(image.desc(), ComputeShadingTargetLevels(), Dynamic(0.0, 0.2).get());
    const auto lines = log.Lines();
    ASSERT_GE(lines.size(), 2u);
    // The order is part of the test: the image is refused first, then the target-level step
    // reports its failure.
    EXPECT_EQ(lines[0], "invalid input image");
    EXPECT_EQ(lines[1], "failed to compute target levels");
}

TEST(ShadingRefusals, StaticReferenceOfAnotherWidth)
{
    test_log::Capture log;
    // 100 columns against a 120-column image must be refused with the size-mismatch line.
    FloatImage reference(100, 2, 3);
    FillFalloff(reference, 200.0);
    auto white = MakeWhiteReferenceFromParameters("static", true, 0, 0, WhiteReferenceParameters{});
    white->ComputeFromImage(ImageManager().AddImage(reference.desc()));

    FloatImage image(120, 4, 3);
    FillFalloff(image, 100.0);
    const std::vector<unsigned char> before = image.raster.memory;
    ApplyShadingCorrection(image.desc(), ComputeShadingTargetLevels(), white.get());
    ExpectUnchanged(image, before);
    EXPECT_TRUE(log.Contains("shading correction: size mismatch"));
}

TEST(ShadingRefusals, NoWhiteReference)
{
    test_log::Capture log;
    FloatImage image(24, 4, 3);
    FillFalloff(image, 100.0);
    const std::vector<unsigned char> before = image.raster.memory;
    // A null reference is skipped with a log line and no change to the image.
    ApplyShadingCorrection(image.desc(), ComputeShadingTargetLevels(), nullptr);
    ExpectUnchanged(image, before);
    EXPECT_TRUE(log.Contains("no white reference, shading correction skipped"));
}
