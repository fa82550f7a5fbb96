// What the plot window's drawers draw into an initialised PLplot stream.
#pragma once

#include <array>
#include <string>
#include <vector>

class plstream;

namespace vistaro {

// Colour-map-0 entries 0 to 3 from the colour names "black", "red", "green"
// and "blue"; a name the table lacks gives black.
void SetPlotPalette(plstream& stream);

struct ProfilePlot {
    std::string xLabel = "pixel";
    std::string yLabel = "video";
    std::string title;
    int xOffset = 0;
    std::vector<std::vector<double>> profiles; // one per channel
};

// "profile plot ##<n>", n counting the calls of the process from 0.
std::string NextProfilePlotTitle();

// One curve per profile (colours 1, 2, 3, ... or colour 0 for a single
// one) over x offset .. offset + n - 1 and y 0..255; nothing when there is
// no profile or the first has fewer than two values. Beyond three curves,
// colour map 0 grows to the count and the entries from 4 on take saturated
// colours that show on the white page, each as far as can be from the
// axes' black and the colours before it.
void DrawProfiles(plstream& stream, const ProfilePlot& plot);

// 36 values over 380..730 nm in colour 6 (32, 200, 128), y 0..1.
void DrawSpectrum(plstream& stream, const std::array<double, 36>& spectrum);

} // namespace vistaro
