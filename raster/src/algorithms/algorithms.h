// The raster algorithms (raster_algorithms, compiled into liblattix.so):
// filters, histogram, binarisation, segmentation and the two warps, each
// behind its public header in <lattix/...>. It includes nothing of display/
// (the test raster.folder_includes fails on such an include).
//
// Rooms, by feature:
//   filters         <lattix/filters.h>: sobel.cpp, fast_gauss.cpp,
//                   dilate.cpp, levels.cpp (point operations on the first
//                   byte), draw_line.cpp, correlation.cpp
//   grey levels     <lattix/histogram.h>, <lattix/binarisation.h>,
//                   <lattix/segmentation.h>: histogram.cpp, binarisation.cpp,
//                   segmentation.cpp; grey8.h (their one raster format)
//   grid warp       <lattix/warp.h>: warp_field.cpp (the grid, its bytes, the
//                   image geometry), warp_desc.cpp (line supports and the
//                   fixed-point resamplers), plane6.cpp (3-byte pixels to and
//                   from six half-width planes)
//   dense warp      <lattix/warp2.h>: warp2_field.cpp + warp2_field_impl.h
//                   (the field), warp2.cpp (the engine), warp_lut.h (the
//                   process-wide weight tables of the modulo path)
//   shared kernels  sample_dispatch.h (dispatch_sample_type,
//                   dispatch_exact_sample_type), saturating_cast.h
//                   (truncate_saturated)
//
// Ports: offers the public headers above, whose LATTIX_API names lattix.map
// lets out of the library; needs only raster_core/ (the records, clamp.h,
// cpu_clones.h, row_samples.h: load_row, store_row), gauss/ (the Gauss
// kernel it shares with the imaging library) and platform/ (clock and trace
// of the dense warp).
//
// Rules: each source includes its public header (or its own) first. A
// kernel written for several sample types is chosen once per call through
// sample_dispatch.h, never by a switch of its own; one-channel 8-bit inputs
// are checked with is_grey8; saturating conversions go through
// raster_core/clamp.h (to a byte) and truncate_saturated (a double to a
// signed integer). Every operation runs on the caller's thread, in the
// memory the descriptor points to, and starts no thread; the only
// process-wide state is the selected warp table (the grid field's bytes and
// the dense field's out-of-range spares are per thread).
#pragma once

#include "algorithms/grey8.h"
#include "algorithms/sample_dispatch.h"
#include "algorithms/saturating_cast.h"
#include "raster_core/row_samples.h"
