// The channel split of a raw scan.
//
// A raw scan holds n / 3 sensor segments side by side, each w = W / (n / 3)
// columns wide with three colour planes; the columns from (n / 3) * w on are
// not used. Channel k is plane k mod 3 of segment k / 3 ("RGB" order), or
// plane 2 - (k mod 3) when the configuration key `input_sequence` (default
// "RGB", read at every call, compared exactly) is neither "RGB" nor "auto"
// on a raw image of channel_org 2 (RGB). A raw image with fewer planes uses
// plane 0 where the plane is missing.
#pragma once

#include <memory>

#include <lattix/image.h>
#include <lattix/raster_descriptor.h>

#include "rectify/rig.h"

namespace qxapi {

// True when the plane order of the raw image is R, G, B.
bool ForwardPlaneOrder(const raster_descriptor_t& raw);

// n new packed one-channel images of w x H in channel order, each with the
// raw image's sample width, encoding, resolution and channel_org. n below 3
// or not a multiple of 3, a raw width below the segment count, a raw image
// without rows, memory or channels, and a sample width the pixel copy cannot
// copy throw IImageManager::Exception with code 9 (InvalidParameter). Rows
// are copied on row-stripe threads; a thread that cannot be started throws
// std::system_error.
ChannelImages SplitRawImage(const raster_descriptor_t& raw, int n);

// The channels of SplitRawImage as views into the raw image's memory, no
// sample copied; each view keeps the raw image alive. Refuses as
// SplitRawImage does.
ChannelImages SplitRawViews(const std::shared_ptr<image_t>& raw, int n);

} // namespace qxapi
