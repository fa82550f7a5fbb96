// Fixtures of the white- and black-reference tests: black-reference file
// bytes and flat-field targets with known column means.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "test_support/raster_fixture.h"

namespace test_support {

// Bytes of a black-reference file: int32 channels, int32 width (both
// little-endian), then `values` as little-endian float32, as given (not
// checked against the counts, so short and lying files can be made).
std::string black_reference_file(std::int32_t channels, std::int32_t width, const std::vector<float>& values);

// Fills `r` as a target whose column means are known exactly: sample
// (x, y, c) is level(c, x) + swing on even rows and level(c, x) - swing on
// odd rows, so over an even number of rows every column's mean is
// level(c, x). Samples are stored as the raster's type (8/16-bit unsigned or
// signed, 32-bit float), truncated toward zero.
using column_level = std::function<double(int channel, int column)>;
void fill_column_target(const test_raster& r, const column_level& level, double swing);

} // namespace test_support
