// The quick RGB preview of a raw scan: channels 6, 7 and 8 (the third sensor
// segment) rectified into the three planes of an 8-bit image with square
// pixels, W / 4 wide and H * rx / ry high for a raw scan W x H of resolution
// rx x ry.
#pragma once

#include <lattix/raster_descriptor.h>

#include "rectify/rig.h"

namespace qxapi {

// The preview size of the raw image; false when it has none: resolutions
// that are not finite and positive, or a preview without pixels or too large
// for one image.
bool FastRGBPreviewSize(const raster_descriptor_t& raw, libutil::vector2t_t<int>& size);

// True when the rig can make a preview of the raw image: a preview size,
// 8-bit unsigned samples in at least 3 channels, and at least 9 tables of
// which tables 6, 7 and 8 cover the preview width.
bool CanMakeFastRGB(CRig& rig, const raster_descriptor_t& raw);

} // namespace qxapi
