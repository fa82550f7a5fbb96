#include "core/plot_drawing.h"

#include <plplot/plstream.h>

#include <atomic>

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

} // namespace

void SetPlotPalette(plstream& stream)
{
    LoadColorNameTable();
    const char* const names[] = {"black", "red", "green", "blue"};
    for (int i = 0; i < 4; ++i) {
        const auto found = g_colorNames.find(names[i]);
        const rgb8_t c = found == g_colorNames.end() ? rgb8_t(0, 0, 0) : found->second;
        stream.scol0(i, c.r, c.g, c.b);
    }
}

std::string NextProfilePlotTitle()
{
    static std::atomic<int> counter{0};
    return "profile plot ##" + std::to_string(counter++);
}

void DrawProfiles(plstream& stream, const ProfilePlot& plot)
{
    if (plot.profiles.empty() || plot.profiles.front().size() < 2)
        return;
    stream.adv(0);
    SetPlotPalette(stream);
    stream.col0(0);
    stream.font(2);
    const int n = static_cast<int>(plot.profiles.front().size());
    Axes(stream, plot.xOffset, plot.xOffset + n - 1, 0, 255);
    stream.lab(plot.xLabel.c_str(), plot.yLabel.c_str(), plot.title.c_str());
    const bool several = plot.profiles.size() >= 2;
    for (std::size_t k = 0; k < plot.profiles.size(); ++k) {
        const std::vector<double>& y = plot.profiles[k];
        std::vector<double> x(y.size());
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] = plot.xOffset + static_cast<double>(i);
        stream.col0(several ? static_cast<int>(k) + 1 : 0);
        stream.line(static_cast<int>(y.size()), x.data(), y.data());
    }
}

void DrawSpectrum(plstream& stream, const std::array<double, 36>& spectrum)
{
    stream.adv(0);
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
