// The corrected sample of one rectified pixel from the 12 channel views of a
// small raw scan, against hand-computed values.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "base/config_store.h"
#include "measurement/inline_sampling.h"
#include "raster_core/packed_layout.h"
#include "test_support/raster_fixture.h"

namespace {

using namespace qxapi;
using test_support::layout;
using test_support::test_raster;

// 4 segments of 4 columns, 3 rows, 3 planes.
constexpr int Segment = 4;
// 16 columns: segment s holds channels 3s..3s+2 in its 4 columns.
constexpr int Width = 4 * Segment;
constexpr int Height = 3;
constexpr float Target = 240.0f;

// Neighbours differ by 1 per column, 10 per row and 1 per plane, so every bilinear weight shows in
// the result. The largest value, 87, stays below 256.
int RawValue(int column, int row, int plane)
{
    return 50 + column + 10 * row + plane;
}

// A 16 x 3 interleaved 8-bit scan with a flat dark level of 2, a flat white of 200 and
// zero-displacement tables. Each case edits one of these before sampling.
struct Scan {
    test_raster raw{Width, Height, 3, 8, layout::interleaved};
    std::vector<float> dark = std::vector<float>(3 * Width, 2.0f);
    std::vector<float> white = std::vector<float>(3 * Width, 200.0f);
    std::vector<WarpTable> tables = std::vector<WarpTable>(InlineChannels, WarpTable(Segment, {0.0, 0.0}));

    Scan()
    {
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                for (int p = 0; p < 3; ++p)
                    *raw.at(x, y, p) = static_cast<unsigned char>(RawValue(x, y, p));
    }

    // A one-row float descriptor of Width pixels with 3 planes, pointing into the caller's vector,
    // which must live while the views are used.
    raster_descriptor_t Row(std::vector<float>& values) const
    {
        raster_descriptor_t row = *make_packed_descriptor({Width, 1}, 3, 32, encoding_float, org_rgb, {1.0, 1.0});
        row.data = reinterpret_cast<unsigned char*>(values.data());
        return row;
    }

    // Splits the raw scan into 12 channel views with the dark and white rows, then samples
    // rectified pixel (x, y) through one table per channel at target 240. The result tells whether
    // the pixel is counted.
    bool Sample(int x, int y, float* out)
    {
        const RawChannelViews views = SplitRawChannels12(raw.desc, Row(dark), Row(white));
        const WarpTable* t[InlineChannels];
        for (int k = 0; k < InlineChannels; ++k)
            t[k] = &tables[k];
        return SampleWarpedPixel12(views, out, t, x, y, Target);
    }
};

// raw - dark of the raw column `column` of channel k.
double DarkCorrected(int k, int column, int row, bool forward = true)
{
    // With input_sequence "BGR" the planes are read in reverse. For example, channel 3 reads plane
    // 0 forward and plane 2 reversed, while channel 4 reads plane 1 both ways.
    const int plane = forward ? k % 3 : 2 - k % 3;
    return RawValue(k / 3 * Segment + column, row, plane) - 2;
}

// Shading by T / white, applied last so that whole results stay exact.
double Shaded(double v)
{
    // For example, Corrected(0, 1, 1) = (50 + 1 + 10 + 0 - 2) * 1.2 = 70.8, which the test
    // truncates to 70.
    return v * 240.0 / 200.0;
}

double Corrected(int k, int column, int row, bool forward = true)
{
    return Shaded(DarkCorrected(k, column, row, forward));
}

struct SampleCase {
    const char* name;
    std::function<void(Scan&)> set;
    bool counted;
    // Expected value of channel k when counted.
    std::function<double(int k)> expected;
};

void PrintTo(const SampleCase& c, std::ostream* os)
{
    *os << c.name;
}

class Sampling : public ::testing::TestWithParam<SampleCase> {
protected:
    // Restores the plane order after the reversed case, because the configuration persists from
    // one case to the next.
    ~Sampling() override { SetConfigString("input_sequence", "RGB"); }
};

TEST_P(Sampling, CorrectedValuesOrNoCount)
{
    const SampleCase& c = GetParam();
    Scan scan;
    c.set(scan);
    float out[InlineChannels] = {};
    // Pixel (1, 1) has neighbours to the right and below, so the zero-displacement cases are
    // counted.
    ASSERT_EQ(scan.Sample(1, 1, out), c.counted);
    if (!c.counted)
        return;
    for (int k = 0; k < InlineChannels; ++k)
        EXPECT_EQ(out[k], std::trunc(c.expected(k))) << "channel " << k;
}

INSTANTIATE_TEST_SUITE_P(
    SampleWarpedPixel12, Sampling,
    ::testing::Values(
        SampleCase{"source_on_the_pixel", [](Scan&) {}, true, [](int k) { return Corrected(k, 1, 1); }},
        SampleCase{"reversed_plane_order", [](Scan&) { SetConfigString("input_sequence", "BGR"); }, true,
                   [](int k) { return Corrected(k, 1, 1, false); }},
        SampleCase{"bilinear_between_four_samples",
                   [](Scan& s) {
                       // The entry for column 1 moves the source by 0.5 across and 0.25 down:
                       // weights (1 - 0.5)(1 - 0.25) = 0.375 for the upper pair and 0.5 * 0.25 =
                       // 0.125 for the lower pair.
                       for (WarpTable& t : s.tables)
                           t[1] = {0.5, 0.25};
                   },
                   true,
                   [](int k) {
                       return Shaded(0.375 * DarkCorrected(k, 1, 1) + 0.125 * DarkCorrected(k, 1, 2) +
                                     0.375 * DarkCorrected(k, 2, 1) + 0.125 * DarkCorrected(k, 2, 2));
                   }},
        SampleCase{"one_channel_right_of_its_view", [](Scan& s) { s.tables[5][1] = {2.0, 0.0}; }, false, nullptr},
        SampleCase{"one_channel_below_its_view", [](Scan& s) { s.tables[11][1] = {0.0, 1.0}; }, false, nullptr},
        SampleCase{"one_channel_left_of_its_view", [](Scan& s) { s.tables[0][1] = {-2.5, 0.0}; }, false, nullptr},
        SampleCase{"white_0_with_a_weight", [](Scan& s) { s.white[3 * 1 + 0] = 0.0f; }, false, nullptr},
        SampleCase{"white_0_without_a_weight_is_not_read", [](Scan& s) { s.white[3 * 2 + 0] = 0.0f; }, true,
                   [](int k) { return Corrected(k, 1, 1); }},
        SampleCase{"values_clamped_to_255",
                   [](Scan& s) {
                       // A white of 1 scales by 240, pushing every channel above 255.
                       for (float& w : s.white)
                           w = 1.0f;
                   },
                   true, [](int) { return 255.0; }},
        SampleCase{"negative_values_clamped_to_0",
                   [](Scan& s) {
                       // A dark of 255 exceeds every raw value (at most 87 here).
                       for (float& d : s.dark)
                           d = 255.0f;
                   },
                   true, [](int) { return 0.0; }}));

} // namespace
