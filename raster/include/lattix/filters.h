// Image filters: edge magnitudes, smoothing, maximum filter, level marking,
// line drawing and correlation.
//
// Every function works on the caller's thread, in place, in the pixel memory
// the descriptor points to (the descriptor is const, the pixels are not), and
// addresses pixels through the descriptor's pitches. A raster without pixel
// memory (data null) is never read or written.
//
// Two conventions:
// - fast_gauss and dilate_image work on the first channel's samples, typed by
//   the descriptor: unsigned 8 and 16 bits, signed 8, 16 and 32 bits, 32-bit
//   float, and unsigned 32 bits processed as signed 32 bits. Any other format
//   returns -100.
// - All other functions read and write the first byte of each pixel and do
//   not look at the sample format.
//
// Codes: 0 done, -1 a failed precondition (size, channels, no memory), -100
// an unsupported sample format, -2.0 from the correlation.
#pragma once

#include <lattix/export.h>
#include <lattix/raster_descriptor.h>
#include <lattix/value_types.h>

// 3 x 3 Sobel magnitude of every interior pixel: (|gx| OR |gy|) / 4 (the
// bitwise OR of the two absolute values, division truncating), clamped to
// 0..255. gy is the upper row's (1, 2, 1) sum minus the lower row's, gx the
// left column's minus the right column's. The outermost rows and columns
// keep their values; rasters of fewer than 3 rows or columns are unchanged.
LATTIX_API void sobel(const raster_descriptor_t& raster);

// As sobel, writing |gy| / 4 (horizontal edges).
LATTIX_API void sobel_h(const raster_descriptor_t& raster);

// As sobel, writing |gx| / 4 (vertical edges).
LATTIX_API void sobel_v(const raster_descriptor_t& raster);

// `passes` times a 5 x 5 binomial smoothing (weights 1, 4, 6, 4, 1 in each
// direction, sum 256) by cascaded two-tap running sums, in place and without
// an image copy. Integer results are (sum + 128) / 256 truncated toward zero,
// float results sum / 256. Output (i, j) is centred on (i, j); input rows and
// columns 0 and 1 are never read, so rows 0 to 3 are darker (their upper
// taps are zero) and columns 0 to 3 mix in the right end of the row above
// (the horizontal sums run on from row to row and restart only per pass).
// The last two rows and columns are not written. Sums are wide enough for
// every sample value (64 bits for 32-bit integers).
// -1 when the width is below 6, the raster has not exactly one channel or
// has no memory; -100 for an unsupported format; 0 otherwise (also for no
// pass).
LATTIX_API int fast_gauss(const raster_descriptor_t& raster, int passes);

// Maximum over a full kw x kh rectangle (the mask is not read) of every
// interior pixel: y from kh / 2 while y < height - kh / 2, x likewise; the
// window spans x - kw / 2 to x - kw / 2 + kw - 1 (and rows likewise), so an
// even window reaches one pixel further left and up. The maximum starts at 0:
// a window of negative samples gives 0. Other pixels keep their values.
// -1 when kw or kh is below 2, the raster has not exactly one channel, is
// not wider than kw or higher than kh, or has no memory; -100 for an
// unsupported format; 0 otherwise.
LATTIX_API int dilate_image(const raster_descriptor_t& raster, const int* mask, int kw, int kh);

// Marks levels outside [low, high]: a first byte below low or above high
// becomes 255, any other 0.
LATTIX_API void levelrange(const raster_descriptor_t& raster, unsigned low, unsigned high);

// A first byte greater than the threshold becomes 255, any other 0.
LATTIX_API void simple_binarize(const raster_descriptor_t& raster, unsigned char threshold);

// Stretches the first bytes from [min, max] to [0, 255] through a table
// (255.0 / (max - min) x (v - min), truncated); a raster of one level is
// unchanged.
LATTIX_API void normalize(const raster_descriptor_t& raster);

// Sets the first byte of every channel's sample of every pixel to `value`;
// other bytes are not touched. Always 0.
LATTIX_API int fill_pixel_data(const raster_descriptor_t& raster, unsigned char value);

// Sets the first bytes of a straight line's pixels to 255, both end points
// clamped into the raster and included. Does nothing on a raster without
// pixels.
LATTIX_API void draw_line(const raster_descriptor_t& raster, const libutil::vector2t_t<int>& from,
                          const libutil::vector2t_t<int>& to);

// The correlation coefficient of the first bytes of two rasters, in double:
// Sab / sqrt(Saa x Sbb) over the deviations from the means (NaN for a
// constant raster). -2.0 unless both have memory, the same size and exactly
// one channel.
LATTIX_API double get_correlation_coefficient(const raster_descriptor_t& a, const raster_descriptor_t& b);
