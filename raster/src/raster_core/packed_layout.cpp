#include "raster_core/packed_layout.h"

#include <limits>

std::int64_t packed_row_bits(int width, int channels, int bits)
{
    if (width < 0 || channels < 0 || bits < 0)
        return -1;
    // Each factor is below 2^31, so the first product cannot overflow and the
    // second is formed only when the first fits the limit.
    constexpr std::int64_t limit = std::numeric_limits<std::int32_t>::max();
    const std::int64_t pixel_bits = static_cast<std::int64_t>(channels) * bits;
    if (pixel_bits > limit)
        return -1;
    const std::int64_t row_bits = pixel_bits * width;
    return row_bits > limit ? -1 : row_bits;
}

std::int64_t packed_buffer_size(const raster_descriptor_t& d)
{
    const int sample_bytes = d.bits_per_sample / 8;
    const std::int64_t row_bits = packed_row_bits(d.size.x, d.channels, 8 * sample_bytes);
    if (row_bits < 0 || d.size.y < 0)
        return -1;
    // A row holds fewer than 2^28 bytes, so the product stays below 2^59.
    return row_bits / 8 * d.size.y;
}

raster_descriptor_t packed_descriptor(const raster_descriptor_t& d, unsigned char* memory)
{
    const std::int32_t bytes_per_pixel = (d.bits_per_sample / 8) * d.channels;
    raster_descriptor_t packed(d);
    packed.pixel_pitch = 8 * bytes_per_pixel;
    packed.channel_pitch = d.bits_per_sample;
    packed.line_pitch = 8 * bytes_per_pixel * d.size.x;
    // Only the low 32 bits fit the field; nothing sizes memory by it.
    packed.data_size = static_cast<std::int32_t>(static_cast<std::uint32_t>(packed_buffer_size(d)));
    packed.data = memory;
    return packed;
}

std::optional<raster_descriptor_t> make_packed_descriptor(const libutil::vector2t_t<int>& size, int channels, int bits,
                                                          std::uint32_t encoding, std::uint32_t channel_org,
                                                          const libutil::vector2t_t<double>& resolution)
{
    const std::int64_t row_bits = packed_row_bits(size.x, channels, bits);
    if (row_bits < 0 || size.y < 0)
        return std::nullopt;
    raster_descriptor_t d;
    d.size = size;
    d.resolution = resolution;
    d.channels = channels;
    d.bits_per_sample = bits;
    d.sample_encoding = encoding;
    d.channel_org = channel_org;
    return packed_descriptor(d, nullptr);
}
