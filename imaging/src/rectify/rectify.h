// Geometric rectification: the rig (one warp table per channel), the
// registry of transformations, the channel split of a raw scan and the
// warps, flips and previews built on it. Builds on references, aruco, store
// and base.
//
//   rig.h                      CRig and CreateMultichannel
//   transformation_registry.h  rigs by handle
//   split_raw.h                a raw scan into channel images
//   warp_channel.h             one channel through its warp table
//   rectify_bands.h            all channels on threads into one image
//   flips.h, fast_rgb.h        mirrors; the quick RGB preview
#pragma once

#include "rectify/rig.h"
#include "rectify/split_raw.h"
#include "rectify/transformation_registry.h"
