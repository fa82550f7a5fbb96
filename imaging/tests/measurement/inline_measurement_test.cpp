// The measurement straight from a raw scan: against QVEX_MeasureLabeledComponents
// on QVEX_TransformImage's multichannel result, against the scan's own
// shading, and its error table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <qxapi/qxapi_base.h>
#include <qxapi/qxapi_images.h>
#include <qxapi/qxapi_jobs.h>
#include <qxapi/qxapi_measurement.h>

#include "base/config_store.h"
#include "colour/colorimetry.h"
#include "colour/measurement_conditions.h"
#include "qxapi_test/road_checks.h"
#include "qxapi_test/test_rig.h"
#include "references/white_reference.h"
#include "test_support/archive_writer.h"
#include "test_support/raw_scan_synth.h"
#include "test_support/scratch_dir.h"

namespace {

// Level maps channel k to segment k / 3 and plane k % 3, so the twelve channels are the three
// planes of each raw segment in turn.
constexpr int Channels = 12;
// The shading target T: with shading on, Level scales the dark-corrected value by T over the white
// profile of that column and plane.
constexpr double TargetLevel = 240.0;
// The inline values are truncated to whole levels; the rectified image keeps
// fractions.
constexpr double TruncationTolerance = 1.0;
// Float sums and spectra of values below 256.
constexpr double SpectrumTolerance = 1e-3;
// A count value that no measurement writes on its own, so every check on count proves that the
// call set it: to 3 on success, to 0 in the error rows.
constexpr int NotSet = -7;

// One labelled rectangle of the label image; Band averages a channel over exactly these bounds.
struct LabelArea {
    unsigned label;
    int left, top, right, bottom; // inclusive
};

// Inside the two sample areas and on the paper, clear of the last row and
// column (the bilinear source needs a right and a lower neighbour).
const std::vector<LabelArea> Areas = {{1, 95, 225, 144, 274}, {2, 162, 225, 187, 274}, {3, 20, 300, 180, 390}};

// Builds one raw scan and everything the inline measurement reads beside it: black and white
// references, the COPY condition, the raw image handle, a zero-displacement rig and a label image
// holding the three areas.
class InlineMeasurement : public ::testing::Test {
protected:
    void SetUp() override
    {
        scan_ = test_support::synthesise_raw_scan(test_support::raw_scan_layout{});
        const test_support::raw_scan_layout& l = scan_.layout;
        width_ = l.segments * l.segment_width;
        // Loads the black reference that belongs to the synthesised scan. Level subtracts the same
        // dark values, which is why the expected bands match.
        road_checks::LoadScanBlackReference(scan_, dir_);
        // With shading off, the first tests compare against Band with no white profile. The
        // shading test switches it on itself.
        qxapi::SetConfigString("dynamicshading", "off");
        qxapi::CreateDefaultWhiteReference();
        // The error table shows that the inline call accepts only the cached white-reference modes
        // ("cached", "cache") and refuses "normal".
        qxapi::SetConfigString("WR_mode", "cached");

        // Band i copies channel i mod 12 (1/255): spectra show channel means.
        qxapi::InitColorimetry();
        // Column i of the 12 x 36 matrix is non-zero only in row i mod 12. For example, band 25
        // reads channel 1 and band 12 reads channel 0.
        qxapi::Matrix copy(Channels, qxapi::MatrixRow(36, 0.0));
        for (int i = 0; i < 36; ++i)
            copy[i % Channels][i] = 1.0 / 255.0;
        // A single entry keyed by the column count gives one matrix for every column, as
        // LoadCondition does in the labelled-components tests. The file name supplies the
        // condition name COPY selected below.
        test_support::write_zip_archive(dir_.path() / "COPY.DAT", {{"1824", test_support::matrix_text(copy), ""}});
        qxapi::LoadMeasurementConditions(dir_.path().string());
        qxapi::SetConfigString("meascondition", "COPY");

        raw_ = road_checks::RegisterScan(scan_);
        ASSERT_NE(raw_, 0u);
        // Each of the 12 tables has zero displacement over one segment width. Each rectified pixel
        // therefore reads the raw pixel at the same (x, y) inside its channel's segment.
        rig_ = test_rig::RegisterTestRig(test_rig::ConstantTables(Channels, l.segment_width, 0.0, 0.0),
                                         {l.segment_width, l.height});
        // The label image is one segment wide, not the full raw width, because it addresses the
        // rectified view. Pixels outside Areas stay 0, the background.
        labelValues_.assign(static_cast<std::size_t>(l.segment_width) * l.height, 0);
        for (const LabelArea& a : Areas)
            for (int y = a.top; y <= a.bottom; ++y)
                for (int x = a.left; x <= a.right; ++x)
                    labelValues_[static_cast<std::size_t>(y) * l.segment_width + x] = static_cast<std::uint16_t>(a.label);
        labels_ = LabelImage(labelValues_, l.segment_width, l.height);
    }

    // The stride is width * 2 bytes because each label is one 16-bit sample. The caller's vector
    // provides the pixel buffer, so callers keep it as a member or local for as long as the image
    // is used.
    static unsigned LabelImage(std::vector<std::uint16_t>& values, int width, int height)
    {
        return QVEX_CreateNewImage(width, height, width * 2, SampleFormatU16, 1, ImageTypeMultichannel, 1.0f, 1.0f,
                                   values.data());
    }

    // Channel k of rectified pixel (x, y): raw - dark, shaded by T / white.
    double Level(int k, int x, int y, const std::vector<float>* white) const
    {
        // For example, k = 7 gives segment 2, plane 1, raw column 2 * segment_width + x, read from
        // the interleaved row that spans all segments (width_ columns).
        const int s = k / 3;
        const int p = k % 3;
        const int column = s * scan_.layout.segment_width + x;
        const int raw = scan_.raw_memory[(static_cast<std::size_t>(y) * width_ + column) * 3 + p];
        double v = raw - scan_.dark(s, p, x);
        if (white)
            v = v * TargetLevel / (*white)[static_cast<std::size_t>(column) * 3 + p];
        // The value is clamped to 0..255 and then truncated, matching the whole levels the inline
        // path produces. A negative dark-corrected value therefore becomes 0.
        return std::trunc(std::min(255.0, std::max(0.0, v)));
    }

    // Band i of an area: the mean over its columns of the column means of
    // channel i mod 12.
    double Band(const LabelArea& a, int i, const std::vector<float>* white) const
    {
        // Band averages the column means with equal weight. For a full rectangle this equals the
        // pixel mean, but it follows the column-wise averaging the measurement does. Area 2, for
        // example, gives 26 column means of 50 rows each.
        double sum = 0.0;
        for (int x = a.left; x <= a.right; ++x) {
            double column = 0.0;
            for (int y = a.top; y <= a.bottom; ++y)
                column += Level(i % Channels, x, y, white);
            sum += column / (a.bottom - a.top + 1);
        }
        return sum / (a.right - a.left + 1);
    }

    test_support::scratch_dir dir_;
    test_support::raw_scan scan_;
    // The full raw row length in pixels, all segments side by side; Level indexes raw_memory with
    // it.
    int width_ = 0;
    unsigned raw_ = 0;
    unsigned rig_ = 0;
    // Holds the samples labels_ was created from.
    std::vector<std::uint16_t> labelValues_;
    unsigned labels_ = 0;
};

TEST_F(InlineMeasurement, RecordsEqualThoseOfTheRectifiedImage)
{
    const unsigned job = QVEX_CreateJobDescriptor();
    // The requested rectangle spans 0..100000 on both axes, well beyond the scan.
    QVEX_JobDescriptorAddRequest(job, RequestMultichannel, 0, 0, 100000, 100000);
    ASSERT_EQ(QVEX_TransformImage(raw_, rig_, job), Ok);
    int count = NotSet;
    const LabeledComponentResult* image = QVEX_MeasureLabeledComponents(labels_, QVEX_JobDescriptorGetResult(job, 0), &count);
    ASSERT_EQ(count, 3);
    // Copied before the inline call so that the comparison does not rely on the first returned
    // array staying unchanged.
    const std::vector<LabeledComponentResult> expected(image, image + count);

    count = NotSet;
    const LabeledComponentResult* inlined = QVEX_MeasureLabeledComponentsInline(labels_, rig_, raw_, &count);
    EXPECT_EQ(QVEX_GetLastError(), Ok);
    ASSERT_EQ(count, 3);
    ASSERT_NE(inlined, nullptr);
    for (int n = 0; n < count; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(inlined[n].label, expected[n].label);
        for (int i = 0; i < 36; ++i) {
            // The rectified image keeps fractional levels while the inline path truncates, so they
            // may differ by up to one level.
            EXPECT_NEAR(inlined[n].spectrum[i], expected[n].spectrum[i], TruncationTolerance) << i;
            // With zero displacement and no shading, the inline band must equal the hand-computed
            // channel mean almost exactly.
            EXPECT_NEAR(inlined[n].spectrum[i], Band(Areas[n], i, nullptr), SpectrumTolerance) << i;
        }
    }
}

TEST_F(InlineMeasurement, FractionalDisplacementsAsTheRectifiedImage)
{
    // Every channel but the reference moved by its own constant fraction of
    // a pixel: both roads sample between four raw pixels.
    const test_support::raw_scan_layout& l = scan_.layout;
    std::vector<qxapi::WarpTable> tables = test_rig::ConstantTables(Channels, l.segment_width, 0.0, 0.0);
    // Channel 7 keeps zero displacement. The others range, for example, from (0.3, 0.7) at k = 0
    // to (1.51, -0.73) at k = 11, so no channel lands on a whole pixel.
    for (int k = 0; k < Channels; ++k)
        if (k != 7)
            tables[static_cast<std::size_t>(k)] = test_rig::ConstantTable(l.segment_width, 0.3 + 0.11 * k, 0.7 - 0.13 * k);
    const unsigned rig = test_rig::RegisterTestRig(std::move(tables), {l.segment_width, l.height});
    const unsigned job = QVEX_CreateJobDescriptor();
    QVEX_JobDescriptorAddRequest(job, RequestMultichannel, 0, 0, 100000, 100000);
    ASSERT_EQ(QVEX_TransformImage(raw_, rig, job), Ok);
    int count = NotSet;
    const LabeledComponentResult* image = QVEX_MeasureLabeledComponents(labels_, QVEX_JobDescriptorGetResult(job, 0), &count);
    ASSERT_EQ(count, 3);
    const std::vector<LabeledComponentResult> expected(image, image + count);

    count = NotSet;
    const LabeledComponentResult* inlined = QVEX_MeasureLabeledComponentsInline(labels_, rig, raw_, &count);
    EXPECT_EQ(QVEX_GetLastError(), Ok);
    ASSERT_EQ(count, 3);
    ASSERT_NE(inlined, nullptr);
    // Tracks the largest distance from the undisplaced bands, for the check below.
    double moved = 0.0; // how far the displacements moved the bands
    for (int n = 0; n < count; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(inlined[n].label, expected[n].label);
        for (int i = 0; i < 36; ++i) {
            EXPECT_NEAR(inlined[n].spectrum[i], expected[n].spectrum[i], TruncationTolerance) << i;
            moved = std::max(moved, std::abs(inlined[n].spectrum[i] - Band(Areas[n], i, nullptr)));
        }
    }
    // Without this, the test would also pass if the displacements were ignored on both roads.
    EXPECT_GT(moved, 10 * SpectrumTolerance);
    QVEX_DeleteObject(rig);
}

TEST_F(InlineMeasurement, ShadingBeforeTheTransformScalesByTargetOverWhite)
{
    // A 7296-column reference whose profile is the scan's white level x gain.
    const test_support::raw_scan_layout& l = scan_.layout;
    // Columns past width_ stay at 1.0. Only the scan's own columns get the white level times gain.
    std::vector<float> profile(3 * 7296, 1.0f);
    for (int column = 0; column < width_; ++column)
        for (int p = 0; p < 3; ++p)
            profile[static_cast<std::size_t>(column) * 3 + p] = static_cast<float>(
                l.white_level * scan_.gain(column / l.segment_width, p, column % l.segment_width));
    // The stride is 7296 * 12 bytes because each pixel is three 4-byte floats.
    const unsigned image = QVEX_CreateNewImage(7296, 1, 7296 * 12, SampleFormatFloat, 3, ImageTypeMultichannel, 1.0f,
                                               1.0f, profile.data());
    const auto white = qxapi::MakeWhiteReferenceFromImage("profile", true, 0, 0, image);
    // Shading is switched on only after the white reference exists. The expected bands then divide
    // by the same profile through Band(..., &profile).
    qxapi::SetConfigString("dynamicshading", "before geo. transform");

    int count = NotSet;
    // The Ex variant takes the white reference explicitly instead of the configured one.
    const LabeledComponentResult* r = QVEX_MeasureLabeledComponentsInlineEx(labels_, rig_, raw_, &count, white.get());
    ASSERT_EQ(count, 3);
    for (int n = 0; n < count; ++n)
        for (int i = 0; i < 36; ++i)
            EXPECT_NEAR(r[n].spectrum[i], Band(Areas[n], i, &profile), SpectrumTolerance) << n << " band " << i;
}

TEST_F(InlineMeasurement, PixelsWhoseSourceLeavesTheViewAreNotCounted)
{
    // Label 1 on the last column only (no right neighbour), label 2 one
    // column further in.
    const int w = scan_.layout.segment_width;
    std::vector<std::uint16_t> values(static_cast<std::size_t>(w) * 10, 0);
    for (int y = 0; y < 10; ++y) {
        // Column w - 1 has no right neighbour for bilinear sampling. Column w - 2 does, since w -
        // 1 exists.
        values[static_cast<std::size_t>(y) * w + w - 1] = 1;
        values[static_cast<std::size_t>(y) * w + w - 2] = 2;
    }
    const unsigned labels = LabelImage(values, w, 10);
    int count = NotSet;
    const LabeledComponentResult* r = QVEX_MeasureLabeledComponentsInline(labels, rig_, raw_, &count);
    // Label 1 gets no record because none of its pixels is counted; only label 2 remains.
    ASSERT_EQ(count, 1);
    EXPECT_EQ(r[0].label, 2);
}

TEST_F(InlineMeasurement, ErrorTable)
{
    std::vector<std::uint16_t> zeros(static_cast<std::size_t>(scan_.layout.segment_width) * 4, 0);
    // An all-background label image: measuring it succeeds with no records, so the call returns
    // null with count 0 and error Ok.
    const unsigned empty = LabelImage(zeros, scan_.layout.segment_width, 4);
    std::vector<unsigned char> tall(static_cast<std::size_t>(width_) * 4 * 3, 0);
    // Resolution 300 x 600 is refused with InvalidParameter.
    const unsigned anisotropic =
        QVEX_CreateNewImage(width_, 4, width_ * 3, SampleFormatU8, 3, ImageTypeRGB, 300.0f, 600.0f, tall.data());

    const struct {
        const char* what;
        unsigned labels, transformation, raw;
        const char* mode;
        int error;
    } rows[] = {
        {"measured, no record", empty, rig_, raw_, "cached", Ok},
        {"WR_mode cache", empty, rig_, raw_, "cache", Ok},
        {"unknown transformation", labels_, 987654, raw_, "cached", UnknownTransformationHandle},
        {"WR_mode normal", labels_, rig_, raw_, "normal", InvalidParameter},
        {"resolution 300 x 600", labels_, rig_, anisotropic, "cached", InvalidParameter},
        {"unknown label image", 987655, rig_, raw_, "cached", -1},
        {"unknown raw image", labels_, rig_, 987656, "cached", -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row sets its own mode, so the "normal" row does not leak into the rows after it.
        qxapi::SetConfigString("WR_mode", row.mode);
        int count = NotSet;
        EXPECT_EQ(QVEX_MeasureLabeledComponentsInline(row.labels, row.transformation, row.raw, &count), nullptr);
        // Count is 0 in every row, whether the call found nothing or failed.
        EXPECT_EQ(count, 0);
        EXPECT_EQ(QVEX_GetLastError(), row.error);
    }
}

TEST_F(InlineMeasurement, SizesThatDoNotFitAreRefused)
{
    const int w = scan_.layout.segment_width;
    std::vector<std::uint8_t> narrow(static_cast<std::size_t>(w) * 4, 1);
    // Wider than the 1824 columns of the COPY condition.
    std::vector<std::uint16_t> wide(1825 * 2, 1);
    std::vector<std::uint16_t> ok(static_cast<std::size_t>(w) * 4, 1);
    std::vector<std::uint16_t> raw16(static_cast<std::size_t>(width_) * 4 * 3, 1);
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(width_) * 4, 1);
    std::vector<std::uint8_t> huge(static_cast<std::size_t>(7300) * 4 * 3, 1);
    const unsigned wideRaw =
        QVEX_CreateNewImage(7300, 4, 7300 * 3, SampleFormatU8, 3, ImageTypeRGB, 254.0f, 254.0f, huge.data());
    const unsigned okLabels = LabelImage(ok, w, 4);
    const unsigned rectangle =
        QVEX_CreateNewImage(width_, 4, width_ * 6, SampleFormatU16, 3, ImageTypeRGB, 254.0f, 254.0f, raw16.data());

    const struct {
        const char* what;
        unsigned labels, transformation, raw;
    } rows[] = {
        {"label pixels of 8 bits",
         QVEX_CreateNewImage(w, 4, w, SampleFormatU8, 1, ImageTypeMultichannel, 1.0f, 1.0f, narrow.data()), rig_, raw_},
        {"label image wider than the condition", LabelImage(wide, 1825, 2), rig_, raw_},
        {"eleven warp tables", okLabels, test_rig::RegisterTestRig(test_rig::ConstantTables(11, w, 0.0, 0.0), {w, 4}),
         raw_},
        {"tables shorter than the label image", okLabels,
         test_rig::RegisterTestRig(test_rig::ConstantTables(12, w - 1, 0.0, 0.0), {w, 4}), raw_},
        {"16-bit raw samples", okLabels, rig_, rectangle},
        {"one raw plane", okLabels, rig_,
         QVEX_CreateNewImage(width_, 4, width_, SampleFormatU8, 1, ImageTypeMultichannel, 254.0f, 254.0f, grey.data())},
        {"raw wider than the black reference", okLabels, rig_,
         QVEX_CreateNewImage(width_ + 4, 4, (width_ + 4) * 3, SampleFormatU8, 3, ImageTypeRGB, 254.0f, 254.0f,
                             huge.data())},
    };
    // The shared check for every refused size: a null result, count 0 and InvalidParameter.
    auto refused = [](unsigned labels, unsigned transformation, unsigned raw) {
        int count = NotSet;
        EXPECT_EQ(QVEX_MeasureLabeledComponentsInline(labels, transformation, raw, &count), nullptr);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(QVEX_GetLastError(), InvalidParameter);
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        refused(row.labels, row.transformation, row.raw);
    }

    // Without a valid black reference the rows hold 7296 columns.
    qxapi::SetConfigString("BR_default_file", (dir_.path() / "missing.ref").string());
    qxapi::LoadDefaultBlackReference(dir_.path().string());
    int count = NotSet;
    // Only the last error is checked here; the records of this all-ones raw image are not.
    QVEX_MeasureLabeledComponentsInline(
        okLabels, rig_,
        QVEX_CreateNewImage(7296, 4, 7296 * 3, SampleFormatU8, 3, ImageTypeRGB, 254.0f, 254.0f, huge.data()), &count);
    EXPECT_EQ(QVEX_GetLastError(), Ok) << "7296 columns fit";
    SCOPED_TRACE("raw wider than 7296 columns");
    // 7300 columns, four more than the limit without a black reference.
    refused(okLabels, rig_, wideRaw);
}

} // namespace
