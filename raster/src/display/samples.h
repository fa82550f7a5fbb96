// Samples of the display's image, from its memory or, when the descriptor
// says so (`use_source`), through its data source.
#pragma once

#include <cstdint>
#include <cstring>

#include <lattix/raster_descriptor.h>

namespace display {

// An IEEE half-precision value (sign, 5-bit exponent, 10-bit fraction) as a
// float; exact, subnormals, infinities and NaN included.
inline float half_to_float(std::uint16_t h)
{
    const std::uint32_t sign = static_cast<std::uint32_t>(h & 0x8000u) << 16;
    const std::uint32_t exponent = (h >> 10) & 0x1Fu;
    const std::uint32_t fraction = h & 0x3FFu;
    if (exponent == 0) { // zero and subnormals: fraction x 2^-24
        const float v = static_cast<float>(fraction) * (1.0f / 16777216.0f);
        return sign ? -v : v;
    }
    const std::uint32_t bits =
        sign | (exponent == 0x1F ? 0x7F800000u : (exponent + 112u) << 23) | fraction << 13;
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

// Copies `bytes` bytes of sample (x, y, channel) into `out` (zeros where a
// source gives nothing); false when the image has neither memory nor a
// source. No bounds check.
bool read_sample_bytes(const raster_descriptor_t& d, int x, int y, int channel, void* out, unsigned bytes);

// Sample (x, y, channel) as a number: 8, 16 and 32 bits unsigned or, with
// encoding 1, signed; with encoding 2, 16-bit half floats and other widths
// read as 32-bit floats (as are integers of other widths). False for a channel outside the pixel or an image
// without pixels.
bool read_sample_value(const raster_descriptor_t& d, int x, int y, int channel, double& value);

} // namespace display
