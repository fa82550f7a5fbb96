// CRig::CreateMultichannel: rectification of channel images, the
// configuration it reads and writes, autocrop, flips and refused inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "qxapi_test/log_capture.h"
#include "qxapi_test/test_rig.h"
#include "base/config_store.h"
#include "store/image_store.h"
#include "rectify/rig.h"
#include "references/white_reference.h"

namespace {

constexpr float FloatTolerance = 1e-3f; // values below ~1000, weights rounded to float
// Rectified and the inside tests below treat Width - 1 and Height - 1 as the first coordinates
// outside the sampleable range, so these two constants shape every expected value.
constexpr int Width = 20;
constexpr int Height = 10;

// Channel k holds 50 k + 3 x + 10 y: linear in the position, so a bilinear
// sample at (sx, sy) holds the same function of (sx, sy).
double Code(int k, double x, double y) { return 50.0 * k + 3.0 * x + 10.0 * y; }

// Builds a single-channel image of the given depth with packed rows. The pitches are in bits
// (pixel pitch bits, line pitch bits * width), which is why At and the fill loops divide them by 8
// or index y * width + x directly.
qxapi::ChannelImage NewChannel(int width, int height, int bits, std::uint32_t encoding)
{
    raster_descriptor_t d;
    d.size = {width, height};
    d.resolution = {600.0, 600.0};
    d.channels = 1;
    d.bits_per_sample = bits;
    d.sample_encoding = encoding;
    d.channel_pitch = bits;
    d.pixel_pitch = bits;
    d.line_pitch = bits * width;
    d.channel_org = org_rgb;
    return qxapi::ChannelImage(new image_t(d));
}

// Channel k holds Code(k, x, y) at row-major index y * width + x, which matches the packed line
// pitch NewChannel sets. Example: channel 2 at (4, 1) holds 100 + 12 + 10 = 122.
qxapi::ChannelImages CodedFloatChannels(int n, int width = Width, int height = Height)
{
    qxapi::ChannelImages channels;
    for (int k = 0; k < n; ++k) {
        qxapi::ChannelImage c = NewChannel(width, height, 32, encoding_float);
        const raster_descriptor_t& d = c->get_descriptor();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                reinterpret_cast<float*>(d.data)[y * width + x] = static_cast<float>(Code(k, x, y));
        channels.push_back(c);
    }
    return channels;
}

// Pitches are stored in bits, so each is divided by 8 to get a byte offset. memcpy reads the
// sample without an aliasing or alignment assumption. Example: in a 12-channel float result with
// Width 20 the line is 7680 bits (960 bytes) and a pixel 384 bits (48 bytes), so (1, 2) of channel
// 0 starts at byte 2 * 960 + 48 = 1968.
template <typename T>
T At(const raster_descriptor_t& d, int x, int y, int c)
{
    T v;
    std::memcpy(&v, d.data + y * (d.line_pitch / 8) + x * (d.pixel_pitch / 8) + c * (d.channel_pitch / 8), sizeof v);
    return v;
}

// The value of rectified (j, i) of channel k for constant (dx, dy), 0 where
// the source neighbourhood is left (the result is cleared first).
double Rectified(int k, int j, int i, double dx, double dy)
{
    // Rectified pixel (j, i) samples the source at (j + dx, i + dy).
    const double sx = j + dx;
    const double sy = i + dy;
    // The open bounds accept positions just below 0 but not the last column or row, because a
    // bilinear sample there would need a neighbour beyond the edge. The negated form also sends
    // NaN positions to 0. Example: j = 19 with dx 0 gives sx 19, which is not below 19, so the
    // expected value is 0.
    if (!(sx > -1.0 && sx < Width - 1 && sy > -1.0 && sy < Height - 1))
        return 0.0;
    // Code is linear, so the bilinear result equals Code at the fractional position. Example:
    // channel 1 at (2.25, 3.5) is 50 + 6.75 + 35 = 91.75.
    return Code(k, sx, sy);
}

// dx cycles -0.5, -0.25, 0, 0.25, 0.5 with period 5, and dy cycles 0.5, 0.25, 0 with period 3.
// Channels 0 to 11 therefore all get different (dx, dy) pairs, mixing negative, zero and positive
// shifts.
double DxOf(int k) { return 0.25 * (k % 5) - 0.5; }
double DyOf(int k) { return 0.5 - 0.25 * (k % 3); }

std::vector<qxapi::WarpTable> PerChannelTables(int n)
{
    std::vector<qxapi::WarpTable> tables;
    for (int k = 0; k < n; ++k)
        tables.push_back(test_rig::ConstantTable(Width, DxOf(k), DyOf(k)));
    return tables;
}

TEST(CreateMultichannel, RectifiesEveryChannelIntoOneClearedImage)
{
    // Twelve channels, each with its own constant table of Width entries.
    auto rig = test_rig::MakeTestRig(PerChannelTables(12), {Width, Height});
    std::shared_ptr<image_t> result;
    // The result comes back both through the reference argument and as the return value, and the
    // two must be the same image.
    const auto returned = rig->CreateMultichannel(result, CodedFloatChannels(12), nullptr);

    ASSERT_TRUE(result);
    EXPECT_EQ(returned, result);
    const raster_descriptor_t& d = result->get_descriptor();
    EXPECT_EQ(d.size.x, Width);
    EXPECT_EQ(d.size.y, Height);
    EXPECT_EQ(d.channels, 12);
    EXPECT_EQ(d.bits_per_sample, 32);
    EXPECT_EQ(d.sample_encoding, encoding_float);
    // The output is interleaved: twelve 32-bit samples per pixel make a 384-bit pixel and a
    // 7680-bit line.
    EXPECT_EQ(d.channel_org, org_multichannel);
    EXPECT_EQ(d.pixel_pitch, 12 * 32);
    EXPECT_EQ(d.line_pitch, 12 * 32 * Width);
    // The resolution comes from the channel images, which NewChannel sets to 600.
    EXPECT_EQ(d.resolution.x, 600.0);
    for (int k = 0; k < 12; ++k)
        for (int i = 0; i < Height; ++i)
            for (int j = 0; j < Width; ++j)
                ASSERT_NEAR(At<float>(d, j, i, k), Rectified(k, j, i, DxOf(k), DyOf(k)), FloatTolerance)
                    << "channel " << k << " at " << j << "," << i;
}

TEST(CreateMultichannel, TallImagesSpanSeveralBands)
{
    // Heights around multiples of the internal band height, and 16 channels.
    for (const int height : {1, 31, 32, 33, 97}) {
        // Every table shifts by half a column and no row. Heights 31 to 33 and 97 straddle
        // multiples of the band height named above.
        auto rig = test_rig::MakeTestRig(test_rig::ConstantTables(16, Width, 0.5, 0.0), {Width, height});
        std::shared_ptr<image_t> result;
        rig->CreateMultichannel(result, CodedFloatChannels(16, Width, height), nullptr);
        ASSERT_TRUE(result) << height;
        const raster_descriptor_t& d = result->get_descriptor();
        for (int k = 0; k < 16; ++k)
            for (int i = 0; i < height; ++i)
                for (int j = 0; j < Width; ++j) {
                    const double dx = k == 7 ? 0.0 : 0.5;
                    // With dy 0 the last row has no row below it. With height 1 every pixel is
                    // therefore expected to be 0.
                    const bool inside = j + dx < Width - 1 && i < height - 1;
                    ASSERT_NEAR(At<float>(d, j, i, k), inside ? Code(k, j + dx, i) : 0.0, FloatTolerance)
                        << "height " << height << " channel " << k << " at " << j << "," << i;
                }
    }
}

TEST(CreateMultichannel, ColumnShiftsHoldInEveryBand)
{
    // Displacements that differ from column to column and from channel to
    // channel, rows shifted up and down (the first row of some columns
    // extrapolated), over several bands of rows.
    constexpr int Tall = 97;
    // dx takes -0.75, -0.25, 0.25 or 0.75 as (j + k) mod 4. dy takes -1.3, -0.6, 0.1, 0.8 or 1.5
    // as (3j + k) mod 5. Neighbouring columns of one channel thus read from different rows. With
    // dy -0.6, row 0 reads sy -0.6, which still counts as inside; with dy -1.3 it reads -1.3,
    // which is outside.
    const auto dx = [](int k, int j) { return 0.5 * ((j + k) % 4) - 0.75; };
    const auto dy = [](int k, int j) { return 0.7 * ((j * 3 + k) % 5) - 1.3; };
    // Table k gets one displacement per column, Width entries in all, in column order.
    std::vector<qxapi::WarpTable> tables(12);
    for (int k = 0; k < 12; ++k)
        for (int j = 0; j < Width; ++j)
            tables[static_cast<std::size_t>(k)].push_back({dx(k, j), dy(k, j)});
    auto rig = test_rig::MakeTestRig(tables, {Width, Tall});
    std::shared_ptr<image_t> result;
    rig->CreateMultichannel(result, CodedFloatChannels(12, Width, Tall), nullptr);
    ASSERT_TRUE(result);
    const raster_descriptor_t& d = result->get_descriptor();
    for (int k = 0; k < 12; ++k)
        for (int i = 0; i < Tall; ++i)
            for (int j = 0; j < Width; ++j) {
                const double sx = j + dx(k, j);
                const double sy = i + dy(k, j);
                const bool inside = sx > -1.0 && sx < Width - 1 && sy > -1.0 && sy < Tall - 1;
                ASSERT_NEAR(At<float>(d, j, i, k), inside ? Code(k, sx, sy) : 0.0, FloatTolerance)
                    << "channel " << k << " at " << j << "," << i;
            }
}

TEST(CreateMultichannel, EightBitChannelsStayEightBit)
{
    qxapi::ChannelImages channels;
    for (int k = 0; k < 6; ++k) {
        // Unsigned 8-bit samples, one byte each. Halving keeps Code within a byte: channel 5 at
        // (19, 9) is 250 + 57 + 90 = 397, stored as 198.
        qxapi::ChannelImage c = NewChannel(Width, Height, 8, encoding_unsigned);
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                c->get_descriptor().data[y * Width + x] = static_cast<std::uint8_t>(Code(k, x, y) / 2);
        channels.push_back(c);
    }
    auto rig = test_rig::MakeTestRig(test_rig::ConstantTables(6, Width, 0.0, 0.0), {Width, Height});
    std::shared_ptr<image_t> result;
    rig->CreateMultichannel(result, channels, nullptr);

    ASSERT_TRUE(result);
    const raster_descriptor_t& d = result->get_descriptor();
    // The result keeps the input depth of 8 bits and is not widened to float.
    EXPECT_EQ(d.bits_per_sample, 8);
    EXPECT_EQ(d.channels, 6);
    for (int k = 0; k < 6; ++k)
        for (int i = 0; i < Height; ++i)
            for (int j = 0; j < Width; ++j) {
                // With zero shifts only the last column and the last row lie outside the open
                // bounds and are cleared. Every other byte must come through exactly.
                const bool inside = j < Width - 1 && i < Height - 1;
                EXPECT_EQ(At<std::uint8_t>(d, j, i, k),
                          inside ? static_cast<std::uint8_t>(Code(k, j, i) / 2) : std::uint8_t{0});
            }
}

TEST(CreateMultichannel, WarpCountMismatchGivesEmptyResult)
{
    test_log::Capture log;
    // Eleven tables for twelve channels.
    auto rig = test_rig::MakeTestRig(test_rig::ConstantTables(11, Width, 0.0, 0.0), {Width, Height});
    std::shared_ptr<image_t> result = CodedFloatChannels(1).front(); // replaced by the empty result
    // A mismatch must also drop the image already held in result, so no earlier image is left in
    // the out parameter.
    const auto returned = rig->CreateMultichannel(result, CodedFloatChannels(12), nullptr);
    EXPECT_FALSE(result);
    EXPECT_FALSE(returned);
    EXPECT_TRUE(log.Contains("number of warps mismatch"));
}

TEST(CreateMultichannel, UnsupportedInputsGiveEmptyResultAndLogLine)
{
    test_log::Capture log;
    qxapi::ChannelImages with_null = CodedFloatChannels(12);
    with_null[4].reset();
    qxapi::ChannelImages mixed_sizes = CodedFloatChannels(12);
    // Channel 3 has one more row than the others.
    mixed_sizes[3] = CodedFloatChannels(1, Width, Height + 1).front();
    qxapi::ChannelImages shorts;
    // All twelve channels agree here, and 16-bit unsigned samples are still refused, unlike the
    // 8-bit and 32-bit float cases above.
    for (int k = 0; k < 12; ++k)
        shorts.push_back(NewChannel(Width, Height, 16, encoding_unsigned));
    qxapi::ChannelImages mixed_formats = CodedFloatChannels(12);
    mixed_formats[11] = NewChannel(Width, Height, 8, encoding_unsigned);

    // Apart from the named input, each row pairs channels and tables that match in count and
    // length. Seventeen channels are refused while sixteen are accepted in
    // TallImagesSpanSeveralBands.
    const struct {
        const char* what;
        qxapi::ChannelImages channels;
        std::vector<qxapi::WarpTable> tables;
    } refused[] = {
        {"17 channels", CodedFloatChannels(17), test_rig::ConstantTables(17, Width, 0.0, 0.0)},
        {"short tables", CodedFloatChannels(12), test_rig::ConstantTables(12, Width - 1, 0.0, 0.0)},
        {"16-bit channels", shorts, test_rig::ConstantTables(12, Width, 0.0, 0.0)},
        {"mixed sizes", mixed_sizes, test_rig::ConstantTables(12, Width, 0.0, 0.0)},
        {"mixed formats", mixed_formats, test_rig::ConstantTables(12, Width, 0.0, 0.0)},
        {"missing channel", with_null, test_rig::ConstantTables(12, Width, 0.0, 0.0)},
        {"no channels", {}, {}},
    };
    for (const auto& r : refused) {
        auto rig = test_rig::MakeTestRig(r.tables, {Width, Height});
        std::shared_ptr<image_t> result;
        EXPECT_FALSE(rig->CreateMultichannel(result, r.channels, nullptr)) << r.what;
        EXPECT_FALSE(result) << r.what;
    }
    // Every refusal must log one line starting with "rectification: "; rfind(prefix, 0) == 0 is
    // the prefix test. Seven refusals give seven lines.
    int lines = 0;
    for (const std::string& line : log.Lines())
        lines += line.rfind("rectification: ", 0) == 0;
    EXPECT_EQ(lines, 7);
}

TEST(CreateMultichannel, SyncPositionIsCopiedWhenPositive)
{
    // syncpos is copied to lastpos only when it is positive: -1 and 0 leave the 5.0 written before
    // each run, and 12.5 is kept with its fraction. The unset case comes first, before any case
    // sets the key, and gives the default 1.0.
    const struct {
        const char* syncpos; // null: not set (default 1.0)
        double lastpos;
    } cases[] = {{nullptr, 1.0}, {"812", 812.0}, {"-1", 5.0}, {"0", 5.0}, {"12.5", 12.5}};
    auto rig = test_rig::MakeTestRig(test_rig::ConstantTables(3, Width, 0.0, 0.0), {Width, Height});
    for (const auto& c : cases) {
        // lastpos is reset before each run so the value from a previous case cannot pass for a
        // copy.
        qxapi::SetConfigDouble("lastpos", 5.0);
        if (c.syncpos)
            qxapi::SetConfigString("syncpos", c.syncpos);
        std::shared_ptr<image_t> result;
        rig->CreateMultichannel(result, CodedFloatChannels(3), nullptr);
        EXPECT_EQ(qxapi::GetConfigDouble("lastpos", -99.0), c.lastpos) << (c.syncpos ? c.syncpos : "default");
    }
}

TEST(CreateMultichannel, AutocropKeepsTheNetColumns)
{
    // Channel 0 reads three columns to the left: net columns 3 to 96 of 100.
    constexpr int Wide = 100;
    std::vector<qxapi::WarpTable> tables = test_rig::ConstantTables(12, Wide, 0.0, 0.0);
    // Only table 0 reads three columns to the left, so its first three columns fall outside.
    // GetNetImageRect must report columns 3 to 96.
    tables[0] = test_rig::ConstantTable(Wide, -3.0, 0.0);
    auto rig = test_rig::MakeTestRig(tables, {Wide, Height});
    const libutil::rectt_t<int> net = rig->GetNetImageRect();
    EXPECT_EQ(net.x0, 3);
    EXPECT_EQ(net.x1, 96);

    qxapi::SetConfigInt("autocrop", 1);
    std::shared_ptr<image_t> result;
    rig->CreateMultichannel(result, CodedFloatChannels(12, Wide, Height), nullptr);
    ASSERT_TRUE(result);
    const raster_descriptor_t& d = result->get_descriptor();
    // Both ends of the net range count: 96 - 3 + 1 = 94 columns.
    ASSERT_EQ(d.size.x, 94);
    EXPECT_EQ(d.size.y, Height);
    EXPECT_EQ(d.channels, 12);
    // The line pitch follows the cropped width: 94 * 12 * 32 bits.
    EXPECT_EQ(d.line_pitch, 94 * 12 * 32);
    // The last row is skipped because, with dy 0, it has no row below and is cleared.
    for (int i = 0; i < Height - 1; ++i)
        for (int c = 0; c < 94; ++c) {
            EXPECT_NEAR(At<float>(d, c, i, 0), Code(0, c, i), FloatTolerance); // original column c + 3
            // An unshifted channel shows original column c + 3 at cropped column c, so the crop
            // starts at net.x0.
            EXPECT_NEAR(At<float>(d, c, i, 5), Code(5, c + 3, i), FloatTolerance);
        }
}

TEST(CreateMultichannel, AutocropWithEmptyRectangleIsSkipped)
{
    test_log::Capture log;
    std::vector<qxapi::WarpTable> tables = test_rig::ConstantTables(3, Width, 0.0, 0.0);
    tables[0] = test_rig::ConstantTable(Width, -15.0, 0.0); // x0 15, x1 4
    auto rig = test_rig::MakeTestRig(tables, {Width, Height});
    qxapi::SetConfigInt("autocrop", 1);
    std::shared_ptr<image_t> result;
    // With x1 below x0 the crop is not applied. The full width is kept and a line is logged
    // instead.
    rig->CreateMultichannel(result, CodedFloatChannels(3), nullptr);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->get_descriptor().size.x, Width);
    EXPECT_TRUE(log.Contains("autocrop skipped"));
}

TEST(CreateMultichannel, ShadingFollowsWhenTheWhiteReferenceAsksForIt)
{
    // A static reference of 128 in every column and channel; the target level
    // is 240 (dynamicshadingtargetlevel default): 64 becomes 240 * 64 / 128.
    constexpr float Level = 64.0f;
    // A 20 x 10 twelve-channel float image of 128 everywhere. Its descriptor points into white,
    // and data_size is in bytes: 200 * 12 * 4 = 9600.
    std::vector<float> white(static_cast<std::size_t>(Width * Height * 12), 128.0f);
    const unsigned white_image = qxapi::ImageManager().AddImage([&] {
        raster_descriptor_t d;
        d.size = {Width, Height};
        d.resolution = {1.0, 1.0};
        d.channels = 12;
        d.bits_per_sample = 32;
        d.sample_encoding = encoding_float;
        d.channel_pitch = 32;
        d.pixel_pitch = 12 * 32;
        d.line_pitch = 12 * 32 * Width;
        d.channel_org = org_multichannel;
        d.data = reinterpret_cast<unsigned char*>(white.data());
        d.data_size = static_cast<std::int32_t>(white.size() * sizeof(float));
        return d;
    }());
    auto rig = test_rig::MakeTestRig(test_rig::ConstantTables(12, Width, 0.0, 0.0), {Width, Height});

    for (const int after : {0, 1}) {
        // Only the fourth argument changes between runs. With 0 the output keeps the input level
        // of 64; with 1 it is scaled to 240 * 64 / 128 = 120.
        auto reference = qxapi::MakeWhiteReferenceFromImage("test", true, 0, after, white_image);
        qxapi::ChannelImages channels = CodedFloatChannels(12);
        // Every channel is set to the constant 64, so rectification cannot change the value and
        // any difference comes from shading.
        for (const auto& c : channels)
            std::fill_n(reinterpret_cast<float*>(c->get_descriptor().data), Width * Height, Level);
        std::shared_ptr<image_t> result;
        rig->CreateMultichannel(result, channels, reference.get());
        ASSERT_TRUE(result);
        const float expected = after ? 240.0f * Level / 128.0f : Level;
        const raster_descriptor_t& d = result->get_descriptor();
        // The last row and the last column are cleared by rectification and are left out.
        for (int k = 0; k < 12; ++k)
            for (int i = 0; i < Height - 1; ++i)
                for (int j = 0; j < Width - 1; ++j)
                    ASSERT_NEAR(At<float>(d, j, i, k), expected, FloatTolerance) << "after " << after;
    }
}

struct FlipCase {
    const char* name;
    bool horizontal;
    bool vertical;
};

// gtest prints the parameter by this name.
void PrintTo(const FlipCase& c, std::ostream* os)
{
    *os << c.name;
}

class Flips : public ::testing::TestWithParam<FlipCase> {};

TEST_P(Flips, MirrorTheResult)
{
    const FlipCase& f = GetParam();
    test_log::Capture log;
    // Both keys are written in every case, to 0 or 1, so a flip set by an earlier case cannot
    // carry over.
    qxapi::SetConfigInt("horizontalflip", f.horizontal);
    qxapi::SetConfigInt("verticalflip", f.vertical);
    auto rig = test_rig::MakeTestRig(test_rig::ConstantTables(12, Width, 0.0, 0.0), {Width, Height});
    std::shared_ptr<image_t> result;
    rig->CreateMultichannel(result, CodedFloatChannels(12), nullptr);
    ASSERT_TRUE(result);
    const raster_descriptor_t& d = result->get_descriptor();
    for (int k = 0; k < 12; ++k)
        for (int i = 0; i < Height; ++i)
            for (int j = 0; j < Width; ++j) {
                // A flipped pixel (j, i) holds the unflipped rectified pixel from the mirrored
                // column or row. Example: with a horizontal flip, column 0 shows column 19, which
                // is cleared because it lies outside the open bounds.
                const int from_j = f.horizontal ? Width - 1 - j : j;
                const int from_i = f.vertical ? Height - 1 - i : i;
                ASSERT_NEAR(At<float>(d, j, i, k), Rectified(k, from_j, from_i, 0.0, 0.0), FloatTolerance);
            }
    const std::vector<std::string> lines = log.Lines();
    auto logged = [&](const std::string& text) {
        for (const std::string& line : lines)
            if (line == text)
                return true;
        return false;
    };
    // Each flip's log line must match exactly and must appear only when that flip is set.
    EXPECT_EQ(logged("[qxapi] horizontalflip..."), f.horizontal);
    EXPECT_EQ(logged("[qxapi] verticalflip..."), f.vertical);
}

INSTANTIATE_TEST_SUITE_P(CreateMultichannel, Flips,
                         ::testing::Values(FlipCase{"None", false, false}, FlipCase{"Horizontal", true, false},
                                           FlipCase{"Vertical", false, true}, FlipCase{"Both", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
