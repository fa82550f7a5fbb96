/*
 * Tests fast_gauss applied in place with one pass. Where all 25 taps fall inside the raster, each
 * sample becomes the 1-4-6-4-1 by 1-4-6-4-1 weighted sum divided by 256. This is compared with
 * cv::GaussianBlur for 8-bit data, and with a written-out sum for other types. The last two rows
 * and columns, and the pad bytes, must keep their values. Other tests pin a worked constant
 * raster, exact constants for float and large 32-bit values, and the refusal codes, under which
 * memory stays unchanged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <opencv2/imgproc.hpp>

#include <lattix/filters.h>

#include "test_support/raster_fixture.h"
#include "test_support/raster_mat.h"

namespace {

using test_support::layout;
using test_support::test_raster;

// Written into the pad bytes, so that any write there is caught.
constexpr unsigned char sentinel = 0xA5;

// Float samples within +-1000 sum to at most 256000 before the division by
// 256; a few float roundings of that size stay well below this.
constexpr double float_tolerance = 1e-3;

// Output rows and columns 4 to size - 3 have all 25 taps inside the rows and
// columns the filter reads.
bool in_full_window(int x, int y, int width, int height)
{
    // For width 37 this is x from 4 to 34.
    return x >= 4 && x <= width - 3 && y >= 4 && y <= height - 3;
}

TEST(FastGauss, WorkedExampleOfConstant100)
{
    test_raster r(10, 10, 1, 8, layout::interleaved, 0, 0, 100);
    ASSERT_EQ(fast_gauss(r.desc, 1), 0);

    // In the first eight columns, only rows 0 to 4 and columns 0 to 2 are expected to differ from
    // 100. Row 0 climbs from 0 to 6, and row 4 from 94 to 100.
    const int row0[] = {0, 2, 4, 6, 6, 6, 6, 6};
    const int row4[] = {94, 96, 98, 100, 100, 100, 100, 100};
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(*r.at(x, 0, 0), row0[x]) << x;
        EXPECT_EQ(*r.at(x, 4, 0), row4[x]) << x;
        for (int y = 5; y <= 7; ++y)
            EXPECT_EQ(*r.at(x, y, 0), 100) << x << "," << y;
    }
    // Columns and rows 8 and 9, the last two, keep the source value.
    for (int i = 0; i < 10; ++i)
        for (int k : {8, 9}) {
            EXPECT_EQ(*r.at(i, k, 0), 100) << "row " << k;
            EXPECT_EQ(*r.at(k, i, 0), 100) << "column " << k;
        }
}

// Random 8-bit data against OpenCV's 5 x 5 Gaussian (sigma 0 gives the same
// binomial weights, rounded the same way), in a packed and a padded layout;
// the pad bytes are never touched.
TEST(FastGauss, InteriorEqualsOpenCvGaussianBlur)
{
    for (layout l : {layout::interleaved, layout::padded}) {
        const int width = 37, height = 23;
        test_raster r(width, height, 1, 8, l, 0, 3, sentinel);
        cv::Mat source(height, width, CV_8U);
        cv::randu(source, 0, 256);
        test_support::mat_to_channel(source, r.desc);
        cv::Mat expected;
        // BORDER_REPLICATE only changes edge pixels, which the comparison skips.
        cv::GaussianBlur(source, expected, cv::Size(5, 5), 0, 0, cv::BORDER_REPLICATE);

        ASSERT_EQ(fast_gauss(r.desc, 1), 0);
        const cv::Mat result = test_support::channel_to_mat(r.desc);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                if (in_full_window(x, y, width, height)) {
                    ASSERT_EQ(result.at<std::uint8_t>(y, x), expected.at<std::uint8_t>(y, x)) << x << "," << y;
                }
                // The last two rows and columns stay as they were in the source.
                if (x >= width - 2 || y >= height - 2) {
                    ASSERT_EQ(result.at<std::uint8_t>(y, x), source.at<std::uint8_t>(y, x)) << x << "," << y;
                }
                if (l == layout::padded) {
                    ASSERT_EQ(*(r.at(x, y, 0) + 1), sentinel) << x << "," << y;
                }
            }
    }
}

// A sample read as the type the filter processes it as (unsigned 32 bits as
// signed).
double processed_value(const test_raster& r, int x, int y)
{
    const std::uint64_t raw = test_support::read_sample(r, x, y, 0);
    const int bits = r.desc.bits_per_sample;
    if (r.desc.sample_encoding == encoding_float) {
        float f;
        std::memcpy(&f, &raw, sizeof f);
        return f;
    }
    // Unsigned samples below 32 bits are nonnegative as read.
    if (r.desc.sample_encoding == encoding_unsigned && bits < 32)
        return static_cast<double>(raw);
    // Sign extension by flip and subtract: the 8-bit value 0xFB gives 0x7B - 0x80 = 123 - 128 =
    // -5.
    const std::uint64_t sign = std::uint64_t{1} << (bits - 1);
    return static_cast<double>(static_cast<std::int64_t>((raw ^ sign) - sign));
}

// The 5 x 5 binomial sum at (x, y), written out.
double binomial_sum(const test_raster& r, int x, int y)
{
    // Each axis sums to 16, so the full window weighs 256.
    static const int w[] = {1, 4, 6, 4, 1};
    double sum = 0.0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            sum += w[dy + 2] * w[dx + 2] * processed_value(r, x + dx, y + dy);
    return sum;
}

struct sample_format {
    int bits;
    std::uint32_t encoding;
};

class FastGaussFormats : public testing::TestWithParam<sample_format> {};

// Full-range random samples: 32-bit ones far beyond 2^23 in magnitude, whose
// sums need 64 bits.
TEST_P(FastGaussFormats, InteriorEqualsBinomialSum)
{
    const auto [bits, encoding] = GetParam();
    const int width = 19, height = 17;
    test_raster r(width, height, 1, bits, layout::padded, encoding, 2, sentinel);
    // A seed per format keeps every run of the test identical.
    std::mt19937_64 random(bits * 10 + encoding);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint64_t raw = random();
            // Floats are replaced by values in [-1000, 1000); integer formats keep the raw random
            // bits.
            if (encoding == encoding_float) {
                const float f = std::uniform_real_distribution<float>(-1000.0f, 1000.0f)(random);
                std::memcpy(&raw, &f, sizeof f);
            }
            // Only the sample's bits / 8 bytes are written, so the pad bytes keep the sentinel.
            std::memcpy(r.at(x, y, 0), &raw, static_cast<std::size_t>(bits / 8));
        }
    test_raster original(width, height, 1, bits, layout::padded, encoding, 2, sentinel);
    // The untouched copy supplies the sums, since r is filtered in place.
    std::copy(r.memory.begin(), r.memory.end(), original.memory.begin());

    ASSERT_EQ(fast_gauss(r.desc, 1), 0);
    for (int y = 4; y <= height - 3; ++y)
        for (int x = 4; x <= width - 3; ++x) {
            const double sum = binomial_sum(original, x, y);
            if (encoding == encoding_float) {
                // A float result only needs to lie within float_tolerance of the exact quotient.
                ASSERT_NEAR(processed_value(r, x, y), sum / 256, float_tolerance) << x << "," << y;
            } else {
                // Integer results round half up on the sum: 384 gives (384 + 128) / 256 = 2, and
                // 383 gives 1.
                const std::int64_t expected = (static_cast<std::int64_t>(sum) + 128) / 256;
                ASSERT_EQ(processed_value(r, x, y), static_cast<double>(expected)) << x << "," << y;
            }
        }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (x >= width - 2 || y >= height - 2) {
                // The last two rows and columns must match the copy bit for bit.
                ASSERT_EQ(test_support::read_sample(r, x, y, 0), test_support::read_sample(original, x, y, 0));
            }
    for (int y = 0; y < height; ++y)
        ASSERT_EQ(*(r.at(width - 1, y, 0) + bits / 8), sentinel) << "pad byte";
}

// 8-bit unsigned data is covered by the OpenCV comparison above.
INSTANTIATE_TEST_SUITE_P(OtherSampleTypes, FastGaussFormats,
                         testing::Values(sample_format{16, encoding_unsigned}, sample_format{32, encoding_unsigned},
                                         sample_format{8, encoding_signed}, sample_format{16, encoding_signed},
                                         sample_format{32, encoding_signed}, sample_format{32, encoding_float}));

// Constant rasters come back unchanged in rows 5 to height - 3 and columns 0
// to width - 3: exactly for float (no offset is added), and for 32-bit
// integers above 2^30, whose sums overflow 32 bits.
TEST(FastGauss, ConstantRastersKeepTheirValue)
{
    const float c = 0.1f;
    // 256 × (2^30 + 3) is close to 2^38, so big only comes back exact if the sums are wider.
    const std::int32_t big = (1 << 30) + 3;
    const struct {
        std::uint32_t encoding;
        const void* value;
    } cases[] = {{encoding_float, &c}, {encoding_signed, &big}, {encoding_unsigned, &big}};
    for (const auto& k : cases) {
        const int width = 12, height = 11;
        test_raster r(width, height, 1, 32, layout::interleaved, k.encoding, 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                std::memcpy(r.at(x, y, 0), k.value, 4);
        ASSERT_EQ(fast_gauss(r.desc, 1), 0);
        for (int y = 5; y <= height - 3; ++y)
            for (int x = 0; x <= width - 3; ++x)
                ASSERT_EQ(std::memcmp(r.at(x, y, 0), k.value, 4), 0) << k.encoding << ": " << x << "," << y;
    }
}

TEST(FastGauss, CodesAndRefusals)
{
    // The descriptor is passed separately, so no_memory can be checked against grey's bytes.
    const auto unchanged_after = [](test_raster& r, raster_descriptor_t d, int passes, int code) {
        const std::vector<unsigned char> before = r.memory;
        EXPECT_EQ(fast_gauss(d, passes), code);
        EXPECT_EQ(r.memory, before);
    };
    // Width 5 is refused with -1.
    test_raster narrow(5, 8, 1, 8, layout::interleaved, 0, 0, 9);
    unchanged_after(narrow, narrow.desc, 1, -1);
    test_raster rgb(8, 8, 3, 8, layout::interleaved, 0, 0, 9);
    unchanged_after(rgb, rgb.desc, 1, -1);
    // 64-bit and 16-bit float samples give -100.
    test_raster wide_float(8, 8, 1, 64, layout::interleaved, encoding_float, 0, 9);
    unchanged_after(wide_float, wide_float.desc, 1, -100);
    test_raster float16(8, 8, 1, 16, layout::interleaved, encoding_float, 0, 9);
    unchanged_after(float16, float16.desc, 1, -100);

    test_raster grey(8, 8, 1, 8, layout::interleaved, 0, 0, 9);
    // Zero or negative pass counts return 0 without writing.
    unchanged_after(grey, grey.desc, 0, 0);
    unchanged_after(grey, grey.desc, -3, 0);
    raster_descriptor_t no_memory = grey.desc;
    no_memory.data = nullptr;
    // Null data is refused with -1.
    unchanged_after(grey, no_memory, 1, -1);
}

} // namespace
