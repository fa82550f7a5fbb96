// The sync-marker search: the marker's centre row becomes `syncpos`.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include <opencv2/core.hpp>

#include "qxapi_test/log_capture.h"
#include "base/config_store.h"
#include "raw/sync_marker.h"
#include "test_support/marker_render.h"

namespace {

using namespace qxapi;

// Corner refinement and bicubic-free rendering: well inside a pixel.
constexpr double CentreTolerance = 1.0;
constexpr int Cell = 6;                        // marker of 42 x 42 pixels
// With 3.5·6 − 0.5 = 20.5, a marker placed at row 150 has its centre at 170.5.
constexpr double HalfMarker = 3.5 * Cell - 0.5; // origin to centre, pixel centres
constexpr double Paper = 200.0;
// Log lines the tests look for, matched exactly as written.
constexpr const char* NotDetected = "Sync marker not detected. Dyncamic reference will not work.";
constexpr const char* TooNarrow = "input image width is too small for sync marker detection";

// A 3-channel float image of paper.
std::shared_ptr<image_t> PaperImage(int width, int height)
{
    // Packed interleaved float layout with pitches in bits: 32 per channel, 96 per pixel and
    // 96·width per row. PutMarker's index arithmetic depends on this packing.
    raster_descriptor_t d({width, height}, 3);
    d.bits_per_sample = 32;
    d.sample_encoding = encoding_float;
    d.channel_pitch = 32;
    d.pixel_pitch = 96;
    d.line_pitch = 96 * width;
    auto image = std::make_shared<image_t>(d);
    const raster_descriptor_t& out = image->get_descriptor();
    float* p = reinterpret_cast<float*>(out.data);
    std::fill(p, p + static_cast<std::size_t>(width) * height * 3, static_cast<float>(Paper));
    return image;
}

// Draws marker `id` into one channel, upper-left pixel at (x0, y0).
void PutMarker(const image_t& image, int channel, int id, int x0, int y0)
{
    const raster_descriptor_t& d = image.get_descriptor();
    // Renders into an 8-bit paper canvas and copies back only pixels that differ from paper. Other
    // channels and earlier markers in the same channel stay as they are.
    cv::Mat canvas(d.size.y, d.size.x, CV_8UC1, cv::Scalar(Paper));
    test_support::draw_marker(canvas, id, {x0, y0}, Cell, 0, 0, static_cast<unsigned char>(Paper));
    for (int y = 0; y < d.size.y; ++y)
        for (int x = 0; x < d.size.x; ++x) {
            const unsigned char v = canvas.at<unsigned char>(y, x);
            if (v != Paper)
                reinterpret_cast<float*>(d.data)[(static_cast<std::size_t>(y) * d.size.x + x) * 3 + channel] = v;
        }
}

void SearchStrip(int from, int to, int channel = 1)
{
    // Turns the search on and sets its column range and channel through the config store that
    // DetectSyncPosition reads.
    SetConfigInt("use_syncmarker", 1);
    SetConfigInt("rawmarkerfrom", from);
    SetConfigInt("rawmarkerto", to);
    SetConfigInt("rawmarkerchannel", channel);
}

double SyncPos()
{
    // The default −99 differs from both −1 (not found) and 0 (search off), so a missing value
    // fails either check.
    return GetConfigDouble("syncpos", -99.0);
}

} // namespace

// One found-marker case: marker id, searched column range, searched channel, and whether any id is
// accepted.
struct Found {
    const char* name;
    int id;
    int from;
    int to;
    int channel;      // searched
    bool anything;    // sync_on_anything
};

void PrintTo(const Found& p, std::ostream* os)
{
    *os << p.name;
}

class SyncMarkerFound : public testing::TestWithParam<Found> {};

TEST_P(SyncMarkerFound, CentreRowWithinAPixel)
{
    const Found& p = GetParam();
    // The marker covers columns 205 to 246 and rows 150 to 191 of a 300 × 260 image, so the
    // expected syncpos is 170.5.
    auto image = PaperImage(300, 260);
    // Drawn in both channels 0 and 1, so cases whose channel falls back to 0 still find it.
    PutMarker(*image, 0, p.id, 205, 150);
    PutMarker(*image, 1, p.id, 205, 150);
    SearchStrip(p.from, p.to, p.channel);
    SetConfigInt("sync_on_anything", p.anything ? 1 : 0);
    DetectSyncPosition(image);
    EXPECT_NEAR(SyncPos(), 150 + HalfMarker, CentreTolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SyncMarkerFound,
    testing::Values(Found{"Id549", 549, 200, 256, 1, false}, Found{"Id354", 354, 200, 256, 1, false},
                    Found{"EndsSwapped", 549, 256, 200, 1, false},
                    Found{"Width53SearchedOver52", 549, 200, 253, 1, false},
                    Found{"StripClippedAtTheEdge", 549, 200, 400, 1, false},
                    Found{"ChannelOutOfRangeSearchesChannel0", 549, 200, 256, 7, false},
                    Found{"NegativeChannelSearchesChannel0", 549, 200, 256, -1, false},
                    Found{"AnyIdWhenAsked", 7, 200, 256, 1, true}),
    [](const testing::TestParamInfo<Found>& info) { return std::string(info.param.name); });

TEST(SyncMarker, TopmostAcceptedMarkerWins)
{
    // Markers at column 40 centred near rows 299.5 and 119.5. Id 7 sits higher, at rows 10 to 51,
    // and must be passed over.
    auto image = PaperImage(120, 400);
    PutMarker(*image, 1, 549, 40, 300 - 21);
    PutMarker(*image, 1, 354, 40, 120 - 21);
    PutMarker(*image, 1, 7, 40, 10); // not a sync id
    SearchStrip(30, 90);
    DetectSyncPosition(image);
    EXPECT_NEAR(SyncPos(), 120 - 21 + HalfMarker, CentreTolerance);

    // Called directly on channel 1, it returns (column, row). Only the column is checked, since
    // all three markers share column 40.
    const auto centre = DetectSyncMarker(image->get_descriptor().get_channel_descriptor(1));
    EXPECT_NEAR(centre.first, 40 + HalfMarker, CentreTolerance);
}

struct Missed {
    const char* name;
    int id;
    int from;
    int to;
    int channel;
    const char* line;
};

void PrintTo(const Missed& p, std::ostream* os)
{
    *os << p.name;
}

class SyncMarkerMissed : public testing::TestWithParam<Missed> {};

TEST_P(SyncMarkerMissed, SyncPosBecomesMinusOne)
{
    const Missed& p = GetParam();
    test_log::Capture log;
    auto image = PaperImage(300, 260);
    // The marker is in channel 0 only, so OtherChannel, which searches channel 1, finds nothing.
    PutMarker(*image, 0, p.id, 205, 150);
    SearchStrip(p.from, p.to, p.channel);
    DetectSyncPosition(image);
    EXPECT_EQ(SyncPos(), -1.0);
    EXPECT_TRUE(log.Contains(p.line));
    EXPECT_TRUE(log.Contains(NotDetected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SyncMarkerMissed,
    testing::Values(Missed{"OtherId", 7, 200, 256, 0, NotDetected},
                    Missed{"OtherChannel", 549, 200, 256, 1, NotDetected},
                    Missed{"Width51", 549, 200, 251, 0, TooNarrow},
                    Missed{"StripMostlyBeyondTheImage", 549, 260, 400, 0, TooNarrow},
                    Missed{"StripWhollyBeyondTheImage", 549, 500, 600, 0, TooNarrow}),
    [](const testing::TestParamInfo<Missed>& info) { return std::string(info.param.name); });

TEST(SyncMarker, SearchOffOrUnplaced)
{
    auto image = PaperImage(300, 260);
    PutMarker(*image, 1, 549, 205, 150);
    // Syncpos is preset to 7 to tell a write from an untouched value. Search off writes 0, while a
    // negative strip end leaves 7 in place.
    SetConfigDouble("syncpos", 7.0);
    DetectSyncPosition(image); // use_syncmarker 0
    EXPECT_EQ(SyncPos(), 0.0);

    SetConfigDouble("syncpos", 7.0);
    SearchStrip(-1, 256);
    DetectSyncPosition(image);
    EXPECT_EQ(SyncPos(), 7.0);
    SearchStrip(200, -1);
    DetectSyncPosition(image);
    EXPECT_EQ(SyncPos(), 7.0);
}

TEST(SyncMarker, IntegerStripsAreConvertedToBytes)
{
    // 16-bit samples above 255 saturate to white; the marker stays black.
    cv::Mat canvas(200, 80, CV_16UC1, cv::Scalar(1000));
    cv::Mat marker(200, 80, CV_8UC1, cv::Scalar(255));
    test_support::draw_marker(marker, 549, {20, 60}, Cell);
    // The 8-bit render serves as a mask: wherever it is black, the 16-bit canvas becomes 0.
    canvas.setTo(0, marker == 0);
    // Wraps the Mat's buffer without copying: 80 columns by 200 rows, pitches in bits.
    raster_descriptor_t strip({80, 200}, 1);
    strip.bits_per_sample = 16;
    strip.channel_pitch = 16;
    strip.pixel_pitch = 16;
    strip.line_pitch = 16 * 80;
    strip.data = canvas.data;
    // The result is (column, row): 20 + 20.5 and 60 + 20.5.
    const auto centre = DetectSyncMarker(strip);
    EXPECT_NEAR(centre.first, 20 + HalfMarker, CentreTolerance);
    EXPECT_NEAR(centre.second, 60 + HalfMarker, CentreTolerance);
}
