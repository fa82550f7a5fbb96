// The seven sample types of the library and the one dispatch from a
// descriptor's format to a kernel written for its sample type.
//
// A kernel is chosen once per call, outside every pixel loop: the caller
// names the types its kernel is written for, and every other format goes to
// the caller's `otherwise`, the one place where it refuses the format with
// its own error (or, where the system says so, falls back to a kernel):
//
//     DispatchSampleType<float, std::uint8_t>(
//         d, [&]<typename T>(SampleType<T>) { Kernel<T>(d); },
//         [] { QXAPI_THROW("sample format not supported"); });
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

#include <lattix/raster_descriptor.h>

namespace qxapi {

// In ApiSampleFormat order: the index of a type is its code.
using SampleTypes = std::tuple<std::uint8_t, std::int8_t, std::uint16_t, std::int16_t, std::uint32_t, std::int32_t,
                               float>;
inline constexpr int SampleTypeCount = static_cast<int>(std::tuple_size_v<SampleTypes>);

// The ApiSampleFormat code of the descriptor's bits per sample and encoding;
// empty for any pair outside the seven.
std::optional<int> ExactSampleFormat(const raster_descriptor_t& d);

// The lenient reading of the averages and reference profiles: 32-bit float,
// 16-bit signed or unsigned, and 8 bits of any encoding but float (read as
// unsigned). The ApiSampleFormat code of the type read; empty for any other
// format.
std::optional<int> LenientSampleFormat(const raster_descriptor_t& d);

// A sample type passed to a kernel as a value: kernel(SampleType<T>{}).
template <typename T>
struct SampleType {
    using type = T;
};

namespace detail {

template <typename T, std::size_t... I>
constexpr int SampleCodeOf(std::index_sequence<I...>)
{
    constexpr bool same[] = {std::is_same_v<T, std::tuple_element_t<I, SampleTypes>>...};
    for (std::size_t i = 0; i < sizeof...(I); ++i)
        if (same[i])
            return static_cast<int>(i);
    return -1;
}

} // namespace detail

// The ApiSampleFormat code of one of the seven sample types.
template <typename T>
inline constexpr int SampleCode = detail::SampleCodeOf<T>(std::make_index_sequence<SampleTypeCount>());

namespace detail {

template <typename... Types>
struct TypeList {};

template <typename Kernel, typename Otherwise>
decltype(auto) DispatchCode(TypeList<>, int, Kernel&, Otherwise& otherwise)
{
    return otherwise();
}

template <typename T, typename... Rest, typename Kernel, typename Otherwise>
decltype(auto) DispatchCode(TypeList<T, Rest...>, int code, Kernel& kernel, Otherwise& otherwise)
{
    if (code == SampleCode<T>)
        return kernel(SampleType<T>{});
    return DispatchCode(TypeList<Rest...>{}, code, kernel, otherwise);
}

} // namespace detail

// Calls kernel(SampleType<T>{}) when the descriptor's exact format (bits
// per sample and encoding) is T, one of `Accepted`, and returns its result;
// for any other format returns otherwise(). Both return the same type; an
// `otherwise` that refuses throws.
template <typename... Accepted, typename Kernel, typename Otherwise>
decltype(auto) DispatchSampleType(const raster_descriptor_t& d, Kernel&& kernel, Otherwise&& otherwise)
{
    static_assert(sizeof...(Accepted) > 0, "name the sample types the kernel is written for");
    static_assert(((SampleCode<Accepted> >= 0) && ...), "not one of the seven sample types");
    const std::optional<int> code = ExactSampleFormat(d);
    return detail::DispatchCode(detail::TypeList<Accepted...>{}, code ? *code : -1, kernel, otherwise);
}

// DispatchSampleType by LenientSampleFormat.
template <typename... Accepted, typename Kernel, typename Otherwise>
decltype(auto) DispatchLenientSampleType(const raster_descriptor_t& d, Kernel&& kernel, Otherwise&& otherwise)
{
    static_assert(sizeof...(Accepted) > 0, "name the sample types the kernel is written for");
    static_assert(((SampleCode<Accepted> >= 0) && ...), "not one of the seven sample types");
    const std::optional<int> code = LenientSampleFormat(d);
    return detail::DispatchCode(detail::TypeList<Accepted...>{}, code ? *code : -1, kernel, otherwise);
}

} // namespace qxapi
