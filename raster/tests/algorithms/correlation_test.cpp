/*
 * Tests get_correlation_coefficient on single-channel 8-bit rasters. A raster against itself gives
 * 1, against its 255 complement -1, and a constant raster gives NaN. A random pair matches
 * OpenCV's normalised coefficient. Mismatched sizes, several channels or null data give -2.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <opencv2/imgproc.hpp>

#include <lattix/filters.h>

#include "test_support/raster_fixture.h"
#include "test_support/raster_mat.h"

namespace {

using test_support::layout;
using test_support::test_raster;

// Our sums are double; the ideal result is exact.
constexpr double double_tolerance = 1e-12;
// OpenCV's matchTemplate sums in float.
constexpr double opencv_tolerance = 1e-4;

// Setting OpenCV's global generator state makes each seed give the same raster on every run.
// cv::randu's upper bound of 256 is exclusive.
test_raster random_raster(int width, int height, layout l, int seed)
{
    test_raster r(width, height, 1, 8, l);
    cv::Mat values(height, width, CV_8U);
    cv::theRNG().state = static_cast<std::uint64_t>(seed);
    cv::randu(values, 0, 256);
    test_support::mat_to_channel(values, r.desc);
    return r;
}

TEST(Correlation, SelfInverseAndConstant)
{
    const test_raster a = random_raster(23, 17, layout::interleaved, 1);
    // The padded layout gives the pair different pitches, and the coefficient must not depend on
    // them.
    test_raster inverse(23, 17, 1, 8, layout::padded);
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 23; ++x)
            *inverse.at(x, y, 0) = static_cast<unsigned char>(255 - *a.at(x, y, 0));
    EXPECT_NEAR(get_correlation_coefficient(a.desc, a.desc), 1.0, double_tolerance);
    EXPECT_NEAR(get_correlation_coefficient(a.desc, inverse.desc), -1.0, double_tolerance);

    const test_raster constant(23, 17, 1, 8, layout::interleaved, 0, 0, 77);
    // A constant raster has zero variance, so the coefficient comes out as NaN.
    EXPECT_TRUE(std::isnan(get_correlation_coefficient(constant.desc, a.desc)));
}

TEST(Correlation, RandomPairEqualsOpenCvNormedCoefficient)
{
    const test_raster a = random_raster(40, 30, layout::interleaved, 2);
    const test_raster b = random_raster(40, 30, layout::padded, 3);
    cv::Mat result;
    // With the template as large as the image, matchTemplate yields a single 1 × 1 value.
    cv::matchTemplate(test_support::channel_to_mat(a.desc), test_support::channel_to_mat(b.desc), result,
                      cv::TM_CCOEFF_NORMED);
    ASSERT_EQ(result.total(), 1u);
    EXPECT_NEAR(get_correlation_coefficient(a.desc, b.desc), result.at<float>(0, 0), opencv_tolerance);
}

TEST(Correlation, RefusalsGiveMinusTwo)
{
    const test_raster a = random_raster(8, 6, layout::interleaved, 4);
    const test_raster narrower(7, 6, 1, 8, layout::interleaved);
    const test_raster lower(8, 5, 1, 8, layout::interleaved);
    const test_raster rgb(8, 6, 3, 8, layout::interleaved);
    raster_descriptor_t no_memory = a.desc;
    no_memory.data = nullptr;
    // Both argument orders are checked, so each input is validated.
    EXPECT_EQ(get_correlation_coefficient(a.desc, narrower.desc), -2.0);
    EXPECT_EQ(get_correlation_coefficient(lower.desc, a.desc), -2.0);
    EXPECT_EQ(get_correlation_coefficient(a.desc, rgb.desc), -2.0);
    EXPECT_EQ(get_correlation_coefficient(rgb.desc, a.desc), -2.0);
    EXPECT_EQ(get_correlation_coefficient(a.desc, no_memory), -2.0);
    EXPECT_EQ(get_correlation_coefficient(no_memory, a.desc), -2.0);
}

} // namespace
