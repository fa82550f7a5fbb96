// In-place mirrors of the pixels a descriptor addresses, for any layout and
// any whole-byte sample width. A descriptor without memory or pixels is left
// alone; a sample width that is not a whole number of bytes throws
// qxapi::Exception.
#pragma once

#include <lattix/raster_descriptor.h>

namespace qxapi {

// Swaps pixel j with pixel W - 1 - j in every row, all channels together.
void FlipColumns(const raster_descriptor_t& image);

// Swaps row i with row H - 1 - i, every channel.
void FlipRows(const raster_descriptor_t& image);

} // namespace qxapi
