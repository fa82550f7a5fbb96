/*
 * Checks that each column-mean entry point scales its means with its own rounding rule:
 * ColumnMeanRange and ColumnMeanRowsU8 must match a float mean times a float scale, while
 * ColumnMeanFloat, ColumnMeanU16 and ColumnMeanU8 must match scaling in double with one final
 * rounding. Fill writes fixed per-column samples into channel 0 of a padded two-channel raster.
 * Each table entry's lambda calls its entry point on the raster's descriptor, and Expected
 * computes the float that entry's rule must give from the exact integer sum. The test first
 * asserts that the two rules differ in every column, so an entry point using the wrong rule cannot
 * pass by accident.
 */
#include "references/column_means.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <test_support/raster_fixture.h>

namespace {
using namespace qxapi;
using test_support::layout;
using test_support::test_raster;

// Three rows per column; with a scale of 0.1 the two rounding rules give
// different floats for these sums.
constexpr int Rows = 3;
constexpr double Scale = 0.1;
// Indexed as [column][row]. The column sums are 5, 13 and 14, so the means 5/3, 13/3 and 14/3 are
// all inexact in float.
const std::vector<std::vector<int>> ColumnSamples = {{1, 2, 2}, {3, 5, 5}, {4, 4, 6}};

// The mean rounded to float (exact sum, one division), then scaled by the rule.
float Expected(const std::vector<int>& samples, ScaleRounding rounding)
{
    int sum = 0;
    for (int v : samples)
        sum += v;
    // The integer sum is exact, and dividing in double before narrowing rounds only once. For
    // example, 5 / 3 becomes the float nearest 1.6667.
    const float mean = static_cast<float>(static_cast<double>(sum) / Rows);
    // Single rounds the scale to float and rounds the product again in float. Double widens the
    // float mean and rounds only the final product.
    if (rounding == ScaleRounding::Single)
        return mean * static_cast<float>(Scale);
    return static_cast<float>(static_cast<double>(mean) * Scale);
}

// Channel 0 carries the column samples, channel 1 a value the means must not see.
template <typename Sample>
void Fill(const test_raster& r)
{
    for (int x = 0; x < r.desc.size.x; ++x)
        for (int y = 0; y < Rows; ++y) {
            // Uses [x][y], so the raster must be no wider than ColumnSamples has columns.
            const Sample v = static_cast<Sample>(ColumnSamples[x][y]);
            // memcpy stores through the raw byte pointer without needing the sample to be aligned.
            std::memcpy(r.at(x, y, 0), &v, sizeof v);
            // Channel 1 holds 99, so any entry point that reads that channel or mixes channels
            // would move the means far from Expected.
            const Sample other = static_cast<Sample>(99);
            std::memcpy(r.at(x, y, 1), &other, sizeof other);
        }
}

// One table row: bits and encoding choose the raster's sample format, fill writes the matching C++
// type, means calls the entry point, and rounding names the rule the result must match.
struct EntryCase {
    const char* name;
    int bits;
    std::uint32_t encoding;
    void (*fill)(const test_raster&);
    std::function<std::vector<float>(const raster_descriptor_t&)> means;
    ScaleRounding rounding;
};

TEST(ColumnMeans, EachEntryPointKeepsItsScaleRounding)
{
    // Guards the fixture itself: if the two rules agreed in some column, that column could not
    // show which rule an entry point used.
    for (const auto& samples : ColumnSamples)
        ASSERT_NE(Expected(samples, ScaleRounding::Single), Expected(samples, ScaleRounding::Double))
            << "the fixture must tell the rules apart";

    using D = const raster_descriptor_t&;
    // The range entry points get rows 0 to Rows - 1 and ColumnMeanRowsU8 gets only the last row.
    // The entries without row arguments must still match the mean over all three rows.
    const std::vector<EntryCase> cases = {
        {"ColumnMeanRange float", 32, encoding_float, Fill<float>,
         [](D d) { return ColumnMeanRange<float>(d, 0, Rows - 1, Scale); }, ScaleRounding::Single},
        {"ColumnMeanRange int16", 16, encoding_signed, Fill<std::int16_t>,
         [](D d) { return ColumnMeanRange<std::int16_t>(d, 0, Rows - 1, Scale); }, ScaleRounding::Single},
        {"ColumnMeanRange uint16", 16, encoding_unsigned, Fill<std::uint16_t>,
         [](D d) { return ColumnMeanRange<std::uint16_t>(d, 0, Rows - 1, Scale); }, ScaleRounding::Single},
        {"ColumnMeanRowsU8", 8, encoding_unsigned, Fill<std::uint8_t>,
         [](D d) { return ColumnMeanRowsU8(d, Rows - 1, Scale); }, ScaleRounding::Single},
        {"ColumnMeanFloat", 32, encoding_float, Fill<float>, [](D d) { return ColumnMeanFloat(d, Scale); },
         ScaleRounding::Double},
        {"ColumnMeanU16", 16, encoding_unsigned, Fill<std::uint16_t>, [](D d) { return ColumnMeanU16(d, Scale); },
         ScaleRounding::Double},
        {"ColumnMeanU8", 8, encoding_unsigned, Fill<std::uint8_t>, [](D d) { return ColumnMeanU8(d, Scale); },
         ScaleRounding::Double},
    };
    for (const EntryCase& c : cases) {
        // Width is the column count (3), height is Rows, with two channels and padded rows, at the
        // bit depth and encoding of the case.
        const test_raster r(static_cast<int>(ColumnSamples.size()), Rows, 2, c.bits, layout::padded, c.encoding);
        c.fill(r);
        const std::vector<float> means = c.means(r.desc);
        // ASSERT ends the whole test on a size mismatch, so the loop below never indexes past the
        // returned vector.
        ASSERT_EQ(means.size(), ColumnSamples.size()) << c.name;
        for (std::size_t x = 0; x < means.size(); ++x)
            EXPECT_EQ(means[x], Expected(ColumnSamples[x], c.rounding)) << c.name << ", column " << x;
    }
}

} // namespace
