/*
 * Tests binarisation_t and simple_binarise_image with gtest. Each binarise_case runs twice, once
 * in place and once into a result image. The test fills a padded 8-bit raster one column wider
 * than its descriptor says, runs, and compares the whole memory against what the case allows to
 * change; it then checks the result image's shape and pixels. Fixed tests cover the defaults, a
 * second run, refused runs and a copy outliving its original. simple_binarise_image is checked
 * across unsigned, signed and float samples of 8 to 32 bits, and for the inputs it refuses with
 * null.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <ostream>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <lattix/binarisation.h>

#include "test_support/raster_fixture.h"

namespace {

using test_support::layout;
using test_support::test_raster;

// Every byte the test does not write starts as this value, so a stray write into padding or the
// guard column shows up when the whole memory is compared.
constexpr unsigned char pad_fill = 0xA5;
// Non-finite factors and thresholds, which the cases expect to be refused.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

using pixel_map = std::map<std::pair<int, int>, int>; // (x, y) -> value, 0 elsewhere

// One row of the parameter table. code is run()'s expected return, and memory false clears the
// descriptor's data pointer before the run.
struct binarise_case {
    std::string name;
    int width = 0, height = 0, bits = 8;
    int mode = 0;
    // These defaults match those checked in DefaultsAndCancel.
    libutil::vector2t_t<int> tile_size{128, 128};
    // The cases' cuts fit a truncated factor × maximum. 0.5 × 255 = 127.5 gives 127, 0.25 × 255 =
    // 63.75 gives 63, and in mode 1, 0.5 × 51 = 25.5 gives 25.
    double factor = 0.5;
    std::function<int(int x, int y)> source = {}; // pixel values
    int code = 0; // result of run
    std::function<int(int x, int y, int v)> result = {}; // expected output; null: the tiles write nothing
    bool memory = true;
};

// Lets gtest print a case by its name rather than as raw bytes.
void PrintTo(const binarise_case& c, std::ostream* os)
{
    *os << c.name;
}

// One row of every level: threshold t cuts at "at least".
int level_row(int x, int)
{
    return x;
}

// Expected output for a plain cut: 255 at or above t, else 0. With t = 256 every 8-bit pixel
// becomes 0, and with t = 0 every one becomes 255.
std::function<int(int, int, int)> at_least(int t)
{
    return [t](int, int, int v) { return v >= t ? 255 : 0; };
}

// The map is captured by value, so the returned function keeps working after the argument is gone.
// Pixels absent from the map read 0.
std::function<int(int, int)> from_map(pixel_map m)
{
    return [m](int x, int y) {
        const auto it = m.find({x, y});
        return it == m.end() ? 0 : it->second;
    };
}

// Mode 1 on 300 x 300: tiles of 128 and 172 (the last column and row take
// the remainder). Each tile holds its maximum in one pixel and a probe pair
// just at and below half of it; the probes sit at tile edges.
const pixel_map tiles_in = {
    {{0, 0}, 200},     {{10, 10}, 100},   {{11, 10}, 99},    // tile (0, 0): cut at 100
    {{299, 0}, 51},    {{128, 127}, 25},  {{129, 127}, 24},  // tile (1, 0): cut at 25
    {{0, 299}, 200},   {{127, 128}, 100}, {{127, 200}, 99},  // tile (0, 1): cut at 100
    {{299, 299}, 51},  {{128, 128}, 25},  {{256, 256}, 24},  // tile (1, 1): cut at 25
};
// Only each tile's maximum and its probe at the cut reach 255. The probe one below stays 0, as
// does every unlisted pixel.
const pixel_map tiles_out = {
    {{0, 0}, 255}, {{10, 10}, 255}, {{299, 0}, 255}, {{128, 127}, 255},
    {{0, 299}, 255}, {{127, 128}, 255}, {{299, 299}, 255}, {{128, 128}, 255},
};

std::vector<binarise_case> binarise_cases()
{
    std::vector<binarise_case> cases;
    // Mode 0 with the default factor 0.5 on the 0..255 ramp: values of 127 and above become 255.
    cases.push_back({.name = "defaults_cut_at_127", .width = 256, .height = 1, .source = level_row,
                     .result = at_least(127)});
    cases.push_back({.name = "factor_quarter_cuts_at_63", .width = 256, .height = 1, .factor = 0.25,
                     .source = level_row, .result = at_least(63)});
    // 1e30 × 255 lies beyond any 8-bit level, so nothing reaches the cut. The -1e30 case that
    // follows lets everything through.
    cases.push_back({.name = "huge_factor_saturates", .width = 256, .height = 1, .factor = 1e30,
                     .source = level_row, .result = at_least(256)});
    cases.push_back({.name = "huge_negative_factor_saturates", .width = 256, .height = 1, .factor = -1e30,
                     .source = level_row, .result = at_least(0)});
    const auto tile_result = from_map(tiles_out);
    // The expected output ignores the source value and reads tiles_out directly.
    cases.push_back({.name = "mode1_tile_maxima", .width = 300, .height = 300, .mode = 1,
                     .source = from_map(tiles_in), .result = [tile_result](int x, int y, int) { return tile_result(x, y); }});
    // Width 127 is below the tile width of 128 while height 200 is not, so one short side is
    // enough for -2.
    cases.push_back({.name = "mode1_smaller_than_a_tile", .width = 127, .height = 200, .mode = 1,
                     .source = level_row, .code = -2});
    cases.push_back({.name = "mode2_not_available", .width = 256, .height = 1, .mode = 2, .source = level_row,
                     .code = -1});
    // Mode 5 succeeds with result null. In place, the source stays as it was; as a result image,
    // it holds zeros.
    cases.push_back({.name = "mode5_no_tile_operation", .width = 256, .height = 1, .mode = 5,
                     .tile_size = {16, 1}, .source = level_row});
    // Tile sizes of zero or below are refused with -1, both here in mode 1 and below in mode 5.
    cases.push_back({.name = "tile_width_0", .width = 256, .height = 1, .mode = 1, .tile_size = {0, 1},
                     .source = level_row, .code = -1});
    cases.push_back({.name = "tile_height_negative", .width = 256, .height = 1, .mode = 5, .tile_size = {16, -1},
                     .source = level_row, .code = -1});
    // A 16-bit source is refused with -1.
    cases.push_back({.name = "sixteen_bits", .width = 16, .height = 2, .bits = 16, .source = level_row, .code = -1});
    cases.push_back({.name = "nan_factor", .width = 256, .height = 1, .factor = nan, .source = level_row, .code = -1});
    cases.push_back({.name = "infinite_factor", .width = 256, .height = 1, .factor = inf, .source = level_row,
                     .code = -1});
    cases.push_back({.name = "mode1_nan_factor", .width = 256, .height = 1, .mode = 1, .tile_size = {16, 1},
                     .factor = nan, .source = level_row, .code = -1});
    cases.push_back({.name = "no_memory", .width = 256, .height = 1, .source = level_row, .code = -1,
                     .memory = false});
    // A raster of width 0 returns -2, the same code as a raster smaller than a tile in mode 1.
    cases.push_back({.name = "empty_raster", .width = 0, .height = 4, .source = level_row, .code = -2});
    return cases;
}

// (case, in place)
class Binarise : public testing::TestWithParam<std::tuple<binarise_case, bool>> {};

TEST_P(Binarise, Table)
{
    // in_place chooses whether run() rewrites the source or builds a separate result image.
    const auto& [c, in_place] = GetParam();
    // A padded raster: pad bytes and the sample's further bytes keep pad_fill.
    test_raster r(c.width + 1, c.height, 1, c.bits, layout::padded, 0, 2, pad_fill);
    // Memory holds width + 1 columns but the descriptor declares width, so the last column is a
    // guard that the run must not touch.
    r.desc.size.x = c.width; // the last column lies outside the raster
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            *r.at(x, y, 0) = static_cast<unsigned char>(c.source(x, y));
    // Snapshot of every byte before the run, guard column and padding included.
    const std::vector<unsigned char> before = r.memory;
    if (!c.memory)
        r.desc.data = nullptr;

    binarisation_t b(r.desc, in_place);
    b.mode = c.mode;
    b.tile_size = c.tile_size;
    b.factor = c.factor;
    // ASSERT stops here on a wrong code, so the later checks can assume the expected one.
    ASSERT_EQ(b.run(), c.code);

    std::vector<unsigned char> expected = before;
    // Only a successful in-place run with an expected result changes memory, and only the first
    // byte of each pixel inside the declared width. Refused runs, result-image runs and mode 5
    // leave memory as it was.
    if (c.code == 0 && c.result && in_place)
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                expected[r.at(x, y, 0) - r.memory.data()] = static_cast<unsigned char>(c.result(x, y, c.source(x, y)));
    EXPECT_EQ(r.memory, expected) << "source raster";

    const image_t* result = b.get_result_image();
    // Refused runs and in-place runs expose no result image.
    if (c.code != 0 || in_place) {
        EXPECT_EQ(result, nullptr);
        return;
    }
    ASSERT_NE(result, nullptr);
    const raster_descriptor_t& d = result->get_descriptor();
    ASSERT_EQ(d.size.x, c.width);
    ASSERT_EQ(d.size.y, c.height);
    // The result image is expected to be single-channel 8-bit.
    ASSERT_EQ(d.bits_per_sample, 8);
    ASSERT_EQ(d.channels, 1);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            // With no expected result, as in mode 5, the result image must hold 0.
            const int want = c.result ? c.result(x, y, c.source(x, y)) : 0;
            // Pixels are addressed through the result's own scan line and pixel pitch, so any
            // layout it uses is accepted.
            ASSERT_EQ(get_sl_pointer(d, y)[x * d.pixel_pitch / 8], want) << x << "," << y;
        }
}

// Combine runs each case with in_place false and with it true. The name suffix keeps the two gtest
// names distinct.
INSTANTIATE_TEST_SUITE_P(Cases, Binarise, testing::Combine(testing::ValuesIn(binarise_cases()), testing::Bool()),
                         [](const auto& info) {
                             return std::get<0>(info.param).name + (std::get<1>(info.param) ? "_in_place" : "_result");
                         });

TEST(Binarisation, DefaultsAndCancel)
{
    const test_raster r(4, 4, 1, 8, layout::interleaved);
    binarisation_t b(r.desc, false);
    EXPECT_EQ(b.mode, 0);
    EXPECT_EQ(b.tile_size.x, 128);
    EXPECT_EQ(b.tile_size.y, 128);
    EXPECT_EQ(b.factor, 0.5);
    EXPECT_EQ(b.get_result_image(), nullptr);
    // cancel() on an object with no run in progress returns false.
    EXPECT_FALSE(b.cancel());
}

TEST(Binarisation, ANewRunReplacesTheResultImage)
{
    test_raster r(256, 1, 1, 8, layout::interleaved);
    for (int x = 0; x < 256; ++x)
        *r.at(x, 0, 0) = static_cast<unsigned char>(x);
    binarisation_t b(r.desc, false);
    ASSERT_EQ(b.run(), 0);
    // The second run with factor 0.25 replaces the first. Pixel 62 becomes 0 and 63 becomes 255,
    // whereas the 0.5 run had 0 at 63.
    b.factor = 0.25;
    ASSERT_EQ(b.run(), 0);
    const image_t* result = b.get_result_image();
    const raster_descriptor_t& d = result->get_descriptor();
    EXPECT_EQ(d.data[62], 0);
    EXPECT_EQ(d.data[63], 255);

    // Refused runs keep the result image.
    b.mode = 1;
    // Tile width 0 in mode 1, and mode 2 after it, each return -1. The checks that follow show the
    // earlier result pointer and its pixels survive both.
    b.tile_size = {0, 1};
    EXPECT_EQ(b.run(), -1);
    b.mode = 2;
    EXPECT_EQ(b.run(), -1);
    EXPECT_EQ(b.get_result_image(), result);
    EXPECT_EQ(d.data[63], 255);
}

// A copy owns its settings, implementation and result image; its
// implementation reads the copy's settings (ASan: nothing of the original is
// read after it is gone).
TEST(Binarisation, CopyOutlivesItsOriginal)
{
    test_raster r(256, 1, 1, 8, layout::interleaved);
    for (int x = 0; x < 256; ++x)
        *r.at(x, 0, 0) = static_cast<unsigned char>(x);
    auto* original = new binarisation_t(r.desc, false); // the class's own operator new
    ASSERT_EQ(original->run(), 0);
    binarisation_t copy(*original);
    // Each object owns a distinct result image.
    EXPECT_NE(copy.get_result_image(), original->get_result_image());
    delete original;

    const raster_descriptor_t& kept = copy.get_result_image()->get_descriptor();
    // The copy's image still holds the 0.5 run, which cuts at 127.
    EXPECT_EQ(kept.data[126], 0);
    EXPECT_EQ(kept.data[127], 255);

    copy.factor = 0.25;
    // The copy runs with its own factor after the original is deleted, and cuts at 63.
    ASSERT_EQ(copy.run(), 0);
    const raster_descriptor_t& d = copy.get_result_image()->get_descriptor();
    EXPECT_EQ(d.data[62], 0);
    EXPECT_EQ(d.data[63], 255);
}

// --- simple_binarise_image ----------------------------------------------

struct simple_case {
    std::string name;
    // 0 is unsigned, 1 signed and 2 float, as write_sample reads it.
    std::uint32_t encoding;
    int bits;
    double threshold;
    std::vector<double> values; // first channel, one row
    // 255 where the first channel is greater than the threshold, else 0.
    std::vector<int> expected;
};

void write_sample(unsigned char* p, std::uint32_t encoding, int bits, double v)
{
    // memcpy stores the converted value without any alignment requirement on p.
    auto put = [p](auto s) { std::memcpy(p, &s, sizeof s); };
    if (encoding == 2)
        put(static_cast<float>(v));
    else if (encoding == 1 && bits == 8)
        put(static_cast<std::int8_t>(v));
    else if (encoding == 1 && bits == 16)
        put(static_cast<std::int16_t>(v));
    else if (encoding == 1)
        put(static_cast<std::int32_t>(v));
    else if (bits == 8)
        put(static_cast<std::uint8_t>(v));
    else if (bits == 16)
        put(static_cast<std::uint16_t>(v));
    else
        put(static_cast<std::uint32_t>(v));
}

constexpr float flt_max = std::numeric_limits<float>::max();

// The expected bytes show how the threshold is brought into the sample's type. 127.9 acts as 127.
// 1e30 on 8 bits acts as 255. 200 on signed 8 bits acts as -56, so -57 and -56 give 0. -1.5 acts
// as -1. 4294967301 (2^32 + 5) on signed 32 bits acts as 5.
std::vector<simple_case> simple_cases()
{
    // 3e9 exceeds 2^31, so only an unsigned comparison puts 3000000001 above it. For floats, NaN
    // and +inf come out as 255 and -inf as 0. A threshold of ±1e300 acts as ±inf, which no float
    // exceeds; -FLT_MAX does exceed -inf.
    return {
        {"u8_fraction_truncated", 0, 8, 127.9, {127, 128, 0, 255}, {0, 255, 0, 255}},
        {"u8_huge_threshold_saturates_and_wraps_to_255", 0, 8, 1e30, {0, 254, 255}, {0, 0, 0}},
        {"u16", 0, 16, 1000.5, {1000, 1001, 65535}, {0, 255, 255}},
        {"u32_compared_unsigned", 0, 32, 3e9, {3e9, 3000000001.0, 5}, {0, 255, 0}},
        {"s8_threshold_wraps", 1, 8, 200, {-57, -56, -55, 100}, {0, 0, 255, 255}},
        {"s8_negative_truncated_toward_zero", 1, 8, -1.5, {-2, -1, 0}, {0, 0, 255}},
        {"s16", 1, 16, -300.7, {-301, -300, -299}, {0, 0, 255}},
        {"s32", 1, 32, -2.5, {-3, -2, -1, -2147483648.0}, {0, 0, 255, 0}},
        {"s32_wraps_through_64_bits", 1, 32, 4294967301.0, {5, 6}, {0, 255}},
        {"f32", 2, 32, 0.5, {0.5, 0.50001, nan, -inf, inf}, {0, 255, 255, 0, 255}},
        {"f32_beyond_float_range", 2, 32, 1e300, {inf, flt_max}, {0, 0}},
        {"f32_beyond_negative_float_range", 2, 32, -1e300, {-inf, -flt_max}, {0, 255}},
    };
}

void PrintTo(const simple_case& c, std::ostream* os)
{
    *os << c.name;
}

class SimpleBinarise : public testing::TestWithParam<simple_case> {};

TEST_P(SimpleBinarise, FirstChannelGreaterThanTheThreshold)
{
    const simple_case& c = GetParam();
    const int width = static_cast<int>(c.values.size());
    // Two channels: the second holds all-ones bytes and is not read.
    test_raster r(width, 1, 2, c.bits, layout::padded, c.encoding, 1, 0xFF);
    for (int x = 0; x < width; ++x)
        write_sample(r.at(x, 0, 0), c.encoding, c.bits, c.values[x]);

    // The caller owns the returned image, and unique_ptr deletes it at the end of scope.
    const std::unique_ptr<image_t> image(simple_binarise_image(r.desc, c.threshold, true));
    ASSERT_NE(image, nullptr);
    const raster_descriptor_t& d = image->get_descriptor();
    EXPECT_EQ(d.channels, 1);
    EXPECT_EQ(d.bits_per_sample, 8);
    EXPECT_EQ(d.sample_encoding, 0u);
    EXPECT_EQ(d.size.x, width);
    EXPECT_EQ(d.size.y, 1);
    for (int x = 0; x < width; ++x)
        EXPECT_EQ(d.data[x], c.expected[x]) << "sample " << c.values[x];
}

INSTANTIATE_TEST_SUITE_P(Formats, SimpleBinarise, testing::ValuesIn(simple_cases()),
                         [](const auto& info) { return info.param.name; });

// Null is expected for 64-bit float, 64-bit unsigned and 16-bit float samples, for a null data
// pointer, and for NaN or infinite thresholds.
TEST(SimpleBinarise, RefusesWithNull)
{
    const test_raster f64(4, 2, 1, 64, layout::interleaved, 2);
    const test_raster u64(4, 2, 1, 64, layout::interleaved, 0);
    const test_raster f16(4, 2, 1, 16, layout::interleaved, 2);
    const test_raster u8(4, 2, 1, 8, layout::interleaved);
    raster_descriptor_t no_memory = u8.desc;
    no_memory.data = nullptr;
    EXPECT_EQ(simple_binarise_image(f64.desc, 0.0, false), nullptr);
    EXPECT_EQ(simple_binarise_image(u64.desc, 0.0, false), nullptr);
    EXPECT_EQ(simple_binarise_image(f16.desc, 0.0, false), nullptr);
    EXPECT_EQ(simple_binarise_image(no_memory, 0.0, false), nullptr);
    EXPECT_EQ(simple_binarise_image(u8.desc, nan, false), nullptr);
    EXPECT_EQ(simple_binarise_image(u8.desc, inf, false), nullptr);
    EXPECT_EQ(simple_binarise_image(u8.desc, -inf, false), nullptr);
}

} // namespace
