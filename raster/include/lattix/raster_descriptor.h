// The record that describes pixel memory, and scan-line and sample addressing.
//
// A raster_descriptor_t never owns the memory it describes. Pitches are in
// BITS; byte addresses divide a pitch (or pitch times index) by 8 with
// truncation toward zero. Interleaved layouts (pixel pitch = channels x
// channel pitch) and planar ones (channel pitch = one plane) are both
// expressible, and every operation here walks samples by the three pitches.
//
// Operations return 0 for success and -1 for an unsupported sample format or
// a mismatch; nothing is written when they fail.
#pragma once

#include <cstdint>

#include <lattix/export.h>
#include <lattix/value_types.h>

// Channel organisation codes (raster_descriptor_t::channel_org).
enum channel_org_t : std::uint32_t {
    org_grey_inverted = 0, // one grey channel, minimum is white
    org_grey = 1,          // one grey channel, minimum is black
    org_rgb = 2,           // red, green, blue; first sample red
    org_rgb32 = 3,         // RGB in 32-bit pixels, fourth byte unused
    org_cmyk = 7,
    org_lab = 8,
    org_xyz = 9,
    org_rgb_spectral = 10, // RGB computed from spectra; first sample red
    org_spectral = 12,     // 36 bands, 380 nm to 730 nm in 10 nm steps
    org_multichannel = 13, // any other number of channels
};

// Sample encodings (raster_descriptor_t::sample_encoding).
enum sample_encoding_t : std::uint32_t {
    encoding_unsigned = 0,
    encoding_signed = 1,
    encoding_float = 2,
};

// Optional reader of pixel memory, used instead of `data` when `use_source`
// is set: fill `destination` with `size` bytes starting `offset` bytes from
// the start of scan line 0.
class data_source_t {
public:
    virtual ~data_source_t() = default;
    virtual int read(std::uint32_t offset, std::uint32_t size, void* destination) = 0;
};

struct raster_descriptor_t {
    libutil::vector2t_t<int> size;
    libutil::vector2t_t<double> resolution;
    std::int32_t pixel_pitch;
    std::int32_t channel_pitch;
    std::int32_t line_pitch;
    std::int32_t channels;
    std::int32_t bits_per_sample;
    std::uint32_t sample_encoding;
    unsigned char* data;
    data_source_t* source;
    std::int32_t data_size;
    bool use_source;
    std::uint32_t channel_org;

    // Every field 0 or null, channel_org 1 (grey).
    LATTIX_API raster_descriptor_t();

    // 8-bit unsigned interleaved samples without pixel memory; resolution
    // 1.0 x 1.0; channel_org 1 for one channel, 2 for three, 13 otherwise.
    LATTIX_API raster_descriptor_t(const libutil::vector2t_t<int>& size, int channels);

    raster_descriptor_t(const raster_descriptor_t&) = default;
    LATTIX_API raster_descriptor_t& operator=(const raster_descriptor_t& other);

    // A copy with `size` replaced and `data` moved to the pixel at `origin`.
    // Nothing is copied or checked; no memory gives a section without memory.
    LATTIX_API raster_descriptor_t get_section_descriptor(const libutil::vector2t_t<int>& origin,
                                                          const libutil::vector2t_t<int>& size) const;

    // A one-channel view of channel `index` with the pitches of the whole
    // raster; an index at or beyond the channel count gives channel 0.
    LATTIX_API raster_descriptor_t get_channel_descriptor(unsigned index) const;
};

// Opaque type of the address access_sample_at returns.
struct sample_t;

// data + n * (line_pitch / 8); null when data is null. n may be any int.
LATTIX_API unsigned char* get_sl_pointer(const raster_descriptor_t& d, int n);

// n * (line_pitch / 8) as an unsigned 32-bit byte offset.
LATTIX_API unsigned get_sl_offset(const raster_descriptor_t& d, int n);

// Length of the pixels of one line in BITS: pixel_pitch * width.
LATTIX_API unsigned get_sl_size(const raster_descriptor_t& d);

// Address of a sample; no bounds check.
LATTIX_API sample_t* access_sample_at(const raster_descriptor_t& d, unsigned x, unsigned y, int channel);

// Copies every sample bit for bit. Sample widths 8, 16, 32 and 64; source and
// destination must agree in width, channels and size, and both need memory.
// Converts between interleaved, planar and padded layouts.
LATTIX_API int copy_pixel_data(raster_descriptor_t& destination, const raster_descriptor_t& source);

// Writes 0 into every sample. Unsigned and signed samples of 8, 16, 32 and
// 64 bits, float samples of 32 and 64 bits.
LATTIX_API int zero_pixel_data(const raster_descriptor_t& d);

// Bilinear value at (x, y) of an 8-bit one-channel raster (channel unused).
// 0.0 outside [0, width - 1) x [0, height - 1), for NaN positions, for other
// formats and without memory.
LATTIX_API double get_subpixel(const raster_descriptor_t& d, double x, double y, unsigned channel);
