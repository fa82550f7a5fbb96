/*
 * Converts every sample of one raster into another raster's sample format, saturating to the
 * destination's range. One kernel is instantiated per source/destination pair and stored in a flat
 * table indexed by the two format codes. ConvertSampleData validates both descriptors, then calls
 * that table entry.
 */
#include "processing/sample_conversion.h"
#include "base/sample_bytes.h"
#include "raster_core/packed_layout.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <tuple>
#include <type_traits>
#include <utility>

namespace qxapi {

namespace {

constexpr int FormatCount = SampleTypeCount;

template <typename S, typename D>
D ConvertValue(S v)
{
    // A float destination takes ordinary conversion, so float to float is a plain copy of the
    // value.
    if constexpr (std::is_floating_point_v<D>) {
        return static_cast<D>(v);
    } else if constexpr (std::is_floating_point_v<S>) {
        // Only this path scales: with a 16-bit unsigned destination, 1.5 becomes 384.
        double x = v;
        if constexpr (std::is_same_v<D, std::uint16_t>)
            x *= 256.0;
        // NaN is handled before clamping, since std::clamp gives no usable result for NaN.
        if (std::isnan(x))
            return 0;
        // Both ends are exact in double; the cast truncates toward zero.
        x = std::clamp(x, static_cast<double>(std::numeric_limits<D>::min()),
                       static_cast<double>(std::numeric_limits<D>::max()));
        return static_cast<D>(x);
    } else {
        // Integer to integer saturates through int64, which holds every value of all the 8-, 16-
        // and 32-bit types, so -5 into an unsigned type becomes 0.
        const std::int64_t x = std::clamp<std::int64_t>(v, std::numeric_limits<D>::min(),
                                                         std::numeric_limits<D>::max());
        return static_cast<D>(x);
    }
}

template <typename S, typename D>
void ConvertKernel(const raster_descriptor_t& source, const raster_descriptor_t& destination)
{
    // The descriptor pitches are in bits, hence the division by 8 to step through bytes.
    const int width = source.size.x;
    const int channels = source.channels;
    const std::ptrdiff_t in_pixel = source.pixel_pitch / 8;
    const std::ptrdiff_t in_channel = source.channel_pitch / 8;
    const std::ptrdiff_t out_pixel = destination.pixel_pitch / 8;
    const std::ptrdiff_t out_channel = destination.channel_pitch / 8;
    // With both images packed, a row is one run of width × channels samples, so it can be walked
    // as a single array.
    const bool packed = is_packed(source) && is_packed(destination);
    const std::ptrdiff_t run = static_cast<std::ptrdiff_t>(width) * channels;

    for (int y = 0; y < source.size.y; ++y) {
        const unsigned char* in = get_sl_pointer(source, y);
        unsigned char* out = get_sl_pointer(destination, y);
        // For identical types a packed row needs no conversion and is copied byte for byte.
        if constexpr (std::is_same_v<S, D>) {
            if (packed) {
                std::memcpy(out, in, static_cast<std::size_t>(run) * sizeof(S));
                continue;
            }
        } else {
            if (packed) {
                for (std::ptrdiff_t i = 0; i < run; ++i)
                    StoreSample<D>(out + i * static_cast<std::ptrdiff_t>(sizeof(D)),
                             ConvertValue<S, D>(LoadSample<S>(in + i * static_cast<std::ptrdiff_t>(sizeof(S)))));
                continue;
            }
        }
        // Any other layout is walked pixel by pixel and channel by channel through each image's
        // own pitches.
        for (int x = 0; x < width; ++x, in += in_pixel, out += out_pixel)
            for (int c = 0; c < channels; ++c)
                StoreSample<D>(out + c * out_channel, ConvertValue<S, D>(LoadSample<S>(in + c * in_channel)));
    }
}

// Index/FormatCount picks the source type and Index%FormatCount the destination; with seven
// formats, index 9 is source 1, destination 2.
template <std::size_t Index>
constexpr ConvertSamples KernelAt()
{
    using S = std::tuple_element_t<Index / FormatCount, SampleTypes>;
    using D = std::tuple_element_t<Index % FormatCount, SampleTypes>;
    return &ConvertKernel<S, D>;
}

template <std::size_t... Index>
constexpr std::array<ConvertSamples, sizeof...(Index)> MakeTable(std::index_sequence<Index...>)
{
    return {KernelAt<Index>()...};
}

bool WholeBytePitches(const raster_descriptor_t& d)
{
    return d.pixel_pitch % 8 == 0 && d.channel_pitch % 8 == 0 && d.line_pitch % 8 == 0;
}

} // namespace

// Built at compile time over every ordered format pair, including same-format pairs.
const std::array<ConvertSamples, 49> SampleConversionTable =
    MakeTable(std::make_index_sequence<FormatCount * FormatCount>());

bool ConvertSampleData(const raster_descriptor_t& source, const raster_descriptor_t& destination)
{
    const std::optional<int> from = ExactSampleFormat(source);
    const std::optional<int> to = ExactSampleFormat(destination);
    if (!from || !to)
        return false;
    if (source.size.x != destination.size.x || source.size.y != destination.size.y ||
        source.channels != destination.channels || source.channels < 1 || source.size.x < 0 || source.size.y < 0)
        return false;
    // An empty image succeeds before the data pointers are checked, so it needs no memory.
    if (source.size.x == 0 || source.size.y == 0)
        return true;
    // Images that read from a source instead of their own memory are refused.
    if (!source.data || !destination.data || source.use_source || destination.use_source)
        return false;
    if (!WholeBytePitches(source) || !WholeBytePitches(destination))
        return false;
    SampleConversionTable[static_cast<std::size_t>(*from * FormatCount + *to)](source, destination);
    return true;
}

} // namespace qxapi
