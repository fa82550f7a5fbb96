// The one place where a descriptor's sample format picks a typed kernel.
#pragma once

#include <cstdint>
#include <type_traits>

#include <lattix/raster_descriptor.h>

// The code of a sample format that has no typed kernel.
inline constexpr int unsupported_sample_format = -100;

namespace sample_dispatch_detail {

template <typename Unsigned32, typename Kernel>
int dispatch(const raster_descriptor_t& d, Kernel& kernel)
{
    switch (d.sample_encoding) {
    case encoding_unsigned:
        switch (d.bits_per_sample) {
        case 8:
            return kernel(std::type_identity<std::uint8_t>{});
        case 16:
            return kernel(std::type_identity<std::uint16_t>{});
        case 32:
            return kernel(std::type_identity<Unsigned32>{});
        }
        break;
    case encoding_signed:
        switch (d.bits_per_sample) {
        case 8:
            return kernel(std::type_identity<std::int8_t>{});
        case 16:
            return kernel(std::type_identity<std::int16_t>{});
        case 32:
            return kernel(std::type_identity<std::int32_t>{});
        }
        break;
    case encoding_float:
        if (d.bits_per_sample == 32)
            return kernel(std::type_identity<float>{});
        break;
    }
    return unsupported_sample_format;
}

} // namespace sample_dispatch_detail

// Calls kernel(std::type_identity<T>{}) once, with T the type the samples are
// processed as, and returns its result:
//   unsigned 8, 16 bits -> std::uint8_t, std::uint16_t
//   unsigned 32 bits    -> std::int32_t (values of 2^31 and above count as negative)
//   signed 8, 16, 32    -> std::int8_t, std::int16_t, std::int32_t
//   float 32 bits       -> float
// Any other format returns unsupported_sample_format without calling it.
template <typename Kernel>
int dispatch_sample_type(const raster_descriptor_t& d, Kernel&& kernel)
{
    return sample_dispatch_detail::dispatch<std::int32_t>(d, kernel);
}

// dispatch_sample_type with unsigned 32-bit samples as std::uint32_t: every
// format is processed as its own type.
template <typename Kernel>
int dispatch_exact_sample_type(const raster_descriptor_t& d, Kernel&& kernel)
{
    return sample_dispatch_detail::dispatch<std::uint32_t>(d, kernel);
}
