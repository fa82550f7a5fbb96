// Shared steps of the image readers and writers: size limits, row
// gathering and the failure of a file that cannot replace its target.
#pragma once

#include <cstdint>
#include <string>
#include <system_error>

#include <lattix/raster_descriptor.h>

namespace qxapi {

// True when a packed image of this size fits the descriptor (width, height
// and channels at least 1, 8, 16 or 32 bits, a row pitch within 32 bits)
// and MaxImageBytes.
bool ReadableImageSize(std::int64_t width, std::int64_t height, std::int64_t channels, int bits);

// True when the image has memory, a size of at least one sample, samples
// of 8, 16, 32 or 64 bits and packed rows that fit a 32-bit pitch (as every
// image the readers accept), so its rows can be gathered.
bool WritableImage(const raster_descriptor_t& image);

// Bytes of one packed row: width x channels x bits / 8.
std::size_t PackedRowBytes(const raster_descriptor_t& image);

// Copies row y into `row` as packed interleaved samples, whatever the
// image's pitches. The image must be WritableImage.
void GatherRow(const raster_descriptor_t& image, int y, unsigned char* row);

// The failure of a finished file that cannot take the target's place:
// "can't overwrite file: <path>", a line with the system's reason, and
// "(Is the file still open?)" below it where that is the likely cause (the
// target busy, or refused to this program).
std::string NotReplacedText(const std::string& utf8Path, std::error_code reason);

} // namespace qxapi
