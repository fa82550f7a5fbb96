// Edge maps written over the channels of an image.
#pragma once

#include <lattix/raster_descriptor.h>

namespace qxapi {

// Replaces every channel of d, in place, by its Canny edge map (thresholds
// 20 and 100, Sobel aperture 3, L1 gradient norm; 255 on edges, 0
// elsewhere). `depth` is CvDepthOf(d). The detector takes 8-bit unsigned
// samples only: for any other depth OpenCV throws cv::Exception before
// anything is written.
void DetectEdgesInPlace(const raster_descriptor_t& d, int depth);

} // namespace qxapi
