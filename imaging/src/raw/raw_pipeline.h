// The raw pipeline: one raw scan of the line-scan camera becomes a corrected
// three-channel float image on the 0..256 scale (the scale of 8-bit codes).
//
// A raw scan is an RGB image whose width holds the camera's sensor segments
// side by side and whose rows are successive scan lines, either as 8-bit RGB
// or, when `camoutputmode` is not "8bit/ch", as 16-bit samples carried in
// pairs of 8-bit RGB pixels. In this order the pipeline unpacks, optionally
// linearises 8-bit codes (`inverse_gamma_corr`), bins scan lines
// (`vertswbinning`), subtracts the black reference, resamples to square
// pixels, optionally reduces the vertical resolution (`temp_reduce`), finds
// the sync marker (writes `syncpos`), corrects shading with the white
// reference and optionally applies gamma (`gamma_correction`,
// `gamma_value`). The caller's raw memory is only read.
#pragma once

#include <memory>

#include <lattix/image.h>
#include <lattix/raster_descriptor.h>

#include "references/black_reference.h"
#include "references/white_reference.h"

namespace qxapi {

// The corrected image: packed 3 x 32-bit float, width w (twice the unpacked
// width in 16-bit mode), square pixels at the raw's horizontal resolution,
// the raw's channel_org. Empty when the output image cannot be allocated
// (logged). A raw image the pipeline cannot read (no memory, no rows, a
// resolution that is not positive, a layout a step needs but does not find,
// too few rows for one bin, resolutions more than 1:64 apart, square pixels
// beyond the image ceiling) throws IImageManager::Exception with code 8
// (InvalidData) naming what was expected; with `gamma_correction` on, a
// `gamma_value` that is not above 0 throws it with code 9
// (InvalidParameter) before any work. A null white reference skips the
// shading and a null or invalid black reference the dark correction.
// Exceptions of OpenCV and allocation failures pass through. Binning, dark
// correction and shading run on row stripes of the pooled workers
// (RunPooledStripes); when those are taken, on threads of their own, and a
// thread that cannot be started throws std::system_error.
std::shared_ptr<image_t> RawToMultichannel(const raster_descriptor_t& raw, WhiteReference* white,
                                           BlackReference* black);

} // namespace qxapi
