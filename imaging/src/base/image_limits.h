// Limits on images sized from outside input (file headers, resolutions).
#pragma once

#include <cstdint>

namespace qxapi {

// The largest image the library allocates for a file or a computed
// output (64 GiB).
inline constexpr std::uint64_t MaxImageBytes = std::uint64_t{1} << 36;

} // namespace qxapi
