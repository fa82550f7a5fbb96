// Square fiducial markers of a one-channel image.
#pragma once

#include <qxapi/IImageProcessing.h>

#include <lattix/raster_descriptor.h>

namespace qxapi {

// The markers of one-channel image d, in the marker detector's order, with
// sub-pixel corners. 8-bit samples are searched as they are; others are
// first rounded and saturated to 0..255. `depth` is CvDepthOf(d), or CV_8U
// for 8-bit samples.
IImageProcessing::FiducialList FindFiducials(const raster_descriptor_t& d, int depth);

} // namespace qxapi
