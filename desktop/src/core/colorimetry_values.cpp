/*
 * Computes the colorimetry window's values without a window. A constant table of ten working
 * spaces maps XYZ to companded RGB. Chromaticity and delta E turn a measured colour into the
 * window's numbers, and Boost.Geometry closes the collected chromaticities into a hull. Small
 * helpers give the spectrum strip's colours, xy-diagram pixels, row ids and protocol text.
 * WorkingSpaceNames and CompandWorkingSpace read the constant table directly, but WorkingSpaceRGB
 * reads the global matrix map, so BuildWorkingSpaceTable must run before WorkingSpaceRGB finds any
 * space.
 */
#include "core/colorimetry_values.h"

#include <qxapi/qxapi_colorimetry.h>

#include <boost/geometry/algorithms/area.hpp>
#include <boost/geometry/algorithms/convex_hull.hpp>
#include <boost/geometry/strategies/strategies.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#include <boost/geometry/geometries/ring.hpp>

#include <charconv>
#include <climits>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <locale>
#include <sstream>
#include <system_error>

namespace vistaro {

// Empty until BuildWorkingSpaceTable runs; while it is empty, WorkingSpaceRGB gives nothing for
// every name.
std::map<std::string, WorkingSpaceMatrix> g_workingSpaces;

namespace {

// How a linear component becomes its stored value; Compand maps each entry to a power curve or the
// sRGB curve.
enum class Companding { Gamma22, Gamma18, SRGB };

struct WorkingSpace {
    const char* name;
    WorkingSpaceMatrix matrix;
    Companding companding;
};

// XYZ (D50) to linear RGB, rows R, G, B.
const WorkingSpace Spaces[] = {
    {"Adobe RGB",
     {1.9624274, -0.6105343, -0.3413404, -0.9787684, 1.9161415, 0.0334540, 0.0286869, -0.1406752, 1.3487655},
     Companding::Gamma22},
    {"Apple RGB",
     {2.8510695, -1.3605261, -0.4708281, -1.0927680, 2.0348871, 0.0227598, 0.1027403, -0.2964984, 1.4510659},
     Companding::Gamma18},
    {"Beta RGB",
     {1.6832270, -0.4282363, -0.2360185, -0.7710229, 1.7065571, 0.0446900, 0.0400013, -0.0885376, 1.2723640},
     Companding::Gamma22},
    {"CIE RGB",
     {2.3638081, -0.8676030, -0.4988161, -0.5005940, 1.3962369, 0.1047562, 0.0141712, -0.0306400, 1.2323842},
     Companding::Gamma22},
    {"ColorMatch RGB",
     {2.6422874, -1.2234270, -0.3930143, -1.1119763, 2.0590183, 0.0159614, 0.0821699, -0.2807254, 1.4559877},
     Companding::Gamma18},
    {"ECI RGB v2",
     {1.7827618, -0.4969847, -0.2690101, -0.9593623, 1.9477962, -0.0275807, 0.0859317, -0.1744674, 1.3228273},
     Companding::SRGB},
    {"NTSC RGB",
     {1.8464881, -0.5521299, -0.2766458, -0.9826630, 2.0044755, -0.0690396, 0.0736477, -0.1453020, 1.3018376},
     Companding::Gamma22},
    {"PAL/SECAM RGB",
     {2.9603944, -1.4678519, -0.4685105, -0.9787684, 1.9161415, 0.0334540, 0.0844874, -0.2545973, 1.4216174},
     Companding::Gamma22},
    {"sRGB",
     {3.1338561, -1.6168667, -0.4906146, -0.9787684, 1.9161415, 0.0334540, 0.0719453, -0.2289914, 1.4052427},
     Companding::SRGB},
    {"Wide Gamut RGB",
     {1.4628067, -0.1840623, -0.2743606, -0.5217933, 1.4472381, 0.0677227, 0.0349342, -0.0968930, 1.2884099},
     Companding::Gamma22},
};

using BoostPoint = boost::geometry::model::d2::point_xy<double>;

} // namespace

const std::vector<std::string>& WorkingSpaceNames()
{
    // Built on the first call in the table's order and kept for the process, so every call returns
    // the same vector.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const WorkingSpace& space : Spaces)
            all.emplace_back(space.name);
        return all;
    }();
    return names;
}

void BuildWorkingSpaceTable()
{
    // emplace never replaces an existing key, so a second call adds nothing and changes no matrix.
    for (const WorkingSpace& space : Spaces)
        g_workingSpaces.emplace(space.name, space.matrix);
}

double CompandSRGB(double v)
{
    // Clamped to 0..1 first, so a negative value gives 0 and one above 1 gives 1; below 0.0031308
    // the curve is linear, e.g. 0.002 gives 0.02584.
    v = std::min(std::max(v, 0.0), 1.0);
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

namespace {

// The companding of the named space; nothing for a name of no space.
std::optional<Companding> CompandingOf(const std::string& name)
{
    // Exact, case-sensitive match against the ten names.
    for (const WorkingSpace& space : Spaces)
        if (name == space.name)
            return space.companding;
    return std::nullopt;
}

double Compand(double v, std::optional<Companding> companding)
{
    // Values of 1 or more give 1 for every space and for an unknown name, so a companded RGB
    // component tops out at 255.
    if (v >= 1)
        return 1;
    // An unknown name leaves values below 1 linear.
    if (!companding)
        return v;
    switch (*companding) {
    case Companding::SRGB:
        return CompandSRGB(v);
    case Companding::Gamma22:
        // For example 0.5 gives about 0.73.
        return std::pow(v, 1 / 2.2);
    case Companding::Gamma18:
        return std::pow(v, 1 / 1.8);
    }
    // Reached only by a value outside the three enumerators.
    return v;
}

} // namespace

double CompandWorkingSpace(double v, const std::string& name)
{
    return Compand(v, CompandingOf(name));
}

std::optional<std::array<double, 3>> WorkingSpaceRGB(const std::string& name, const double xyz[3])
{
    const auto found = g_workingSpaces.find(name);
    if (found == g_workingSpaces.end())
        return std::nullopt;
    const WorkingSpaceMatrix& m = found->second;
    // The companding is looked up by name in the constant table, because the map holds only
    // matrices.
    const std::optional<Companding> companding = CompandingOf(name);
    std::array<double, 3> rgb{};
    for (int i = 0; i < 3; ++i) {
        double v = 0;
        // Row i of the matrix times XYZ brought from the 0..100 scale to 0..1.
        for (int j = 0; j < 3; ++j)
            v += m[3 * i + j] * xyz[j] * 0.01;
        // Zero and negative components skip companding and stay linear, so a colour outside the
        // space can give a negative result.
        if (v > 0)
            v = Compand(v, companding);
        // No rounding: the result stays a double, e.g. a companded 0.5 gives 127.5.
        rgb[i] = v * 255;
    }
    return rgb;
}

std::optional<XYPoint> Chromaticity(const double xyz[3])
{
    const double sum = xyz[0] + xyz[1] + xyz[2];
    // An exact zero sum, such as black, has no chromaticity.
    if (sum == 0)
        return std::nullopt;
    const XYPoint point{xyz[0] / sum, xyz[1] / sum};
    // Catches infinite or NaN inputs and a division that overflows for a tiny sum.
    if (!std::isfinite(point.x) || !std::isfinite(point.y))
        return std::nullopt;
    return point;
}

DeltaEMetric DeltaEMetricNamed(const std::string& selection)
{
    // Only these exact texts are recognised; any other text, including an empty one, gives None.
    if (selection == "dE 1976")
        return DeltaEMetric::CIE76;
    if (selection == "dE 1994")
        return DeltaEMetric::CIE94;
    if (selection == "dE 2000")
        return DeltaEMetric::CIEDE2000;
    return DeltaEMetric::None;
}

double ColourDifference(DeltaEMetric metric, bool textiles, const double reference[3], const double lab[3])
{
    switch (metric) {
    case DeltaEMetric::None:
        break;
    case DeltaEMetric::CIE76:
        // The library's first argument is 0 here, 1 for CIE94 and 2 for CIEDE2000, and the
        // reference is passed before the measured colour.
        return QVEX_DeltaE(0, nullptr, reference, lab, nullptr);
    case DeltaEMetric::CIE94: {
        // Only CIE94 passes a parameter: an int set to 1 for textiles and 0 otherwise, passed by
        // pointer.
        const int parameter = textiles ? 1 : 0;
        return QVEX_DeltaE(1, &parameter, reference, lab, nullptr);
    }
    case DeltaEMetric::CIEDE2000:
        return QVEX_DeltaE(2, nullptr, reference, lab, nullptr);
    }
    // None, and any value outside the enumerators, gives 0.
    return 0;
}

std::vector<XYPoint> ComputeXYHull(const std::deque<XYPoint>& points)
{
    boost::geometry::model::polygon<BoostPoint> polygon;
    // The points go into the polygon's outer ring in deque order; the hull does not depend on that
    // order.
    for (const XYPoint& point : points)
        polygon.outer().emplace_back(point.x, point.y);
    boost::geometry::model::ring<BoostPoint> hull;
    boost::geometry::convex_hull(polygon, hull);
    // Boost pads the hull of collinear or fewer than three distinct points
    // to a ring of four points; such a ring encloses nothing.
    std::vector<XYPoint> result;
    // E.g. three collinear points enclose no area and give no hull, while a triangle gives a ring
    // of four points with its first point repeated.
    if (hull.size() > 3 && boost::geometry::area(hull) != 0) {
        for (const BoostPoint& point : hull)
            result.push_back({point.x(), point.y()});
    }
    return result;
}

std::array<std::uint8_t, 3> WavelengthToRGB(float nm)
{
    double r = 0, g = 0, b = 0;
    // Six linear ramps from 380 to 780 nm, and black outside that range; e.g. 460 nm gives g = 20
    // / 50 = 0.4, so (0, 102, 255).
    if (nm >= 380 && nm < 440) {
        r = (440 - nm) / 60.0;
        b = 1;
    } else if (nm >= 440 && nm < 490) {
        g = (nm - 440) / 50.0;
        b = 1;
    } else if (nm >= 490 && nm < 510) {
        g = 1;
        b = (510 - nm) / 20.0;
    } else if (nm >= 510 && nm < 580) {
        r = (nm - 510) / 70.0;
        g = 1;
    } else if (nm >= 580 && nm < 645) {
        r = 1;
        g = (645 - nm) / 65.0;
    } else if (nm >= 645 && nm <= 780) {
        r = 1;
    }
    // The casts truncate: 0.999 gives 254, not 255.
    return {static_cast<std::uint8_t>(r * 255), static_cast<std::uint8_t>(g * 255), static_cast<std::uint8_t>(b * 255)};
}

std::array<int, 2> XYToPixel(double x, double y, int width, int height)
{
    // E.g. width 400 and x 0.3 give column 150. Rows count from the bottom: y 0 gives row height
    // and a larger y gives a smaller row, and the inner cast truncates before the subtraction.
    return {static_cast<int>(1.25 * width * x),
            static_cast<int>(height - static_cast<int>(1.1111111111111112 * height * y))};
}

std::optional<long long> ParseRowId(const std::string& text)
{
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars accepts a leading minus but not a plus, so one plus is skipped here; "+-5" would
    // then parse as -5, so it is refused.
    if (first != last && *first == '+') {
        ++first;
        if (first != last && *first == '-')
            return std::nullopt;
    }
    long long value = 0;
    // The match must cover the whole text: "12a" stops short of the end, while empty text and
    // out-of-range values return an error; "+42" gives 42, and LLONG_MAX is refused as well.
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last || value == LLONG_MAX)
        return std::nullopt;
    return value;
}

std::string FormatProtocolLine(const std::vector<float>& spectrum, float L, float a, float b)
{
    std::ostringstream line;
    // The classic locale keeps '.' as the decimal point with no grouping, whatever the global
    // locale; the default precision gives six significant digits.
    line.imbue(std::locale::classic());
    // E.g. spectrum {0.5, 0.25} with L* 50, a* 1, b* -2 gives "0.5\t0.25\t50\t1\t-2\n".
    for (float value : spectrum)
        line << value << '\t';
    line << L << '\t' << a << '\t' << b << '\n';
    return line.str();
}

std::string AppendToProtocolFile(const std::string& path, const std::string& text)
{
    // Reads errno at the time of the call, so it reports the step that just failed; errno 0 gives
    // the fixed sentence.
    const auto reason = [] {
        return errno ? std::generic_category().message(errno) : std::string("the file could not be written");
    };
    // Cleared first so an errno left over from earlier is not taken for this file's failure.
    errno = 0;
    // Mode "a" creates a missing file and writes at its end.
    std::FILE* file = std::fopen(path.c_str(), "a");
    if (!file)
        return reason();
    // A short count is a failure; fclose still runs afterwards, and only the first failure's
    // reason is kept.
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    std::string failure = written ? std::string() : reason();
    // Closing writes what is still buffered.
    if (std::fclose(file) != 0 && failure.empty())
        failure = reason();
    return failure;
}

std::string FormatValue(double value)
{
    char text[64];
    // E.g. 1.23456 gives "1.235".
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

} // namespace vistaro
