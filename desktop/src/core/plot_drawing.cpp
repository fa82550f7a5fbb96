/*
 * Draws profile plots and a reflectance spectrum on a PLplot stream. Each drawing advances the
 * page first and sets colour-map-0 entries afterwards, so that file devices keep a white page.
 * DrawProfiles sets four named colours and draws one line per profile. With more than three
 * profiles it fills further entries with colours picked greedily to lie far from those already in
 * use. NextProfilePlotTitle numbers plot titles from a counter shared by all threads.
 */
#include "core/plot_drawing.h"

#include <plplot/plstream.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/colour_names.h"

namespace vistaro {

namespace {

// What plenv(xmin, xmax, ymin, ymax, 0, 2) does after its page advance:
// the page is begun by the caller before colour 0 (PLplot's background)
// turns black, so file devices paint a white page.
void Axes(plstream& stream, double xmin, double xmax, double ymin, double ymax)
{
    stream.vsta();
    stream.wind(xmin, xmax, ymin, ymax);
    stream.box("abcgnst", 0.0, 0, "abcgnstv", 0.0, 0);
}

// The distance stays squared because it is only compared. Its largest value, 3 x 255², fits an
// int.
int Distance2(const rgb8_t& a, const rgb8_t& b)
{
    const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
}

// Hue is in degrees. For hue 120 with saturation 1 and value 1: c = 1, h = 2 and x = 0, which is
// case 2, giving (0, 255, 0).
rgb8_t FromHsv(double hue, double saturation, double value)
{
    const double c = value * saturation;
    const double h = hue / 60.0;
    const double x = c * (1.0 - std::abs(std::fmod(h, 2.0) - 1.0));
    double r = 0, g = 0, b = 0;
    switch (static_cast<int>(h) % 6) {
    case 0: r = c, g = x; break;
    case 1: r = x, g = c; break;
    case 2: g = c, b = x; break;
    case 3: g = x, b = c; break;
    case 4: r = x, b = c; break;
    default: r = c, b = x; break;
    }
    const double m = value - c;
    const auto byte = [m](double v) { return static_cast<std::uint8_t>(std::lround((v + m) * 255.0)); };
    return rgb8_t(byte(r), byte(g), byte(b));
}

// Saturated colours dark enough to show on the white page.
const std::vector<rgb8_t>& CurveColourCandidates()
{
    // The list is built once, on the first call. Before filtering, 4 values x 2 saturations x 36
    // hues give 288 colours.
    static const std::vector<rgb8_t> candidates = [] {
        std::vector<rgb8_t> all;
        for (const double value : {1.0, 0.8, 0.6, 0.45})
            for (const double saturation : {1.0, 0.65})
                for (int hue = 0; hue < 360; hue += 10) {
                    const rgb8_t c = FromHsv(hue, saturation, value);
                    // Colours whose weighted brightness is above 70% of white are dropped, so
                    // every curve stays visible on the white page.
                    if (0.299 * c.r + 0.587 * c.g + 0.114 * c.b <= 0.7 * 255.0)
                        all.push_back(c);
                }
        return all;
    }();
    return candidates;
}

// Colours for the entries 4 .. count - 1 after `taken` (the page, the axes
// and the first curves): each the candidate farthest from all before it;
// past the candidates the sequence repeats.
std::vector<rgb8_t> FurtherCurveColours(std::vector<rgb8_t> taken, int count)
{
    const std::vector<rgb8_t>& candidates = CurveColourCandidates();
    // nearest[i] holds the squared distance from candidate i to the closest colour chosen or taken
    // so far.
    std::vector<int> nearest(candidates.size(), std::numeric_limits<int>::max());
    std::vector<bool> used(candidates.size(), false);
    const auto mark = [&](const rgb8_t& c) {
        for (std::size_t i = 0; i < candidates.size(); ++i)
            nearest[i] = std::min(nearest[i], Distance2(candidates[i], c));
    };
    for (const rgb8_t& c : taken)
        mark(c);
    std::vector<rgb8_t> chosen;
    for (std::size_t i = 0; static_cast<int>(chosen.size()) < count && i < candidates.size(); ++i) {
        std::size_t best = candidates.size();
        for (std::size_t j = 0; j < candidates.size(); ++j)
            if (!used[j] && (best == candidates.size() || nearest[j] > nearest[best]))
                best = j;
        used[best] = true;
        chosen.push_back(candidates[best]);
        mark(candidates[best]);
    }
    // Past the candidates the list repeats from its start: chosen[0], chosen[1], and so on. A
    // count of 0 or less gives nothing.
    for (std::size_t i = 0; static_cast<int>(chosen.size()) < count; ++i)
        chosen.push_back(chosen[i]);
    return chosen;
}

void SetCurveColours(plstream& stream, int curves)
{
    // Curve k uses entry k + 1, so `curves` curves need curves + 1 entries, and at least 16 are
    // kept.
    const int entries = std::max(16, curves + 1);
    stream.scmap0n(entries);
    // White stands for the page; the four entries read next hold the axes and the first three
    // curves.
    std::vector<rgb8_t> taken{rgb8_t(255, 255, 255)};
    for (int i = 0; i < 4; ++i) {
        int r = 0, g = 0, b = 0;
        stream.gcol0(i, r, g, b);
        taken.emplace_back(static_cast<unsigned char>(r), static_cast<unsigned char>(g), static_cast<unsigned char>(b));
    }
    // Entries 1 to 3 already hold curve colours, so curves - 3 more fill entries 4 to curves. For
    // 5 curves that is 2 colours, for entries 4 and 5.
    const std::vector<rgb8_t> further = FurtherCurveColours(taken, curves - 3);
    for (int i = 0; i < static_cast<int>(further.size()); ++i)
        stream.scol0(i + 4, further[i].r, further[i].g, further[i].b);
}

} // namespace

void SetPlotPalette(plstream& stream)
{
    LoadColorNameTable();
    const char* const names[] = {"black", "red", "green", "blue"};
    for (int i = 0; i < 4; ++i) {
        const auto found = g_colorNames.find(names[i]);
        // A name missing from the table gives black.
        const rgb8_t c = found == g_colorNames.end() ? rgb8_t(0, 0, 0) : found->second;
        stream.scol0(i, c.r, c.g, c.b);
    }
}

std::string NextProfilePlotTitle()
{
    static std::atomic<int> counter{0};
    // The atomic counter gives concurrent callers distinct numbers.
    return "profile plot ##" + std::to_string(counter++);
}

void DrawProfiles(plstream& stream, const ProfilePlot& plot)
{
    // Only the first profile's length is checked. Each of the others is drawn over its own length.
    if (plot.profiles.empty() || plot.profiles.front().size() < 2)
        return;
    // The page advance comes before the palette change, as Axes requires.
    stream.adv(0);
    SetPlotPalette(stream);
    stream.col0(0);
    stream.font(2);
    const int n = static_cast<int>(plot.profiles.front().size());
    // The y axis is fixed from 0 to 255; x runs from xOffset to xOffset + n - 1.
    Axes(stream, plot.xOffset, plot.xOffset + n - 1, 0, 255);
    stream.lab(plot.xLabel.c_str(), plot.yLabel.c_str(), plot.title.c_str());
    const bool several = plot.profiles.size() >= 2;
    if (plot.profiles.size() > 3)
        SetCurveColours(stream, static_cast<int>(plot.profiles.size()));
    for (std::size_t k = 0; k < plot.profiles.size(); ++k) {
        const std::vector<double>& y = plot.profiles[k];
        std::vector<double> x(y.size());
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] = plot.xOffset + static_cast<double>(i);
        // A single profile is drawn in entry 0, the axes' colour; several profiles use entries 1,
        // 2, 3 and so on.
        stream.col0(several ? static_cast<int>(k) + 1 : 0);
        stream.line(static_cast<int>(y.size()), x.data(), y.data());
    }
}

void DrawSpectrum(plstream& stream, const std::array<double, 36>& spectrum)
{
    stream.adv(0);
    // Entry 0 is set directly to black here, and entry 6 is given the curve's colour.
    stream.scol0(0, 0, 0, 0);
    stream.scol0(6, 32, 200, 128);
    stream.col0(0);
    stream.font(2);
    Axes(stream, 380.0, 730.0, 0.0, 1.0);
    stream.lab("#gl", "reflectance", "Color ##0");
    stream.col0(6);
    stream.width(2);
    std::array<double, 36> x;
    for (int i = 0; i < 36; ++i)
        x[i] = 380.0 + 10.0 * i;
    stream.line(36, x.data(), spectrum.data());
}

} // namespace vistaro
