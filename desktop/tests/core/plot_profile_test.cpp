/*
 * Profiles are checked here: the mean of every column (horizontal axis) or every row (vertical
 * axis) of each channel. For every sample format, layout and axis, the values are compared with
 * OpenCV's reduction of the same channel, read back from the raster as a Mat. Hand-filled rasters
 * pin exact means. The selection cases check that corners are put in order, cut to the image, and
 * give nothing on a miss. Finally, horizontal profiles of packed rows in each kernel form must
 * equal a plain row-ordered sum in double, bit for bit.
 */
#include "core/plot_profile.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <test_support/kernel_form_sweep.h>
#include <test_support/raster_fixture.h>
#include <test_support/raster_mat.h>

#include <cstring>
#include <tuple>
#include <type_traits>
#include <vector>

#include "vistaro_test/plain_column_means.h"

namespace {

using test_support::layout;
using test_support::test_raster;

constexpr double Tolerance = 1e-9;

std::vector<double> Reduce(const cv::Mat& channel, int axis)
{
    cv::Mat mean;
    // Horizontal reduces along dimension 0, giving one mean per column; vertical gives one per
    // row. The averages are taken in double.
    cv::reduce(channel, mean, axis == vistaro::ProfileHorizontal ? 0 : 1, cv::REDUCE_AVG, CV_64F);
    return std::vector<double>(mean.begin<double>(), mean.end<double>());
}

void ExpectNear(const std::vector<double>& actual, const std::vector<double>& expected, const std::string& what)
{
    // ASSERT returns only from this helper, so a size mismatch skips the element checks while the
    // test goes on.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], Tolerance) << what << " at " << i;
}

TEST(ComputeProfile, EveryFormatAxisAndLayoutGivesOpenCvsColumnOrRowMeans)
{
    const std::tuple<int, std::uint32_t> formats[] = {
        {32, encoding_float}, {16, encoding_unsigned}, {16, encoding_signed}, {8, encoding_unsigned}};
    // A fixed seed makes every run fill the same values.
    cv::RNG rng(7);
    for (const auto& [bits, encoding] : formats)
        for (const layout l : {layout::interleaved, layout::planar, layout::padded})
            for (const int axis : {vistaro::ProfileHorizontal, vistaro::ProfileVertical}) {
                test_raster r(7, 5, 3, bits, l, encoding);
                std::vector<cv::Mat> channels;
                for (int c = 0; c < 3; ++c) {
                    cv::Mat m(5, 7, test_support::mat_type(r.desc));
                    rng.fill(m, cv::RNG::UNIFORM, -1000, 70000);
                    test_support::mat_to_channel(m, r.desc, c);
                    // The reference Mat is read back from the raster after writing, so it holds
                    // whatever the raster actually stores for the format.
                    channels.push_back(test_support::channel_to_mat(r.desc, c));
                }
                const auto all = vistaro::ComputeProfiles(r.desc, axis);
                ASSERT_EQ(all.size(), 3u);
                for (int c = 0; c < 3; ++c) {
                    const std::string what = "bits " + std::to_string(bits) + " encoding " + std::to_string(encoding) +
                                             " layout " + std::to_string(int(l)) + " axis " +
                                             std::to_string(axis) + " channel " + std::to_string(c);
                    const std::vector<double> expected = Reduce(channels[c], axis);
                    ExpectNear(all[c], expected, what);
                    // A single channel's descriptor must give the same profile as that channel
                    // within ComputeProfiles.
                    ExpectNear(vistaro::ComputeProfile(r.desc.get_channel_descriptor(c), axis), expected, what);
                }
            }
}

TEST(ComputeProfile, HandComputedMeansAndOtherFormatsReadAsBytes)
{
    // 16-bit signed: [[-3, 5], [1, 7]].
    test_raster s(2, 2, 1, 16, layout::interleaved, encoding_signed);
    const std::int16_t values[] = {-3, 5, 1, 7};
    for (int i = 0; i < 4; ++i)
        *reinterpret_cast<std::int16_t*>(s.at(i % 2, i / 2, 0)) = values[i];
    // Column means: (−3 + 1) / 2 = −1 and (5 + 7) / 2 = 6. Row means: (−3 + 5) / 2 = 1 and (1 + 7)
    // / 2 = 4.
    ExpectNear(vistaro::ComputeProfile(s.desc, vistaro::ProfileHorizontal), {-1.0, 6.0}, "columns");
    ExpectNear(vistaro::ComputeProfile(s.desc, vistaro::ProfileVertical), {1.0, 4.0}, "rows");

    // 32-bit unsigned samples are read as their first byte.
    test_raster u(2, 1, 1, 32, layout::interleaved, encoding_unsigned);
    *reinterpret_cast<std::uint32_t*>(u.at(0, 0, 0)) = 0x01020304u;
    *reinterpret_cast<std::uint32_t*>(u.at(1, 0, 0)) = 0x000000FFu;
    // With the first bytes 4 and 255, the single row's mean is 129.5.
    ExpectNear(vistaro::ComputeProfile(u.desc, vistaro::ProfileVertical), {(4.0 + 255.0) / 2}, "bytes");
}

TEST(SelectionProfiles, TheSelectionIsCutToTheImageAndAMissGivesNothing)
{
    test_raster r(6, 4, 2, 8, layout::interleaved);
    test_support::fill_coded(r);
    auto column = [&](int x, int c) {
        double sum = 0;
        for (int y = 0; y < 4; ++y)
            sum += static_cast<double>(test_support::read_sample(r, x, y, c));
        return sum / 4;
    };
    // Corners in reverse order, reaching past every edge: the whole image.
    const auto profiles = vistaro::SelectionProfiles(r.desc, {9, 7, -2, -5}, vistaro::ProfileHorizontal);
    ASSERT_EQ(profiles.size(), 2u);
    for (int c = 0; c < 2; ++c) {
        ASSERT_EQ(profiles[c].size(), 6u);
        for (int x = 0; x < 6; ++x)
            EXPECT_NEAR(profiles[c][x], column(x, c), Tolerance);
    }
    // One row, vertical: one value per channel.
    const auto row = vistaro::SelectionProfiles(r.desc, {1, 2, 4, 2}, vistaro::ProfileVertical);
    ASSERT_EQ(row.size(), 2u);
    EXPECT_EQ(row[0].size(), 1u);
    // A selection starting at x = 6 lies just right of the image, and one ending at y = −1 lies
    // above it; both give empty results.
    EXPECT_TRUE(vistaro::SelectionProfiles(r.desc, {6, 0, 9, 3}, vistaro::ProfileHorizontal).empty());
    EXPECT_TRUE(vistaro::SelectionProfiles(r.desc, {0, -3, 5, -1}, vistaro::ProfileVertical).empty());
}

// Horizontal profiles of packed rows, every sample type: the sum over the
// rows in row order, in double, divided by the row count, bit for bit.
template <typename T>
void ExpectPlainProfiles(int bits, std::uint32_t encoding)
{
    const int width = 37, channels = 3;
    const test_raster image = vistaro_test::ScrambledImage<T>(width, 9, channels, bits, encoding);
    const auto profiles = vistaro::ComputeProfiles(image.desc, vistaro::ProfileHorizontal);
    ASSERT_EQ(profiles.size(), 3u);
    for (int c = 0; c < channels; ++c)
        for (int x = 0; x < width; ++x)
            EXPECT_EQ(profiles[c][x], vistaro_test::PlainColumnMean<T>(image, x, c)) << bits << ": " << c << "," << x;
}

// Parameterised by kernel form, so each form is run in turn.
class ComputeProfileForms : public test_support::in_each_kernel_form {};

TEST_P(ComputeProfileForms, PackedRowsGiveThePlainSumsOfEverySampleType)
{
    ExpectPlainProfiles<float>(32, encoding_float);
    ExpectPlainProfiles<std::uint16_t>(16, encoding_unsigned);
    ExpectPlainProfiles<std::int16_t>(16, encoding_signed);
    ExpectPlainProfiles<std::uint8_t>(8, encoding_unsigned);
}

// Runs the test once for each kernel form, naming each run after its form.
INSTANTIATE_TEST_SUITE_P(Forms, ComputeProfileForms, test_support::each_kernel_form(), test_support::kernel_form_name);

} // namespace
