// PLplot streams run within one call: into an RGBA memory buffer (the
// memcairo device) or into a file.
//
// PLplot's abort handler records its message; its exit handler throws
// PlotError through PLplot, so no PLplot error ends the process. Devices are
// checked against PLplot's own list before a stream is made: an unknown
// device would make PLplot ask on the terminal and end the process.
#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

class plstream;

namespace vistaro {

struct PlotError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Sets PLPLOT_DRV_DIR and PLPLOT_LIB to the folder when it holds PLplot's
// drivers (*.driver_info) and data (plstnd5.fnt); otherwise PLplot keeps its
// installed ones. Returns whether it set them.
bool SetPlotEnvironment(const std::filesystem::path& folder);

// Whether PLplot knows the device.
bool PlotDeviceAvailable(const std::string& device);

// The device that writes a file of the lower-case extension (dot
// included): ".pdf" pdf, ".png" pngcairo, ".svg" svg; empty for others.
std::string ExportDevice(const std::string& extension);

using PlotDraw = std::function<void(plstream&)>;

// Fills the buffer (width x height RGBA bytes) with opaque white and draws
// into it. Throws PlotError; the buffer is white again then.
void RenderPlot(unsigned char* rgba, int width, int height, const PlotDraw& draw);

// Writes the plot to the file through the device, on a white page. Throws
// PlotError.
void ExportPlot(const std::string& device, const std::string& path, const PlotDraw& draw);

} // namespace vistaro
