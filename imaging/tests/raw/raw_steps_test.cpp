// The steps of the raw pipeline on small hand-made rasters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <vector>

#include <qxapi/IImageManager.h>

#include "qxapi_test/log_capture.h"
#include "base/api_error.h"
#include "references/black_reference.h"
#include "raw/raw_steps.h"
#include "test_support/kernel_form_sweep.h"
#include "test_support/raster_fixture.h"

namespace {

using namespace qxapi;
using test_support::layout;
using test_support::test_raster;

// Six significant digits of c(k) / 1023.
constexpr double TableDigits = 5e-6;
// Float sums and quotients of small integers.
constexpr double StepFloatTolerance = 1e-4;

// Builds the 3-channel, 8-bit interleaved raster that UnpackPairedBytes and ConvertThroughTable
// accept. The 300 dpi resolution lets the unpack test check that resolution reaches the output.
test_raster Raw8(int width, int height)
{
    test_raster r(width, height, 3, 8, layout::interleaved);
    r.desc.resolution = {300.0, 300.0};
    return r;
}

// Descriptor pitches count bits, so each is divided by 8 to get a byte offset. For an interleaved
// 3-channel float raster, pixel_pitch 96 becomes 12 bytes and channel_pitch 32 becomes 4. memcpy
// reads the sample without needing a float-aligned address.
float FloatAt(const raster_descriptor_t& d, int x, int y, int c)
{
    float v;
    std::memcpy(&v, d.data + y * (d.line_pitch / 8) + x * (d.pixel_pitch / 8) + c * (d.channel_pitch / 8), sizeof v);
    return v;
}

// Same bit-to-byte addressing as FloatAt, for 16-bit samples read in the machine's byte order.
std::uint16_t U16At(const raster_descriptor_t& d, int x, int y, int c)
{
    std::uint16_t v;
    std::memcpy(&v, d.data + y * (d.line_pitch / 8) + x * (d.pixel_pitch / 8) + c * (d.channel_pitch / 8), sizeof v);
    return v;
}

// Passes only if f throws IImageManager::Exception with code InvalidData and a message containing
// "expected". Returning normally records a failure, and an exception of any other type propagates
// out of this helper.
template <typename F>
void ExpectInvalidData(F&& f)
{
    try {
        f();
        ADD_FAILURE() << "no exception";
    } catch (const IImageManager::Exception& e) {
        EXPECT_EQ(e.code, InvalidData);
        EXPECT_NE(e.message.find("expected"), std::string::npos) << e.message;
    }
}

} // namespace

TEST(UnpackPairedBytes, HighPartsFromFirstPixelLeftSecondPixelRight)
{
    // Width 10: output pixels 0 and 1 are in the left half, 2 to 4 in the right.
    test_raster raw = Raw8(10, 1);
    // Raw pixel 0 is (200, 0, 255) and pixel 1 is (255, 1, 0). In the left half the first pixel
    // gives the high part: 200·128 + 255/2 rounded down = 25727, and 255·128 + 0/2 = 32640. In the
    // right half the roles swap.
    const unsigned char pair[6] = {200, 0, 255, 255, 1, 0};
    std::memcpy(raw.at(0, 0, 0), pair, 6);
    // Raw pixels 8 and 9 feed output pixel 4, so 255·128 + 200/2 = 32740, 1·128 + 0 = 128 and
    // 0·128 + 255/2 rounded down = 127.
    std::memcpy(raw.at(8, 0, 0), pair, 6);
    // Snapshot of the input bytes, compared at the end to show the call only reads them.
    const std::vector<unsigned char> before = raw.memory;

    const auto unpacked = UnpackPairedBytes(raw.desc);
    const raster_descriptor_t& d = unpacked->get_descriptor();
    EXPECT_EQ(d.size.x, 5);
    EXPECT_EQ(d.bits_per_sample, 16);
    EXPECT_EQ(d.sample_encoding, static_cast<std::uint32_t>(encoding_unsigned));
    EXPECT_EQ(d.resolution.x, 300.0);
    EXPECT_EQ(U16At(d, 0, 0, 0), 25727);
    EXPECT_EQ(U16At(d, 0, 0, 1), 0);
    EXPECT_EQ(U16At(d, 0, 0, 2), 32640);
    EXPECT_EQ(U16At(d, 4, 0, 0), 32740);
    EXPECT_EQ(U16At(d, 4, 0, 1), 128);
    EXPECT_EQ(U16At(d, 4, 0, 2), 127);
    EXPECT_EQ(raw.memory, before) << "the caller's raw is only read";
}

TEST(UnpackPairedBytes, RefusesAnythingButPacked8BitRGB)
{
    // Each raster breaks one precondition: 16-bit samples, four channels, padded pixels that are
    // not packed, and a width of 1 that leaves no second pixel to pair with.
    test_raster sixteen(8, 2, 3, 16, layout::interleaved);
    test_raster four(8, 2, 4, 8, layout::interleaved);
    test_raster padded(8, 2, 3, 8, layout::padded);
    test_raster narrow = Raw8(1, 2);
    for (const test_raster* r : {&sixteen, &four, &padded, &narrow})
        ExpectInvalidData([&] { UnpackPairedBytes(r->desc); });
}

TEST(InputTable, ListedCodesAndTheDefaultScale)
{
    // c(k) of the camera's code curve at a few listed places.
    const struct {
        int k;
        double c;
    } listed[] = {{0, 0.0},     {72, 72.0},    {73, 73.5},    {128, 238.5},
                  {150, 333.0}, {184, 511.5}, {200, 609.0}, {255, 1017.5}};
    for (const auto& e : listed) {
        // The tolerance is relative, TableDigits times the expected value, so entry 0 must be
        // exactly 0. The scaled table's bound TableDigits·c is 1023/255, about four times looser
        // relative to its value c·255/1023.
        EXPECT_NEAR(InverseGammaTable[e.k], e.c / 1023.0, TableDigits * e.c / 1023.0) << e.k;
        EXPECT_NEAR(DefaultInputTable()[e.k], e.c / 1023.0 * 255.0, TableDigits * e.c) << e.k;
    }
    // 511.5 is exactly half of 1023, so entry 184 must equal 0.5 with no tolerance at all.
    EXPECT_EQ(InverseGammaTable[184], 0.5f);
    // Strictly increasing: no two codes may map to the same value.
    for (int k = 1; k < 256; ++k)
        EXPECT_LT(InverseGammaTable[k - 1], InverseGammaTable[k]) << k;
}

TEST(InputTable, ConvertsEveryByteThroughTheTable)
{
    test_raster raw = Raw8(4, 2);
    // Codes 60c + 10x + y run from 0 to 151 and differ at every sample position, so each output
    // names a single input byte.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 3; ++c)
                *raw.at(x, y, c) = static_cast<unsigned char>(60 * c + 10 * x + y);
    // Set so the converted image can be checked for reporting the same channel_org.
    raw.desc.channel_org = org_multichannel;

    // An entry of 1000 + k makes each output value reveal the code it was looked up with, so a
    // wrong index shows directly.
    std::vector<float> table(256);
    for (int k = 0; k < 256; ++k)
        table[k] = 1000.0f + k;
    const auto own = ConvertThroughTable(raw.desc, table.data());
    // A null table selects DefaultInputTable, which is compared entry for entry below.
    const auto standard = ConvertThroughTable(raw.desc, nullptr);
    EXPECT_EQ(own->get_descriptor().channel_org, static_cast<std::uint32_t>(org_multichannel));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 3; ++c) {
                const int code = 60 * c + 10 * x + y;
                EXPECT_EQ(FloatAt(own->get_descriptor(), x, y, c), 1000.0f + code);
                EXPECT_EQ(FloatAt(standard->get_descriptor(), x, y, c), DefaultInputTable()[code]);
            }

    // 16-bit input is refused with InvalidData even when the default table is asked for.
    test_raster sixteen(4, 2, 3, 16, layout::interleaved);
    ExpectInvalidData([&] { ConvertThroughTable(sixteen.desc, nullptr); });
}

// One BinRows configuration: the source's sample format, layout and channel count, the scale
// applied to each bin's mean, and maxRows, the number of leading rows of a bin that are averaged.
struct BinCase {
    const char* name;
    int bits;
    std::uint32_t encoding;
    layout l;
    int channels;
    double scale;
    int maxRows;
};

// Lets gtest print a case by its name in failure messages instead of its raw bytes.
void PrintTo(const BinCase& p, std::ostream* os)
{
    *os << p.name;
}

class BinRowsCases : public testing::TestWithParam<BinCase> {};

// Sample (x, y, c) holds 10 y + x + 3 c (times 100 for 16 bits); bins of
// three rows; the seventh row belongs to no bin.
TEST_P(BinRowsCases, AveragesOrSubsamplesEveryBin)
{
    const BinCase& p = GetParam();
    const int width = 5;
    const int rows = 7;
    const int t = 3;
    test_raster raw(width, rows, p.channels, p.bits, p.l, p.encoding);
    // 16-bit values are multiplied by 100 so the 1/256 and 1/128 scales act on numbers above a
    // byte. The largest, (60 + 4 + 6)·100 = 7000, still fits a signed 16-bit sample.
    const double unit = p.bits == 16 ? 100.0 : 1.0;
    auto value = [&](int x, int y, int c) { return (10.0 * y + x + 3.0 * c) * unit; };
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < p.channels; ++c) {
                const double v = value(x, y, c);
                if (p.bits == 8) {
                    *raw.at(x, y, c) = static_cast<unsigned char>(v);
                } else if (p.bits == 16) {
                    const auto s = static_cast<std::uint16_t>(v);
                    std::memcpy(raw.at(x, y, c), &s, 2);
                } else {
                    const auto f = static_cast<float>(v);
                    std::memcpy(raw.at(x, y, c), &f, 4);
                }
            }
    // The vertical 300 dpi is t times the binned image's 100, matching bins of three rows.
    raw.desc.resolution = {100.0, 300.0};

    const auto binned = CreateFloatImage(width, rows / t, 100.0, 100.0, org_rgb);
    BinRows(raw.desc, t, binned->get_descriptor(), p.scale, p.maxRows);
    // With maxRows below t only the first maxRows rows of a bin count. BytesSubsampled at bin 1, x
    // 2, channel 1 gives 30 + 2 + 3 = 35 rather than the mean 45 of 35, 45 and 55.
    const int n = std::min(t, p.maxRows);
    for (int i = 0; i < rows / t; ++i)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                // A one-channel source fills all three output channels from its channel 0.
                const int source_channel = c < p.channels ? c : 0;
                double sum = 0.0;
                for (int r = 0; r < n; ++r)
                    sum += value(x, i * t + r, source_channel);
                // For example, Unsigned16 at bin 0, x 0, channel 0 expects (0 + 1000 +
                // 2000)·(1/256)/3 = 3.90625.
                EXPECT_NEAR(FloatAt(binned->get_descriptor(), x, i, c), sum * p.scale / n, StepFloatTolerance)
                    << x << " " << i << " " << c;
            }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BinRowsCases,
    testing::Values(BinCase{"Bytes", 8, encoding_unsigned, layout::interleaved, 3, 1.0, 1000000},
                    BinCase{"BytesSubsampled", 8, encoding_unsigned, layout::interleaved, 3, 1.0, 1},
                    BinCase{"BytesPadded", 8, encoding_unsigned, layout::padded, 3, 1.0, 1000000},
                    BinCase{"BytesPlanarOneChannel", 8, encoding_unsigned, layout::planar, 1, 1.0, 2},
                    BinCase{"Unsigned16", 16, encoding_unsigned, layout::interleaved, 3, 1.0 / 256, 1000000},
                    BinCase{"Signed16", 16, encoding_signed, layout::padded, 3, 1.0 / 128, 1000000},
                    BinCase{"Float", 32, encoding_float, layout::planar, 3, 1.0, 1000000}),
    [](const testing::TestParamInfo<BinCase>& info) { return std::string(info.param.name); });

TEST(BinRows, FullScaleSamples)
{
    // 65535 x 1/256 = 255.996...; a 15-bit 32767 x 1/128 = 255.992...: both exact in float.
    test_raster raw(2, 1, 3, 16, layout::interleaved);
    // Pixel 0 holds the unsigned maximum in every channel and pixel 1 the largest positive signed
    // 16-bit value; each check reads the pixel meant for its scale.
    const std::uint16_t samples[6] = {65535, 65535, 65535, 32767, 32767, 32767};
    std::memcpy(raw.memory.data(), samples, sizeof samples);
    raw.desc.resolution = {1.0, 1.0};
    const auto binned = CreateFloatImage(2, 1, 1.0, 1.0, org_rgb);
    BinRows(raw.desc, 1, binned->get_descriptor(), 1.0 / 256, 1000000);
    EXPECT_EQ(FloatAt(binned->get_descriptor(), 0, 0, 0), 65535.0f / 256.0f);
    BinRows(raw.desc, 1, binned->get_descriptor(), 1.0 / 128, 1000000);
    EXPECT_EQ(FloatAt(binned->get_descriptor(), 1, 0, 2), 32767.0f / 128.0f);
}

// Binning with the dark row against the plain formula, bit for bit: float
// sums in row order, (float)(sum * scale / n) in double, less the dark
// value in float. Rows of 2500 pixels of random samples.
struct ExactBinCase {
    int bits;
    std::uint32_t encoding;
    int t;
    int maxRows;
    double scale;
};

// Instantiated over each_kernel_form(), so the body runs once for each of its values, named by
// kernel_form_name.
class BinRowsForms : public test_support::in_each_kernel_form {};

TEST_P(BinRowsForms, BitsOfThePlainFormulaWithTheDarkRow)
{
    // The cases cover one-row bins, 64-row bins, subsampling (bins of 4 using 2 rows, bins of 5
    // using 1), both 16-bit encodings, and a scale of 0.3, which is not a power of two, so the
    // double product rounds.
    const ExactBinCase cases[] = {
        {8, encoding_unsigned, 1, 1000000, 1.0},      {8, encoding_unsigned, 2, 1000000, 1.0},
        {8, encoding_unsigned, 3, 1000000, 1.0},      {8, encoding_unsigned, 4, 2, 1.0},
        {8, encoding_unsigned, 64, 1000000, 1.0},     {8, encoding_unsigned, 5, 1, 1.0},
        {16, encoding_unsigned, 1, 1000000, 1.0 / 256}, {16, encoding_unsigned, 8, 1000000, 1.0 / 256},
        {16, encoding_signed, 2, 1000000, 1.0 / 128}, {16, encoding_signed, 1, 1000000, 0.3},
        {32, encoding_float, 2, 1000000, 1.0},
    };
    const int width = 2500;
    const int bins = 3;
    // A fixed seed gives the same rows and dark values on every run, so a reported bit mismatch
    // can be reproduced.
    std::mt19937 random(35);
    std::uniform_real_distribution<float> level(-40.0f, 40.0f);
    // One dark value per column and channel, indexed x·3 + c and shared by every case.
    std::vector<float> dark(static_cast<std::size_t>(width) * 3);
    for (float& d : dark)
        d = level(random);
    for (const ExactBinCase& p : cases) {
        SCOPED_TRACE(testing::Message() << p.bits << " bits, t " << p.t << ", maxRows " << p.maxRows);
        test_raster raw(width, bins * p.t, 3, p.bits, layout::interleaved, p.encoding);
        // Float rows get values within ±280. Integer rows get random bytes, which reach every
        // 8-bit code and, through both bytes of a 16-bit sample, the full range of either 16-bit
        // encoding.
        if (p.bits == 32)
            for (std::size_t i = 0; i < raw.memory.size(); i += 4) {
                const float f = level(random) * 7.0f;
                std::memcpy(&raw.memory[i], &f, 4);
            }
        else
            for (unsigned char& b : raw.memory)
                b = static_cast<unsigned char>(random());
        const auto sample = [&](int x, int y, int c) -> float {
            if (p.bits == 8)
                return *raw.at(x, y, c);
            if (p.bits == 16) {
                std::uint16_t u;
                std::memcpy(&u, raw.at(x, y, c), 2);
                // Signed samples reinterpret the same two bytes as int16_t, so 0xFFFF reads as −1.
                return p.encoding == encoding_signed ? static_cast<float>(static_cast<std::int16_t>(u))
                                                     : static_cast<float>(u);
            }
            float f;
            std::memcpy(&f, raw.at(x, y, c), 4);
            return f;
        };
        const auto binned = CreateFloatImage(width, bins, 1.0, 1.0, org_rgb);
        BinRows(raw.desc, p.t, binned->get_descriptor(), p.scale, p.maxRows, &dark);
        const int n = std::min(p.t, p.maxRows);
        int wrong = 0;
        for (int i = 0; i < bins; ++i)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c) {
                    // Summed in float and in row order, as the plain formula does; a double sum or
                    // another order could change the last bit.
                    float sum = 0.0f;
                    for (int r = 0; r < n; ++r)
                        sum += sample(x, i * p.t + r, c);
                    const float expected = static_cast<float>(static_cast<double>(sum) * p.scale / n) -
                                           dark[static_cast<std::size_t>(x) * 3 + c];
                    const float got = FloatAt(binned->get_descriptor(), x, i, c);
                    // memcmp compares bit patterns, so 0.0 against −0.0 counts as wrong. Only the
                    // first three mismatches of each case are reported.
                    if (std::memcmp(&got, &expected, sizeof got) != 0 && ++wrong <= 3)
                        ADD_FAILURE() << "x " << x << " bin " << i << " c " << c << ": " << got << " != " << expected;
                }
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, BinRowsForms, test_support::each_kernel_form(), test_support::kernel_form_name);

TEST(DarkCorrection, SubtractsEachChannelsRow)
{
    // Reference rows 1..6, 2 columns: (1, 2), (3, 4), (5, 6).
    test_raster frame(2, 1, 3, 32, layout::interleaved, encoding_float);
    // Interleaved, so pixel 0 is (1, 3, 5) and pixel 1 is (2, 4, 6): channel c at column x holds
    // 2c + x + 1.
    const float values[6] = {1, 3, 5, 2, 4, 6};
    std::memcpy(frame.memory.data(), values, sizeof values);
    auto black = MakeBlackReference("dark");
    ASSERT_TRUE(black->CreateFromImage(frame.desc, false));

    // Both image rows lose the same single reference row, in both layouts. Channel 2 at x 1
    // becomes 100 − 6 = 94.
    for (layout l : {layout::interleaved, layout::planar}) {
        test_raster image(2, 2, 3, 32, l, encoding_float);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                for (int c = 0; c < 3; ++c) {
                    const float v = 100.0f;
                    std::memcpy(image.at(x, y, c), &v, 4);
                }
        ApplyDarkCorrection(image.desc, black.get());
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                for (int c = 0; c < 3; ++c)
                    EXPECT_EQ(FloatAt(image.desc, x, y, c), 100.0f - (2 * c + x + 1));
    }
}

TEST(DarkCorrection, MismatchedReferenceChangesNothing)
{
    // Captures log output so the messages that explain a skipped correction can be checked.
    test_log::Capture log;
    test_raster frame(2, 1, 3, 32, layout::interleaved, encoding_float);
    auto narrow = MakeBlackReference("narrow");
    ASSERT_TRUE(narrow->CreateFromImage(frame.desc, false));

    // Three pixels wide against the two-column reference.
    test_raster image(3, 2, 3, 32, layout::interleaved, encoding_float, 3, 0x42);
    const std::vector<unsigned char> before = image.memory;
    ApplyDarkCorrection(image.desc, narrow.get());
    // Not a single byte may be written when the correction is skipped.
    EXPECT_EQ(image.memory, before);
    EXPECT_TRUE(log.Contains("black reference narrower than the image, no dark correction"));

    // The four-channel image is also wider than the reference; the test still requires the
    // channel-count message for it.
    test_raster four(3, 2, 4, 32, layout::interleaved, encoding_float, 3, 0x42);
    const std::vector<unsigned char> four_before = four.memory;
    ApplyDarkCorrection(four.desc, narrow.get());
    EXPECT_EQ(four.memory, four_before);
    EXPECT_TRUE(log.Contains("number of channels mismatch between image and dark image"));
}

// The gamma step against std::pow in double precision: the same float, or
// (at a rounding tie of the two double results) the neighbouring one.
constexpr int GammaUlps = 1;

// Distance from b in units of the float spacing just above |b|: with b = 1 the spacing is 2^-23,
// so a = 1 + 2^-23 gives 1. Equal values, including equal infinities, and two NaNs give 0; a
// single NaN makes the result NaN, which fails ASSERT_LE.
float UlpsApart(float a, float b)
{
    if (a == b || (std::isnan(a) && std::isnan(b)))
        return 0.0f;
    return std::fabs(a - b) / (std::nextafter(std::fabs(b), INFINITY) - std::fabs(b));
}

class GammaForms : public test_support::in_each_kernel_form {};

TEST_P(GammaForms, PowerOnTheEightBitScale)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Samples across the scale plus the special ones: negative, zero, NaN,
    // infinite, subnormal, beyond 256.
    std::vector<float> samples = {128.0f, -3.0f, 0.0f, -0.0f, 256.0f, nan, inf, 1e-40f, 17.25f, 1000.0f, 255.99f};
    // 30000 evenly spaced samples from 0.001 to about 255.992 cover the whole 8-bit scale.
    for (int i = 0; i < 30000; ++i)
        samples.push_back(256.0f * static_cast<float>(i) / 30000.0f + 1e-3f);
    // Padded to whole 3-channel pixels: 11 listed samples plus 30000 needs one extra sample,
    // giving 10004 pixels.
    while (samples.size() % 3 != 0)
        samples.push_back(1.0f);
    const int pixels = static_cast<int>(samples.size() / 3);

    // Gamma 0 maps every non-negative input to 256, since pow(x, 0) is 1 even for x 0. Negative
    // gammas turn 0 into infinity.
    for (double gamma : {2.0, 0.45, 1.0 / 2.2, 3.9, -1.5, 0.0, 4.5}) {
        test_raster image(pixels, 1, 3, 32, layout::interleaved, encoding_float);
        std::memcpy(image.memory.data(), samples.data(), samples.size() * sizeof(float));
        ApplyGamma(image.desc, gamma);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const float in = samples[i];
            // NaN and negative inputs are clamped to 0 before the power, so −3 yields 0 at any
            // positive gamma.
            const double v = std::isnan(in) || in < 0 ? 0.0 : in;
            // The power is taken in double and rounded once to float: 1000 at gamma 2 gives
            // 256·(1000/256)² = 3906.25, beyond the 8-bit scale.
            const float expected = static_cast<float>(256.0 * std::pow(v / 256.0, gamma));
            const float got = FloatAt(image.desc, static_cast<int>(i / 3), 0, static_cast<int>(i % 3));
            ASSERT_LE(UlpsApart(got, expected), GammaUlps) << "gamma " << gamma << " sample " << in;
        }
    }
    // Rows of packed pixels, planes, and padded pixels (sample by sample):
    // the same bits in every layout, on rows of several chunks.
    const int width = 1500;
    const int height = 7;
    for (double gamma : {2.2, 1.0 / 2.2, -0.7}) {
        std::vector<std::vector<float>> results;
        for (layout l : {layout::padded, layout::interleaved, layout::planar}) {
            test_raster image(width, height, 3, 32, l, encoding_float);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    for (int c = 0; c < 3; ++c) {
                        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3 + c;
                        std::memcpy(image.at(x, y, c), &samples[i % samples.size()], 4);
                    }
            ApplyGamma(image.desc, gamma);
            std::vector<float>& out = results.emplace_back();
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    for (int c = 0; c < 3; ++c)
                        out.push_back(FloatAt(image.desc, x, y, c));
        }
        // Each layout must match the padded result bit for bit.
        for (std::size_t k = 1; k < results.size(); ++k)
            ASSERT_EQ(std::memcmp(results[k].data(), results[0].data(), results[0].size() * sizeof(float)), 0)
                << "gamma " << gamma << " layout " << k;
    }
    // 128 at gamma 2 is 64; -3 is 0; 0 at a negative gamma is infinite.
    test_raster probe(1, 1, 3, 32, layout::interleaved, encoding_float);
    const float in[3] = {128.0f, -3.0f, 0.0f};
    std::memcpy(probe.memory.data(), in, sizeof in);
    ApplyGamma(probe.desc, 2.0);
    EXPECT_EQ(FloatAt(probe.desc, 0, 0, 0), 64.0f);
    EXPECT_EQ(FloatAt(probe.desc, 0, 0, 1), 0.0f);
    // Applied to the gamma 2 output, where channel 2 is still 0, so 0 raised to −1 must be
    // infinite.
    ApplyGamma(probe.desc, -1.0);
    EXPECT_TRUE(std::isinf(FloatAt(probe.desc, 0, 0, 2)));
}

INSTANTIATE_TEST_SUITE_P(Forms, GammaForms, test_support::each_kernel_form(), test_support::kernel_form_name);
