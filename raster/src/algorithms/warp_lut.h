// The process-wide weight tables of the dense warp's modulo path.
#pragma once

#include <cstdint>

// The selected table of 256 weights indexed by an 8-bit fraction, or null
// when none is selected.
const std::uint16_t* selected_warp_lut();

// Back to no table, the process's start state (for harnesses that run many
// inputs in one process).
void reset_warp_lut();
