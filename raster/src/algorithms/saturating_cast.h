// Truncation of a double into a signed integer type without undefined
// conversions.
#pragma once

#include <cmath>
#include <limits>
#include <type_traits>

// v truncated toward zero, saturated at the range of I; NaN gives 0.
template <typename I>
I truncate_saturated(double v)
{
    static_assert(std::is_integral_v<I> && std::is_signed_v<I>);
    const double limit = std::ldexp(1.0, std::numeric_limits<I>::digits); // 2^digits, exact
    if (std::isnan(v))
        return 0;
    if (v >= limit)
        return std::numeric_limits<I>::max();
    if (v <= -limit)
        return std::numeric_limits<I>::min();
    return static_cast<I>(v);
}
