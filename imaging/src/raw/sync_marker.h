// The sync marker: a marker of id 549 or 354 in a column strip of a scan,
// whose centre row places the dynamic white-reference band (`syncpos`).
//
// Configuration: `use_syncmarker` (0: no search, `syncpos` becomes 0),
// `rawmarkerfrom` / `rawmarkerto` (strip ends; a negative one stops the
// search and leaves `syncpos` as it was), `rawmarkerchannel` (searched
// channel, 0 when out of range), `sync_on_anything` (accept any id).
#pragma once

#include <memory>
#include <utility>

#include <lattix/image.h>
#include <lattix/raster_descriptor.h>

namespace qxapi {

inline constexpr int SyncMarkerId = 549;
inline constexpr int AlternateSyncMarkerId = 354;

// Searches the configured strip of the image (clipped to the image) and
// writes `syncpos`: the marker's centre row, -1 when none was found (logged).
void DetectSyncPosition(const std::shared_ptr<image_t>& image);

// The columns [first, end) of the image DetectSyncPosition searches (clipped
// to the image); first == end when it searches none.
std::pair<int, int> MarkerStripColumns(const raster_descriptor_t& image);

// The centre (x, y) of the topmost accepted marker in a one-channel view,
// x relative to the view's first column; (-1, 1e10) when there is none or
// the view is narrower than 52 columns (logged). The first width rounded
// down to a multiple of 4 columns are searched, converted to 8 bits
// (rounded, saturated), with the detector's fixed inverted threshold 7.0
// and sub-pixel corner refinement.
std::pair<double, double> DetectSyncMarker(const raster_descriptor_t& strip);

} // namespace qxapi
