// Spectral reconstruction of multichannel images.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <qxapi/qxapi_exception.h>

#include "base/config_store.h"
#include "qxapi_test/log_capture.h"
#include "colour/condition_table.h"
#include "colour/measurement_conditions.h"
#include "colour/reconstruct.h"
#include "test_support/kernel_form_sweep.h"
#include "test_support/raster_fixture.h"

namespace {

using namespace qxapi;
using test_support::layout;
using test_support::test_raster;

// Band i takes channel i / 3 with a weight that grows with the column.
Matrix BandGrouping(int channels, int column)
{
    // One row per channel and one column per band. With 12 channels, bands 0 to 2 take channel 0
    // and bands 33 to 35 take channel 11. With 6 channels the modulo wraps, so band 18 takes
    // channel 0 again. At column 1 the weight is 1.001.
    Matrix m(channels, MatrixRow(ReconstructionBands, 0.0));
    for (int i = 0; i < ReconstructionBands; ++i)
        m[(i / 3) % channels][i] = 1.0 + column / 1000.0;
    return m;
}

// Unequal weights of both signs in every cell, so each band sums as many
// rounded products as there are channels.
Matrix Dense(int channels, int column)
{
    // The column adds a small phase shift, so every sensor column gets its own matrix.
    Matrix m(channels, MatrixRow(ReconstructionBands, 0.0));
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < ReconstructionBands; ++i)
            m[c][i] = std::sin(0.7 * (c + 1) * (i + 1) + column * 1e-3) / channels;
    return m;
}

// Every band the mean of the channels.
Matrix Neutral(int channels)
{
    // The column is ignored, so every column shares the same matrix.
    return Matrix(channels, MatrixRow(ReconstructionBands, 1.0 / channels));
}

// Packed float pixels with a padded row; sample (x, y, c) = 1 + x + 10 y + c / 4.
test_raster Multichannel(int width, int height, int channels)
{
    // The raster is allocated one pixel wider and then narrowed, so each row ends in an unused
    // pixel and the line pitch is larger than width times the pixel pitch. For example, (x 2, y 1,
    // c 3) is 1 + 2 + 10 + 0.75 = 13.75.
    test_raster r(width + 1, height, channels, 32, layout::interleaved, encoding_float);
    r.desc.size.x = width;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                *reinterpret_cast<float*>(r.at(x, y, c)) = 1.0f + x + 10.0f * y + 0.25f * c;
    return r;
}

float Sample(const raster_descriptor_t& d, int x, int y, int c)
{
    // Pitches are counted in bits, so each is divided by 8 to give a byte offset into the data.
    return reinterpret_cast<const float*>(d.data + y * (d.line_pitch / 8) + x * (d.pixel_pitch / 8))[c];
}

// The band as the reconstruction defines it, computed here in double.
float ExpectedBand(const raster_descriptor_t& input, int x, int y, const Matrix& m, int band)
{
    // The sum is rounded to float before it is scaled by 255 and rounded again; the tests compare
    // for exact equality, so the reconstruction must round at the same two points. Neutral weights
    // at (0, 0) with 12 channels give a mean of 2.375 and 605.625.
    double sum = 0.0;
    for (int c = 0; c < input.channels; ++c)
        sum += static_cast<double>(Sample(input, x, y, c)) * m[c][band];
    return static_cast<float>(static_cast<double>(static_cast<float>(sum)) * 255.0);
}

// Stores `columns` matrices under `name`; `prepare` may change the record
// first.
void Condition(const std::string& name, int columns, const std::function<Matrix(int)>& matrix,
               const std::function<void(CPIReconstruction&)>& prepare = {})
{
    // Matrices are stored for columns 0 to columns - 1. `prepare` runs before the record is
    // stored, so a test can preset counts and build the arrays itself.
    ColumnMatrices matrices;
    for (int c = 0; c < columns; ++c)
        matrices[c] = matrix(c);
    CPIReconstruction record;
    record.SetMatrices(std::move(matrices));
    if (prepare)
        prepare(record);
    StoreMeasurementCondition(name, std::move(record));
}

} // namespace

// Chooses which builder gives the matrices in the parameterised test; `neutral` falls to the
// default branch.
enum class Weights { grouping, neutral, dense };

struct ReconstructionCase {
    const char* label;
    int channels;
    Weights weights;
    // First sensor column of the image; image column x uses the matrix of column start + x.
    int start;
};

// Prints the label so each case appears under its own name in test output.
void PrintTo(const ReconstructionCase& c, std::ostream* os)
{
    *os << c.label;
}

class Reconstruction : public ::testing::TestWithParam<ReconstructionCase> {};

TEST_P(Reconstruction, EveryBandMatchesTheDoubleComputation)
{
    const ReconstructionCase& p = GetParam();
    auto matrix = [&p](int column) {
        switch (p.weights) {
        case Weights::grouping:
            return BandGrouping(p.channels, column);
        case Weights::dense:
            return Dense(p.channels, column);
        default:
            return Neutral(p.channels);
        }
    };
    Condition("M1", 1000, matrix);
    test_raster input = Multichannel(5, 3, p.channels);
    input.desc.resolution = {400.0, 300.0};

    // The third argument is the number of sensor columns; here 1000 columns are asked for, the
    // same number the condition was stored with.
    const std::shared_ptr<image_t> out = ReconstructSpectralImage(input.desc, p.start, 1000);
    const raster_descriptor_t& d = out->get_descriptor();
    EXPECT_EQ(d.size.x, 5);
    EXPECT_EQ(d.size.y, 3);
    EXPECT_EQ(d.channels, 36);
    EXPECT_EQ(d.bits_per_sample, 32);
    EXPECT_EQ(d.sample_encoding, static_cast<std::uint32_t>(encoding_float));
    // 36 bands of 32 bits give 1152 bits per pixel. The output rows have no padding, unlike the
    // input, so the line pitch is exactly 5 pixels.
    EXPECT_EQ(d.pixel_pitch, 1152);
    EXPECT_EQ(d.channel_pitch, 32);
    EXPECT_EQ(d.line_pitch, 5 * 1152);
    EXPECT_EQ(d.channel_org, static_cast<std::uint32_t>(org_spectral));
    EXPECT_EQ(d.resolution.x, 400.0);
    EXPECT_EQ(d.resolution.y, 300.0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            for (int i = 0; i < ReconstructionBands; ++i)
                ASSERT_EQ(Sample(d, x, y, i), ExpectedBand(input.desc, x, y, matrix(p.start + x), i))
                    << "x " << x << " y " << y << " band " << i;
}

// grouping6 starts at 995, so its five columns end at 999, the last column that has a matrix.
INSTANTIATE_TEST_SUITE_P(Matrices, Reconstruction,
                         ::testing::Values(ReconstructionCase{"grouping12", 12, Weights::grouping, 100},
                                           ReconstructionCase{"neutral12", 12, Weights::neutral, 0},
                                           ReconstructionCase{"dense12", 12, Weights::dense, 300},
                                           ReconstructionCase{"grouping6", 6, Weights::grouping, 995},
                                           ReconstructionCase{"neutral6", 6, Weights::neutral, 7},
                                           ReconstructionCase{"dense6", 6, Weights::dense, 40}),
                         [](const auto& info) { return std::string(info.param.label); });

// Images wider than the columns taken together and large enough for a pooled
// block: every pixel is written, matching the plain computation, also into a
// block that held an earlier result; in every form of the kernel.
class ReconstructionForms : public test_support::in_each_kernel_form {};

TEST_P(ReconstructionForms, WideImagesInReusedBlocksMatchTheDoubleComputation)
{
    struct Size {
        int width, height, channels, start;
    };
    // The 21 x 2 image is the only one too small for the pooled block; the other two are larger
    // than it.
    for (const Size s : {Size{37, 200, 12, 50}, Size{33, 250, 6, 3}, Size{21, 2, 12, 0}}) {
        SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height) + ", " + std::to_string(s.channels));
        SetConfigString("meascondition", "M1");
        test_raster input = Multichannel(s.width, s.height, s.channels);
        Condition("M1", 400, [&s](int) { return Neutral(s.channels); });
        // This Neutral result is dropped at once. The Dense condition stored next replaces it
        // under the same name, and the call after it must overwrite every sample of whatever block
        // it gets.
        ReconstructSpectralImage(input.desc, s.start, 400);
        Condition("M1", 400, [&s](int column) { return Dense(s.channels, column); });
        const std::shared_ptr<image_t> out = ReconstructSpectralImage(input.desc, s.start, 400);
        for (int x = 0; x < s.width; ++x) {
            // The matrix depends only on the column, so it is built once per x and used for every
            // row.
            const Matrix m = Dense(s.channels, s.start + x);
            for (int y = 0; y < s.height; ++y)
                for (int i = 0; i < ReconstructionBands; ++i)
                    ASSERT_EQ(Sample(out->get_descriptor(), x, y, i), ExpectedBand(input.desc, x, y, m, i))
                        << "x " << x << " y " << y << " band " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, ReconstructionForms, test_support::each_kernel_form(),
                         test_support::kernel_form_name);

TEST(Reconstruction, ConditionNameIsCaseInsensitiveAndArraysAreBuiltOnce)
{
    Condition("M2", 20, [](int c) { return BandGrouping(12, c); });
    // The configured name is lower-case, yet the condition stored as M2 is found.
    SetConfigString("meascondition", "m2");
    test_raster input = Multichannel(4, 2, 12);
    ReconstructSpectralImage(input.desc, 0, 10);
    // The call asked for 10 columns, but the arrays cover all 20 stored matrices.
    EXPECT_EQ(FindMeasurementCondition("M2")->columnCount, 20) << "every column with a matrix";
    EXPECT_EQ(FindMeasurementCondition("M2")->channelCount, 12);
    // A later call with another column count uses the arrays as built.
    ReconstructSpectralImage(input.desc, 6, 500);
    EXPECT_EQ(FindMeasurementCondition("M2")->columnCount, 20);
}

struct UseOrderCase {
    const char* label;
    int firstWidth;
    int firstChannels;
    int secondWidth;
    int secondChannels;
};

void PrintTo(const UseOrderCase& c, std::ostream* os)
{
    *os << c.label;
}

class ReconstructionUseOrder : public ::testing::TestWithParam<UseOrderCase> {};

// The first use builds the arrays; a later use with a wider image (the
// whole sensor) or more channels still finds every column's matrix.
TEST_P(ReconstructionUseOrder, LaterUsesFindEveryColumnOfTheCondition)
{
    const UseOrderCase& p = GetParam();
    constexpr int SensorColumns = 640;
    // Matrices exist for all 640 sensor columns, whichever width the first call uses.
    Condition("M2", SensorColumns, [](int c) { return BandGrouping(12, c); });
    SetConfigString("meascondition", "M2");
    test_raster first = Multichannel(p.firstWidth, 1, p.firstChannels);
    ReconstructSpectralImage(first.desc, 0, p.firstWidth);
    test_raster second = Multichannel(p.secondWidth, 2, p.secondChannels);
    std::shared_ptr<image_t> out;
    ASSERT_NO_THROW(out = ReconstructSpectralImage(second.desc, 0, p.secondWidth));
    // Only the last column of row 1 is checked, the column most likely to lie beyond arrays built
    // for a narrower first image.
    const int x = p.secondWidth - 1;
    for (int i = 0; i < ReconstructionBands; ++i)
        ASSERT_EQ(Sample(out->get_descriptor(), x, 1, i), ExpectedBand(second.desc, x, 1, BandGrouping(12, x), i))
            << "band " << i;
}

INSTANTIATE_TEST_SUITE_P(Orders, ReconstructionUseOrder,
                         ::testing::Values(UseOrderCase{"narrow_then_sensor", 144, 12, 640, 12},
                                           UseOrderCase{"six_channels_then_twelve", 144, 6, 640, 12},
                                           UseOrderCase{"sensor_then_narrow", 640, 12, 144, 12}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(Reconstruction, UnknownConditionGivesZeroSpectra)
{
    // The name is looked up in upper case, as the log line shows.
    SetConfigString("meascondition", "m9");
    test_raster input = Multichannel(3, 2, 12);
    test_log::Capture log;
    const std::shared_ptr<image_t> out = ReconstructSpectralImage(input.desc, 0, 3);
    EXPECT_TRUE(log.Contains("dataset M9 not found"));
    const raster_descriptor_t& d = out->get_descriptor();
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            for (int i = 0; i < ReconstructionBands; ++i)
                ASSERT_EQ(Sample(d, x, y, i), 0.0f);
    // An unknown condition produces zero output without creating a record under that name.
    EXPECT_FALSE(FindMeasurementCondition("M9"));
}

TEST(Reconstruction, RefusesInputsItCannotRead)
{
    Condition("M1", 10, [](int c) { return BandGrouping(12, c); });
    test_raster four = Multichannel(2, 2, 4);
    test_raster bytes(2, 2, 12, 8, layout::interleaved);
    test_raster planar(2, 2, 12, 32, layout::planar, encoding_float);
    test_raster no_memory = Multichannel(2, 2, 12);
    no_memory.desc.data = nullptr;
    // Each descriptor departs from the accepted interleaved 32-bit float input with 6 or 12
    // channels in exactly one way: 4 channels, 8-bit samples, a planar layout or null data.
    for (const raster_descriptor_t* d : {&four.desc, &bytes.desc, &planar.desc, &no_memory.desc}) {
        try {
            ReconstructSpectralImage(*d, 0, 10);
            ADD_FAILURE() << "accepted";
        } catch (const qxapi::Exception& e) {
            // Only the message prefix is checked; the line number that follows it is not compared.
            EXPECT_EQ(e.message.rfind("invalid input image, setup not supported\nfile: src\\reconstruct, line: ", 0), 0u)
                << e.message;
        }
    }
    EXPECT_FALSE(FindMeasurementCondition("M1")->HasColumnArrays()) << "refused before the arrays are built";
}

struct RefusalCase {
    const char* label;
    int matrix_columns;
    int matrix_rows;
    int built_channels; // 0: built by the call
    int column_count;
    int start;
    int channels;
    const char* logged;
};

void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.label;
}

class ReconstructionRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ReconstructionRefusal, LogsAndThrowsWithoutReading)
{
    const RefusalCase& p = GetParam();
    test_log::Capture log;
    Condition("M1", p.matrix_columns, [&p](int c) { return BandGrouping(p.matrix_rows, c); },
              [&p](CPIReconstruction& record) {
                  // When built_channels is set, the arrays are built here for that channel count
                  // and column count before the call, so the call meets arrays it did not build.
                  if (p.built_channels) {
                      record.columnCount = p.column_count;
                      record.channelCount = p.built_channels;
                      record.BuildColumnArrays();
                  }
              });
    // The image is 8 columns wide. For example, a start of 4 covers columns 4 to 11, and a start
    // of 1820 covers 1820 to 1827, where 1824 is the first column without a matrix because only
    // columns 0 to 1823 have one.
    test_raster input = Multichannel(8, 2, p.channels);
    EXPECT_THROW(ReconstructSpectralImage(input.desc, p.start, p.column_count), qxapi::Exception);
    EXPECT_TRUE(log.Contains(std::string("ReconstructSpectralImage: ") + p.logged)) << p.logged;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReconstructionRefusal,
    ::testing::Values(
        RefusalCase{"beyond_the_arrays", 10, 12, 0, 10, 4, 12, "region of sensor columns 4 to 11 exceeds the 10 columns"},
        RefusalCase{"negative_start", 10, 12, 0, 10, -1, 12, "region of sensor columns -1 to 6"},
        RefusalCase{"column_without_matrix", 1824, 12, 0, 2000, 1820, 12,
                    "measurement condition M1 has no matrix of 12 channels for sensor column 1824"},
        RefusalCase{"arrays_for_six_channels", 20, 12, 6, 20, 0, 12, "measurement condition M1 is set up for 6 channels, not 12"},
        RefusalCase{"six_row_matrices", 20, 6, 0, 20, 0, 12, "measurement condition M1 has no matrix of 12 channels for sensor column 0"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ColumnArrays, BlocksHoldTheMatricesRowMajorAndZeroElsewhere)
{
    CPIReconstruction record;
    // Matrices exist only for columns 1 and 7; with 4 columns, column 7 gets no block.
    record.SetMatrices({{1, BandGrouping(12, 1)}, {7, BandGrouping(12, 7)}});
    record.columnCount = 4;
    record.channelCount = 12;
    record.BuildColumnArrays();
    ASSERT_TRUE(record.HasColumnArrays());
    // A column without a matrix reports zero rows; column 1 has 12 rows, one per channel.
    EXPECT_EQ(record.ColumnRows(0), 0);
    EXPECT_EQ(record.ColumnRows(1), 12);
    EXPECT_EQ(record.ColumnBlock(4), nullptr) << "column 7 lies beyond the arrays";
    const double* block = record.ColumnBlock(1);
    // Blocks are row-major 12 x 36, so element c * 36 + i holds channel c, band i. Band 3 belongs
    // to channel 1, so it is 0 in row 0 and 1.001 in row 1; band 35 belongs to channel 11.
    EXPECT_EQ(block[0 * 36 + 0], 1.001);
    EXPECT_EQ(block[0 * 36 + 3], 0.0);
    EXPECT_EQ(block[1 * 36 + 3], 1.001);
    EXPECT_EQ(block[11 * 36 + 35], 1.001);
    // Column 2 has no matrix, so its whole block of 12 * 36 values is zero.
    for (int k = 0; k < 12 * 36; ++k)
        ASSERT_EQ(record.ColumnBlock(2)[k], 0.0);
}
