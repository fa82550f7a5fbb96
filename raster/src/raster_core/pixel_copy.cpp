// Per-depth pixel copy and zeroing.
//
// The loops walk rows through scan-line pointers and samples through
// pointers advanced by each raster's own pitches, so the copy converts
// between interleaved, planar and padded layouts. Packed rasters of equal
// layout take block copies instead (same result).

#include <lattix/raster_descriptor.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>

#include "raster_core/cpu_clones.h"
#include "raster_core/interleave_rows.h"
#include "raster_core/kernel_forms.h"
#include "raster_core/packed_layout.h"

namespace {

bool valid_sample_width(int bits)
{
    return bits == 8 || bits == 16 || bits == 32 || bits == 64;
}

template <std::size_t N>
void copy_samples(const raster_descriptor_t& dst, const raster_descriptor_t& src)
{
    const int width = dst.size.x;
    const std::ptrdiff_t dst_pixel = dst.pixel_pitch / 8, src_pixel = src.pixel_pitch / 8;
    const std::ptrdiff_t dst_channel = dst.channel_pitch / 8, src_channel = src.channel_pitch / 8;

    for (int y = 0; y < dst.size.y; ++y) {
        unsigned char* const dst_row = get_sl_pointer(dst, y);
        const unsigned char* const src_row = get_sl_pointer(src, y);
        for (int c = 0; c < dst.channels; ++c) {
            unsigned char* d = dst_row + c * dst_channel;
            const unsigned char* s = src_row + c * src_channel;
            for (int x = 0; x < width; ++x) {
                std::memcpy(d, s, N);
                d += dst_pixel;
                s += src_pixel;
            }
        }
    }
}

// AVX2 lets g++ interleave with wide permutes: about 2.5x the SSE2 speed.
template <std::size_t N, int C>
[[gnu::always_inline]] inline void interleave_row(unsigned char* __restrict d, const unsigned char* const* planes,
                                                  int width)
{
    const unsigned char* __restrict p[C];
    for (int c = 0; c < C; ++c)
        p[c] = planes[c];
    for (std::ptrdiff_t x = 0; x < width; ++x)
        for (int c = 0; c < C; ++c)
            std::memcpy(d + (x * C + c) * N, p[c] + x * N, N);
}

// Planar (or any per-channel contiguous) source into a packed interleaved
// destination with a channel count known at compile time: the destination
// is written in order, one pixel after another, by the vector row kernel
// of the kernel forms where there is one, streamed when it is large.
template <std::size_t N, int C>
void interleave_samples(const raster_descriptor_t& dst, const raster_descriptor_t& src)
{
    const kernel_forms_t& forms = kernel_forms();
    interleave_row_t vector_row = nullptr;
    if constexpr (N == 1 && C == 3)
        vector_row = interleave_3x8_row(forms);
    if constexpr (N == 2 && C == 12)
        vector_row = interleave_12x16_row(forms);
    const bool stream = vector_row && forms.stream(static_cast<std::size_t>(dst.size.x) * dst.size.y * (C * N));
    const auto row = avx2_clones<interleave_row<N, C>>::in(forms);

    const std::ptrdiff_t src_channel = src.channel_pitch / 8;
    for (int y = 0; y < dst.size.y; ++y) {
        unsigned char* const d = get_sl_pointer(dst, y);
        const unsigned char* const s = get_sl_pointer(src, y);
        const unsigned char* planes[C];
        for (int c = 0; c < C; ++c)
            planes[c] = s + c * src_channel;
        if (vector_row)
            vector_row(d, planes, dst.size.x, stream);
        else
            row(d, planes, dst.size.x);
    }
    if (stream)
        stream_fence();
}

template <std::size_t N>
void copy_samples_dispatch(const raster_descriptor_t& dst, const raster_descriptor_t& src)
{
    const bool interleave = is_packed(dst) && src.pixel_pitch == src.bits_per_sample;
    if (interleave && dst.channels == 3)
        interleave_samples<N, 3>(dst, src);
    else if (interleave && dst.channels == 4)
        interleave_samples<N, 4>(dst, src);
    else if (interleave && dst.channels == 12)
        interleave_samples<N, 12>(dst, src);
    else
        copy_samples<N>(dst, src);
}

// The bytes from the lowest to the highest address of d's rows of `row_bytes`.
struct row_span {
    const unsigned char* begin;
    const unsigned char* end;
};

row_span span_of_rows(const raster_descriptor_t& d, std::size_t row_bytes)
{
    const unsigned char* first = get_sl_pointer(d, 0);
    const unsigned char* last = get_sl_pointer(d, d.size.y - 1);
    return {std::min(first, last), std::max(first, last) + row_bytes};
}

// Packed rasters of equal layout, row by row as memmove moves each row.
// Where the two rasters do not overlap, that is the plain copy below: one
// memcpy when both have their rows one after another without gaps (the C
// library picks its stores by the size), else row by row, large results
// with streaming stores as memcpy would store them.
void copy_packed_rows(const raster_descriptor_t& dst, const raster_descriptor_t& src)
{
    const std::size_t row_bytes = static_cast<std::size_t>(dst.size.x) * static_cast<std::size_t>(dst.pixel_pitch / 8);
    const std::size_t bytes = row_bytes * static_cast<std::size_t>(dst.size.y);
    const row_span to = span_of_rows(dst, row_bytes), from = span_of_rows(src, row_bytes);
    const bool apart = std::less_equal<>()(to.end, from.begin) || std::less_equal<>()(from.end, to.begin);
    const auto gapless = [&](const raster_descriptor_t& d) {
        return static_cast<std::int64_t>(d.line_pitch) == static_cast<std::int64_t>(row_bytes) * 8;
    };
    if (apart && gapless(dst) && gapless(src)) {
        std::memcpy(dst.data, src.data, bytes);
        return;
    }
    if (apart && kernel_forms().stream(bytes)) {
        for (int y = 0; y < dst.size.y; ++y)
            copy_streaming(get_sl_pointer(dst, y), get_sl_pointer(src, y), row_bytes);
        stream_fence();
        return;
    }
    for (int y = 0; y < dst.size.y; ++y)
        std::memmove(get_sl_pointer(dst, y), get_sl_pointer(src, y), row_bytes);
}

template <std::size_t N>
void zero_samples(const raster_descriptor_t& dst)
{
    const std::ptrdiff_t pixel = dst.pixel_pitch / 8, channel = dst.channel_pitch / 8;
    for (int y = 0; y < dst.size.y; ++y) {
        unsigned char* const row = get_sl_pointer(dst, y);
        for (int c = 0; c < dst.channels; ++c) {
            unsigned char* d = row + c * channel;
            for (int x = 0; x < dst.size.x; ++x) {
                std::memset(d, 0, N);
                d += pixel;
            }
        }
    }
}

} // namespace

int copy_pixel_data(raster_descriptor_t& destination, const raster_descriptor_t& source)
{
    if (!valid_sample_width(destination.bits_per_sample))
        return -1;
    if (source.bits_per_sample != destination.bits_per_sample || source.channels != destination.channels ||
        source.size.x != destination.size.x || source.size.y != destination.size.y)
        return -1;
    if (!destination.data || !source.data)
        return -1;
    if (destination.size.x <= 0 || destination.size.y <= 0 || destination.channels <= 0)
        return 0;

    if (is_packed(destination) && is_packed(source)) {
        copy_packed_rows(destination, source);
        return 0;
    }

    switch (destination.bits_per_sample) {
    case 8: copy_samples_dispatch<1>(destination, source); break;
    case 16: copy_samples_dispatch<2>(destination, source); break;
    case 32: copy_samples_dispatch<4>(destination, source); break;
    case 64: copy_samples_dispatch<8>(destination, source); break;
    }
    return 0;
}

int zero_pixel_data(const raster_descriptor_t& d)
{
    const bool integer = d.sample_encoding == encoding_unsigned || d.sample_encoding == encoding_signed;
    const bool accepted = (integer && valid_sample_width(d.bits_per_sample)) ||
                          (d.sample_encoding == encoding_float && (d.bits_per_sample == 32 || d.bits_per_sample == 64));
    if (!accepted || !d.data)
        return -1;
    if (d.size.x <= 0 || d.size.y <= 0 || d.channels <= 0)
        return 0;

    if (is_packed(d)) {
        const std::size_t row_bytes = static_cast<std::size_t>(d.size.x) * static_cast<std::size_t>(d.pixel_pitch / 8);
        for (int y = 0; y < d.size.y; ++y)
            std::memset(get_sl_pointer(d, y), 0, row_bytes);
        return 0;
    }

    switch (d.bits_per_sample) {
    case 8: zero_samples<1>(d); break;
    case 16: zero_samples<2>(d); break;
    case 32: zero_samples<4>(d); break;
    case 64: zero_samples<8>(d); break;
    }
    return 0;
}
