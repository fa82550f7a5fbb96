// The raw pipeline end to end on synthesised raw scans: unpacking, binning,
// dark correction, resampling, sync marker, dynamic shading and gamma,
// checked against the scene the synthesiser was given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <qxapi/IImageManager.h>

#include "qxapi_test/log_capture.h"
#include "base/api_error.h"
#include "base/config_store.h"
#include "raw/raw_pipeline.h"
#include "raw/raw_steps.h"
#include "raw/sync_marker.h"
#include "references/shading.h"
#include "references/target_levels.h"
#include "store/image_store.h"
#include "test_support/image_file_fixture.h"
#include "test_support/kernel_form_sweep.h"
#include "test_support/raw_scan_synth.h"
#include "test_support/scratch_dir.h"

namespace {

using namespace qxapi;
using test_support::raw_scan;
using test_support::raw_scan_layout;
using test_support::synthesise_raw_scan;

constexpr double Target = 240.0;
// Sub-pixel corner refinement on a resampled marker.
constexpr double SyncTolerance = 1.0;
// Float rounding of binning, bicubic weights and band means, relative.
constexpr double FloatTolerance = 1e-4;
// 15-bit samples: quantisation of 1/128 code on levels of 20 codes and more.
constexpr double PairedTolerance = 0.05;
// Rows kept clear of area edges, where bicubic resampling blurs.
constexpr int EdgeRows = 4;
constexpr int EdgeColumns = 3;
// The band: 3.5 mm to 8 mm after the marker centre (row 80.5) at 10 px/mm.
constexpr double BandStart = 3.5;
constexpr double BandEnd = 8.0;

float Sample(const raster_descriptor_t& d, int x, int y, int c)
{
    float v;
    std::memcpy(&v, d.data + static_cast<std::ptrdiff_t>(y) * (d.line_pitch / 8) + x * 12 + c * 4, sizeof v);
    return v;
}

struct Pipeline {
    raw_scan scan;
    std::shared_ptr<CBlackReference> black = MakeBlackReference("dark");
    std::shared_ptr<CWhiteReference> white;

    explicit Pipeline(const raw_scan_layout& layout, int markerSegment = 1) : scan(synthesise_raw_scan(layout))
    {
        EXPECT_TRUE(black->CreateFromImage(scan.dark_frame, false));
        WhiteReferenceParameters band;
        band.start = BandStart;
        band.end = BandEnd;
        white = MakeWhiteReferenceFromParameters("band", true, 1, 0, band);
        SetConfigString("camoutputmode", layout.paired16 ? "16bit/ch (avg)" : "8bit/ch");
        SetConfigInt("use_syncmarker", 1);
        SetConfigInt("rawmarkerfrom", scan.strip_from(markerSegment));
        SetConfigInt("rawmarkerto", scan.strip_to(markerSegment));
    }

    std::shared_ptr<image_t> Run() { return RawToMultichannel(scan.raw, white.get(), black.get()); }
};

// Output height of the pipeline: rows per bin t = max(m, 1) truncated,
// binned height h / t, output (hb / (m / t) + 0.5) truncated.
int OutputHeight(int rawRows, double m)
{
    const int t = static_cast<int>(std::max(m, 1.0));
    const int hb = rawRows / t;
    return static_cast<int>(hb / (m / t) + 0.5);
}

struct ScanCase {
    const char* name;
    bool paired16;
    double res_y; // res_x is 254
};

void PrintTo(const ScanCase& p, std::ostream* os)
{
    *os << p.name;
}

class RawPipelineScans : public testing::TestWithParam<ScanCase> {};

TEST_P(RawPipelineScans, WhiteBandFlatAndSamplesAtTheirReflectance)
{
    const ScanCase& p = GetParam();
    raw_scan_layout layout;
    layout.paired16 = p.paired16;
    layout.res_y = p.res_y;
    Pipeline pipeline(layout);
    const raw_scan& scan = pipeline.scan;

    const auto output = pipeline.Run();
    ASSERT_TRUE(output);
    const raster_descriptor_t& d = output->get_descriptor();
    ASSERT_EQ(d.size.x, layout.segments * layout.segment_width);
    ASSERT_EQ(d.size.y, OutputHeight(scan.raw.size.y, layout.m()));
    EXPECT_EQ(d.resolution.x, layout.res_x);
    EXPECT_EQ(d.resolution.y, layout.res_x);
    EXPECT_EQ(d.channels, 3);

    const double syncpos = GetConfigDouble("syncpos", -1.0);
    EXPECT_NEAR(syncpos, scan.marker_centre(1).y, SyncTolerance);

    // Every column's mean over the band is the target.
    const int first = static_cast<int>(10.0 * BandStart + syncpos + 0.5);
    const int last = static_cast<int>(10.0 * BandEnd + syncpos + 0.5);
    for (int c = 0; c < 3; ++c)
        for (int x = 0; x < d.size.x; ++x) {
            double sum = 0.0;
            for (int y = first; y <= last; ++y)
                sum += Sample(d, x, y, c);
            ASSERT_NEAR(sum / (last - first + 1), Target, FloatTolerance * Target) << x << " " << c;
        }

    // Sample areas: target x round(L g r) / round(L g) for bytes (the dark
    // offset is an integer), target x r for 15-bit samples.
    for (const auto& area : layout.samples)
        for (int s = 0; s < layout.segments; ++s)
            for (int c = 0; c < 3; ++c)
                for (int j = area.area.x + EdgeColumns; j < area.area.x + area.area.width - EdgeColumns; ++j) {
                    const int x = s * layout.segment_width + j;
                    double expected = Target * area.reflectance;
                    double tolerance = PairedTolerance;
                    if (!layout.paired16) {
                        const double lg = layout.white_level * scan.gain(s, c, j);
                        expected = Target * std::round(lg * area.reflectance) / std::round(lg);
                        tolerance = FloatTolerance * Target;
                    }
                    for (int y = area.area.y + EdgeRows; y < area.area.y + area.area.height - EdgeRows; ++y)
                        ASSERT_NEAR(Sample(d, x, y, c), expected, tolerance)
                            << "segment " << s << " column " << j << " row " << y << " plane " << c;
                }
}

INSTANTIATE_TEST_SUITE_P(Cases, RawPipelineScans,
                         testing::Values(ScanCase{"Bytes", false, 254.0}, ScanCase{"BytesBinnedBy2", false, 508.0},
                                         ScanCase{"BytesResampledDown", false, 381.0},
                                         ScanCase{"BytesResampledUp", false, 190.5},
                                         ScanCase{"Paired16", true, 254.0},
                                         ScanCase{"Paired16BinnedBy2", true, 508.0}),
                         [](const testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

TEST(RawPipeline, SubsampledBinsTakeTheirFirstRow)
{
    // resY = 2 resX: with "subsample" only the first row of every pair of raw
    // rows reaches the output; the scene is constant over each pair inside
    // the sample areas, so those come out as with "average".
    raw_scan_layout layout;
    layout.res_y = 508.0;
    Pipeline pipeline(layout);
    SetConfigString("vertswbinning", "subsample");
    const auto output = pipeline.Run();
    ASSERT_TRUE(output);
    const raster_descriptor_t& d = output->get_descriptor();
    ASSERT_EQ(d.size.y, layout.height);
    const auto& area = layout.samples[0];
    const double lg = layout.white_level * pipeline.scan.gain(0, 0, area.area.x + 10);
    EXPECT_NEAR(Sample(d, area.area.x + 10, area.area.y + 20, 0), Target * std::round(lg * 0.5) / std::round(lg),
                FloatTolerance * Target);
}

TEST(RawPipeline, RowStripesBinEveryRowOnce)
{
    // Binned heights of one stripe, of stripes that divide them and of a
    // last stripe with the remaining rows; one and two raw rows per bin.
    // Without shading every sample is the bin's float sum over its rows, as
    // a double divided by their count, less the dark value, both in float.
    for (const int rows_per_bin : {1, 2})
        for (const int height : {120, 300, 517}) {
            SCOPED_TRACE(::testing::Message() << height << " binned rows of " << rows_per_bin);
            raw_scan_layout layout;
            layout.segment_width = 80;
            layout.marker_origin = {20, 5};
            layout.band_top = 60;
            layout.band_bottom = 100;
            layout.height = height;
            layout.res_y = rows_per_bin * layout.res_x;
            layout.samples.clear();
            Pipeline pipeline(layout);
            SetConfigInt("use_syncmarker", 0);
            const auto output = RawToMultichannel(pipeline.scan.raw, nullptr, pipeline.black.get());
            ASSERT_TRUE(output);
            const raster_descriptor_t& d = output->get_descriptor();
            const raster_descriptor_t& raw = pipeline.scan.raw;
            ASSERT_EQ(d.size.y, height);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < d.size.x; ++x)
                    for (int c = 0; c < 3; ++c) {
                        float sum = 0.0f;
                        for (int r = 0; r < rows_per_bin; ++r)
                            sum += static_cast<float>(
                                raw.data[static_cast<std::ptrdiff_t>(y * rows_per_bin + r) * (raw.line_pitch / 8) +
                                         3 * x + c]);
                        const float binned = static_cast<float>(static_cast<double>(sum) / rows_per_bin);
                        ASSERT_EQ(Sample(d, x, y, c), binned - pipeline.black->GetChannelRow(c)[x])
                            << x << "," << y << " plane " << c;
                    }
        }
}

// Binning and shading row block by row block gives the bits of the steps
// run one after the other on the whole image: bins with the dark row, the
// marker search, the band's means and the correction (the band's rows
// painted, references at or below a minimum level left alone), in every
// form of the kernels.
class RawPipelineForms : public test_support::in_each_kernel_form {};

TEST_P(RawPipelineForms, BlockByBlockHasTheBitsOfTheSteps)
{
    struct Case {
        const char* name;
        int rows_per_bin;
        double min_level;
        bool show_area;
    };
    for (const Case& c : {Case{"square", 1, 0.0, false}, Case{"binned by 2", 2, 0.0, false},
                          Case{"minimum level, band shown", 1, 150.0, true}}) {
        SCOPED_TRACE(c.name);
        raw_scan_layout layout;
        layout.res_y = c.rows_per_bin * layout.res_x;
        layout.height = 403; // stripes and blocks with a remainder
        Pipeline pipeline(layout);
        WhiteReferenceParameters band;
        band.start = BandStart;
        band.end = BandEnd;
        band.minLevel = c.min_level;
        band.showArea = c.show_area;
        pipeline.white = MakeWhiteReferenceFromParameters("band", true, 1, 0, band);
        const auto output = pipeline.Run();
        ASSERT_TRUE(output);
        const double syncpos = GetConfigDouble("syncpos", -1.0);
        ASSERT_GE(syncpos, 0.0);

        const raster_descriptor_t& raw = pipeline.scan.raw;
        const auto steps = CreateFloatImage(raw.size.x, raw.size.y / c.rows_per_bin, raw.resolution.x,
                                            raw.resolution.x, raw.channel_org);
        const raster_descriptor_t& d = steps->get_descriptor();
        const std::vector<float> dark = DarkRow(d, pipeline.black.get());
        ASSERT_FALSE(dark.empty());
        BinRows(raw, c.rows_per_bin, d, 1.0, 1000000, &dark);
        DetectSyncPosition(steps);
        ASSERT_EQ(GetConfigDouble("syncpos", -1.0), syncpos);
        ApplyShadingCorrection(d, ComputeShadingTargetLevels(), pipeline.white.get());

        const raster_descriptor_t& o = output->get_descriptor();
        ASSERT_EQ(o.size.y, d.size.y);
        int painted = 0;
        for (int y = 0; y < d.size.y; ++y)
            for (int x = 0; x < d.size.x; ++x)
                for (int ch = 0; ch < 3; ++ch) {
                    const float want = Sample(d, x, y, ch);
                    ASSERT_EQ(std::memcmp(&want, o.data + static_cast<std::ptrdiff_t>(y) * (o.line_pitch / 8) +
                                                     x * 12 + ch * 4,
                                          sizeof want),
                              0)
                        << x << "," << y << " plane " << ch << ": " << Sample(o, x, y, ch) << " instead of " << want;
                    painted += want == 255.0f;
                }
        if (c.show_area) {
            EXPECT_GE(painted, 2 * 3 * d.size.x);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, RawPipelineForms, test_support::each_kernel_form(), test_support::kernel_form_name);

TEST(RawPipeline, GammaOnTheCorrectedLevels)
{
    raw_scan_layout layout;
    Pipeline pipeline(layout);
    SetConfigInt("gamma_correction", 1);
    SetConfigDouble("gamma_value", 2.0);
    const auto output = pipeline.Run();
    ASSERT_TRUE(output);
    const raster_descriptor_t& d = output->get_descriptor();
    const auto& area = layout.samples[0];
    for (int c = 0; c < 3; ++c) {
        const int j = area.area.x + 7;
        const double lg = layout.white_level * pipeline.scan.gain(0, c, j);
        const double corrected = Target * std::round(lg * area.reflectance) / std::round(lg);
        EXPECT_NEAR(Sample(d, j, area.area.y + 30, c), 256.0 * std::pow(corrected / 256.0, 2.0),
                    FloatTolerance * Target);
    }
}

// An exponent not above 0 would make every sample white (or NaN): refused
// before any step runs. With the step off the value is not read.
TEST(RawPipeline, GammaNotAbove0IsRefusedBeforeAnyWork)
{
    raw_scan_layout layout;
    Pipeline pipeline(layout);
    SetConfigInt("gamma_correction", 1);
    for (const char* gamma : {"0", "-0", "-1.5", "-10", "nan"}) {
        SCOPED_TRACE(gamma);
        SetConfigString("gamma_value", gamma);
        SetConfigString("syncpos", "untouched");
        try {
            pipeline.Run();
            ADD_FAILURE() << "accepted";
        } catch (const IImageManager::Exception& e) {
            EXPECT_EQ(e.code, InvalidParameter);
            EXPECT_NE(e.message.find("gamma_value: expected a value above 0"), std::string::npos) << e.message;
        }
        EXPECT_EQ(GetConfigString("syncpos", ""), "untouched") << "the sync-marker step did not run";
    }
    SetConfigDouble("gamma_value", 0.001);
    EXPECT_TRUE(pipeline.Run());
    SetConfigInt("gamma_correction", 0);
    SetConfigDouble("gamma_value", -1.0);
    EXPECT_TRUE(pipeline.Run());
}

TEST(RawPipeline, CallersRawIsOnlyRead)
{
    raw_scan_layout layout;
    layout.paired16 = true;
    Pipeline pipeline(layout);
    const std::vector<unsigned char> before = pipeline.scan.raw_memory;
    const auto first = pipeline.Run();
    EXPECT_EQ(pipeline.scan.raw_memory, before);
    const auto second = pipeline.Run();
    const raster_descriptor_t& a = first->get_descriptor();
    const raster_descriptor_t& b = second->get_descriptor();
    ASSERT_EQ(a.size.y, b.size.y);
    EXPECT_EQ(std::memcmp(a.data, b.data, static_cast<std::size_t>(a.line_pitch / 8) * a.size.y), 0);
}

TEST(RawPipeline, OptionalStepsAndTheirLogLines)
{
    test_log::Capture log;
    raw_scan_layout layout;
    Pipeline pipeline(layout);
    const auto plain = pipeline.Run();

    SetConfigInt("ctfilter", 1);
    SetConfigInt("gamma_correction", 1);
    SetConfigFloat("temp_reduce", 0.1f); // 0.4 rows: skipped
    const auto same = pipeline.Run();
    EXPECT_TRUE(log.Contains("warning: ctfilter is deprecated"));
    EXPECT_TRUE(log.Contains("gamma 1.0 or no float output, not doing gamma correction"));
    const raster_descriptor_t& a = plain->get_descriptor();
    EXPECT_EQ(std::memcmp(a.data, same->get_descriptor().data, static_cast<std::size_t>(a.line_pitch / 8) * a.size.y),
              0);
}

// The kernel of the bicubic enlargement: Keys' cubic with a = -0.75, as
// OpenCV's resize weighs its four rows.
double Keys(double t)
{
    constexpr double a = -0.75;
    t = std::abs(t);
    if (t <= 1.0)
        return ((a + 2.0) * t - (a + 3.0)) * t * t + 1.0;
    if (t < 2.0)
        return ((a * t - 5.0 * a) * t + 8.0 * a) * t - 4.0 * a;
    return 0.0;
}

// Plane c at (x, y) after temp_reduce 50 on an 8-bit scan of square pixels:
// the nearest-neighbour halving keeps the rows 0, 2, 4, ...; the bicubic
// doubling puts output row y at (y + 0.5) / 2 - 0.5 of the halved image.
// The shading then divides by the white band, which stays flat.
double ReducedLevel(const raw_scan& scan, int x, int y, int c)
{
    const raw_scan_layout& l = scan.layout;
    const int s = x / l.segment_width;
    const int j = x % l.segment_width;
    const double lg = l.white_level * scan.gain(s, c, j);
    const double position = (y + 0.5) / 2.0 - 0.5;
    const int first = static_cast<int>(std::floor(position)) - 1;
    double sum = 0.0;
    for (int k = first; k < first + 4; ++k)
        sum += Keys(position - k) * std::round(lg * scan.reflectance(j + 0.5, 2 * k + 0.5));
    return Target * sum / std::round(lg);
}

// Stripes one row high vanish (every output row shows the kept even rows),
// stripes two rows high survive at reduced contrast, stripes one column
// wide stay as they are.
TEST(RawPipeline, TempReduceHalvesTheVerticalDetail)
{
    raw_scan_layout layout;
    const struct {
        const char* name;
        test_support::raw_scan_area area;
    } stripes[] = {{"one-row stripes", {cv::Rect(20, 300, 60, 40), 0.5, cv::Size(0, 1), 0.25}},
                   {"two-row stripes", {cv::Rect(100, 300, 60, 40), 0.5, cv::Size(0, 2), 0.25}},
                   {"one-column stripes", {cv::Rect(20, 350, 60, 30), 0.5, cv::Size(1, 0), 0.25}}};
    for (const auto& s : stripes)
        layout.samples.push_back(s.area);
    Pipeline pipeline(layout);
    SetConfigFloat("temp_reduce", 50.0f);
    const auto output = pipeline.Run();
    ASSERT_TRUE(output);
    const raster_descriptor_t& d = output->get_descriptor();
    ASSERT_EQ(d.size.x, layout.segments * layout.segment_width);
    ASSERT_EQ(d.size.y, layout.height);

    for (const auto& stripe : stripes) {
        const cv::Rect& area = stripe.area.area;
        for (int s = 0; s < layout.segments; ++s)
            for (int c = 0; c < 3; ++c)
                for (int y = area.y; y < area.y + area.height; ++y)
                    for (int j = area.x; j < area.x + area.width; ++j) {
                        const int x = s * layout.segment_width + j;
                        ASSERT_NEAR(Sample(d, x, y, c), ReducedLevel(pipeline.scan, x, y, c), FloatTolerance * Target)
                            << stripe.name << ", segment " << s << " column " << j << " row " << y << " plane " << c;
                    }
    }
}

TEST(RawPipeline, ReferencesThatDoNotFitAreSkipped)
{
    test_log::Capture log;
    raw_scan_layout layout;
    Pipeline pipeline(layout);
    auto narrow = MakeBlackReference("narrow");
    raster_descriptor_t half = pipeline.scan.dark_frame;
    half.size.x /= 2;
    ASSERT_TRUE(narrow->CreateFromImage(half, false));
    const auto output = RawToMultichannel(pipeline.scan.raw, nullptr, narrow.get());
    ASSERT_TRUE(output);
    EXPECT_TRUE(log.Contains("black reference narrower than the image, no dark correction"));
    EXPECT_TRUE(log.Contains("no white reference, shading correction skipped"));
    // Neither correction ran: a raw byte comes out as it went in.
    const auto& area = layout.samples[0];
    const int j = area.area.x + 5;
    const std::size_t at = (static_cast<std::size_t>(area.area.y + 20) * pipeline.scan.raw.size.x + j) * 3;
    const int raw_value = pipeline.scan.raw_memory[at];
    EXPECT_EQ(Sample(output->get_descriptor(), j, area.area.y + 20, 0), static_cast<float>(raw_value));
}

struct RefusedRaw {
    const char* name;
    const char* mode;
    int inverse_gamma;
    void (*spoil)(raster_descriptor_t&);
};

void PrintTo(const RefusedRaw& p, std::ostream* os)
{
    *os << p.name;
}

class RawPipelineRefusals : public testing::TestWithParam<RefusedRaw> {};

TEST_P(RawPipelineRefusals, InvalidDataNamingTheExpectation)
{
    const RefusedRaw& p = GetParam();
    raw_scan_layout layout;
    layout.height = 120;
    layout.band_top = 100;
    layout.band_bottom = 110;
    layout.samples.clear();
    Pipeline pipeline(layout);
    SetConfigString("camoutputmode", p.mode);
    SetConfigInt("inverse_gamma_corr", p.inverse_gamma);
    raster_descriptor_t raw = pipeline.scan.raw;
    p.spoil(raw);
    try {
        RawToMultichannel(raw, pipeline.white.get(), pipeline.black.get());
        FAIL() << "accepted";
    } catch (const IImageManager::Exception& e) {
        EXPECT_EQ(e.code, InvalidData);
        EXPECT_NE(e.message.find("expected"), std::string::npos) << e.message;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RawPipelineRefusals,
    testing::Values(RefusedRaw{"ZeroResolution", "8bit/ch", 0, [](raster_descriptor_t& r) { r.resolution.x = 0.0; }},
                    RefusedRaw{"NegativeResolution", "8bit/ch", 0,
                               [](raster_descriptor_t& r) { r.resolution.y = -254.0; }},
                    RefusedRaw{"NoMemory", "8bit/ch", 0, [](raster_descriptor_t& r) { r.data = nullptr; }},
                    RefusedRaw{"NoRows", "8bit/ch", 0, [](raster_descriptor_t& r) { r.size.y = 0; }},
                    RefusedRaw{"FewerRowsThanABin", "8bit/ch", 0,
                               [](raster_descriptor_t& r) { r.resolution.y = r.resolution.x * (r.size.y + 1); }},
                    RefusedRaw{"SixteenBitSamplesInPairedMode", "16bit/ch (even)", 0,
                               [](raster_descriptor_t& r) {
                                   r.bits_per_sample = 16;
                                   r.channel_pitch = 16;
                                   r.pixel_pitch = 48;
                                   r.size.x /= 2;
                               }},
                    RefusedRaw{"TableOnUnpackedSamples", "16bit/ch (odd)", 1, [](raster_descriptor_t&) {}},
                    RefusedRaw{"TableOnFourChannels", "8bit/ch", 1,
                               [](raster_descriptor_t& r) {
                                   r.channels = 4;
                                   r.pixel_pitch = 32;
                                   r.size.x = r.size.x * 3 / 4;
                               }}),
    [](const testing::TestParamInfo<RefusedRaw>& info) { return std::string(info.param.name); });

// An 8-bit RGB raw whose rows all start one byte apart, so a large raw
// takes little memory (the pipeline refuses it before reading a row).
struct AliasedRaw {
    std::vector<unsigned char> memory;
    raster_descriptor_t raw;

    AliasedRaw(int width, int height, double resX, double resY)
        : memory(static_cast<std::size_t>(width) * 3 + static_cast<std::size_t>(height)), raw({width, height}, 3)
    {
        raw.resolution = {resX, resY};
        raw.line_pitch = 8;
        raw.data = memory.data();
    }
};

struct FarResolutions {
    const char* name;
    int width, height;
    double resX, resY;
    const char* ratio; // as the message names it
};

void PrintTo(const FarResolutions& p, std::ostream* os)
{
    *os << p.name;
}

class RawPipelineResampling : public testing::TestWithParam<FarResolutions> {};

TEST_P(RawPipelineResampling, IsRefusedBeforeItsOutputIsAllocated)
{
    // Each output would take more memory than this machine has; asking for
    // it would abort an ASan run.
    const FarResolutions& p = GetParam();
    AliasedRaw scan(p.width, p.height, p.resX, p.resY);
    try {
        RawToMultichannel(scan.raw, nullptr, nullptr);
        FAIL() << "accepted";
    } catch (const IImageManager::Exception& e) {
        EXPECT_EQ(e.code, InvalidData);
        EXPECT_NE(e.message.find(p.ratio), std::string::npos) << e.message;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RawPipelineResampling,
    testing::Values(
        // 5 x 2^31 / 50 rows of 10 pixels: 24 GiB.
        FarResolutions{"Ratio1To42949672", 10, 5, 2147483648.0, 50.0, "1:42949672.96"},
        // Bins of 65 rows: beyond any camera, though nothing large is made.
        FarResolutions{"Ratio65To1", 10, 130, 1.0, 65.0, "65:1"},
        // 1:64 is allowed, but 64000 rows of 100000 pixels take 76.8 GB.
        FarResolutions{"OutputBeyondTheCeiling", 100000, 1000, 64.0, 1.0, "1:64"}),
    [](const testing::TestParamInfo<FarResolutions>& info) { return std::string(info.param.name); });

TEST(RawPipeline, ResolutionsUpTo64ApartAreResampled)
{
    // Output height (hb / (m / t) + 0.5) truncated, t = max(m, 1) truncated.
    AliasedRaw tall(10, 5, 64.0, 1.0); // m = 1/64: 5 x 64 rows
    const auto stretched = RawToMultichannel(tall.raw, nullptr, nullptr);
    ASSERT_TRUE(stretched);
    EXPECT_EQ(stretched->get_descriptor().size.y, 320);
    AliasedRaw binned(10, 130, 1.0, 64.0); // m = 64: bins of 64 rows, 2 of them
    const auto squeezed = RawToMultichannel(binned.raw, nullptr, nullptr);
    ASSERT_TRUE(squeezed);
    EXPECT_EQ(squeezed->get_descriptor().size.y, 2);
}

TEST(RawPipeline, ATiffWithResolutionsFarApartLoadsButIsNotConverted)
{
    // 10 x 5 pixels at 2147483648 by 50 pixels per inch: the file is
    // sound, its square pixels would take 24 GiB.
    test_support::scratch_dir dir;
    test_support::tiff_spec spec;
    spec.width = 10;
    spec.height = 5;
    spec.samples = 3;
    spec.photometric = 2;
    spec.x_resolution = 2147483648.0f;
    spec.y_resolution = 50.0f;
    spec.resolution_unit = 2;
    test_support::write_tiff(dir.path() / "far.tif", spec);

    CImageManager& store = ImageManager();
    const unsigned loaded = store.LoadImage((dir.path() / "far.tif").string(), nullptr);
    const raster_descriptor_t raw = store.GetDescriptor(loaded);
    EXPECT_EQ(raw.resolution.x, 2147483648.0);
    try {
        store.ConvertRawImageDefault(raw);
        FAIL() << "converted";
    } catch (const IImageManager::Exception& e) {
        EXPECT_EQ(e.code, InvalidData);
        EXPECT_NE(e.message.find("1:42949672.96"), std::string::npos) << e.message;
    }
    EXPECT_EQ(store.GetHandles(), std::vector<unsigned>{loaded});
}

TEST(RawPipeline, AcceptedSampleTypesInEightBitMode)
{
    // A float raw in 8-bit mode is binned with scale 1; a 16-bit unsigned
    // one with 1/256: the same scene comes out at the same levels.
    raw_scan_layout layout;
    Pipeline pipeline(layout);
    const raster_descriptor_t& bytes = pipeline.scan.raw;
    const std::size_t count = pipeline.scan.raw_memory.size();
    std::vector<float> floats(count);
    std::vector<std::uint16_t> words(count);
    for (std::size_t i = 0; i < count; ++i) {
        floats[i] = pipeline.scan.raw_memory[i];
        words[i] = static_cast<std::uint16_t>(pipeline.scan.raw_memory[i] * 256);
    }
    raster_descriptor_t as_float = bytes;
    as_float.bits_per_sample = 32;
    as_float.sample_encoding = encoding_float;
    as_float.channel_pitch = 32;
    as_float.pixel_pitch = 96;
    as_float.line_pitch = 96 * bytes.size.x;
    as_float.data = reinterpret_cast<unsigned char*>(floats.data());
    raster_descriptor_t as_words = bytes;
    as_words.bits_per_sample = 16;
    as_words.channel_pitch = 16;
    as_words.pixel_pitch = 48;
    as_words.line_pitch = 48 * bytes.size.x;
    as_words.data = reinterpret_cast<unsigned char*>(words.data());

    const auto reference = pipeline.Run();
    for (const raster_descriptor_t* raw : {&as_float, &as_words}) {
        const auto output = RawToMultichannel(*raw, pipeline.white.get(), pipeline.black.get());
        const raster_descriptor_t& a = reference->get_descriptor();
        const raster_descriptor_t& b = output->get_descriptor();
        ASSERT_EQ(a.size.y, b.size.y);
        EXPECT_EQ(std::memcmp(a.data, b.data, static_cast<std::size_t>(a.line_pitch / 8) * a.size.y), 0);
    }
}

} // namespace
