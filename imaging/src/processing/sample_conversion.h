// Sample-format conversion: every sample of an image copied into an image of
// another format, with saturation.
//
// The seven formats are the ApiSampleFormat codes (image_kinds.h): 8-bit
// unsigned and signed, 16-bit unsigned and signed, 32-bit unsigned and
// signed, 32-bit float. A value that fits the destination type is kept; any
// other becomes the nearest end of the destination's range. Floats are
// clamped first, then truncated toward zero (NaN becomes 0). Integers become
// floats by ordinary conversion. Float to float copies the bits. The one
// scaling is float to 16-bit unsigned, which multiplies by 256 before
// clamping; 8-bit to 16-bit keeps the value and 16-bit to 8-bit saturates.
#pragma once

#include <array>

#include <lattix/raster_descriptor.h>

#include "base/sample_types.h"

namespace qxapi {

// A kernel: reads every sample of `source` through its line, pixel and
// channel pitches and writes the same sample of `destination` (any layout,
// same size and channel count). Kernels assume valid input.
using ConvertSamples = void (*)(const raster_descriptor_t& source, const raster_descriptor_t& destination);

// Kernel [source code x 7 + destination code].
extern const std::array<ConvertSamples, 49> SampleConversionTable;

// Checks both descriptors (a format pair of the table, the same size and
// channel count, memory, whole-byte pitches), then runs the kernel. False,
// with nothing written, when they do not suit.
bool ConvertSampleData(const raster_descriptor_t& source, const raster_descriptor_t& destination);

} // namespace qxapi
