// Whole-image colour conversions.
//
// Each takes a source and a destination descriptor of the same size; the
// caller owns both memories. Pixels are packed within a row, rows follow each
// descriptor's line pitch. A descriptor of another format, layout or size
// throws qxapi::Exception before anything is written.
//
//   SpectralToXYZImage   36 floats (0..255) -> 3 floats X, Y, Z
//   XYZToLabImage        3 floats XYZ      -> 3 floats L*, a*, b*
//   XYZToLab8Image       3 floats XYZ      -> 8-bit L (unsigned), a, b (signed)
//   XYZToLab16Image      3 floats XYZ      -> 16-bit signed samples: L as the
//                                             unsigned encoding's bit pattern
//   XYZToRGBImage        3 floats XYZ      -> 3 floats on 0..255, not clamped
//                                             (linear ProPhoto with xyz2xyzdebug)
//   XYZToRGB8Image       3 floats XYZ      -> 3 bytes sRGB
//   SpectralToRGBImage   36 floats (0..255) -> 3 floats on 0..255, clamped;
//                                             8 row stripes on threads from
//                                             100 rows on
#pragma once

#include <lattix/raster_descriptor.h>

namespace qxapi {

void SpectralToXYZImage(const raster_descriptor_t& source, const raster_descriptor_t& destination);
void XYZToLabImage(const raster_descriptor_t& source, const raster_descriptor_t& destination);
void XYZToLab8Image(const raster_descriptor_t& source, const raster_descriptor_t& destination);
void XYZToLab16Image(const raster_descriptor_t& source, const raster_descriptor_t& destination);
void XYZToRGBImage(const raster_descriptor_t& source, const raster_descriptor_t& destination);
void XYZToRGB8Image(const raster_descriptor_t& source, const raster_descriptor_t& destination);
void SpectralToRGBImage(const raster_descriptor_t& source, const raster_descriptor_t& destination);

// One stripe of SpectralToRGBImage, on the calling thread. Reads
// xyz2xyzdebug once. The weights must be built.
void SpectralToRGBRows(const raster_descriptor_t& source, const raster_descriptor_t& destination);

} // namespace qxapi
