// Development: the ring-grid points of every channel of an image, exported
// as text (the image-processing object's ExportGridPoints).
#pragma once

#include <vector>

#include <lattix/raster_descriptor.h>

#include "calibration/grid_blobs.h"

namespace qxapi {

// The grid points of one channel: a packed copy is registered (it stays)
// and saved as "temp.tif" in the developer folder; another copy,
// binarised at 100, gives the blobs for DetectRingGrid. Points closer than
// the margin floor(4.5 sqrt(A / pi)) to the border are dropped; the others
// are returned as (x + 1, y + 1).
std::vector<GridPoint> ExtractChannelGridPoints(const raster_descriptor_t& channel);

} // namespace qxapi
