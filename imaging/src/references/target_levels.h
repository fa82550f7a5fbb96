// Target levels of the shading correction.
//
// Every channel is corrected to the same configured level
// (`dynamicshadingtargetlevel`, default 240). The list holds one entry per
// raw input channel (`raw_input_channels`, default 12); a profile holds one
// target per image column.
#pragma once

#include <vector>

#include <lattix/raster_descriptor.h>

namespace qxapi {

// `raw_input_channels` copies of `dynamicshadingtargetlevel`. Empty when the
// channel count is below 3 or beyond any camera (the profiles then fail).
std::vector<double> ComputeShadingTargetLevels();

// One float profile per image channel, w = image width:
// - 3 channels (segments of three colour planes side by side): s = N / 3
//   segments of width o = w / s; channel c, column j takes entry
//   k + 3 * min(j / o, s - 1), k = c in RGB order ("RGB", or "auto" with
//   channel_org 2, from `input_sequence`) and 2 - c otherwise; columns
//   beyond the last whole segment keep the last segment's entry;
// - 6 or 12 channels: channel i takes entry i in every column.
// Empty for any other channel count ("invalid input image" is logged), for
// fewer than 3 entries, for fewer entries than channels, and for an image
// narrower than its segment count.
std::vector<std::vector<float>> ComputeTargetLevelProfiles(const std::vector<double>& levels,
                                                           const raster_descriptor_t& image);

} // namespace qxapi
