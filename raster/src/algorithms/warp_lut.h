// The process-wide weight tables of the dense warp's modulo path.
#pragma once

#include <cstdint>

// The selected table of 256 weights indexed by an 8-bit fraction, or null
// when none is selected.
const std::uint16_t* selected_warp_lut();
