// Per-depth pixel copy and zeroing.
//
// The loops walk rows through scan-line pointers and samples through
// pointers advanced by each raster's own pitches, so the copy converts
// between interleaved, planar and padded layouts. Packed rasters of equal
// layout take a per-row block copy instead (same result).

#include <lattix/raster_descriptor.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#include <xmmintrin.h>
#endif

#include "raster_core/cpu_clones.h"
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
TEMPLATE_AVX2_CLONES void interleave_row(unsigned char* __restrict d, const unsigned char* const* planes, int width)
{
    const unsigned char* __restrict p[C];
    for (int c = 0; c < C; ++c)
        p[c] = planes[c];
    for (std::ptrdiff_t x = 0; x < width; ++x)
        for (int c = 0; c < C; ++c)
            std::memcpy(d + (x * C + c) * N, p[c] + x * N, N);
}

#if defined(__SSE2__)
// Pixels x to end of twelve 16-bit planes, one sample at a time.
void interleave_pixels_12x16(unsigned char* d, const unsigned char* const* planes, std::ptrdiff_t x,
                             std::ptrdiff_t end)
{
    for (; x < end; ++x)
        for (int c = 0; c < 12; ++c)
            std::memcpy(d + (x * 12 + c) * 2, planes[c] + x * 2, 2);
}

// Twelve read streams are more than the hardware prefetcher follows.
constexpr std::ptrdiff_t prefetch_distance_12x16 = 1024;

// Twelve 16-bit planes, eight pixels at a time: an 8 x 8 transpose of
// planes 0-7 and a 4 x 8 one of planes 8-11, stored two pixels (48 bytes)
// at a time. g++ does not vectorise this shape across pixels. With stream
// set and d 16-byte aligned, the stores bypass the caches.
void interleave_row_12x16(unsigned char* d, const unsigned char* const* planes, int width, bool stream)
{
    auto load = [&](int c, std::ptrdiff_t x) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(planes[c] + x * 2));
    };
    stream = stream && (reinterpret_cast<std::uintptr_t>(d) & 15) == 0;
    auto store = [&](unsigned char* p, __m128i v) {
        if (stream)
            _mm_stream_si128(reinterpret_cast<__m128i*>(p), v);
        else
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    };
    std::ptrdiff_t x = 0;
    for (; x + 8 <= width; x += 8) {
        if ((x & 31) == 0)
            for (int c = 0; c < 12; ++c)
                _mm_prefetch(reinterpret_cast<const char*>(planes[c] + x * 2) + prefetch_distance_12x16, _MM_HINT_T0);
        // Pairs of planes, pixels 0-3 (lo) and 4-7 (hi).
        const __m128i t0 = _mm_unpacklo_epi16(load(0, x), load(1, x));
        const __m128i t1 = _mm_unpackhi_epi16(load(0, x), load(1, x));
        const __m128i t2 = _mm_unpacklo_epi16(load(2, x), load(3, x));
        const __m128i t3 = _mm_unpackhi_epi16(load(2, x), load(3, x));
        const __m128i t4 = _mm_unpacklo_epi16(load(4, x), load(5, x));
        const __m128i t5 = _mm_unpackhi_epi16(load(4, x), load(5, x));
        const __m128i t6 = _mm_unpacklo_epi16(load(6, x), load(7, x));
        const __m128i t7 = _mm_unpackhi_epi16(load(6, x), load(7, x));
        const __m128i t8 = _mm_unpacklo_epi16(load(8, x), load(9, x));
        const __m128i t9 = _mm_unpackhi_epi16(load(8, x), load(9, x));
        const __m128i t10 = _mm_unpacklo_epi16(load(10, x), load(11, x));
        const __m128i t11 = _mm_unpackhi_epi16(load(10, x), load(11, x));
        // Two pixels each: planes 0-3, planes 4-7, planes 8-11.
        const __m128i low[4] = {_mm_unpacklo_epi32(t0, t2), _mm_unpackhi_epi32(t0, t2), _mm_unpacklo_epi32(t1, t3),
                                _mm_unpackhi_epi32(t1, t3)};
        const __m128i mid[4] = {_mm_unpacklo_epi32(t4, t6), _mm_unpackhi_epi32(t4, t6), _mm_unpacklo_epi32(t5, t7),
                                _mm_unpackhi_epi32(t5, t7)};
        const __m128i high[4] = {_mm_unpacklo_epi32(t8, t10), _mm_unpackhi_epi32(t8, t10),
                                 _mm_unpacklo_epi32(t9, t11), _mm_unpackhi_epi32(t9, t11)};
        unsigned char* out = d + x * 24;
        for (int k = 0; k < 4; ++k, out += 48) {
            const __m128i first = _mm_unpacklo_epi64(low[k], mid[k]);
            const __m128i second = _mm_unpackhi_epi64(low[k], mid[k]);
            store(out, first);
            store(out + 16, _mm_unpacklo_epi64(high[k], second));
            store(out + 32, _mm_unpackhi_epi64(second, high[k]));
        }
    }
    interleave_pixels_12x16(d, planes, x, width);
}

// The same transposes on sixteen pixels in the two 128-bit lanes, pixels
// 0-7 in the low ones and 8-15 in the high ones; pairs of lanes are joined
// into 32-byte stores. Streamed rows start with up to three single pixels
// that align the stores to 32 bytes (rows not 8-byte aligned are stored
// through the caches).
template <bool Stream>
__attribute__((target("avx2"))) std::ptrdiff_t interleave_12x16_avx2_body(unsigned char* d,
                                                                          const unsigned char* const* planes,
                                                                          std::ptrdiff_t x, int width)
{
    const unsigned char* p[12];
#pragma GCC unroll 12
    for (int c = 0; c < 12; ++c)
        p[c] = planes[c];
    for (const std::ptrdiff_t start = x; x + 16 <= width; x += 16) {
        if (((x - start) & 31) == 0)
#pragma GCC unroll 12
            for (int c = 0; c < 12; ++c)
                _mm_prefetch(reinterpret_cast<const char*>(p[c] + x * 2) + prefetch_distance_12x16, _MM_HINT_T0);
        __m256i a[12];
#pragma GCC unroll 12
        for (int c = 0; c < 12; ++c)
            a[c] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p[c] + x * 2));
        __m256i t[12];
#pragma GCC unroll 6
        for (int i = 0; i < 6; ++i) {
            t[2 * i] = _mm256_unpacklo_epi16(a[2 * i], a[2 * i + 1]);
            t[2 * i + 1] = _mm256_unpackhi_epi16(a[2 * i], a[2 * i + 1]);
        }
        // Two pixels of each lane: planes 0-3, 4-7 and 8-11.
        __m256i q[12];
#pragma GCC unroll 3
        for (int g = 0; g < 3; ++g) {
            q[4 * g] = _mm256_unpacklo_epi32(t[4 * g], t[4 * g + 2]);
            q[4 * g + 1] = _mm256_unpackhi_epi32(t[4 * g], t[4 * g + 2]);
            q[4 * g + 2] = _mm256_unpacklo_epi32(t[4 * g + 1], t[4 * g + 3]);
            q[4 * g + 3] = _mm256_unpackhi_epi32(t[4 * g + 1], t[4 * g + 3]);
        }
        // 16 bytes of output per lane, in the order they are stored.
        __m256i v[12];
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) {
            const __m256i second = _mm256_unpackhi_epi64(q[k], q[4 + k]);
            v[3 * k] = _mm256_unpacklo_epi64(q[k], q[4 + k]);
            v[3 * k + 1] = _mm256_unpacklo_epi64(q[8 + k], second);
            v[3 * k + 2] = _mm256_unpackhi_epi64(second, q[8 + k]);
        }
        unsigned char* out = d + x * 24;
#pragma GCC unroll 6
        for (int i = 0; i < 6; ++i) {
            const __m256i first = _mm256_permute2x128_si256(v[2 * i], v[2 * i + 1], 0x20);
            const __m256i last = _mm256_permute2x128_si256(v[2 * i], v[2 * i + 1], 0x31);
            if constexpr (Stream) {
                _mm256_stream_si256(reinterpret_cast<__m256i*>(out + 32 * i), first);
                _mm256_stream_si256(reinterpret_cast<__m256i*>(out + 192 + 32 * i), last);
            } else {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32 * i), first);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 192 + 32 * i), last);
            }
        }
    }
    return x;
}

void interleave_row_12x16_avx2(unsigned char* d, const unsigned char* const* planes, int width, bool stream)
{
    std::ptrdiff_t x = 0;
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(d);
    if (stream && (address & 7) == 0) {
        while (((address + static_cast<std::uintptr_t>(x) * 24) & 31) != 0 && x < width)
            ++x;
        interleave_pixels_12x16(d, planes, 0, x);
        x = interleave_12x16_avx2_body<true>(d, planes, x, width);
    } else {
        x = interleave_12x16_avx2_body<false>(d, planes, x, width);
    }
    interleave_pixels_12x16(d, planes, x, width);
}

// Byte i of part p (bytes 16p to 16p + 15 of 16 pixels' 48) takes sample
// (16p + i) / 3 of plane (16p + i) % 3; -1 leaves a zero for the other
// planes to fill. Both lanes alike.
struct rgb_shuffle_table {
    alignas(32) signed char bytes[3][3][32];
    constexpr rgb_shuffle_table() : bytes{}
    {
        for (int part = 0; part < 3; ++part)
            for (int plane = 0; plane < 3; ++plane)
                for (int i = 0; i < 32; ++i) {
                    const int byte = part * 16 + i % 16;
                    bytes[part][plane][i] = static_cast<signed char>(byte % 3 == plane ? byte / 3 : -1);
                }
    }
};
constexpr rgb_shuffle_table rgb_shuffle_bytes;
constexpr const signed char (&rgb_shuffles)[3][3][32] = rgb_shuffle_bytes.bytes;

// Three 8-bit planes, 32 pixels at a time: byte shuffles place each plane's
// samples of 16 pixels (one lane) in their 48 output bytes, and pairs of
// lanes are joined into 32-byte stores, through the caches (streaming
// stores were no faster on large rasters).
__attribute__((target("avx2"))) void interleave_row_3x8_avx2(unsigned char* d, const unsigned char* const* planes,
                                                            int width, bool)
{
    __m256i m[3][3];
#pragma GCC unroll 3
    for (int part = 0; part < 3; ++part)
#pragma GCC unroll 3
        for (int plane = 0; plane < 3; ++plane)
            m[part][plane] = _mm256_load_si256(reinterpret_cast<const __m256i*>(rgb_shuffles[part][plane]));
    const unsigned char* const r = planes[0];
    const unsigned char* const g = planes[1];
    const unsigned char* const b = planes[2];
    std::ptrdiff_t x = 0;
    for (; x + 32 <= width; x += 32) {
        const __m256i vr = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r + x));
        const __m256i vg = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g + x));
        const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + x));
        __m256i o[3];
#pragma GCC unroll 3
        for (int k = 0; k < 3; ++k)
            o[k] = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(vr, m[k][0]), _mm256_shuffle_epi8(vg, m[k][1])),
                                   _mm256_shuffle_epi8(vb, m[k][2]));
        unsigned char* const q = d + x * 3;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(q), _mm256_permute2x128_si256(o[0], o[1], 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(q + 32), _mm256_permute2x128_si256(o[2], o[0], 0x30));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(q + 64), _mm256_permute2x128_si256(o[1], o[2], 0x31));
    }
    for (; x < width; ++x) {
        d[x * 3] = r[x];
        d[x * 3 + 1] = g[x];
        d[x * 3 + 2] = b[x];
    }
}

void interleave_row_3x8(unsigned char* d, const unsigned char* const* planes, int width, bool)
{
    interleave_row<1, 3>(d, planes, width);
}

// One row of planes into one interleaved row; the flag asks for streaming
// stores where the kernel has them.
using row_kernel_t = void (*)(unsigned char*, const unsigned char* const*, int, bool);

const row_kernel_t interleave_12x16 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? interleave_row_12x16_avx2 : interleave_row_12x16;
}();

const row_kernel_t interleave_3x8 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? interleave_row_3x8_avx2 : interleave_row_3x8;
}();

// Destinations above three quarters of one processor's share of the
// last-level cache are written around the caches, as glibc's memcpy writes
// them: read-for-ownership traffic would be half as much again.
bool stream_destination(std::size_t bytes)
{
    static const std::size_t limit = [] {
        const long l3 = sysconf(_SC_LEVEL3_CACHE_SIZE);
        const long processors = sysconf(_SC_NPROCESSORS_ONLN);
        if (l3 <= 0 || processors <= 0)
            return std::size_t{32} << 20;
        return static_cast<std::size_t>(l3 / processors) / 4 * 3;
    }();
    return bytes > limit;
}
#endif

// Planar (or any per-channel contiguous) source into a packed interleaved
// destination with a channel count known at compile time: the destination
// is written in order, one pixel after another.
template <std::size_t N, int C>
void interleave_samples(const raster_descriptor_t& dst, const raster_descriptor_t& src)
{
    const std::ptrdiff_t src_channel = src.channel_pitch / 8;
#if defined(__SSE2__)
    const bool stream = N == 2 && C == 12 &&
                        stream_destination(static_cast<std::size_t>(dst.size.x) * dst.size.y * (C * N));
#endif
    for (int y = 0; y < dst.size.y; ++y) {
        unsigned char* const d = get_sl_pointer(dst, y);
        const unsigned char* const s = get_sl_pointer(src, y);
        const unsigned char* planes[C];
        for (int c = 0; c < C; ++c)
            planes[c] = s + c * src_channel;
#if defined(__SSE2__)
        if constexpr (N == 2 && C == 12) {
            interleave_12x16(d, planes, dst.size.x, stream);
            continue;
        }
        if constexpr (N == 1 && C == 3) {
            interleave_3x8(d, planes, dst.size.x, stream);
            continue;
        }
#endif
        interleave_row<N, C>(d, planes, dst.size.x);
    }
#if defined(__SSE2__)
    if (stream)
        _mm_sfence();
#endif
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
        const std::size_t row_bytes =
            static_cast<std::size_t>(destination.size.x) * static_cast<std::size_t>(destination.pixel_pitch / 8);
        for (int y = 0; y < destination.size.y; ++y)
            std::memmove(get_sl_pointer(destination, y), get_sl_pointer(source, y), row_bytes);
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
