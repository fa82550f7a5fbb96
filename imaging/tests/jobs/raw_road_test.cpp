// The road of a raw scan: synthesised raw scan -> QVEX_TransformImage (raw
// pipeline, split, rectification with a test rig) -> multichannel, spectral,
// XYZ, L*a*b* and sRGB results, checked against values computed here from
// the scan's own description. The set-up steps of library initialisation
// (colorimetry, measurement conditions, references) are called directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <qxapi/qxapi_base.h>
#include <qxapi/qxapi_images.h>
#include <qxapi/qxapi_jobs.h>

#include "boundary_test/allocation_ceiling.h"
#include "qxapi_test/log_capture.h"
#include "qxapi_test/road_checks.h"
#include "qxapi_test/srgb_reference.h"
#include "qxapi_test/test_rig.h"
#include "base/api_error.h"
#include "base/api_state.h"
#include "references/black_reference.h"
#include "base/block_pool.h"
#include "colour/colorimetry.h"
#include "base/config_store.h"
#include "store/image_store.h"
#include "colour/measurement_conditions.h"
#include "test_support/archive_writer.h"
#include "test_support/raw_scan_synth.h"
#include "test_support/reference_files.h"
#include "test_support/scratch_dir.h"
#include "references/white_reference.h"

using qxapi::ImageManager;
using road_checks::LabF;

namespace {

constexpr int Channels = 12;
constexpr double TargetLevel = 240.0;       // dynamicshadingtargetlevel's default
constexpr double LevelTolerance = 1e-3;     // float shading of values below 256
constexpr double SpectrumTolerance = 2e-3;  // float sums of 12 products, x 255
constexpr double YTolerance = 2e-3;         // Y of a flat spectrum is 100 x its reflectance
constexpr double WhitePointTolerance = 0.1; // 10 nm tables against the published D50 white
constexpr double LabTolerance = 0.01;
constexpr double RGBTolerance = 0.5;        // on the 0..255 scale
constexpr int ByteTolerance = 1;            // truncation of an 8-bit encoding

// The published D50 white point of the 2° observer (Y = 100).
constexpr double D50X = 96.422;
constexpr double D50Z = 82.521;

template <typename T>
T SampleAt(unsigned handle, int x, int y, int c)
{
    return road_checks::SampleAt<T>(ImageManager().GetDescriptor(handle), x, y, c);
}

// Corrected level of a scene area of reflectance r seen through plane p of
// segment s at its sample column u: dark- and shading-corrected, 240 x
// round(L g r) / round(L g).
double CorrectedLevel(const test_support::raw_scan& scan, int s, int p, int u, double r)
{
    const double lg = scan.layout.white_level * scan.gain(s, p, u);
    return TargetLevel * static_cast<double>(std::lround(lg * r)) / static_cast<double>(std::lround(lg));
}

class RawRoad : public ::testing::Test {
protected:
    virtual test_support::raw_scan_layout Layout() const { return {}; }

    void SetUp() override
    {
        scan_ = test_support::synthesise_raw_scan(Layout());
        const test_support::raw_scan_layout& l = scan_.layout;
        width_ = l.segments * l.segment_width;

        road_checks::SetUpFlatRoad(scan_, dir_, Channels, TargetLevel);

        raw_ = road_checks::RegisterScan(scan_);
        ASSERT_NE(raw_, 0u);
        rig_ = RegisterRig(Channels);
    }

    unsigned RegisterRig(int tables)
    {
        const test_support::raw_scan_layout& l = scan_.layout;
        return test_rig::RegisterTestRig(test_rig::ConstantTables(tables, l.segment_width, 0.0, 0.0),
                                         {l.segment_width, l.height});
    }

    // Channel k of the rectified image at (x, y).
    double Level(int k, int x, int y) const
    {
        return CorrectedLevel(scan_, k / 3, k % 3, x, scan_.reflectance(x + 0.5, y + 0.5));
    }

    // Reflectance of the flat spectrum at (x, y).
    double Reflectance(int x, int y) const
    {
        double sum = 0.0;
        for (int k = 0; k < Channels; ++k)
            sum += Level(k, x, y);
        return sum / (Channels * TargetLevel);
    }

    test_support::scratch_dir dir_;
    test_support::raw_scan scan_;
    int width_ = 0;
    unsigned raw_ = 0;
    unsigned rig_ = 0;
};

struct Probe {
    int x;
    int y;
    const char* where;
};

// Inside both sample areas, the white band and the paper, away from the
// marker and the image edges.
const Probe Probes[] = {{120, 250, "sample 0.5"}, {170, 260, "sample 0.25"}, {60, 140, "white band"},
                        {100, 350, "paper"},      {6, 300, "paper at the segment edge"}};

TEST_F(RawRoad, TransformImageGivesEveryResultOfTheScan)
{
    enum { Multichannel, Spectral, XYZ, LabFloat, Lab8, RGBFloat, RGB8, Count };
    const unsigned job = QVEX_CreateJobDescriptor();
    QVEX_JobDescriptorAddRequest(job, RequestMultichannel, 0, 0, 100000, 100000);
    QVEX_JobDescriptorAddRequest(job, RequestSpectral, 0, 0, 100000, 100000);
    QVEX_JobDescriptorAddRequest(job, RequestXYZ, 0, 0, 100000, 100000);
    QVEX_JobDescriptorAddRequestEx(job, RequestLab, SampleFormatFloat, 0, 0, 100000, 100000);
    QVEX_JobDescriptorAddRequestEx(job, RequestLab, SampleFormatU8, 0, 0, 100000, 100000);
    QVEX_JobDescriptorAddRequestEx(job, RequestRGB, SampleFormatFloat, 0, 0, 100000, 100000);
    QVEX_JobDescriptorAddRequestEx(job, RequestRGBClamped, SampleFormatU8, 0, 0, 100000, 100000);

    ASSERT_EQ(QVEX_TransformImage(raw_, rig_, job), 0);
    EXPECT_EQ(QVEX_GetLastError(), 0);

    unsigned result[Count];
    for (int i = 0; i < Count; ++i) {
        result[i] = QVEX_JobDescriptorGetResult(job, i);
        ASSERT_NE(result[i], 0u) << "request " << i;
        const raster_descriptor_t& d = ImageManager().GetDescriptor(result[i]);
        EXPECT_EQ(d.size.x, scan_.layout.segment_width);
        EXPECT_EQ(d.size.y, scan_.layout.height);
    }
    EXPECT_EQ(ImageManager().GetDescriptor(result[Multichannel]).channels, Channels);
    EXPECT_EQ(ImageManager().GetDescriptor(result[Spectral]).channels, 36);
    EXPECT_EQ(ImageManager().GetDescriptor(result[Lab8]).bits_per_sample, 8);
    EXPECT_EQ(ImageManager().GetDescriptor(result[RGBFloat]).channel_org, static_cast<std::uint32_t>(org_rgb_spectral));

    for (const Probe& p : Probes) {
        SCOPED_TRACE(p.where);
        for (int k = 0; k < Channels; ++k)
            EXPECT_NEAR(SampleAt<float>(result[Multichannel], p.x, p.y, k), Level(k, p.x, p.y), LevelTolerance)
                << "channel " << k;

        const double rho = Reflectance(p.x, p.y);
        for (int band = 0; band < 36; band += 5)
            EXPECT_NEAR(SampleAt<float>(result[Spectral], p.x, p.y, band), 255.0 * rho, SpectrumTolerance);

        EXPECT_NEAR(SampleAt<float>(result[XYZ], p.x, p.y, 1), 100.0 * rho, YTolerance);
        EXPECT_NEAR(SampleAt<float>(result[XYZ], p.x, p.y, 0), D50X * rho, WhitePointTolerance);
        EXPECT_NEAR(SampleAt<float>(result[XYZ], p.x, p.y, 2), D50Z * rho, WhitePointTolerance);

        // A flat spectrum is neutral: a* = b* = 0 and R = G = B.
        const double L = 116.0 * LabF(rho) - 16.0;
        EXPECT_NEAR(SampleAt<float>(result[LabFloat], p.x, p.y, 0), L, LabTolerance);
        EXPECT_NEAR(SampleAt<float>(result[LabFloat], p.x, p.y, 1), 0.0, LabTolerance);
        EXPECT_NEAR(SampleAt<float>(result[LabFloat], p.x, p.y, 2), 0.0, LabTolerance);
        EXPECT_NEAR(SampleAt<std::uint8_t>(result[Lab8], p.x, p.y, 0), std::trunc(L * 2.55), ByteTolerance);
        EXPECT_NEAR(SampleAt<std::int8_t>(result[Lab8], p.x, p.y, 1), 0, ByteTolerance);
        EXPECT_NEAR(SampleAt<std::int8_t>(result[Lab8], p.x, p.y, 2), 0, ByteTolerance);

        const double rgb = 255.0 * srgb_reference::Encode(rho);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(SampleAt<float>(result[RGBFloat], p.x, p.y, c), rgb, RGBTolerance) << "channel " << c;
            EXPECT_NEAR(SampleAt<std::uint8_t>(result[RGB8], p.x, p.y, c), std::trunc(rgb), ByteTolerance);
        }
    }
}

TEST_F(RawRoad, RawToLabKeepsNothing)
{
    const std::size_t images = ImageManager().GetHandles().size();
    EXPECT_EQ(QVEX_RawToLab(raw_, rig_), 0);
    EXPECT_EQ(QVEX_GetLastError(), 0);
    EXPECT_EQ(QVEX_RawToLabEx(raw_, rig_, 12345, 99999, 99999), 0) << "unknown references fall back";
    EXPECT_EQ(ImageManager().GetHandles().size(), images);
}

// Refused channel counts report 9 and rigs that cannot rectify the split
// report 17; neither touches the job's earlier results.
TEST_F(RawRoad, RefusalsKeepTheEarlierResults)
{
    const unsigned job = QVEX_CreateJobDescriptor();
    QVEX_JobDescriptorAddRequest(job, RequestMultichannel, 0, 0, 100000, 100000);
    ASSERT_EQ(QVEX_TransformImage(raw_, rig_, job), 0);
    const unsigned before = QVEX_JobDescriptorGetResult(job, 0);

    for (const int channels : {4, 0, -3}) {
        qxapi::SetConfigInt("raw_input_channels", channels);
        EXPECT_EQ(QVEX_TransformImage(raw_, rig_, job), InvalidParameter) << channels << " channels";
        EXPECT_EQ(QVEX_GetLastError(), InvalidParameter);
        EXPECT_EQ(QVEX_RawToLab(raw_, rig_), InvalidParameter);
    }
    qxapi::SetConfigInt("raw_input_channels", 12);

    const unsigned eleven = RegisterRig(11);
    EXPECT_EQ(QVEX_TransformImageEx(raw_, eleven, job, 0, 0), ImageProcessingError);
    EXPECT_EQ(QVEX_GetLastError(), ImageProcessingError);
    EXPECT_EQ(QVEX_RawToLab(raw_, eleven), ImageProcessingError);

    EXPECT_EQ(QVEX_JobDescriptorGetResult(job, 0), before);
    EXPECT_NO_THROW(ImageManager().CheckHandle(before));
}

// The reference lookups of QVEX_TransformImageEx log what the pipeline's
// lookup and the rectification's lookup log and nothing of their own: a
// registered white reference nothing, handle 0 the pipeline's fallback once
// (the rectification takes the default directly), an unknown handle that
// fallback twice.
TEST_F(RawRoad, TransformImageExLogsOnlyTheFallbacksOfTheLookups)
{
    const std::string fallback = "warning: WR object not available, resorting to default WR";
    const unsigned job = QVEX_CreateJobDescriptor();
    test_log::Capture log;
    const struct {
        int white;
        long fallbacks;
    } cases[] = {{static_cast<int>(qxapi::DefaultWhiteReferenceHandle), 0}, {0, 1}, {987654, 2}};
    std::vector<std::string> registeredLines;
    for (const auto& c : cases) {
        const std::size_t before = log.Lines().size();
        ASSERT_EQ(QVEX_TransformImageEx(raw_, rig_, job, 0, c.white), Ok);
        std::vector<std::string> lines = log.Lines();
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(before));
        EXPECT_EQ(std::count(lines.begin(), lines.end(), fallback), c.fallbacks) << "white " << c.white;
        // Apart from the fallbacks, every call logs the same lines.
        lines.erase(std::remove(lines.begin(), lines.end(), fallback), lines.end());
        if (c.white == static_cast<int>(qxapi::DefaultWhiteReferenceHandle))
            registeredLines = lines;
        EXPECT_EQ(lines, registeredLines) << "white " << c.white;
    }
}

// A failure of the steps that QVEX_TransformImageEx answers with a code
// keeps the steps' words for QVEX_GetTransformFailure on the calling thread
// and logs them; a success, a refused handle and other threads have none.
TEST_F(RawRoad, TransformImageKeepsAndLogsTheReasonOfWhatItAnswersWithACode)
{
    const unsigned job = QVEX_CreateJobDescriptor();
    QVEX_JobDescriptorAddRequest(job, RequestMultichannel, 0, 0, 100000, 100000);
    // Three 16-bit samples per pixel, where a raw scan in a 16-bit camera
    // mode carries its samples in pairs of 8-bit RGB pixels.
    std::vector<std::uint16_t> samples(std::size_t{3} * 8 * 4, 100);
    const unsigned sixteen =
        QVEX_CreateNewImage(8, 4, 8 * 6, SampleFormatU16, 3, ImageTypeRGB, 300.0f, 300.0f, samples.data());
    ASSERT_NE(sixteen, 0u);
    const struct {
        const char* name;
        const char* key;
        const char* value;
        const char* restored;
        unsigned image;
        int code;
        std::string reason; // the start of the text
    } cases[] = {
        {"channel count", "raw_input_channels", "4", "12", raw_, InvalidParameter,
         "SplitRawImage: raw_input_channels must be a positive multiple of 3, not 4"},
        {"16-bit samples in a 16-bit camera mode", "camoutputmode", "16bit/ch (avg)", "8bit/ch", sixteen, InvalidData,
         "raw image: expected packed 8-bit RGB pixels (three bytes per pixel)"},
    };
    test_log::Capture log;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qxapi::SetConfigString(c.key, c.value);
        EXPECT_EQ(QVEX_TransformImage(c.image, rig_, job), c.code);
        qxapi::SetConfigString(c.key, c.restored);
        const std::string reason = QVEX_GetTransformFailure();
        EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << reason;
        std::string elsewhere = "(not asked)";
        std::thread([&elsewhere] { elsewhere = QVEX_GetTransformFailure(); }).join();
        EXPECT_EQ(elsewhere, "") << "another thread's";
        EXPECT_TRUE(log.Contains("raw transformation failed: " + reason)) << reason;
        EXPECT_EQ(QVEX_GetTransformFailure(), reason) << "asked again";
    }
    EXPECT_EQ(QVEX_TransformImage(raw_, 987654, job), UnknownTransformationHandle);
    EXPECT_STREQ(QVEX_GetTransformFailure(), "") << "a refused handle";
    qxapi::SetConfigString("raw_input_channels", "4");
    ASSERT_NE(QVEX_TransformImage(raw_, rig_, job), Ok);
    qxapi::SetConfigString("raw_input_channels", "12");
    EXPECT_EQ(QVEX_TransformImage(raw_, rig_, job), Ok);
    EXPECT_STREQ(QVEX_GetTransformFailure(), "") << "a success";
    EXPECT_EQ(QVEX_DeleteObject(sixteen), Ok);
}

// Conversions that cannot get memory for their result answer 17
// (ImageProcessingError) and keep nothing. The raw scan, 46340 x 46340 pixels
// of three 8-bit planes (6.4 GB), lies over reserved address space; its float
// conversion would take four times that.
TEST_F(RawRoad, ConversionsThatCannotGetMemoryGiveImageProcessingError)
{
    constexpr int Side = 46340;
    constexpr std::size_t Bytes = std::size_t{Side} * Side * 3;
    static_assert(Bytes * sizeof(float) > boundary_test::AllocationCeiling);
    const boundary_test::ReservedMemory pixels(Bytes);
    ASSERT_NE(pixels.data(), nullptr);
    const unsigned huge =
        QVEX_CreateNewImage(Side, Side, Side * 3, SampleFormatU8, 3, ImageTypeRGB, 300.0f, 300.0f, pixels.data());
    ASSERT_NE(huge, 0u);
    const std::size_t images = ImageManager().GetHandles().size();

    EXPECT_EQ(QVEX_RawToMcNoCorrGamma(huge, rig_, nullptr), 0u);
    EXPECT_EQ(QVEX_GetLastError(), ImageProcessingError);
    EXPECT_EQ(QVEX_RawToLab(huge, rig_), ImageProcessingError);
    EXPECT_EQ(QVEX_GetLastError(), ImageProcessingError);
    EXPECT_EQ(ImageManager().GetHandles().size(), images);
    EXPECT_EQ(QVEX_DeleteObject(huge), Ok);
}

TEST_F(RawRoad, RawToMcNoCorrGammaSplitsTheTableValues)
{
    std::vector<float> table(256);
    for (int i = 0; i < 256; ++i)
        table[i] = 0.5f * static_cast<float>(i);
    const unsigned image = QVEX_RawToMcNoCorrGamma(raw_, rig_, table.data());
    ASSERT_NE(image, 0u);
    EXPECT_EQ(QVEX_GetLastError(), 0);
    const raster_descriptor_t& d = ImageManager().GetDescriptor(image);
    ASSERT_EQ(d.channels, Channels);
    ASSERT_EQ(d.size.x, scan_.layout.segment_width);
    const int w = scan_.layout.segment_width;
    for (const Probe& p : Probes)
        for (int k = 0; k < Channels; ++k) {
            const int column = (k / 3) * w + p.x;
            const unsigned char byte = scan_.raw_memory[(static_cast<std::size_t>(p.y) * width_ + column) * 3 + k % 3];
            EXPECT_EQ(SampleAt<float>(image, p.x, p.y, k), 0.5f * byte) << p.where << ", channel " << k;
        }

    const unsigned eleven = RegisterRig(11);
    EXPECT_EQ(QVEX_RawToMcNoCorrGamma(raw_, eleven, nullptr), 0u);
    EXPECT_EQ(QVEX_GetLastError(), 0) << "no image, but no error either";

    qxapi::SetConfigInt("raw_input_channels", 4);
    EXPECT_EQ(QVEX_RawToMcNoCorrGamma(raw_, rig_, nullptr), 0u);
    EXPECT_EQ(QVEX_GetLastError(), InvalidParameter);
}

// The road with what the operator can switch on besides: channels displaced
// as the rectification undoes it, the sync-marker search placing the white
// band, dynamic shading before and after the transform, autocrop and both
// flips.
struct Shift {
    double dx;
    double dy;
};

// Channel 7, the reference, is not displaced. Where |dy| > 3 the band, as
// measured before the transform, reaches into the paper rows of the
// channel; those channels move by whole columns (see Expected).
constexpr Shift Shifts[Channels] = {{-3.0, 8.5}, {1.5, 0.5}, {2.0, -8.5},    {-0.5, -1.25}, {-5.0, 4.5},  {2.5, 1.0},
                                    {1.0, -4.0}, {0.0, 0.0}, {-1.75, -0.75}, {4.0, 2.25},   {0.25, 1.75}, {-2.0, -2.5}};
// The net image columns of these tables: the first column of channel 0 whose
// source (j - 3) is inside, and the smallest last source column, channel
// 4's 199 - 5.
constexpr int CropLeft = 3;
constexpr int CropRight = 194;
// Band in millimetres after the sync marker (row 80.5): rows 114 to 165 at
// 10 px/mm, inside the white band (110..169) with room for the marker's
// tolerance and the bilinear rows.
constexpr double BandStart = 3.3;
constexpr double BandEnd = 8.4;
constexpr double SyncTolerance = 1.0; // sub-pixel corners of an 8-bit marker

class RectifiedRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_support::raw_scan_layout layout;
        for (const Shift& shift : Shifts)
            layout.shifts.push_back({{shift.dx}, {shift.dy}});
        scan_ = test_support::synthesise_raw_scan(layout);
        road_checks::LoadScanBlackReference(scan_, dir_);

        qxapi::SetConfigString("dynamicshading", "after geo. transform");
        qxapi::SetConfigDouble("whiterefstart", BandStart);
        qxapi::SetConfigDouble("whiterefend", BandEnd);
        qxapi::CreateDefaultWhiteReference();
        // The marker strip of segment 2 in plane 1: the reference channel.
        qxapi::SetConfigInt("use_syncmarker", 1);
        qxapi::SetConfigInt("rawmarkerfrom", scan_.strip_from(2));
        qxapi::SetConfigInt("rawmarkerto", scan_.strip_to(2));
        qxapi::SetConfigInt("autocrop", 1);
        qxapi::SetConfigInt("horizontalflip", 1);
        qxapi::SetConfigInt("verticalflip", 1);

        raw_ = road_checks::RegisterScan(scan_);
        ASSERT_NE(raw_, 0u);
        std::vector<qxapi::WarpTable> tables;
        for (int k = 0; k < Channels; ++k)
            tables.push_back(test_rig::ToWarpTable(scan_.warp_table(k)));
        rig_ = test_rig::RegisterTestRig(std::move(tables), {layout.segment_width, layout.height});
    }

    // Channel k of the rectified image at scene pixel (j, i): the corrected
    // levels of the two channel columns the warp reads, weighted as the
    // bilinear warp weighs them. The shading before the transform divides by
    // the band as each channel sees it; the shading after it divides by the
    // band of the rectified image, so all that stays is the level of each
    // column against the white (exactly so where only one column is read).
    double Expected(int k, int j, int i) const
    {
        const double sx = j + Shifts[k].dx;
        const int g = static_cast<int>(std::floor(sx));
        const double fx = sx - g;
        const double r = scan_.reflectance(j + 0.5, i + 0.5);
        const double level = (1.0 - fx) * CorrectedLevel(scan_, k / 3, k % 3, g, r);
        return fx > 0.0 ? level + fx * CorrectedLevel(scan_, k / 3, k % 3, g + 1, r) : level;
    }

    test_support::scratch_dir dir_;
    test_support::raw_scan scan_;
    unsigned raw_ = 0;
    unsigned rig_ = 0;
};

// Scene pixels two pixels inside the edges of areas, where a channel read
// from its unrectified position would see its neighbour, and inside the
// crop's edges.
const Probe RectifiedProbes[] = {{92, 222, "sample 0.5, upper left"},
                                 {147, 277, "sample 0.5, lower right"},
                                 {120, 250, "sample 0.5"},
                                 {162, 250, "sample 0.25, left edge"},
                                 {187, 277, "sample 0.25, lower right"},
                                 {100, 112, "white band, upper edge"},
                                 {60, 140, "white band"},
                                 {100, 350, "paper"},
                                 {6, 300, "paper by the crop's left edge"},
                                 {192, 320, "paper by the crop's right edge"}};

TEST_F(RectifiedRoad, ChannelsMeetOnTheSceneCroppedAndFlipped)
{
    const unsigned job = QVEX_CreateJobDescriptor();
    QVEX_JobDescriptorAddRequest(job, RequestMultichannel, 0, 0, 100000, 100000);
    ASSERT_EQ(QVEX_TransformImage(raw_, rig_, job), 0);
    const unsigned result = QVEX_JobDescriptorGetResult(job, 0);
    ASSERT_NE(result, 0u);

    const double syncpos = qxapi::GetConfigDouble("syncpos", -1.0);
    EXPECT_NEAR(syncpos, scan_.marker_centre(2).y, SyncTolerance);
    EXPECT_EQ(qxapi::GetConfigDouble("lastpos", -1.0), syncpos) << "the rectification keeps the sync position";

    const raster_descriptor_t& d = ImageManager().GetDescriptor(result);
    ASSERT_EQ(d.size.x, CropRight - CropLeft + 1);
    ASSERT_EQ(d.size.y, scan_.layout.height);
    ASSERT_EQ(d.channels, Channels);
    for (const Probe& p : RectifiedProbes) {
        // Cropped, scene column j is column j - CropLeft; both flips then.
        const int x = CropRight - p.x;
        const int y = scan_.layout.height - 1 - p.y;
        for (int k = 0; k < Channels; ++k)
            EXPECT_NEAR(SampleAt<float>(result, x, y, k), Expected(k, p.x, p.y), LevelTolerance)
                << p.where << ", channel " << k;
    }
}

} // namespace

// Results through pooled blocks equal those through fresh system memory,
// bit for bit: a scan of a segment width of 80 and `rows` rows, whose
// 12-channel float images fall just below or above a pool size class.
class PooledRoad : public RawRoad, public ::testing::WithParamInterface<int> {
protected:
    test_support::raw_scan_layout Layout() const override
    {
        test_support::raw_scan_layout l;
        l.segment_width = 80;
        l.height = GetParam();
        l.samples = {{cv::Rect(10, 200, 30, 60), 0.5}};
        return l;
    }

    // Every result of the job, as bytes.
    std::vector<std::vector<unsigned char>> Results()
    {
        const unsigned job = QVEX_CreateJobDescriptor();
        for (const int type : {2, 5, 3})
            QVEX_JobDescriptorAddRequest(job, type, 0, 0, 100000, 100000);
        QVEX_JobDescriptorAddRequestEx(job, RequestLab, SampleFormatU8, 0, 0, 100000, 100000);
        QVEX_JobDescriptorAddRequestEx(job, RequestRGB, SampleFormatFloat, 0, 0, 100000, 100000);
        EXPECT_EQ(QVEX_TransformImage(raw_, rig_, job), 0);
        std::vector<std::vector<unsigned char>> results;
        for (int i = 0; i < 5; ++i) {
            const raster_descriptor_t& d = ImageManager().GetDescriptor(QVEX_JobDescriptorGetResult(job, i));
            const std::size_t bytes = static_cast<std::size_t>(d.line_pitch / 8) * d.size.y;
            results.emplace_back(d.data, d.data + bytes);
        }
        QVEX_DeleteObject(job);
        return results;
    }
};

TEST_P(PooledRoad, ResultsEqualThoseOfUnpooledMemory)
{
    qxapi::SetConfigInt("blockpool_mb", 0);
    const auto unpooled = Results();
    qxapi::SetConfigInt("blockpool_mb", 1024);
    // The second scan runs on the first one's recycled blocks.
    for (int scan = 0; scan < 2; ++scan)
        EXPECT_EQ(Results(), unpooled) << "scan " << scan;
    // The spectra, 36 floats a pixel, take a pooled block at every size here.
    const std::size_t spectra = std::size_t{36} * sizeof(float) * 80 * GetParam();
    EXPECT_GE(qxapi::IdleBlockBytes(), qxapi::BlockClassBytes(spectra)) << "the road's blocks are pooled";
    qxapi::ReleaseIdleBlocks();
}

// 12 x 4 x 80 x rows bytes: 273 and 274 rows straddle 1 MiB, the smallest
// pooled block; 341 and 342 straddle the class of 1.25 MiB.
INSTANTIATE_TEST_SUITE_P(Sizes, PooledRoad, ::testing::Values(273, 274, 341, 342));
