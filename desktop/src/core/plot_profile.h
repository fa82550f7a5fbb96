// Intensity profiles of an image region: the mean of every column or of
// every row, one curve per channel.
#pragma once

#include <vector>

#include <lattix/raster_descriptor.h>

namespace vistaro {

enum ProfileAxis : int {
    ProfileVertical = 0,   // one value per row: the mean over the columns
    ProfileHorizontal = 1, // one value per column: the mean over the rows
};

// The profile of a one-channel descriptor, addressed by scan line and pixel
// pitch. 32-bit float, 16-bit unsigned and 16-bit signed samples are read as
// such; every other format as unsigned bytes. Sums and means are doubles.
// An empty region or one without memory gives an empty profile.
std::vector<double> ComputeProfile(const raster_descriptor_t& channel, int axis);

// The profiles of every channel of the descriptor in one pass over its
// memory, channel by channel; the formats and rules of ComputeProfile.
std::vector<std::vector<double>> ComputeProfiles(const raster_descriptor_t& image, int axis);

// The selection (inclusive corners, in either order) cut to the image and
// put in order; false, leaving it as it was, when nothing of it lies inside.
bool ClampSelection(const raster_descriptor_t& image, libutil::rectt_t<int>& selection);

// One profile per channel of the selection's section; empty when the
// selection misses the image.
std::vector<std::vector<double>> SelectionProfiles(const raster_descriptor_t& image,
                                                   libutil::rectt_t<int> selection, int axis);

} // namespace vistaro
