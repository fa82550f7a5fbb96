// The steps of the raw pipeline (RawToMultichannel). Each step validates what
// it reads from the raw image before touching memory; its kernels assume
// valid input. Refusals throw IImageManager::Exception with code 8.
//
// Images the steps make are packed image_t objects owning their buffers,
// handed out through shared pointers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <lattix/image.h>
#include <lattix/raster_descriptor.h>

#include "references/black_reference.h"

namespace qxapi {

// --- images and refusals (raw_images.cpp) ---

// Throws IImageManager::Exception(code 8) "<text>\n(src\raw_pipeline:<step>)".
[[noreturn]] void ThrowRawError(const std::string& text, const char* step);

// Refuses a raw image without memory, without rows or columns, with a
// resolution that is not positive, or with samples that are not 8, 16 or 32
// bits in whole bytes.
void CheckRawImage(const raster_descriptor_t& raw, const char* step);

// Refuses anything but packed 8-bit RGB (three bytes per pixel).
void CheckPacked8BitRGB(const raster_descriptor_t& raw, const char* step);

// A new packed image of 3 x 32-bit float samples.
std::shared_ptr<image_t> CreateFloatImage(int width, int height, double resX, double resY, std::uint32_t channelOrg);

// --- 16-bit unpacking (raw_unpack.cpp) ---

// Each 16-bit sample comes as its high part in one 8-bit pixel and its low
// part in the neighbour. Output pixel k of a row (0 <= k < w_raw / 2) is
// made from the bytes b0..b5 of raw pixels 2k and 2k + 1: in the left half
// (k < w_raw / 4) s_c = b_c * 128 + (b_(c+3) >> 1), in the right half
// s_c = b_(c+3) * 128 + (b_c >> 1): 15 significant bits. A last odd pixel is
// ignored. The result is a new packed 16-bit unsigned image of width
// w_raw / 2 with the raw's height, resolution and channel_org; the raw is
// only read. Needs packed 8-bit RGB at least two pixels wide.
std::shared_ptr<image_t> UnpackPairedBytes(const raster_descriptor_t& raw);

// --- linearisation table (raw_input_table.cpp) ---

// Linear level (0..1) of each 8-bit camera code: c(k) / 1023 to six
// significant digits, c(k) = k up to 72 and a measured curve beyond; entry
// 184 is 0.5, entry 255 is 1017.5 / 1023.
extern const float InverseGammaTable[256];

// InverseGammaTable[k] x 255 (in double, stored as float), built once.
const float* DefaultInputTable();

// A new packed float image: out[c] = table[byte c] for every pixel; a null
// table selects DefaultInputTable(), a given one is used as it is. Needs
// packed 8-bit RGB.
std::shared_ptr<image_t> ConvertThroughTable(const raster_descriptor_t& raw, const float* table);

// --- vertical binning (raw_binning.cpp) ---

// Output row i (0 <= i < binned height) is the bin of rows i*t .. i*t + t - 1
// of the raw: for every channel c (raw channel 0 when the raw has fewer than
// c + 1) the first n = min(t, maxRows) rows are summed column by column in
// float and written as (float)(sum * scale / n), formed in double. Samples
// are read as float (32-bit float), zero- or sign-extended 16-bit integers,
// or unsigned bytes (any other type). `binned` is 3 x float, as wide as the
// raw, at most raw height / t rows. A given `dark` row (DarkRow) is then
// subtracted as SubtractDarkRow does, each row while it is in cache.
void BinRows(const raster_descriptor_t& raw, int rowsPerBin, const raster_descriptor_t& binned, double scale,
             int maxRows, const std::vector<float>* dark = nullptr);

// --- dark correction (raw_dark_correction.cpp) ---

// Subtracts the reference's value of column x in channel c from every
// sample of channel c in column x of a float image. A reference with
// another channel count or narrower than the image changes nothing (logged).
void ApplyDarkCorrection(const raster_descriptor_t& binned, const BlackReference* black);

// ApplyDarkCorrection in two parts, for images whose channels and pixels
// are adjacent (rows corrected block by block while they are in cache): the
// reference's values laid out like one image row (empty, and logged, when
// the reference does not fit), and its subtraction from every row.
std::vector<float> DarkRow(const raster_descriptor_t& image, const BlackReference* black);
void SubtractDarkRow(const raster_descriptor_t& image, const std::vector<float>& row);

// --- resampling (raw_resample.cpp) ---

// The furthest apart a raw image's resolutions may lie, either way: bins of
// 64 scan lines, or 64 output rows from one scan line.
inline constexpr double MaxResolutionRatio = 64.0;

// Refuses, before anything is allocated, the resampling to square pixels
// of a raw image whose resolution ratio m = resY / resX lies beyond
// 1:MaxResolutionRatio or MaxResolutionRatio:1, or whose output of width x
// height 3 x float pixels would exceed MaxImageBytes. Both messages name
// the ratio.
void CheckSquarePixelResampling(double m, std::int64_t width, double height, const char* step);

// Resamples `from` into `to` (both 3 x float images with memory) with
// OpenCV's resize and the given interpolation (cv::INTER_*).
void ResampleImage(const raster_descriptor_t& from, const raster_descriptor_t& to, int interpolation);

// `temp_reduce` below 100: reduces the vertical resolution to that
// percentage (nearest neighbour) and restores the size (bicubic). Skipped
// when the reduced height would be below one row.
void ReduceVerticalResolution(const raster_descriptor_t& image, float percentage);

// --- gamma (raw_gamma.cpp) ---

// x := (float)(256 * (max(x, 0) / 256)^gamma) in double precision, for every
// sample of a one-channel float view; a NaN sample counts as 0.
void GammaCorrectChannel(raster_descriptor_t view, double gamma);

// GammaCorrectChannel on every channel of a float image on as many threads
// as channels (row stripes of packed images, else one channel each), all
// joined before it returns.
void ApplyGamma(const raster_descriptor_t& image, double gamma);

} // namespace qxapi
