// Packed layouts: within a row, the samples of a pixel are adjacent and the
// pixels follow each other without gaps. Every owning image has one, with
// rows that follow each other without padding.
//
// Pitches are 32-bit bit counts, so a packed layout exists only for rows of
// at most INT32_MAX bits; packed_buffer_size and make_packed_descriptor
// refuse larger ones.
#pragma once

#include <cstdint>
#include <optional>

#include <lattix/raster_descriptor.h>

// True when the samples of a row are packed: whole-byte samples, a pixel
// pitch of channels x bits_per_sample and a channel pitch of one sample (not
// looked at for one channel, where it addresses nothing). Says nothing of
// the line pitch or of memory.
inline bool is_packed(const raster_descriptor_t& d)
{
    const int bits = d.bits_per_sample;
    return bits > 0 && bits % 8 == 0 && d.channels > 0 && (d.channels == 1 || d.channel_pitch == bits) &&
           static_cast<std::int64_t>(d.pixel_pitch) == static_cast<std::int64_t>(d.channels) * bits;
}

// Bits of one packed row, width x channels x bits; -1 when a factor is
// negative or the row does not fit a 32-bit pitch.
std::int64_t packed_row_bits(int width, int channels, int bits);

// Bytes of a packed buffer for d's size and format: width x height x
// (bits_per_sample / 8) x channels. -1 (refused) for a negative size or
// channel count and for rows that do not fit a 32-bit pitch, which also
// keeps the product within 64 bits.
std::int64_t packed_buffer_size(const raster_descriptor_t& d);

// d with packed interleaved pitches, data_size set to the low 32 bits of the
// packed size, and data set to `memory`. Everything else is kept. d must
// have a packed_buffer_size of at least 0.
raster_descriptor_t packed_descriptor(const raster_descriptor_t& d, unsigned char* memory);

// A descriptor of a packed image without memory (no data, no source):
// pitches from the format, rows without padding, data_size the low 32 bits
// of the packed size. Empty when a factor is negative or a row does not fit
// a 32-bit pitch.
std::optional<raster_descriptor_t> make_packed_descriptor(const libutil::vector2t_t<int>& size, int channels, int bits,
                                                          std::uint32_t encoding, std::uint32_t channel_org,
                                                          const libutil::vector2t_t<double>& resolution);

// A packed raster seen as one channel of width x channels samples per row,
// so one pass over a row reaches every channel. Line pitch, memory and
// format are kept. d must be packed (is_packed).
inline raster_descriptor_t whole_row_view(const raster_descriptor_t& d)
{
    raster_descriptor_t run = d;
    run.size.x = static_cast<int>(static_cast<std::int64_t>(d.size.x) * d.channels);
    run.channels = 1;
    run.channel_pitch = d.bits_per_sample;
    run.pixel_pitch = d.bits_per_sample;
    return run;
}
