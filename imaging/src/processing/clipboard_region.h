// The sample values of a region as clipboard text.
#pragma once

#include <string>

#include <lattix/raster_descriptor.h>

namespace qxapi {

// Whether RegionText writes this format: 8-bit unsigned, 16-bit unsigned or
// 32-bit float samples.
bool RegionTextFormat(const raster_descriptor_t& d);

// One line per row of `region`, top to bottom, each ending "\n"; in a line
// every channel value of every pixel, left to right, separated by one TAB.
// Integers as unsigned decimals, floats as a stream writes them by default
// (six significant digits). Samples are addressed through the region's
// pitches. The format must pass RegionTextFormat.
std::string RegionText(const raster_descriptor_t& region);

} // namespace qxapi
