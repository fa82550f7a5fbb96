// The resampling step of the rectification: one thread per channel, all
// writing into one interleaved multichannel image.
//
// A thread that wrote its channel straight into the interleaved result
// would share every cache line of it with all other threads. Instead each
// thread resamples bands of rows into a plane of its own, and every band,
// once all channels of it are resampled, is interleaved into the result in
// equal shares by all threads. Bands pass through a ring of a few slots, so
// a thread waits only when it runs a whole ring ahead of the slowest one.
#pragma once

#include <vector>

#include <lattix/raster_descriptor.h>

#include "rectify/rig.h"

namespace qxapi {

// One thread per channel, at most this many.
inline constexpr int MaxRectifiedChannels = 16;

// Writes every sample of `result`: the resampled value, or 0 where the
// source neighbourhood is left. Expects checked inputs: 1 to 16 channel
// images of the result's size and sample type (32-bit float or 8-bit
// unsigned, packed), a packed result with one channel per image, and tables
// covering the width. Each channel's column plan is made once per call. A
// result of another sample type throws qxapi::Exception before anything is
// written; the first exception of a channel thread is rethrown once all
// threads ended.
void RectifyBands(const raster_descriptor_t& result, const ChannelImages& channels,
                  const std::vector<WarpTable>& tables);

} // namespace qxapi
