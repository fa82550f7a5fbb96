/*
 * Mirrors an image in place through its descriptor. CanFlip rejects descriptors without memory or
 * pixels and throws for layouts that are not whole bytes. Sample turns the bit pitches into a byte
 * address. FlipColumns swaps a whole pixel at once when its channels are adjacent, and swaps one
 * channel at a time otherwise. FlipRows swaps whole rows when the layout is packed, and swaps
 * sample by sample otherwise.
 */
#include "rectify/flips.h"

#include <algorithm>
#include <cstddef>

#include <qxapi/qxapi_exception.h>

#include "raster_core/packed_layout.h"

namespace qxapi {

namespace {

// False when there is nothing to mirror; throws for partial-byte samples.
bool CanFlip(const raster_descriptor_t& d)
{
    if (d.data == nullptr || d.size.x <= 0 || d.size.y <= 0 || d.channels <= 0)
        return false;
    // Sample divides every pitch by 8, so each pitch must be a whole number of bytes.
    if (d.bits_per_sample <= 0 || d.bits_per_sample % 8 != 0 || d.pixel_pitch % 8 != 0 || d.channel_pitch % 8 != 0 ||
        d.line_pitch % 8 != 0)
        QXAPI_THROW("flip: unsupported raster format");
    return true;
}

// True when the channels of a pixel are adjacent bytes (pixels may still be
// apart).
bool AdjacentChannels(const raster_descriptor_t& d)
{
    // A channel pitch equal to the sample width means channel c + 1 starts right after channel c.
    return d.channels == 1 || d.channel_pitch == d.bits_per_sample;
}

unsigned char* Sample(const raster_descriptor_t& d, int x, int y, int c)
{
    return d.data + static_cast<std::ptrdiff_t>(y) * (d.line_pitch / 8) +
           static_cast<std::ptrdiff_t>(x) * (d.pixel_pitch / 8) + static_cast<std::ptrdiff_t>(c) * (d.channel_pitch / 8);
}

} // namespace

void FlipColumns(const raster_descriptor_t& d)
{
    if (!CanFlip(d))
        return;
    const int width = d.size.x;
    const std::ptrdiff_t sample_bytes = d.bits_per_sample / 8;
    // For adjacent channels one swap moves all channels of a pixel, for example 3 bytes for 8-bit
    // RGB. Otherwise each channel is its own group and one sample is swapped at a time.
    const std::ptrdiff_t pixel_bytes = AdjacentChannels(d) ? sample_bytes * d.channels : sample_bytes;
    const int groups = AdjacentChannels(d) ? 1 : d.channels;
    for (int y = 0; y < d.size.y; ++y)
        for (int c = 0; c < groups; ++c)
            for (int j = 0; j < width / 2; ++j) {
                unsigned char* a = Sample(d, j, y, c);
                std::swap_ranges(a, a + pixel_bytes, Sample(d, width - 1 - j, y, c));
            }
}

void FlipRows(const raster_descriptor_t& d)
{
    if (!CanFlip(d))
        return;
    const int height = d.size.y;
    const std::ptrdiff_t sample_bytes = d.bits_per_sample / 8;
    if (is_packed(d)) {
        // In a packed layout a row is size.x pixel pitches of consecutive bytes, so one swap
        // exchanges whole rows.
        const std::ptrdiff_t row_bytes = static_cast<std::ptrdiff_t>(d.size.x) * (d.pixel_pitch / 8);
        for (int i = 0; i < height / 2; ++i) {
            unsigned char* a = Sample(d, 0, i, 0);
            std::swap_ranges(a, a + row_bytes, Sample(d, 0, height - 1 - i, 0));
        }
        return;
    }
    // In other layouts each sample is swapped on its own.
    for (int c = 0; c < d.channels; ++c)
        for (int i = 0; i < height / 2; ++i)
            for (int x = 0; x < d.size.x; ++x) {
                unsigned char* a = Sample(d, x, i, c);
                std::swap_ranges(a, a + sample_bytes, Sample(d, x, height - 1 - i, c));
            }
}

} // namespace qxapi
