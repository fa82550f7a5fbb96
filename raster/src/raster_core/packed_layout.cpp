#include "raster_core/packed_layout.h"

std::int64_t packed_buffer_size(const raster_descriptor_t& d)
{
    const std::int64_t bytes_per_pixel = static_cast<std::int64_t>(d.bits_per_sample / 8) * d.channels;
    return static_cast<std::int64_t>(d.size.x) * d.size.y * bytes_per_pixel;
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
