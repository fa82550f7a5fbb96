// Labelled-component measurement of multichannel images against per-label
// means computed here, XYZ against the D50 weighted sums and L*a*b* against
// Little CMS.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <qxapi/qxapi_base.h>

#include "base/api_state.h"
#include "base/config_store.h"
#include "colour/colorimetry.h"
#include "colour/condition_table.h"
#include "colour/measurement_conditions.h"
#include "measurement/measurement.h"
#include "qxapi_test/log_capture.h"
#include "test_support/archive_writer.h"
#include "test_support/raster_fixture.h"
#include "test_support/scratch_dir.h"

namespace {

using namespace qxapi;
using test_support::layout;
using test_support::test_raster;

// Float rounding of the reconstruction (sum rounded to float, times 255).
constexpr double LabelledSpectrumTolerance = 1e-3;
// XYZ and L*a*b* are compared to within a thousandth of a unit.
constexpr double XyzTolerance = 1e-3;
constexpr double LabTolerance = 1e-3;

// Band i of column x reads channel i mod K times Scale(x): the matrix holds
// Scale(x) / 255 at (i mod K, i).
using ColumnScale = std::function<double(int)>;

// A channels x ReconstructionBands matrix with a single non-zero entry per band. Together with the
// 255 factor, band i reads channel i mod channels times scale.
std::vector<std::vector<double>> CopyMatrix(int channels, double scale)
{
    std::vector<std::vector<double>> m(channels, std::vector<double>(ReconstructionBands, 0.0));
    for (int i = 0; i < ReconstructionBands; ++i)
        m[i % channels][i] = scale / 255.0;
    return m;
}

// Loads condition `name` from an archive: one matrix for every column when
// the scale is the same everywhere, else one entry per column (0 .. columns);
// `blockRows` replaces the record's channel count.
void LoadCondition(const std::string& name, int channels, const ColumnScale& scale, int columns, bool perColumn,
                   std::optional<int> blockRows = std::nullopt)
{
    test_support::scratch_dir dir;
    std::vector<test_support::zip_entry> entries;
    // A single entry named after MeasurementColumns covers every column. Otherwise entries are
    // numbered from one, so x = 0 becomes "col_1".
    if (!perColumn)
        entries.push_back({std::to_string(MeasurementColumns), test_support::matrix_text(CopyMatrix(channels, scale(0))), ""});
    else
        for (int x = 0; x < columns; ++x)
            entries.push_back({"col_" + std::to_string(x + 1), test_support::matrix_text(CopyMatrix(channels, scale(x))), ""});
    const auto path = dir.path() / (name + ".DAT");
    test_support::write_zip_archive(path, entries);
    CPIReconstruction record;
    ASSERT_TRUE(record.ImportPIData(path.string()));
    // Overriding the channel count lets a test pair a condition with data of another channel
    // count.
    record.channelCount = blockRows.value_or(record.channelCount);
    // The stored condition persists after the scratch directory goes, and it is cleared by
    // ClearMeasurementConditions.
    StoreMeasurementCondition(name, std::move(record));
    SetConfigString("meascondition", name);
}

struct LabelPixels {
    int channels;
    int bits;
    // Raw label value of a pixel (written little-endian into the first bytes).
    std::function<std::uint32_t(int x, int y)> value;
};

struct MeasureCase {
    const char* name;
    int width;
    int height;
    int channels;
    LabelPixels labels;
    std::function<float(int x, int y, int c)> data;
    ColumnScale scale;
    bool perColumn;
    // label -> expected label of its record (labels folded to 16 bits).
    std::vector<int> expectedLabels;
};

void PrintTo(const MeasureCase& c, std::ostream* os)
{
    *os << c.name;
}

// Writes channels * bits / 8 bytes, at most 4, little-endian. For example, 0x090102 in three 8-bit
// planes gives red 2, green 1, blue 9, read as label 2 + 256 * 1 = 258.
test_raster LabelImage(const MeasureCase& c)
{
    test_raster r(c.width, c.height, c.labels.channels, c.labels.bits, layout::interleaved);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            const std::uint32_t v = c.labels.value(x, y);
            unsigned char* p = r.at(x, y, 0);
            const int bytes = c.labels.channels * c.labels.bits / 8;
            for (int b = 0; b < bytes && b < 4; ++b)
                p[b] = static_cast<unsigned char>(v >> (8 * b));
        }
    return r;
}

// Interleaved, or padded by `pad` bytes after every pixel and row (an odd
// pad puts samples at any byte).
test_raster DataImage(const MeasureCase& c, layout l = layout::interleaved, int pad = 0)
{
    // Samples are 32-bit floats, tagged multichannel so the measurement takes them as channels
    // rather than a colour organisation.
    test_raster r(c.width, c.height, c.channels, 32, l, encoding_float, pad);
    r.desc.channel_org = org_multichannel;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            for (int ch = 0; ch < c.channels; ++ch) {
                const float v = c.data(x, y, ch);
                // memcpy because padded layouts can put a float at any byte.
                std::memcpy(r.at(x, y, ch), &v, sizeof v);
            }
    return r;
}

// The expected spectrum of one folded label: per column with pixels the
// channel means times the column's scale, averaged over those columns.
std::vector<double> ExpectedSpectrum(const MeasureCase& c, int label)
{
    // Only the low 16 bits of a label are compared, so 65537 counts as label 1. Columns with no
    // pixel of the label add nothing to the mean and are not counted in it.
    std::vector<double> spectrum(ReconstructionBands, 0.0);
    int columns = 0;
    for (int x = 0; x < c.width; ++x) {
        std::vector<double> sums(c.channels, 0.0);
        int count = 0;
        for (int y = 0; y < c.height; ++y)
            if (static_cast<int>(c.labels.value(x, y) & 0xFFFF) == label) {
                ++count;
                for (int ch = 0; ch < c.channels; ++ch)
                    sums[ch] += c.data(x, y, ch);
            }
        if (count == 0)
            continue;
        ++columns;
        for (int i = 0; i < ReconstructionBands; ++i)
            spectrum[i] += sums[i % c.channels] / count * c.scale(x);
    }
    for (double& v : spectrum)
        v /= columns;
    return spectrum;
}

// XYZ is each band over 255 times the D50 weight, scaled by 100 over the Y-weight sum, so a flat
// spectrum of 255 gives Y = 100. L*a*b* is then checked against Little CMS from the record's own
// XYZ.
void ExpectColorimetry(const LabeledComponentResult& r)
{
    EnsureColorimetry();
    double xyz[3] = {};
    const std::vector<double>* weights[3] = {&D50WeightX, &D50WeightY, &D50WeightZ};
    double sumY = 0.0;
    for (int i = 0; i < ReconstructionBands; ++i)
        sumY += D50WeightY[i];
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < ReconstructionBands; ++i)
            xyz[k] += r.spectrum[i] / 255.0 * (*weights[k])[i];
        xyz[k] *= 100.0 / sumY;
    }
    EXPECT_NEAR(r.X, xyz[0], XyzTolerance);
    EXPECT_NEAR(r.Y, xyz[1], XyzTolerance);
    EXPECT_NEAR(r.Z, xyz[2], XyzTolerance);

    const cmsCIEXYZ white{D50WhitePoint[0], D50WhitePoint[1], D50WhitePoint[2]};
    const cmsCIEXYZ measured{r.X, r.Y, r.Z};
    cmsCIELab lab;
    cmsXYZ2Lab(&white, &lab, &measured);
    EXPECT_NEAR(r.L, lab.L, LabTolerance);
    EXPECT_NEAR(r.a, lab.a, LabTolerance);
    EXPECT_NEAR(r.b, lab.b, LabTolerance);
}

const ColumnScale Unit = [](int) { return 1.0; };
const LabelPixels Grey16 = {1, 16, nullptr};

LabelPixels Labels(int channels, int bits, std::function<std::uint32_t(int, int)> value)
{
    return {channels, bits, std::move(value)};
}

// Distinct in x, y and channel, so any mix-up of column, row or channel changes a mean.
float Ramp(int x, int y, int c)
{
    return 3.0f + 2.0f * x + 0.5f * y + 7.0f * c;
}

} // namespace

class Measure : public ::testing::TestWithParam<MeasureCase> {
protected:
    // Conditions are stored globally by LoadCondition, so each case clears them after it runs.
    ~Measure() override { ClearMeasurementConditions(); }
};

TEST_P(Measure, RecordsEqualTheColumnMeanOfEveryLabel)
{
    const MeasureCase& c = GetParam();
    LoadCondition("LC", c.channels, c.scale, c.width, c.perColumn);
    const test_raster labels = LabelImage(c);
    const test_raster data = DataImage(c);

    // Preset so that the check below proves success never writes LastError.
    LastError = OperationNotSupported;
    int count = -1;
    const LabeledComponentResult* records = c.channels == 12 ? MeasureLabeledComponents12(labels.desc, data.desc, &count)
                                                             : MeasureLabeledComponents6(labels.desc, data.desc, &count);
    EXPECT_EQ(LastError, OperationNotSupported) << "success leaves the last error alone";
    ASSERT_EQ(count, static_cast<int>(c.expectedLabels.size()));
    ASSERT_NE(records, nullptr);
    for (int n = 0; n < count; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(records[n].label, c.expectedLabels[n]);
        const std::vector<double> expected = ExpectedSpectrum(c, c.expectedLabels[n]);
        for (int i = 0; i < ReconstructionBands; ++i)
            EXPECT_NEAR(records[n].spectrum[i], expected[i], LabelledSpectrumTolerance * (1.0 + std::abs(expected[i]))) << i;
        ExpectColorimetry(records[n]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    LabelledComponents, Measure,
    ::testing::Values(
        MeasureCase{"one_label_columns_10_to_19", 24, 4, 12,
                    Labels(1, 16, [](int x, int) { return x >= 10 && x <= 19 ? 1u : 0u; }), Ramp, Unit, false, {1}},
        MeasureCase{"two_labels", 12, 6, 12,
                    Labels(1, 16, [](int x, int y) { return y < 3 ? (x < 6 ? 1u : 2u) : (x > 8 ? 2u : 0u); }), Ramp,
                    Unit, false, {1, 2}},
        MeasureCase{"span_over_columns_of_different_matrices", 6, 3, 12,
                    Labels(1, 16, [](int x, int) { return x == 2 || x == 3 ? 1u : 0u; }), Ramp,
                    [](int x) { return x == 3 ? 2.0 : 1.0; }, true, {1}},
        MeasureCase{"missing_label_has_no_record", 10, 2, 12,
                    Labels(1, 16, [](int x, int) { return x < 3 ? 1u : (x > 6 ? 3u : 0u); }), Ramp, Unit, false,
                    {1, 3}},
        MeasureCase{"column_without_pixels_is_skipped", 8, 3, 12,
                    Labels(1, 16, [](int x, int) { return x == 2 || x == 4 ? 1u : 0u; }), Ramp, Unit, false, {1}},
        MeasureCase{"labels_65537_and_1_are_one", 6, 4, 12,
                    Labels(1, 32, [](int x, int y) { return x < 3 ? (y % 2 ? 65537u : 1u) : 0u; }), Ramp, Unit, false,
                    {1}},
        MeasureCase{"rgb_label_reads_red_plus_256_green", 6, 2, 12,
                    Labels(3, 8, [](int x, int) { return x < 2 ? 0x090102u : (x < 4 ? 0x000007u : 0u); }), Ramp, Unit,
                    false, {7, 258}},
        MeasureCase{"six_channels", 9, 3, 6, Labels(1, 16, [](int x, int) { return x > 1 ? 4u : 0u; }), Ramp, Unit,
                    false, {4}}));

TEST(MeasureLabeledComponents, EqualColumnWeightsByHand)
{
    // Column 5 holds 200 in every channel, column 6 holds 20: the band is
    // (200 + 20) / 2 = 110, not the pixel-weighted 21.8.
    const MeasureCase c{"", 8, 100, 12,
                        Labels(1, 16, [](int x, int y) { return (x == 5 && y == 0) || (x == 6 && y < 99) ? 1u : 0u; }),
                        [](int x, int, int) { return x == 5 ? 200.0f : 20.0f; }, Unit, false, {1}};
    // Every column uses the same unit scale across the 8 columns, so only the column weighting
    // decides the result.
    LoadCondition("LC", 12, Unit, 8, false);
    const test_raster labels = LabelImage(c);
    const test_raster data = DataImage(c);
    int count = 0;
    const LabeledComponentResult* r = MeasureLabeledComponents12(labels.desc, data.desc, &count);
    ASSERT_EQ(count, 1);
    for (int i = 0; i < ReconstructionBands; ++i)
        EXPECT_NEAR(r->spectrum[i], 110.0, LabelledSpectrumTolerance * 110.0) << i;
    ClearMeasurementConditions();
}

TEST(MeasureLabeledComponents, SamplesAtAnyByte)
{
    // Pixels and rows padded by an odd number of bytes read as the same
    // samples packed.
    for (const int channels : {6, 12}) {
        SCOPED_TRACE(channels);
        const MeasureCase c{"", 9, 5, channels,
                            Labels(1, 16, [](int x, int y) { return x > 1 ? 1u + (y % 2) : 0u; }), Ramp, Unit, false,
                            {1, 2}};
        LoadCondition("LC", channels, Unit, c.width, false);
        const test_raster labels = LabelImage(c);
        const test_raster packed = DataImage(c);
        // Three bytes of padding after every pixel and row put the floats at odd offsets.
        const test_raster padded = DataImage(c, layout::padded, 3);
        int count = 0;
        // The same call serves both channel counts through one function pointer.
        const auto measure = channels == 12 ? MeasureLabeledComponents12 : MeasureLabeledComponents6;
        const LabeledComponentResult* r = measure(labels.desc, packed.desc, &count);
        ASSERT_EQ(count, 2);
        // Copied before the second call, which may return a different or reused array.
        const std::vector<LabeledComponentResult> expected(r, r + count);
        r = measure(labels.desc, padded.desc, &count);
        ASSERT_EQ(count, 2);
        for (int n = 0; n < count; ++n) {
            EXPECT_EQ(r[n].label, expected[n].label);
            for (int i = 0; i < ReconstructionBands; ++i)
                EXPECT_EQ(r[n].spectrum[i], expected[n].spectrum[i]) << i;
        }
        ClearMeasurementConditions();
    }
}

TEST(MeasureLabeledComponents, ConditionBlocksShorterThanTheChannelsAreRefused)
{
    // Six matrix rows against 12 data channels must be refused.
    LoadCondition("LC", 6, Unit, 4, false, 6);
    const MeasureCase c{"", 4, 2, 12, Labels(1, 16, [](int, int) { return 1u; }), Ramp, Unit, false, {}};
    const test_raster labels = LabelImage(c);
    const test_raster data = DataImage(c);
    test_log::Capture log;
    LastError = Ok;
    int count = -1;
    EXPECT_EQ(MeasureLabeledComponents12(labels.desc, data.desc, &count), nullptr);
    // Unlike the inline API, this refusal leaves count untouched.
    EXPECT_EQ(count, -1);
    EXPECT_EQ(LastError, InvalidParameter);
    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    // One log entry at level 4 carrying the message below.
    EXPECT_EQ(entries[0].first, 4);
    EXPECT_EQ(entries[0].second, "QVEX_MeasureLabeledComponents: condition blocks of 6 rows for 12 channels");
    ClearMeasurementConditions();
}

TEST(LabelTable, WideningKeepsEarlierSumsAndFollowsTheLabelledColumns)
{
    // One slot per column of the region, 6 channels each, for at most 1824 columns.
    LabelTable table(6, 1824);
    const float ones[6] = {1, 1, 1, 1, 1, 1};
    // Met right to left and then far right: every column keeps its own sums.
    for (int x : {900, 899, 850, 10, 1823, 899})
        table.Add(7, x, ones);
    const ComponentColumns& region = table.Region(7);
    // However the span widens, it never exceeds the table's column count.
    EXPECT_LE(region.columns, 1824);
    auto countAt = [&region](int x) { return region.counts[x - region.first]; };
    EXPECT_EQ(countAt(899), 2);
    EXPECT_EQ(countAt(900), 1);
    EXPECT_EQ(countAt(850), 1);
    EXPECT_EQ(countAt(10), 1);
    EXPECT_EQ(countAt(1823), 1);
    // Sums lie at (x - first) * channels + channel. Column 899 was added twice with ones, so
    // channel 5 holds 2.
    EXPECT_EQ(region.sums[static_cast<std::size_t>(899 - region.first) * 6 + 5], 2.0f);

    // A narrow label keeps a narrow span.
    table.Add(8, 500, ones);
    table.Add(8, 501, ones);
    // Two adjacent columns must not grow a span wider than 4.
    EXPECT_LE(table.Region(8).columns, 4);
}

// The image pass adds every pixel to its label's column sums exactly as Add
// does pixel by pixel: runs of one label that start left of, inside and
// right of the label's span, background between them, padded pixels.
TEST(LabelTable, ImagePassEqualsPixelByPixelSums)
{
    constexpr int Width = 301, Height = 23;
    // Runs vary in length from row to row. Run index mod 7 == 3 is background, and columns past
    // 200 shift the label, giving labels 1..5 in runs that start on both sides of a label's
    // current span.
    auto label = [](int x, int y) -> unsigned {
        const unsigned run = static_cast<unsigned>((x + 7 * y) / (2 + y % 6));
        return run % 7 == 3 ? 0u : 1u + (run + (x > 200 ? 2u : 0u)) % 5u;
    };
    for (const int channels : {6, 12}) {
        SCOPED_TRACE(channels);
        test_raster labels(Width, Height, 1, 16, layout::interleaved, encoding_unsigned);
        test_raster data(Width, Height, channels, 32, layout::padded, encoding_float);
        LabelTable pixelwise(channels, Width);
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) {
                const std::uint16_t l = static_cast<std::uint16_t>(label(x, y));
                std::memcpy(labels.at(x, y, 0), &l, sizeof l);
                std::vector<float> values(static_cast<std::size_t>(channels));
                for (int c = 0; c < channels; ++c) {
                    // Small values differing by column, row and channel, written through memcpy
                    // into the padded data layout.
                    values[static_cast<std::size_t>(c)] = static_cast<float>(std::sin(0.37 * x + 1.3 * y + c)) * 0.1f;
                    std::memcpy(data.at(x, y, c), &values[static_cast<std::size_t>(c)], sizeof(float));
                }
                // Background pixels are not added, matching what the image pass must do with label
                // 0.
                if (l != 0)
                    pixelwise.Add(l, x, values.data());
            }
        LabelTable image(channels, Width);
        image.AccumulateImage(labels.desc, data.desc);
        for (unsigned l = 1; l <= 5; ++l) {
            const ComponentColumns& a = image.Region(l);
            const ComponentColumns& b = pixelwise.Region(l);
            for (int x = 0; x < Width; ++x) {
                // A column outside a region's span counts as 0 pixels and is skipped for sums.
                auto slot = [x](const ComponentColumns& r) { return x >= r.first && x < r.first + r.columns ? x - r.first : -1; };
                const int sa = slot(a), sb = slot(b);
                // Sums are compared with exact float equality, so the image pass must add pixels
                // in the same order as the pixel-by-pixel loop.
                ASSERT_EQ(sa < 0 ? 0 : a.counts[static_cast<std::size_t>(sa)], sb < 0 ? 0 : b.counts[static_cast<std::size_t>(sb)])
                    << "label " << l << " column " << x;
                for (int c = 0; c < channels && sa >= 0 && sb >= 0; ++c)
                    ASSERT_EQ(a.sums[static_cast<std::size_t>(sa) * channels + c],
                              b.sums[static_cast<std::size_t>(sb) * channels + c])
                        << "label " << l << " column " << x << " channel " << c;
            }
        }
    }
}
