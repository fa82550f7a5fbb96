// What the colorimetry window shows, computed without a window: working-space
// RGB, chromaticity, delta E by the window's choices, the hull of the
// collected chromaticities, the spectrum strip's colours and the protocol
// line of a pick.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vistaro {

inline constexpr std::size_t SpectrumBands = 36; // 380 nm to 730 nm, 10 nm apart

struct XYPoint {
    double x = 0;
    double y = 0;
};

// Working-space name -> row-major 3x3 matrix from XYZ (D50, 0..1) to
// linear RGB. Filled by BuildWorkingSpaceTable.
using WorkingSpaceMatrix = std::array<double, 9>;
extern std::map<std::string, WorkingSpaceMatrix> g_workingSpaces;

// The ten working spaces in the order of the window's choice.
const std::vector<std::string>& WorkingSpaceNames();
// Enters the ten spaces; repeated calls leave the table as it is.
void BuildWorkingSpaceTable();
double CompandSRGB(double v);
double CompandWorkingSpace(double v, const std::string& name);
// R, G, B on the 0..255 scale of XYZ (Y = 100 scale): M * XYZ * 0.01, each
// component above 0 companded. Nothing for a name without a matrix.
std::optional<std::array<double, 3>> WorkingSpaceRGB(const std::string& name, const double xyz[3]);

// (X, Y) / (X + Y + Z); nothing when the sum is 0 or the result is not
// finite.
std::optional<XYPoint> Chromaticity(const double xyz[3]);

// The delta E metric choice's entries, the intent choice's entries.
enum class DeltaEMetric { None, CIE76, CIE94, CIEDE2000 };
// "dE 1976", "dE 1994", "dE 2000"; anything else (no selection) is None.
DeltaEMetric DeltaEMetricNamed(const std::string& selection);
// Delta E from the reference (first colour) to the colour; the CIE94
// textiles constants when `textiles`. None gives 0.
double ColourDifference(DeltaEMetric metric, bool textiles, const double reference[3], const double lab[3]);

// The convex hull of the points as a closed ring (first point repeated at
// the end), or empty when that ring has 3 points or fewer or no area.
std::vector<XYPoint> ComputeXYHull(const std::deque<XYPoint>& points);

// The colour of a wavelength for the spectrum strip.
std::array<std::uint8_t, 3> WavelengthToRGB(float nm);
// The pixel of a chromaticity on the xy diagram of width x height pixels.
std::array<int, 2> XYToPixel(double x, double y, int width, int height);

// A whole-text decimal integer with an optional sign, else nothing.
std::optional<long long> ParseRowId(const std::string& text);
// One protocol line: the spectrum values each followed by a tab, then L*,
// a*, b* tab-separated, then a line end; floats in the default notation.
std::string FormatProtocolLine(const std::vector<float>& spectrum, float L, float a, float b);
// Appends the text to the file at `path`, made when it does not exist.
// Empty when all of it was written, else why not: the system's words for
// the failed open, write or close.
std::string AppendToProtocolFile(const std::string& path, const std::string& text);
// "%.3f"
std::string FormatValue(double value);

} // namespace vistaro
