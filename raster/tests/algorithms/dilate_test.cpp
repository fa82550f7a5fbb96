/*
 * Tests dilate_image in place. Inside the area where the whole window fits, each sample becomes
 * the largest of 0 and the window's samples. This is checked against cv::dilate for 8 and 16 bits,
 * and against a written-out loop for signed, unsigned and float types. Border samples and the byte
 * after each sample must keep their values. Refused inputs return -1, or -100 for 64-bit and
 * 16-bit float, and leave memory as it was.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <tuple>
#include <type_traits>
#include <vector>

#include <opencv2/imgproc.hpp>

#include <lattix/filters.h>

#include "test_support/raster_fixture.h"
#include "test_support/raster_mat.h"

namespace {

using test_support::layout;
using test_support::test_raster;

// Fills the byte after each sample; that byte must survive the filter.
constexpr unsigned char pad_sentinel = 0xA5;

// (bits, window width, window height)
class DilateWindows : public testing::TestWithParam<std::tuple<int, int, int>> {};

// Interior pixels equal OpenCV's dilation with the same full rectangle (its
// default anchor kw / 2, kh / 2 places an even window as ours does); the
// border and the pad bytes keep their values.
TEST_P(DilateWindows, InteriorEqualsOpenCvDilate)
{
    const auto [bits, kw, kh] = GetParam();
    const int width = 31, height = 22;
    // A padded layout whose byte after each sample starts as pad_sentinel.
    test_raster r(width, height, 1, bits, layout::padded, encoding_unsigned, 1, pad_sentinel);
    cv::Mat source(height, width, bits == 8 ? CV_8U : CV_16U);
    // randu's upper bound is exclusive, so this spans the full 8- or 16-bit range.
    cv::randu(source, 0, bits == 8 ? 256 : 65536);
    test_support::mat_to_channel(source, r.desc);
    cv::Mat expected;
    // An all-ones kernel is the full kw × kh rectangle.
    cv::dilate(source, expected, cv::Mat::ones(kh, kw, CV_8U));

    ASSERT_EQ(dilate_image(r.desc, nullptr, kw, kh), 0);
    const cv::Mat result = test_support::channel_to_mat(r.desc);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // kw = 4 on width 31 gives an interior of x from 2 to 28; kh = 6 on height 22 gives y
            // from 3 to 18.
            const bool interior = y >= kh / 2 && y < height - kh / 2 && x >= kw / 2 && x < width - kw / 2;
            const cv::Mat& want = interior ? expected : source;
            if (bits == 8)
                ASSERT_EQ(result.at<std::uint8_t>(y, x), want.at<std::uint8_t>(y, x)) << x << "," << y;
            else
                ASSERT_EQ(result.at<std::uint16_t>(y, x), want.at<std::uint16_t>(y, x)) << x << "," << y;
            ASSERT_EQ(*(r.at(x, y, 0) + bits / 8), pad_sentinel) << x << "," << y;
        }
}

// The even sizes 4 × 6 and 2 × 4 check the window placement against OpenCV's anchor.
INSTANTIATE_TEST_SUITE_P(Table, DilateWindows,
                         testing::Values(std::make_tuple(8, 3, 3), std::make_tuple(8, 4, 6), std::make_tuple(8, 15, 15),
                                         std::make_tuple(16, 5, 3), std::make_tuple(16, 2, 4)));

// The maximum starts at 0: all -5 gives 0 in the interior, in every signed
// and float format; unsigned 32-bit samples of 2^31 and above count as
// negative.
TEST(DilateImage, NegativeWindowsGiveZero)
{
    const int width = 6, height = 5;
    // 0xFFFFFFFB is the 32-bit pattern of -5.
    const struct {
        int bits;
        std::uint32_t encoding;
        std::int64_t value;
    } cases[] = {{8, encoding_signed, -5},  {16, encoding_signed, -5}, {32, encoding_signed, -5},
                 {32, encoding_unsigned, 0xFFFFFFFB}};
    for (const auto& k : cases) {
        test_raster r(width, height, 1, k.bits, layout::interleaved, k.encoding, 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                std::memcpy(r.at(x, y, 0), &k.value, static_cast<std::size_t>(k.bits / 8));
        ASSERT_EQ(dilate_image(r.desc, nullptr, 3, 3), 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const bool interior = y >= 1 && y < height - 1 && x >= 1 && x < width - 1;
                std::int64_t v = 0;
                std::memcpy(&v, r.at(x, y, 0), static_cast<std::size_t>(k.bits / 8));
                // Border samples are compared as their unsigned bit pattern. -5 on 8 bits reads
                // back as 251, since only bits / 8 bytes are copied into a zeroed int64.
                ASSERT_EQ(v, interior ? 0 : k.value & ((std::int64_t{1} << k.bits) - 1)) << k.bits << ": " << x << "," << y;
            }
    }

    test_raster f(width, height, 1, 32, layout::interleaved, encoding_float, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // A single 1.5 sits at (2, 2). Every 3 × 3 window centred within one pixel of it takes
            // 1.5; the others take 0, because -5 never exceeds the starting 0.
            const float v = (x == 2 && y == 2) ? 1.5f : -5.0f;
            std::memcpy(f.at(x, y, 0), &v, 4);
        }
    ASSERT_EQ(dilate_image(f.desc, nullptr, 3, 3), 0);
    const cv::Mat result = test_support::channel_to_mat(f.desc);
    // at<float>(1, 1) is row 1, column 1, whose window covers (2, 2).
    EXPECT_EQ(result.at<float>(1, 1), 1.5f);
    // Row 3, column 4: its window spans columns 3 to 5 and misses the 1.5.
    EXPECT_EQ(result.at<float>(3, 4), 0.0f);
    // (0, 0) lies on the border and keeps -5.
    EXPECT_EQ(result.at<float>(0, 0), -5.0f);
}

// Every sample type against the plain formula: the largest of 0 and the
// window's samples, a sample counting only when greater (so NaN never does),
// over windows spanning several row blocks; bit for bit.
template <typename T>
void expect_reference_maxima(std::uint32_t encoding, std::mt19937& random)
{
    // Tall and wide windows leave thin interiors. 5 × 40 on height 41 checks only row 20, and 28 ×
    // 2 on width 29 checks only column 14.
    const int width = 29, height = 41;
    const int windows[][2] = {{2, 2}, {3, 3}, {4, 7}, {7, 4}, {15, 15}, {5, 40}, {28, 2}};
    for (const auto& [kw, kh] : windows) {
        test_raster r(width, height, 1, 8 * static_cast<int>(sizeof(T)), layout::padded, encoding, 2, pad_sentinel);
        std::vector<T> source(static_cast<std::size_t>(width) * height);
        std::uniform_int_distribution<int> pick(0, 255);
        for (T& v : source) {
            if constexpr (std::is_floating_point_v<T>) {
                const int k = pick(random);
                // One value in 256 is NaN and one is -0.0. The rest are multiples of 0.37 from
                // -36.26 to 57.35.
                v = k == 0 ? std::numeric_limits<T>::quiet_NaN() : k == 1 ? T(-0.0) : T((k - 100) * 0.37);
            } else {
                // Integers take a 32-bit draw converted to T, which reaches the type's whole
                // range.
                v = static_cast<T>(random());
            }
        }
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                std::memcpy(r.at(x, y, 0), &source[static_cast<std::size_t>(y) * width + x], sizeof(T));
        ASSERT_EQ(dilate_image(r.desc, nullptr, kw, kh), 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                T want = source[static_cast<std::size_t>(y) * width + x];
                if (y >= kh / 2 && y < height - kh / 2 && x >= kw / 2 && x < width - kw / 2) {
                    // Starting from 0 with a strict greater-than means negatives, -0.0 and NaN
                    // never replace it, so an all-negative window gives +0.
                    want = T{0};
                    for (int j = y - kh / 2; j < y - kh / 2 + kh; ++j)
                        for (int i = x - kw / 2; i < x - kw / 2 + kw; ++i) {
                            const T v = source[static_cast<std::size_t>(j) * width + i];
                            if (v > want)
                                want = v;
                        }
                }
                T got;
                std::memcpy(&got, r.at(x, y, 0), sizeof(T));
                // memcmp compares bits, so NaN and the sign of zero must match exactly.
                ASSERT_EQ(std::memcmp(&got, &want, sizeof(T)), 0)
                    << sizeof(T) << " " << encoding << " " << kw << "x" << kh << " at " << x << "," << y;
                ASSERT_EQ(*(r.at(x, y, 0) + sizeof(T)), pad_sentinel);
            }
    }
}

TEST(DilateImage, EverySampleTypeEqualsThePlainMaximum)
{
    // One generator shared across the calls keeps the whole sequence reproducible from seed 7.
    std::mt19937 random(7);
    expect_reference_maxima<std::uint8_t>(encoding_unsigned, random);
    expect_reference_maxima<std::int8_t>(encoding_signed, random);
    expect_reference_maxima<std::uint16_t>(encoding_unsigned, random);
    expect_reference_maxima<std::int16_t>(encoding_signed, random);
    expect_reference_maxima<std::int32_t>(encoding_signed, random);
    expect_reference_maxima<float>(encoding_float, random);
}

TEST(DilateImage, CodesAndRefusals)
{
    test_raster grey(8, 6, 1, 8, layout::interleaved, 0, 0, 9);
    raster_descriptor_t no_memory = grey.desc;
    no_memory.data = nullptr;
    test_raster rgb(8, 6, 3, 8, layout::interleaved, 0, 0, 9);
    test_raster wide_float(8, 6, 1, 64, layout::interleaved, encoding_float, 0, 9);
    test_raster half_float(8, 6, 1, 16, layout::interleaved, encoding_float, 0, 9);
    // The nine-element mask is all zeros; only the return codes and unchanged memory are checked.
    const int mask[9] = {};

    // A window size of 1, or one equal to the raster's width (8) or height (6), is refused with
    // -1, as are null data and three channels. 64-bit and 16-bit float give -100.
    const struct {
        test_raster* raster;
        raster_descriptor_t desc;
        int kw, kh, code;
    } cases[] = {
        {&grey, grey.desc, 1, 3, -1},   {&grey, grey.desc, 3, 1, -1},   {&grey, grey.desc, 8, 3, -1},
        {&grey, grey.desc, 3, 6, -1},   {&grey, no_memory, 3, 3, -1},   {&rgb, rgb.desc, 3, 3, -1},
        {&wide_float, wide_float.desc, 3, 3, -100}, {&half_float, half_float.desc, 3, 3, -100},
    };
    for (const auto& k : cases) {
        const std::vector<unsigned char> before = k.raster->memory;
        EXPECT_EQ(dilate_image(k.desc, mask, k.kw, k.kh), k.code) << k.kw << " x " << k.kh;
        // A refusal must not write a single byte.
        EXPECT_EQ(k.raster->memory, before);
    }
}

} // namespace
