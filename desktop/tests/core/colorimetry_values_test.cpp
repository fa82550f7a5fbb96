// What the colorimetry window shows that needs no window: working-space RGB,
// chromaticity, the hull, the strip's colours, the diagram's pixels and the
// protocol line.
#include "core/colorimetry_values.h"

#include <gtest/gtest.h>

#include <test_support/scratch_dir.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <cmath>
#include <deque>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

namespace {

using vistaro::XYPoint;

// Published XYZ (D50) -> linear RGB matrices (Lindbloom), rows R, G, B.
struct PublishedSpace {
    // Key passed to WorkingSpaceRGB; it must match the table's entry name exactly, or the lookup
    // yields an empty optional, as the ProPhoto check below expects.
    const char* name;
    // Row-major 3×3: row i times XYZ gives linear channel i (R, G, B). XYZ here is on a 0 to 100
    // scale, so products are scaled by 0.01 to reach 0 to 1.
    double m[9];
    // True selects the piecewise sRGB curve in Companded; gamma is then ignored, which is why sRGB
    // carries 0.
    bool srgbCurve;
    double gamma;
};
const PublishedSpace Published[] = {
    {"PAL/SECAM RGB",
     {2.9603944, -1.4678519, -0.4685105, -0.9787684, 1.9161415, 0.0334540, 0.0844874, -0.2545973, 1.4216174},
     false, 2.2},
    {"sRGB",
     {3.1338561, -1.6168667, -0.4906146, -0.9787684, 1.9161415, 0.0334540, 0.0719453, -0.2289914, 1.4052427},
     true, 0},
    {"Apple RGB",
     {2.8510695, -1.3605261, -0.4708281, -1.0927680, 2.0348871, 0.0227598, 0.1027403, -0.2964984, 1.4510659},
     false, 1.8},
};

// Reference companding for the checks. Negatives pass through unchanged, values at or above 1
// clamp to 1, and the rest take the power or sRGB curve. Example: sRGB at 0.002 lies below
// 0.0031308, so 12.92 × 0.002 = 0.02584, the figure CompandingByName expects.
double Companded(const PublishedSpace& space, double v)
{
    // Negatives are returned as they are, so an out-of-gamut channel stays below zero after
    // scaling to 255.
    if (v <= 0)
        return v;
    if (v >= 1)
        return 1;
    if (!space.srgbCurve)
        return std::pow(v, 1 / space.gamma);
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

// Checks each published space against the reference within 1e-9, and that the sample colours reach
// the clamp, negative and linear-segment branches.
TEST(WorkingSpaces, RGBIsThePublishedMatrixWithTheSpacesCompanding)
{
    // Built twice on purpose: a second build must not add entries, so both counts stay at 10.
    vistaro::BuildWorkingSpaceTable();
    vistaro::BuildWorkingSpaceTable();
    EXPECT_EQ(vistaro::g_workingSpaces.size(), 10u);
    EXPECT_EQ(vistaro::WorkingSpaceNames().size(), 10u);
    // Traced for sRGB: {120,100,50} gives R ≈ 1.90 (clamped), {10,30,5} gives a negative R, and
    // {0.2,0.21,0.18} gives R ≈ 0.00199, inside the linear segment.
    const double colours[][3] = {{120, 100, 50}, {10, 30, 5}, {0.2, 0.21, 0.18}, {41.2, 35.7, 28.0}};
    bool atLeastOne = false, negative = false, linearSegment = false;
    for (const PublishedSpace& space : Published) {
        for (const auto& xyz : colours) {
            const auto rgb = vistaro::WorkingSpaceRGB(space.name, xyz);
            ASSERT_TRUE(rgb) << space.name;
            for (int i = 0; i < 3; ++i) {
                const double linear = (space.m[3 * i] * xyz[0] + space.m[3 * i + 1] * xyz[1] + space.m[3 * i + 2] * xyz[2]) / 100;
                // These flags record which branches the data reached; the check after the loops
                // fails if any branch was never hit.
                atLeastOne |= linear >= 1;
                negative |= linear < 0;
                linearSegment |= space.srgbCurve && linear > 0 && linear <= 0.0031308;
                EXPECT_NEAR((*rgb)[i], Companded(space, linear) * 255, 1e-9) << space.name << " " << xyz[0] << " row " << i;
                if (linear >= 1) {
                    // A clamped channel is exactly 255, which FormatValue writes with three
                    // decimals.
                    EXPECT_EQ(vistaro::FormatValue((*rgb)[i]), "255.000");
                }
                if (linear < 0) {
                    EXPECT_LT((*rgb)[i], 0);
                }
            }
        }
    }
    EXPECT_TRUE(atLeastOne && negative && linearSegment) << "the colours reach every branch of the companding";
    // No entry under this name, so no value comes back.
    EXPECT_FALSE(vistaro::WorkingSpaceRGB("ProPhoto RGB", colours[0]));
}

// Demands exact equality: WorkingSpaceRGB must add the three row terms in order j = 0, 1, 2, each
// multiplied by 0.01, then compand and scale by 255. Any other order or a single /100 could change
// the last bit.
TEST(WorkingSpaces, RGBIsBitForBitTheProductInRowOrderThenTheCompanding)
{
    vistaro::BuildWorkingSpaceTable();
    for (const PublishedSpace& space : Published)
        for (int i = 0; i < 41 * 41 * 41; i += 7) {
            // 1681 is 41 × 41. The largest inputs are X = 40 × 2.35 = 94, Y = 97.6 and Z = 80.4.
            const double xyz[3] = {(i % 41) * 2.35, (i / 41 % 41) * 2.44, (i / 1681) * 2.01};
            const auto rgb = vistaro::WorkingSpaceRGB(space.name, xyz);
            ASSERT_TRUE(rgb) << space.name;
            for (int row = 0; row < 3; ++row) {
                double v = 0;
                for (int j = 0; j < 3; ++j)
                    v += space.m[3 * row + j] * xyz[j] * 0.01;
                ASSERT_EQ((*rgb)[row], Companded(space, v) * 255) << space.name << " " << i << " row " << row;
            }
        }
}

// Unknown names act as the identity within 0 to 1 (0.5 stays, 1.5 clamps to 1). Known names pick
// their curve: Wide Gamut uses 2.2, ColorMatch uses 1.8, and ECI RGB v2 uses the sRGB formula.
TEST(WorkingSpaces, CompandingByName)
{
    struct Case {
        double v;
        const char* name;
        double expected;
    };
    const Case cases[] = {
        {1.0, "Adobe RGB", 1},       {1.5, "unknown", 1},           {0.5, "unknown", 0.5},
        {0.25, "Wide Gamut RGB", std::pow(0.25, 1 / 2.2)},          {0.25, "ColorMatch RGB", std::pow(0.25, 1 / 1.8)},
        {0.25, "ECI RGB v2", 1.055 * std::pow(0.25, 1 / 2.4) - 0.055}, {0.002, "sRGB", 0.02584},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(vistaro::CompandWorkingSpace(c.v, c.name), c.expected, 1e-12) << c.name << " " << c.v;
    // Unlike the reference Companded, CompandSRGB clamps negatives to 0. At 2 it yields the curve
    // evaluated at 1, so the comparison is written as that same expression rather than as a
    // literal 1.
    EXPECT_EQ(vistaro::CompandSRGB(-0.5), 0);
    EXPECT_EQ(vistaro::CompandSRGB(2), 1.055 - 0.055);
}

// Checks x = X/(X+Y+Z): 96.42 / 278.91 ≈ 0.3457. A zero sum (all zero, or 1 − 1 + 0) or a
// non-finite component gives no chromaticity.
TEST(Chromaticity, OfAColourAndNoneWithoutOne)
{
    const double white[3] = {96.42, 100, 82.49};
    const auto xy = vistaro::Chromaticity(white);
    ASSERT_TRUE(xy);
    EXPECT_NEAR(xy->x, 0.3457, 1e-4); // D50 white point
    EXPECT_NEAR(xy->y, 0.3585, 1e-4);
    const double zero[3] = {0, 0, 0};
    EXPECT_FALSE(vistaro::Chromaticity(zero));
    const double infinite[3] = {std::numeric_limits<double>::infinity(), 1, 1};
    EXPECT_FALSE(vistaro::Chromaticity(infinite));
    const double cancelling[3] = {1, -1, 0};
    EXPECT_FALSE(vistaro::Chromaticity(cancelling));
}

TEST(DeltaEChoice, TheChoicesTextsNameTheMetrics)
{
    using vistaro::DeltaEMetric;
    // The choice texts map to metrics; an empty text maps to None, and None yields a difference of
    // 0 for any pair.
    EXPECT_EQ(vistaro::DeltaEMetricNamed("dE 1976"), DeltaEMetric::CIE76);
    EXPECT_EQ(vistaro::DeltaEMetricNamed("dE 1994"), DeltaEMetric::CIE94);
    EXPECT_EQ(vistaro::DeltaEMetricNamed("dE 2000"), DeltaEMetric::CIEDE2000);
    EXPECT_EQ(vistaro::DeltaEMetricNamed(""), DeltaEMetric::None);
    const double a[3] = {50, 10, 10}, b[3] = {60, 0, 0};
    EXPECT_EQ(vistaro::ColourDifference(DeltaEMetric::None, false, a, b), 0);
}

// ComputeXYHull takes a deque; this builds one from a brace list.
std::deque<XYPoint> Points(std::initializer_list<XYPoint> points)
{
    return std::deque<XYPoint>(points);
}

// The interior point (0.5,0.5) is dropped and the ring is closed by repeating its first point, so
// 4 corners give 5 entries and a triangle gives 4.
TEST(XYHull, TheClosedRingOfTheOuterPoints)
{
    const auto hull = vistaro::ComputeXYHull(Points({{0.2, 0.2}, {0.5, 0.5}, {0.6, 0.2}, {0.6, 0.6}, {0.2, 0.6}}));
    ASSERT_EQ(hull.size(), 5u);
    EXPECT_EQ(hull.front().x, hull.back().x);
    EXPECT_EQ(hull.front().y, hull.back().y);
    for (const XYPoint corner : {XYPoint{0.2, 0.2}, XYPoint{0.6, 0.2}, XYPoint{0.6, 0.6}, XYPoint{0.2, 0.6}})
        EXPECT_TRUE(std::any_of(hull.begin(), hull.end(),
                                [&](const XYPoint& p) { return p.x == corner.x && p.y == corner.y; }));
    EXPECT_EQ(vistaro::ComputeXYHull(Points({{0.1, 0.1}, {0.4, 0.1}, {0.3, 0.5}})).size(), 4u);
}

TEST(XYHull, EmptyForFewerThanThreeDistinctOrCollinearPoints)
{
    // Duplicates count once (four points with two distinct), and collinear points are refused even
    // when listed out of order along the line.
    const std::deque<XYPoint> cases[] = {
        {},
        Points({{0.3, 0.3}}),
        Points({{0.3, 0.3}, {0.4, 0.5}}),
        Points({{0.3, 0.3}, {0.4, 0.5}, {0.3, 0.3}, {0.4, 0.5}}),
        Points({{0.1, 0.1}, {0.2, 0.2}, {0.3, 0.3}}),
        Points({{0.1, 0.2}, {0.3, 0.2}, {0.2, 0.2}, {0.5, 0.2}}),
    };
    for (const auto& points : cases)
        EXPECT_TRUE(vistaro::ComputeXYHull(points).empty()) << points.size() << " points";
}

TEST(SpectrumStrip, WavelengthColoursAtTheBandEdges)
{
    struct Case {
        float nm;
        int r, g, b;
    };
    // Outside 380 to 780 nm the colour is black. 439.9 and 440 both give pure blue. Midpoints such
    // as 465 and 612.5 give 127, the lower whole of 127.5.
    const Case cases[] = {
        {379, 0, 0, 0},     {380, 255, 0, 255}, {439.9f, 0, 0, 255}, {440, 0, 0, 255},   {465, 0, 127, 255},
        {490, 0, 255, 255}, {500, 0, 255, 127}, {510, 0, 255, 0},    {580, 255, 255, 0}, {612.5f, 255, 127, 0},
        {645, 255, 0, 0},   {780, 255, 0, 0},   {781, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const auto rgb = vistaro::WavelengthToRGB(c.nm);
        EXPECT_EQ(rgb[0], c.r) << c.nm;
        EXPECT_EQ(rgb[1], c.g) << c.nm;
        EXPECT_EQ(rgb[2], c.b) << c.nm;
    }
}

TEST(XYDiagram, ChromaticityToPixel)
{
    // x spans 0 to 0.8 across the width and y spans 0 to 0.9 upwards from the bottom row. For
    // (0.3333,0.3333) on 200×225: 0.3333/0.8×200 = 83.3 → 83, and 225 − 0.3333/0.9×225 = 141.7 →
    // 142.
    EXPECT_EQ(vistaro::XYToPixel(0.3333, 0.3333, 200, 225), (std::array<int, 2>{83, 142}));
    EXPECT_EQ(vistaro::XYToPixel(0, 0, 200, 225), (std::array<int, 2>{0, 225}));
    EXPECT_EQ(vistaro::XYToPixel(0.8, 0.9, 200, 225), (std::array<int, 2>{200, 0}));
}

TEST(ProtocolLine, RowIdsAndTheLineOfAPick)
{
    struct Case {
        const char* text;
        std::optional<long long> id;
    };
    // An optional single sign followed only by digits; empty text, a lone sign, two signs, a
    // trailing space or a decimal point give no id.
    const Case cases[] = {{"7", 7},       {"+12", 12},         {"-3", -3},           {"", std::nullopt},
                          {"x7", std::nullopt}, {"7 ", std::nullopt}, {"+-1", std::nullopt}, {"-", std::nullopt},
                          {"1.5", std::nullopt}};
    for (const Case& c : cases)
        EXPECT_EQ(vistaro::ParseRowId(c.text), c.id) << '"' << c.text << '"';

    // 36 spectrum values plus three trailing fields make 39 fields, hence 38 tabs. Values print
    // with six significant digits: 1/3 → 0.333333 and 1234567 → 1.23457e+06.
    std::vector<float> spectrum(36, 255.0f);
    spectrum[0] = 12.5f;
    spectrum[1] = 1.0f / 3;
    const std::string line = vistaro::FormatProtocolLine(spectrum, 100.0f, -0.5f, 1234567.0f);
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 38);
    EXPECT_EQ(line.substr(0, 20), "12.5\t0.333333\t255\t25");
    const std::string end = "255\t100\t-0.5\t1.23457e+06\n";
    EXPECT_EQ(line.substr(line.size() - end.size()), end);
    EXPECT_EQ(vistaro::FormatValue(2.0 / 3), "0.667");
}

TEST(ProtocolLine, AppendedToItsFileOrTheReasonWhyNot)
{
    const test_support::scratch_dir dir;
    const std::filesystem::path file = dir.path() / "picks.txt";
    // An empty return means success; the second call appends rather than replacing, as the
    // read-back shows.
    EXPECT_EQ(vistaro::AppendToProtocolFile(file.string(), "a\tb\n"), "");
    EXPECT_EQ(vistaro::AppendToProtocolFile(file.string(), "c\n"), "");
    EXPECT_EQ(test_support::read_file(file), "a\tb\nc\n");

    struct Case {
        const char* what;
        std::filesystem::path path;
        int error;
    };
    std::vector<Case> cases = {
        {"a missing folder", dir.path() / "missing" / "picks.txt", ENOENT},
        {"a folder", dir.path(), EISDIR},
    };
    // Opens, but takes nothing: the failure shows when the buffer is written.
    if (std::filesystem::exists("/dev/full"))
        cases.push_back({"a full device", "/dev/full", ENOSPC});
    // On failure the returned text is the system message for the errno; the first case also shows
    // a missing folder is not created.
    for (const Case& c : cases)
        EXPECT_EQ(vistaro::AppendToProtocolFile(c.path.string(), "a\n"), std::generic_category().message(c.error))
            << c.what;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
}

} // namespace
