// 12-to-3 channel downmix of float images.
#pragma once

#include <vector>

#include <lattix/raster_descriptor.h>

namespace qxapi {

constexpr int kDownmixInputChannels = 12;

// destination channel c of every pixel = sum over k of source channel k x
// weights[c][k], added in channel order in double precision. The source has
// 12 channels of 32-bit floats in any layout (samples addressed through its
// pitches); the destination has 3 float channels and the source's size;
// weights are three lists of twelve.
void DownmixToRGB(const raster_descriptor_t& source, const raster_descriptor_t& destination,
                  const std::vector<std::vector<double>>& weights);

} // namespace qxapi
