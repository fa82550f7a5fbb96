// The packed layout of an owning image.
#pragma once

#include <cstdint>

#include <lattix/raster_descriptor.h>

// Bytes of a packed buffer for d's size and format, formed in 64 bits:
// width x height x (bits_per_sample / 8) x channels. Negative for a
// negative size or channel count.
std::int64_t packed_buffer_size(const raster_descriptor_t& d);

// d with packed interleaved pitches, data_size set to the low 32 bits of the
// packed size, and data set to `memory`. Everything else is kept.
raster_descriptor_t packed_descriptor(const raster_descriptor_t& d, unsigned char* memory);
