// Sample-format conversion kernels: saturation per format pair, layouts and
// refused inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <vector>

#include "processing/sample_conversion.h"
#include "test_support/raster_fixture.h"

using test_support::layout;
using test_support::test_raster;

namespace {

// The bits per sample and encoding that test_raster takes for one format.
struct Format {
    int bits;
    std::uint32_t encoding;
};

// In ApiSampleFormat order.
constexpr Format Formats[7] = {{8, 0}, {8, 1}, {16, 0}, {16, 1}, {32, 0}, {32, 1}, {32, 2}};
// Each Code indexes Formats, and the format-code test expects ExactSampleFormat to return this
// same index.
enum Code { U8, S8, U16, S16, U32, S32, F32 };

// The value is cast to the format's C type before its bytes are stored, so an integer format
// truncates toward zero: -3.9 written as S8 would be -3.
void Write(const test_raster& r, int x, int y, int c, Code code, double v)
{
    unsigned char* p = r.at(x, y, c);
    switch (code) {
    case U8: { const auto s = static_cast<std::uint8_t>(v); std::memcpy(p, &s, sizeof s); break; }
    case S8: { const auto s = static_cast<std::int8_t>(v); std::memcpy(p, &s, sizeof s); break; }
    case U16: { const auto s = static_cast<std::uint16_t>(v); std::memcpy(p, &s, sizeof s); break; }
    case S16: { const auto s = static_cast<std::int16_t>(v); std::memcpy(p, &s, sizeof s); break; }
    case U32: { const auto s = static_cast<std::uint32_t>(v); std::memcpy(p, &s, sizeof s); break; }
    case S32: { const auto s = static_cast<std::int32_t>(v); std::memcpy(p, &s, sizeof s); break; }
    case F32: { const auto s = static_cast<float>(v); std::memcpy(p, &s, sizeof s); break; }
    }
}

double Read(const test_raster& r, int x, int y, int c, Code code)
{
    const unsigned char* p = r.at(x, y, c);
    // The argument is a zero of the wanted type; it only fixes the type and size that memcpy
    // fills.
    auto get = [p](auto s) { std::memcpy(&s, p, sizeof s); return static_cast<double>(s); };
    switch (code) {
    case U8: return get(std::uint8_t{});
    case S8: return get(std::int8_t{});
    case U16: return get(std::uint16_t{});
    case S16: return get(std::int16_t{});
    case U32: return get(std::uint32_t{});
    case S32: return get(std::int32_t{});
    case F32: return get(float{});
    }
    // Reached only for a value outside Code.
    return 0.0;
}

// Bits and encoding are looked up by code; the layout defaults to interleaved, which the packed
// checks rely on.
test_raster Raster(Code code, int width, int height, int channels, layout l = layout::interleaved)
{
    return test_raster(width, height, channels, Formats[code].bits, l, Formats[code].encoding);
}

// One sample through the converter.
double ConvertOne(Code from, double value, Code to)
{
    // Two 1x1 rasters of one channel. A refused conversion is reported, but the destination is
    // still read and returned as it was.
    const test_raster source = Raster(from, 1, 1, 1);
    const test_raster destination = Raster(to, 1, 1, 1);
    Write(source, 0, 0, 0, from, value);
    EXPECT_TRUE(qxapi::ConvertSampleData(source.desc, destination.desc));
    return Read(destination, 0, 0, 0, to);
}

struct ValueCase {
    Code from;
    double value;
    Code to;
    double expected;
};

// Lets gtest print a case by its format indices rather than its raw bytes.
void PrintTo(const ValueCase& c, std::ostream* os)
{
    *os << "format " << c.from << " value " << c.value << " to format " << c.to;
}

class Saturation : public ::testing::TestWithParam<ValueCase> {};

TEST_P(Saturation, KeepsFittingValuesAndClampsTheRest)
{
    const ValueCase& c = GetParam();
    // Exact equality, so each expected value must be the converter's result to the last bit.
    EXPECT_EQ(ConvertOne(c.from, c.value, c.to), c.expected)
        << "from " << c.from << " value " << c.value << " to " << c.to;
}

const double NaN = std::numeric_limits<double>::quiet_NaN();

// Traced examples: F32 1.5 to U16 gives 1.5 x 256 = 384; F32 300.0 to U16 gives 76800, clamped to
// 65535; F32 -3.9 to S8 truncates to -3; U32 4294967295 to F32 rounds to 4294967296, the nearest
// float; NaN becomes 0 for both U8 and S32.
INSTANTIATE_TEST_SUITE_P(
    SampleConversion, Saturation,
    ::testing::Values(ValueCase{U8, 200, U16, 200}, ValueCase{F32, 1.5, U16, 384}, ValueCase{F32, 300.7, U8, 255},
                      ValueCase{F32, -3.9, S8, -3}, ValueCase{S16, -5, U32, 0}, ValueCase{U32, 70000, S16, 32767},
                      ValueCase{U32, 5, S8, 5}, ValueCase{F32, 5e9, U32, 4294967295.0},
                      ValueCase{F32, 3e9, S32, 2147483647.0}, ValueCase{U16, 300, U8, 255},
                      ValueCase{S8, -7, U8, 0}, ValueCase{U8, 255, S8, 127}, ValueCase{S32, -70000, S16, -32768},
                      ValueCase{S32, 70000, U16, 65535}, ValueCase{U32, 4294967295.0, S32, 2147483647.0},
                      ValueCase{U32, 4294967295.0, F32, 4294967296.0}, ValueCase{S16, -5, F32, -5},
                      ValueCase{F32, -1e10, S32, -2147483648.0}, ValueCase{F32, 255.9, U8, 255},
                      ValueCase{F32, 300.0, U16, 65535}, ValueCase{F32, -0.5, U16, 0}, ValueCase{F32, NaN, U8, 0},
                      ValueCase{F32, NaN, S32, 0}));

// Every one of the 49 kernels keeps a value that fits both formats; float
// to 16-bit unsigned scales it by 256.
TEST(SampleConversion, EveryKernelKeepsAFittingValue)
{
    // 7 x 7 = 49 source and destination pairs, the same as itself included.
    for (int from = U8; from <= F32; ++from)
        for (int to = U8; to <= F32; ++to) {
            // 5 fits every format; only F32 to U16 scales, giving 1280.
            const double expected = from == F32 && to == U16 ? 5.0 * 256.0 : 5.0;
            EXPECT_EQ(ConvertOne(Code(from), 5.0, Code(to)), expected) << from << " -> " << to;
        }
}

TEST(SampleConversion, FloatToFloatCopiesTheBits)
{
    const test_raster source = Raster(F32, 1, 1, 1);
    const test_raster destination = Raster(F32, 1, 1, 1);
    // Compared with memcmp because NaN never equals itself, and a conversion by value could change
    // the bits of a NaN.
    const std::uint32_t payload_nan = 0x7FC01234u;
    std::memcpy(source.at(0, 0, 0), &payload_nan, 4);
    ASSERT_TRUE(qxapi::ConvertSampleData(source.desc, destination.desc));
    EXPECT_EQ(std::memcmp(destination.at(0, 0, 0), &payload_nan, 4), 0);
}

// Interleaved, planar and padded sources of the same values give the same
// packed result, for a converting and a copying kernel.
TEST(SampleConversion, EveryLayoutGivesTheSamePackedResult)
{
    constexpr int W = 5, H = 3, C = 3;
    // U16 to F32 converts; S32 to S32 copies. The destination is always interleaved, so all three
    // source layouts must give the same packed bytes.
    for (const auto& [from, to] : {std::pair{U16, F32}, std::pair{S32, S32}}) {
        std::vector<double> reference;
        for (const layout l : {layout::interleaved, layout::planar, layout::padded}) {
            const test_raster source = Raster(from, W, H, C, l);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    for (int c = 0; c < C; ++c)
                        Write(source, x, y, c, from, 1000.0 * c + 37.0 * y + x - (from == S32 ? 500.0 : 0.0));
            const test_raster destination = Raster(to, W, H, C);
            ASSERT_TRUE(qxapi::ConvertSampleData(source.desc, destination.desc));
            std::vector<double> values;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    for (int c = 0; c < C; ++c)
                        values.push_back(Read(destination, x, y, c, to));
            // The first layout's result becomes the reference for the other two.
            if (reference.empty())
                reference = values;
            EXPECT_EQ(values, reference) << "layout " << static_cast<int>(l);
        }
        // Values are stored in y, x, c order, so (y 1, x 1, c 2) sits at (1 x 5 + 1) x 3 + 2 = 20
        // = 3 (W + 1) + 2, and its value is 2000 + 37 + 1.
        EXPECT_EQ(reference[3 * (W + 1) + 2], 1000.0 * 2 + 37.0 + 1 - (from == S32 ? 500.0 : 0.0));
    }
}

// Pairs without a kernel and descriptors that do not match are refused
// before anything is written.
TEST(SampleConversion, RefusesWhatItCannotConvert)
{
    const test_raster destination = Raster(F32, 2, 2, 1);
    // A known value in the destination; the final check shows that no refused call wrote it.
    Write(destination, 0, 0, 0, F32, 7.0);

    // Each source differs from the destination in one way: width, channel count, a 64-bit or
    // 16-bit sample with encoding 2, or null data.
    const test_raster wider = Raster(U8, 3, 2, 1);
    const test_raster more_channels = Raster(U8, 2, 2, 2);
    const test_raster doubles(2, 2, 1, 64, layout::interleaved, 2);
    const test_raster half_floats(2, 2, 1, 16, layout::interleaved, 2);
    test_raster no_memory = Raster(U8, 2, 2, 1);
    no_memory.desc.data = nullptr;

    const std::vector<const raster_descriptor_t*> sources{&wider.desc, &more_channels.desc, &doubles.desc,
                                                          &half_floats.desc, &no_memory.desc};
    for (const raster_descriptor_t* source : sources)
        EXPECT_FALSE(qxapi::ConvertSampleData(*source, destination.desc));
    // A format without a kernel is refused as the destination as well as the source.
    EXPECT_FALSE(qxapi::ConvertSampleData(Raster(U8, 2, 2, 1).desc, doubles.desc));
    EXPECT_EQ(Read(destination, 0, 0, 0, F32), 7.0);
}

TEST(SampleConversion, FormatCodesAreTheSevenPairsOnly)
{
    for (int code = U8; code <= F32; ++code)
        EXPECT_EQ(qxapi::ExactSampleFormat(Raster(Code(code), 1, 1, 1).desc), code);
    EXPECT_FALSE(qxapi::ExactSampleFormat(test_raster(1, 1, 1, 64, layout::interleaved, 2).desc));
    EXPECT_FALSE(qxapi::ExactSampleFormat(test_raster(1, 1, 1, 64, layout::interleaved, 0).desc));
    EXPECT_FALSE(qxapi::ExactSampleFormat(test_raster(1, 1, 1, 8, layout::interleaved, 3).desc));
}

} // namespace
