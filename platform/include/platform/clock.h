// The millisecond timer (what timeGetTime gives on Windows).
#pragma once

#include <cstdint>

namespace platform {

// Milliseconds of a monotonic clock, wrapping at 2^32. Only differences
// between two readings mean anything.
std::uint32_t MillisecondClock();

} // namespace platform
