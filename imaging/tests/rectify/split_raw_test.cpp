// The channel split of raw scans: segments, plane order, sample depths.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <qxapi/IImageManager.h>

#include <test_support/chart_synth.h>
#include <test_support/raster_fixture.h>

#include "base/config_store.h"
#include "rectify/split_raw.h"

namespace {

using test_support::layout;
using test_support::test_raster;

// One case of the split: the raw raster and the input_sequence setting, followed by the segment
// width and plane order every channel must show.
struct SplitCase {
    const char* name;
    int n;
    const char* sequence;       // null: key not set
    std::uint32_t channel_org;
    int raw_width;
    int raw_channels;
    int bits;
    std::uint32_t encoding;
    int segment_width;           // expected
    std::array<int, 3> planes;   // expected plane of channels 0, 1, 2 of a segment
};

void PrintTo(const SplitCase& c, std::ostream* os)
{
    *os << c.name;
}

// n channels come from n / 3 segments of three planes each, and the segment width is raw_width /
// (n / 3), rounded down: 403 / 4 = 100, 45 / 4 = 11, 7 / 2 = 3, 5 / 1 = 5. "BGR" and lower-case
// "rgb" reverse the planes. "auto" reverses them on multichannel input but not on rgb input. A
// one-plane raw gives plane 0 to every channel.
const SplitCase split_cases[] = {
    {"Default12", 12, nullptr, org_rgb, 400, 3, 8, encoding_unsigned, 100, {0, 1, 2}},
    {"RGB", 12, "RGB", org_rgb, 400, 3, 8, encoding_unsigned, 100, {0, 1, 2}},
    {"BGRReverses", 12, "BGR", org_rgb, 400, 3, 8, encoding_unsigned, 100, {2, 1, 0}},
    {"LowerCaseReverses", 12, "rgb", org_rgb, 400, 3, 8, encoding_unsigned, 100, {2, 1, 0}},
    {"AutoOnRgb", 12, "auto", org_rgb, 400, 3, 8, encoding_unsigned, 100, {0, 1, 2}},
    {"AutoOnMultichannel", 12, "auto", org_multichannel, 400, 3, 8, encoding_unsigned, 100, {2, 1, 0}},
    {"WidthNotMultipleOfFour", 12, nullptr, org_rgb, 403, 3, 8, encoding_unsigned, 100, {0, 1, 2}},
    {"Unsigned16", 12, nullptr, org_rgb, 42, 3, 16, encoding_unsigned, 10, {0, 1, 2}},
    {"Float32", 12, nullptr, org_rgb, 45, 3, 32, encoding_float, 11, {0, 1, 2}},
    {"Float32Reversed", 12, "BGR", org_rgb, 45, 3, 32, encoding_float, 11, {2, 1, 0}},
    {"SixChannels", 6, nullptr, org_rgb, 7, 3, 16, encoding_signed, 3, {0, 1, 2}},
    {"FourPlanes", 12, nullptr, org_multichannel, 40, 4, 8, encoding_unsigned, 10, {0, 1, 2}},
    {"OnePlaneUsesPlaneZero", 12, nullptr, org_grey, 40, 1, 16, encoding_unsigned, 10, {0, 0, 0}},
    {"Triple", 3, nullptr, org_rgb, 5, 3, 32, encoding_unsigned, 5, {0, 1, 2}},
};

// Every sample of channel k is sample_code of its plane in segment k / 3.
void ExpectSegmentPlanes(const qxapi::ChannelImages& channels, int n, int segmentWidth, int height, int bits,
                         const std::array<int, 3>& planes)
{
    ASSERT_EQ(channels.size(), static_cast<std::size_t>(n));
    // Each sample is copied into the low bytes of a zeroed 64-bit value, so one comparison covers
    // 8-, 16- and 32-bit depths.
    const std::size_t bytes = static_cast<std::size_t>(bits / 8);
    for (int k = 0; k < n; ++k) {
        const raster_descriptor_t& d = channels[static_cast<std::size_t>(k)]->get_descriptor();
        ASSERT_EQ(d.size.x, segmentWidth);
        ASSERT_EQ(d.size.y, height);
        // Channel k is plane planes[k % 3] of segment k / 3, which starts at raw column (k / 3) *
        // segmentWidth. Example: k 7 with width 100 is plane planes[1], starting at column 200.
        const int plane = planes[static_cast<std::size_t>(k % 3)];
        const int first_column = (k / 3) * segmentWidth;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < segmentWidth; ++x) {
                std::uint64_t got = 0;
                // Pitches are in bits, hence the divisions by 8.
                std::memcpy(&got, d.data + y * (d.line_pitch / 8) + x * (d.pixel_pitch / 8), bytes);
                ASSERT_EQ(got, test_support::sample_code(first_column + x, y, plane, bits))
                    << "channel " << k << " at " << x << "," << y;
            }
    }
}

class SplitTable : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTable, ChannelsAreTheSegmentPlanes)
{
    const SplitCase& c = GetParam();
    if (c.sequence)
        qxapi::SetConfigString("input_sequence", c.sequence);
    const int height = 5;
    test_raster raw(c.raw_width, height, c.raw_channels, c.bits, layout::padded, c.encoding);
    raw.desc.channel_org = c.channel_org;
    // The two axes get different resolutions, so a swap or a lost axis shows in every channel.
    raw.desc.resolution = {300.0, 150.0};
    test_support::fill_coded(raw);

    const qxapi::ChannelImages channels = qxapi::SplitRawImage(raw.desc, c.n);

    ASSERT_EQ(channels.size(), static_cast<std::size_t>(c.n));
    for (int k = 0; k < c.n; ++k) {
        const raster_descriptor_t& d = channels[static_cast<std::size_t>(k)]->get_descriptor();
        EXPECT_EQ(d.channels, 1);
        EXPECT_EQ(d.bits_per_sample, c.bits);
        EXPECT_EQ(d.sample_encoding, c.encoding);
        EXPECT_EQ(d.channel_org, c.channel_org);
        EXPECT_EQ(d.resolution.x, 300.0);
        EXPECT_EQ(d.resolution.y, 150.0);
        // Channels come out packed: pixel pitch equals the sample depth and line pitch is bits *
        // segment width, whatever the raw layout.
        EXPECT_EQ(d.pixel_pitch, c.bits);
        EXPECT_EQ(d.line_pitch, c.bits * c.segment_width);
    }
    ExpectSegmentPlanes(channels, c.n, c.segment_width, height, c.bits, c.planes);
}

INSTANTIATE_TEST_SUITE_P(Split, SplitTable, ::testing::ValuesIn(split_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SplitRawImage, RowStripesGiveEveryRowOnce)
{
    // Heights of one stripe, of stripes that divide them and of a last
    // stripe with the remaining rows; packed rows (the kernel) and padded
    // ones (the section copies), both plane orders.
    const struct {
        int height;
        layout rows;
        int bits;
        const char* sequence;
        std::array<int, 3> planes;
    } cases[] = {
        {1, layout::interleaved, 8, "RGB", {0, 1, 2}},     {127, layout::interleaved, 8, "RGB", {0, 1, 2}},
        {128, layout::interleaved, 32, "RGB", {0, 1, 2}},  {517, layout::interleaved, 32, "BGR", {2, 1, 0}},
        {1031, layout::interleaved, 16, "RGB", {0, 1, 2}}, {517, layout::padded, 8, "RGB", {0, 1, 2}},
        {300, layout::padded, 32, "BGR", {2, 1, 0}},       {200, layout::planar, 16, "RGB", {0, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.height << " rows, " << c.bits << " bits, " << c.sequence);
        qxapi::SetConfigString("input_sequence", c.sequence);
        // A width of 4 * 9 + 2 = 38 gives four segments of 9 columns, and the last two columns
        // belong to none. 32-bit cases use float samples.
        test_raster raw(4 * 9 + 2, c.height, 3, c.bits, c.rows, c.bits == 32 ? encoding_float : encoding_unsigned);
        raw.desc.channel_org = org_rgb;
        test_support::fill_coded(raw);
        ExpectSegmentPlanes(qxapi::SplitRawImage(raw.desc, 12), 12, 9, c.height, c.bits, c.planes);
    }
}

TEST(SplitRawImage, ViewsShowTheSamePlanesAndKeepTheRawAlive)
{
    for (const SplitCase& c : split_cases) {
        SCOPED_TRACE(c.name);
        qxapi::SetConfigString("input_sequence", c.sequence ? c.sequence : "RGB");
        auto raw = std::make_shared<test_raster>(c.raw_width, 5, c.raw_channels, c.bits, layout::padded, c.encoding);
        raw->desc.channel_org = c.channel_org;
        test_support::fill_coded(*raw);
        // The image wraps the raster's memory; both live as long as a view.
        auto image = std::shared_ptr<image_t>(new image_t(raw->desc), [raw](image_t* i) { delete i; });
        // After both resets the views are the only owners left. They must keep the image alive,
        // and through the deleter's captured pointer the raster as well, for the checks below.
        raw.reset();
        const qxapi::ChannelImages views = qxapi::SplitRawViews(image, c.n);
        image.reset();
        ExpectSegmentPlanes(views, c.n, c.segment_width, 5, c.bits, c.planes);
    }
    // A raster without rows makes SplitRawViews throw.
    const test_raster no_rows(40, 0, 3, 8, layout::interleaved);
    EXPECT_THROW(qxapi::SplitRawViews(std::make_shared<image_t>(no_rows.desc), 12), IImageManager::Exception);
}

TEST(SplitRawImage, SynthesisedScanGivesItsChannels)
{
    // The fixture assembles its channels into the camera's segment layout.
    const auto scan = test_support::synthesise_scan(test_support::sync_strip_layout(120, 60, 60.0, 30.0),
                                                    test_support::typical_displacements(12, 120));
    const qxapi::ChannelImages channels = qxapi::SplitRawImage(scan.raw, 12);
    ASSERT_EQ(channels.size(), 12u);
    for (int k = 0; k < 12; ++k) {
        const raster_descriptor_t& d = channels[static_cast<std::size_t>(k)]->get_descriptor();
        const cv::Mat& expected = scan.channels[static_cast<std::size_t>(k)];
        ASSERT_EQ(d.size.x, expected.cols);
        ASSERT_EQ(d.size.y, expected.rows);
        // Wraps the channel's memory as an 8-bit OpenCV matrix, using the channel's line pitch in
        // bytes. countNonZero of the inequality mask is the number of pixels that differ from the
        // fixture's channel.
        const cv::Mat got(d.size.y, d.size.x, CV_8UC1, d.data, static_cast<std::size_t>(d.line_pitch / 8));
        EXPECT_EQ(cv::countNonZero(got != expected), 0) << "channel " << k;
    }
}

TEST(SplitRawImage, RefusesWithInvalidParameter)
{
    test_raster raw(40, 2, 3, 8, layout::interleaved);
    test_raster narrow(3, 2, 3, 8, layout::interleaved);
    // The same buffer as raw, but the descriptor claims 12-bit samples.
    test_raster odd_depth(40, 2, 3, 8, layout::interleaved);
    odd_depth.desc.bits_per_sample = 12;
    test_raster no_rows(40, 0, 3, 8, layout::interleaved);

    // Counts 0, 2, -3, 4 and 13 are refused, while the split table accepts 3, 6 and 12. Three
    // columns cannot form four segments. Each refusal must throw with code 9.
    const struct {
        const char* what;
        const raster_descriptor_t* raw;
        int n;
    } refused[] = {
        {"n = 0", &raw.desc, 0},     {"n = 2", &raw.desc, 2},         {"n = -3", &raw.desc, -3},
        {"n = 13", &raw.desc, 13},   {"n = 4", &raw.desc, 4},         {"width 3 for 4 segments", &narrow.desc, 12},
        {"12-bit samples", &odd_depth.desc, 12}, {"no rows", &no_rows.desc, 12},
    };
    for (const auto& r : refused) {
        try {
            qxapi::SplitRawImage(*r.raw, r.n);
            ADD_FAILURE() << r.what << ": no exception";
        } catch (const IImageManager::Exception& e) {
            EXPECT_EQ(e.code, 9) << r.what;
        }
    }
}

} // namespace
