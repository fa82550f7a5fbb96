/*
 * Tests the white reference: per-column means of an image's samples, smoothing of that profile,
 * and the text and file written from it. Smoothing refits the dark columns of each half of the
 * profile with a polynomial through the bright ones. Rasters come from test_support::test_raster
 * in several layouts and sample types and are filled one sample at a time through Put. Further
 * tests cover the dialog's row-range check and the non-fatal VistaroException for unsupported
 * sample types. They also check that a failed write leaves no file and reports the system's error
 * code.
 */
#include "core/camera_reference_white.h"

#include <gtest/gtest.h>

#include <test_support/kernel_form_sweep.h>
#include <test_support/raster_fixture.h>
#include <test_support/scratch_dir.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <type_traits>

#include "core/exceptions.h"
#include "vistaro_test/plain_column_means.h"

namespace {

using test_support::layout;
using test_support::test_raster;
using vistaro::ComputeColumnMeans;

// Tolerance for results that should agree up to rounding of doubles.
constexpr double Exact = 1e-9;

// Copies the value's bytes into the sample at pixel x, y, channel c, so no alignment of the sample
// address is needed; padded layouts rely on that.
template <typename T>
void Put(const test_raster& r, int x, int y, int c, T value)
{
    std::memcpy(r.at(x, y, c), &value, sizeof value);
}

// An 8-bit grey raster whose column x holds rows[y][x].
test_raster GreyRows(const std::vector<std::vector<int>>& rows)
{
    // The width is taken from the first row, so rows must be non-empty and all of the same length.
    test_raster r(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), 1, 8, layout::interleaved);
    for (std::size_t y = 0; y < rows.size(); ++y)
        for (std::size_t x = 0; x < rows[y].size(); ++x)
            Put<std::uint8_t>(r, static_cast<int>(x), static_cast<int>(y), 0, static_cast<std::uint8_t>(rows[y][x]));
    return r;
}

TEST(WhiteReference, ProfileFileOfATinyImage)
{
    // Width 5: the halves are columns 0-1 and 2-3, each flat, so each fit is
    // its own mean; column 4 (below 25) keeps its plain mean.
    const test_raster image = GreyRows({{40, 40, 60, 60, 7}, {41, 41, 61, 61, 8}});
    // Each mean is of two rows, e.g. column 0 is (40 + 41) / 2 = 40.5. Values are tab-separated
    // without trailing zeros, and the text ends with an empty line.
    EXPECT_EQ(vistaro::WhiteReferenceText(image.desc),
              "<white_reference channels=\"1\" columns=\"5\">\n"
              "    <channel number=\"0\">40.5\t40.5\t60.5\t60.5\t7.5</channel>\n"
              "</white_reference>\n\n");
}

TEST(WhiteReference, OneElementPerChannelWithOneValuePerColumn)
{
    test_raster rgb(8, 3, 3, 8, layout::interleaved, 0, 3, 200);
    test_support::scratch_dir folder;
    const std::filesystem::path path = folder.path() / "wr0001.xml";
    std::error_code reason;
    // On success the function returns true and leaves reason untouched; its message is printed
    // only if the write fails.
    ASSERT_TRUE(vistaro::WriteWhiteReference(rgb.desc, path, reason)) << reason.message();
    std::istringstream lines(test_support::read_file(path));
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "<white_reference channels=\"3\" columns=\"8\">");
    for (int channel = 0; channel < 3; ++channel) {
        std::getline(lines, line);
        // An rfind at position 0 returning 0 means the line starts with that prefix; the first
        // mean of each channel must be 200.
        EXPECT_EQ(line.rfind("    <channel number=\"" + std::to_string(channel) + "\">200\t", 0), 0u) << line;
        // Seven tabs separate eight values, one per column of the eight-column raster.
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 7) << line;
    }
    std::getline(lines, line);
    EXPECT_EQ(line, "</white_reference>");
}

TEST(WhiteReference, DarkColumnsTakeTheFitThroughTheBrightOnes)
{
    // Left half: 10 x + 30 with column 3 dark; right half: 100 - 5 x with
    // columns 0 and 5 dark. Both lines are met exactly by the fit.
    std::vector<double> profile = {30, 40, 50, 5, 70, 80, 1, 95, 90, 85, 80, 2};
    vistaro::SmoothProfile(profile);
    // Column 3 becomes 10·3 + 30 = 60. In the right half, local columns 0 and 5 become 100 − 5·0 =
    // 100 and 100 − 5·5 = 75. Bright columns keep their values.
    const double expected[] = {30, 40, 50, 60, 70, 80, 100, 95, 90, 85, 80, 75};
    for (std::size_t i = 0; i < profile.size(); ++i)
        EXPECT_NEAR(profile[i], expected[i], Exact) << i;

    // A half without any bright column keeps its means; so does the last
    // column of an odd width.
    std::vector<double> dark = {3, 4, 5, 6, 30, 24, 30, 30, 9};
    vistaro::SmoothProfile(dark);
    // Width 9 splits into columns 0–3 and 4–7, and column 8 is left alone. In the second half, 24
    // is refitted to 30 from the three columns of 30 around it.
    const double keptDark[] = {3, 4, 5, 6, 30, 30, 30, 30, 9};
    for (std::size_t i = 0; i < dark.size(); ++i)
        EXPECT_NEAR(dark[i], keptDark[i], Exact) << i;
}

TEST(WhiteReference, ParabolaThroughAQuarticFit)
{
    // Five bright points of x^2 + 25 and one dark one: the fit of degree at
    // most 4 reproduces the parabola.
    std::vector<double> segment = {25, 26, 29, 0, 41, 50};
    // Index 3 holds the dark point and must come back as 3² + 25 = 34.
    vistaro::FitProfileSegment(segment, 25.0);
    for (std::size_t i = 0; i < segment.size(); ++i)
        EXPECT_NEAR(segment[i], double(i * i) + 25.0, 1e-6) << i;
}

TEST(WhiteReference, ColumnMeansOfEverySampleType)
{
    // 16-bit signed samples are averaged as unsigned values.
    test_raster signed16(2, 2, 1, 16, layout::interleaved, 1);
    // Read as unsigned 16-bit, −1 is 65535 and −3 is 65533, so column 0 averages to (65535 +
    // 65533) / 2 = 65534.
    Put<std::int16_t>(signed16, 0, 0, 0, -1);
    Put<std::int16_t>(signed16, 0, 1, 0, -3);
    Put<std::int16_t>(signed16, 1, 0, 0, 100);
    Put<std::int16_t>(signed16, 1, 1, 0, 200);
    EXPECT_EQ(ComputeColumnMeans(signed16.desc), (std::vector<double>{65534.0, 150.0}));

    // Float samples in a padded layout (unaligned rows and pixels).
    test_raster floats(3, 2, 2, 32, layout::padded, 2);
    for (int x = 0; x < 3; ++x) {
        Put<float>(floats, x, 0, 1, 0.25f * float(x));
        Put<float>(floats, x, 1, 1, 1.0f);
    }
    // Only channel 1 is averaged, through its channel descriptor: column x gives (0.25x + 1) / 2,
    // e.g. x = 1 gives 0.625.
    EXPECT_EQ(ComputeColumnMeans(floats.desc.get_channel_descriptor(1)), (std::vector<double>{0.5, 0.625, 0.75}));

    // Every one of these bit-depth and encoding pairs must be refused by both ComputeColumnMeans
    // and WriteWhiteReference.
    for (const auto& [bits, encoding] : {std::pair{8, 1u}, std::pair{32, 0u}, std::pair{32, 1u}, std::pair{64, 2u}}) {
        test_raster unsupported(4, 2, 1, bits, layout::interleaved, encoding);
        try {
            ComputeColumnMeans(unsupported.desc);
            ADD_FAILURE() << bits << " bits, encoding " << encoding;
        } catch (const vistaro::VistaroException& error) {
            // The message begins with the reason and then a line naming the source file. The error
            // is not fatal.
            EXPECT_EQ(error.message.rfind("Sample type unsupported\nfile: ", 0), 0u) << error.message;
            EXPECT_FALSE(error.fatal);
        }
        test_support::scratch_dir folder;
        std::error_code reason;
        // For an unsupported type the writer throws instead of returning false, and it creates no
        // file before doing so.
        EXPECT_THROW(static_cast<void>(vistaro::WriteWhiteReference(unsupported.desc, folder.path() / "wr.xml", reason)),
                     vistaro::VistaroException);
        EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
    }
}

TEST(WhiteReference, OnePassOverAllChannelsGivesEachChannelsMeans)
{
    for (const layout l : {layout::interleaved, layout::planar, layout::padded}) {
        // Twelve channels of 32-bit floats in each layout. Every expected mean is recomputed below
        // from the same sample_code that filled the image.
        test_raster image(7, 5, 12, 32, l, 2);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                for (int c = 0; c < 12; ++c)
                    Put<float>(image, x, y, c, float(test_support::sample_code(x, y, c)) * 0.5f);
        const std::vector<std::vector<double>> all = vistaro::ComputeAllColumnMeans(image.desc);
        // A single call yields one vector per channel, each with one mean per column.
        ASSERT_EQ(all.size(), 12u);
        for (int c = 0; c < 12; ++c)
            for (int x = 0; x < 7; ++x) {
                double sum = 0;
                for (int y = 0; y < 5; ++y)
                    sum += double(test_support::sample_code(x, y, c)) * 0.5;
                EXPECT_NEAR(all[c][x], sum / 5, Exact) << c << "," << x;
            }
    }
}

// Every sample type, all channels in one pass: each mean is the sum over
// the rows, in row order, in double, divided by the row count, bit for bit.
template <typename T>
void ExpectPlainColumnMeans(int bits, std::uint32_t encoding)
{
    const int width = 37, channels = 3;
    const test_raster image = vistaro_test::ScrambledImage<T>(width, 9, channels, bits, encoding);
    const std::vector<std::vector<double>> all = vistaro::ComputeAllColumnMeans(image.desc);
    for (int c = 0; c < channels; ++c)
        for (int x = 0; x < width; ++x)
            EXPECT_EQ(all[c][x], vistaro_test::PlainColumnMean<T>(image, x, c)) << bits << ": " << c << "," << x;
}

// Parameterised fixture: every check runs once for each kernel form that each_kernel_form yields,
// with kernel_form_name naming the instance.
class WhiteReferenceForms : public test_support::in_each_kernel_form {};

TEST_P(WhiteReferenceForms, ColumnMeansAreThePlainSumsOfEverySampleType)
{
    ExpectPlainColumnMeans<float>(32, encoding_float);
    ExpectPlainColumnMeans<std::uint8_t>(8, encoding_unsigned);
    ExpectPlainColumnMeans<std::uint16_t>(16, encoding_unsigned);
}

INSTANTIATE_TEST_SUITE_P(Forms, WhiteReferenceForms, test_support::each_kernel_form(), test_support::kernel_form_name);

TEST(WhiteReference, RowRangeOfTheDialog)
{
    struct Case {
        int start, end;
        bool entire;
        int height;
        bool valid;
        int expectStart, expectEnd;
    };
    // With entire set, start and end are ignored and the range is the whole height. An end of −1
    // also means the whole image. Otherwise the range needs 0 ≤ start < end ≤ height. A height of
    // 0 never yields a range, even when entire is set.
    const Case cases[] = {
        {5, 7, true, 100, true, 0, 100},   // entire image
        {10, -1, false, 100, true, 0, 100}, // end -1: the entire image
        {10, 5, false, 100, false, 0, 0},
        {10, 101, false, 100, false, 0, 0}, // beyond the height
        {-1, 5, false, 100, false, 0, 0},
        {7, 7, false, 100, false, 0, 0},    // no rows
        {0, 100, false, 100, true, 0, 100},
        {2, 4, false, 100, true, 2, 4},
        {0, 0, true, 0, false, 0, 0},       // height 0
    };
    for (const Case& c : cases) {
        const auto rows = vistaro::CheckRowRange(c.start, c.end, c.entire, c.height);
        ASSERT_EQ(rows.has_value(), c.valid) << c.start << ".." << c.end;
        if (rows) {
            EXPECT_EQ(rows->start, c.expectStart);
            EXPECT_EQ(rows->end, c.expectEnd);
        }
    }

    // The range restricts the rows averaged: rows 1 and 2 of four.
    const test_raster image = GreyRows({{10, 1}, {20, 2}, {40, 4}, {80, 8}});
    // RowRange(desc, 1, 3) covers rows 1 and 2, so column 0 is (20 + 40) / 2 = 30 and column 1 is
    // (2 + 4) / 2 = 3.
    EXPECT_EQ(ComputeColumnMeans(vistaro::RowRange(image.desc, 1, 3)), (std::vector<double>{30.0, 3.0}));
}

TEST(WhiteReference, UnwritablePathWritesNothingAndSaysWhy)
{
    const test_raster image = GreyRows({{50, 50}});
    test_support::scratch_dir folder;
    std::error_code reason;
    // The parent folder does not exist, so the write returns false. ENOENT in the generic category
    // is handed back through reason rather than thrown.
    EXPECT_FALSE(vistaro::WriteWhiteReference(image.desc, folder.path() / "missing" / "wr0001.xml", reason));
    EXPECT_EQ(reason, std::error_code(ENOENT, std::generic_category()));
    // Nothing, not even the missing folder, is created by the failed attempt.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

} // namespace
