// Samples between the planes of a FITS file and the image's interleaved
// rows: big-endian in the file, blocks transposed in registers.
#include "files/fits_format.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include <immintrin.h>

#include "files/image_files.h"
#include "raster_core/cpu_clones.h"
#include "raster_core/kernel_forms.h"
#include "raster_core/packed_layout.h"

namespace qxapi::fits {
namespace {

// A sample in the file's form and back: big-endian, the sign bit flipped
// for the offset types (BZERO of 2^(bits - 1) on unsigned samples, -128 on
// signed bytes). The flip is its own inverse.
// Without Swap, the samples CFITSIO returns: in memory order already.
template <typename T, bool Swap>
inline T Swapped(T v)
{
    if constexpr (Swap && sizeof(T) == 2)
        return __builtin_bswap16(v);
    else if constexpr (Swap && sizeof(T) == 4)
        return __builtin_bswap32(v);
    else
        return v;
}

template <typename T, bool Swap>
inline T FileForm(T v, T flip)
{
    return Swapped<T, Swap>(static_cast<T>(v ^ flip));
}

template <typename T, bool Swap>
inline T MemoryForm(T v, T flip)
{
    return static_cast<T>(Swapped<T, Swap>(v) ^ flip);
}

// Vectors of N samples T (GCC and clang vector extensions).
template <typename T, int N>
struct Lanes {
    typedef T type __attribute__((vector_size(N * sizeof(T))));
};

// Unaligned loads and stores of a whole vector in one instruction (a memcpy
// of 32 bytes becomes two 16-byte moves and a trip through the stack). A
// member typedef: clang keeps the vector's alignment on an alias template.
template <typename V>
struct Unaligned {
    typedef V type __attribute__((aligned(1), may_alias));
};

template <typename V>
[[gnu::always_inline]] inline void Load(V& v, const void* p)
{
    v = *static_cast<const typename Unaligned<V>::type*>(p);
}

// Stream: past the caches, 16 bytes at a time to a 16-byte aligned p.
template <bool Stream = false, typename V>
[[gnu::always_inline]] inline void Store(void* p, const V& v)
{
    if constexpr (Stream && sizeof v % 16 == 0) {
        for (std::size_t k = 0; k < sizeof v / 16; ++k) {
            __m128i piece;
            std::memcpy(&piece, reinterpret_cast<const unsigned char*>(&v) + 16 * k, 16);
            _mm_stream_si128(static_cast<__m128i*>(p) + k, piece);
        }
    } else {
        *static_cast<typename Unaligned<V>::type*>(p) = v;
    }
}

// The bytes of v reversed within each sample of `Size` bytes: one byte
// shuffle (vpshufb with SSSE3 / AVX2).
template <int Size, typename B, std::size_t... I>
[[gnu::always_inline]] inline void ReverseBytes(B& bytes, std::index_sequence<I...>)
{
    bytes = __builtin_shufflevector(bytes, bytes, (I / Size * Size + Size - 1 - I % Size)...);
}

// Every sample of v in the other byte order, with Swap.
template <typename T, bool Swap, typename V>
[[gnu::always_inline]] inline void SwapLanes(V& v)
{
    if constexpr (Swap && sizeof(T) > 1) {
        using Bytes = typename Lanes<unsigned char, sizeof(V)>::type;
        Bytes b;
        std::memcpy(&b, &v, sizeof v);
        ReverseBytes<sizeof(T)>(b, std::make_index_sequence<sizeof(V)>{});
        std::memcpy(&v, &b, sizeof v);
    }
}

// The N x N block of samples in r transposed: r[i][j] becomes r[j][i].
// Rounds of perfect shuffles: row i and row i + N / 2 interleaved.
template <int N, typename V>
[[gnu::always_inline]] inline void Transpose(V (&r)[N])
{
    for (int round = 0; round < (N == 8 ? 3 : 2); ++round) {
        V t[N];
        for (int i = 0; i < N / 2; ++i) {
            if constexpr (N == 8) {
                t[2 * i] = __builtin_shufflevector(r[i], r[i + 4], 0, 8, 1, 9, 2, 10, 3, 11);
                t[2 * i + 1] = __builtin_shufflevector(r[i], r[i + 4], 4, 12, 5, 13, 6, 14, 7, 15);
            } else {
                t[2 * i] = __builtin_shufflevector(r[i], r[i + 2], 0, 4, 1, 5);
                t[2 * i + 1] = __builtin_shufflevector(r[i], r[i + 2], 2, 6, 3, 7);
            }
        }
        for (int i = 0; i < N; ++i)
            r[i] = t[i];
    }
}

// 8 x 8 samples of 32 bits: shuffles within 128-bit halves, then across
// them (one instruction each with AVX2).
template <typename V>
[[gnu::always_inline]] inline void Transpose8x32(V (&r)[8])
{
    V t[8], u[8];
    for (int i = 0; i < 4; ++i) {
        t[2 * i] = __builtin_shufflevector(r[2 * i], r[2 * i + 1], 0, 8, 1, 9, 4, 12, 5, 13);
        t[2 * i + 1] = __builtin_shufflevector(r[2 * i], r[2 * i + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }
    for (int h = 0; h < 8; h += 4) {
        u[h] = __builtin_shufflevector(t[h], t[h + 2], 0, 1, 8, 9, 4, 5, 12, 13);
        u[h + 1] = __builtin_shufflevector(t[h], t[h + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        u[h + 2] = __builtin_shufflevector(t[h + 1], t[h + 3], 0, 1, 8, 9, 4, 5, 12, 13);
        u[h + 3] = __builtin_shufflevector(t[h + 1], t[h + 3], 2, 3, 10, 11, 6, 7, 14, 15);
    }
    for (int k = 0; k < 4; ++k) {
        r[k] = __builtin_shufflevector(u[k], u[k + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        r[k + 4] = __builtin_shufflevector(u[k], u[k + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}

template <typename T, int N, typename V>
[[gnu::always_inline]] inline void TransposeBlock(V (&r)[N])
{
    if constexpr (N == 8 && sizeof(T) == 4)
        Transpose8x32(r);
    else
        Transpose<N>(r);
}

// N planes (from channel c) of N pixels (from x) into the interleaved row,
// and back. `planes` points at the row's samples in the first plane.
template <typename T, bool Swap, int N, bool Stream>
[[gnu::always_inline]] inline void JoinBlock(T* row, const T* planes, std::size_t planeSamples, int channels, int x,
                                             int c, T flip)
{
    using V = typename Lanes<T, N>::type;
    V r[N];
    for (int j = 0; j < N; ++j) {
        Load(r[j], planes + (c + j) * planeSamples + x);
        SwapLanes<T, Swap>(r[j]);
        r[j] ^= flip;
    }
    TransposeBlock<T, N>(r);
    for (int i = 0; i < N; ++i)
        Store<Stream>(row + static_cast<std::size_t>(x + i) * channels + c, r[i]);
}

template <typename T, bool Swap, int N>
[[gnu::always_inline]] inline void SplitBlock(const T* row, T* planes, std::size_t planeSamples, int channels, int x,
                                              int c, T flip)
{
    using V = typename Lanes<T, N>::type;
    V r[N];
    for (int i = 0; i < N; ++i)
        Load(r[i], row + static_cast<std::size_t>(x + i) * channels + c);
    TransposeBlock<T, N>(r);
    for (int j = 0; j < N; ++j) {
        r[j] ^= flip;
        SwapLanes<T, Swap>(r[j]);
        Store(planes + (c + j) * planeSamples + x, r[j]);
    }
}

constexpr int RunPixels = 256;
// How far ahead of the interleaved row a split reads.
constexpr std::size_t PrefetchBytes = 4096;

template <typename T, bool Swap, bool ToImage>
[[gnu::always_inline]] inline void MoveSample(T* row, T* planes, std::size_t planeSamples, int channels, int x, int c,
                                              T flip)
{
    if constexpr (ToImage)
        row[static_cast<std::size_t>(x) * channels + c] = MemoryForm<T, Swap>(planes[c * planeSamples + x], flip);
    else
        planes[c * planeSamples + x] = FileForm<T, Swap>(row[static_cast<std::size_t>(x) * channels + c], flip);
}

template <typename T, bool Swap, bool ToImage, int N, bool Stream>
[[gnu::always_inline]] inline void MoveBlock(T* row, T* planes, std::size_t planeSamples, int channels, int x, int c,
                                             T flip)
{
    if constexpr (ToImage)
        JoinBlock<T, Swap, N, Stream>(row, planes, planeSamples, channels, x, c, flip);
    else
        SplitBlock<T, Swap, N>(row, planes, planeSamples, channels, x, c, flip);
}

// One row between its planes and its interleaved pixels, blocks of 8 x 8
// (then 4 x 4) samples transposed in registers, the rest sample by sample.
// 8-bit samples go sample by sample.
template <typename T, bool Swap, bool ToImage, bool Stream = false>
[[gnu::always_inline]] inline void MoveRow(T* row, T* planes, std::size_t planeSamples, int width, int channels, T flip)
{
    int x = 0;
    if constexpr (sizeof(T) > 1) {
        for (; x + 8 <= width; x += 8) {
            if constexpr (!ToImage) {
                // The loop's shuffles leave too few loads in flight for the
                // image's rows to stream in on their own.
                const char* ahead = reinterpret_cast<const char*>(row + static_cast<std::size_t>(x) * channels);
                for (std::size_t b = 0; b < 8 * sizeof(T) * channels; b += 64)
                    __builtin_prefetch(ahead + PrefetchBytes + b);
            }
            int c = 0;
            for (; c + 8 <= channels; c += 8)
                MoveBlock<T, Swap, ToImage, 8, Stream>(row, planes, planeSamples, channels, x, c, flip);
            for (; c + 4 <= channels; c += 4) {
                MoveBlock<T, Swap, ToImage, 4, Stream>(row, planes, planeSamples, channels, x, c, flip);
                MoveBlock<T, Swap, ToImage, 4, Stream>(row, planes, planeSamples, channels, x + 4, c, flip);
            }
            for (; c < channels; ++c)
                for (int i = 0; i < 8; ++i)
                    MoveSample<T, Swap, ToImage>(row, planes, planeSamples, channels, x + i, c, flip);
        }
    }
    // A run of pixels at a time, so the row stays in the first cache.
    for (int x0 = x; x0 < width; x0 += RunPixels) {
        const int x1 = std::min(width, x0 + RunPixels);
        for (int c = 0; c < channels; ++c)
            for (int i = x0; i < x1; ++i)
                MoveSample<T, Swap, ToImage>(row, planes, planeSamples, channels, i, c, flip);
    }
}

// Rows [first, first + rows) of the image and the planar strip buffer
// (plane c at c x planeSamples, rows of `width` samples T in the file's
// form). Images with packed, aligned rows take typed loops; others go
// sample by sample through the pitches.
template <typename T>
bool TypedRows(const raster_descriptor_t& image)
{
    return is_packed(image) && reinterpret_cast<std::uintptr_t>(image.data) % alignof(T) == 0 &&
           (image.line_pitch / 8) % static_cast<std::int32_t>(sizeof(T)) == 0;
}

template <typename T, bool Swap>
[[gnu::always_inline]] inline void PlanesToImage(const raster_descriptor_t& image, int first, int rows,
                                                 const unsigned char* planes, std::size_t planeSamples, T flip)
{
    const int width = image.size.x, channels = image.channels;
    const T* const source = reinterpret_cast<const T*>(planes);
    if (TypedRows<T>(image)) {
        // Images larger than the caches (as the kernel forms judge) are
        // written past them, in whole blocks of 16-byte pixels.
        const std::size_t pixelBytes = static_cast<std::size_t>(channels) * sizeof(T);
        const bool stream = sizeof(T) > 1 && pixelBytes % 16 == 0 &&
                            (sizeof(T) == 4 || channels % 8 == 0) &&
                            kernel_forms().stream(static_cast<std::size_t>(image.size.y) * width * pixelBytes);
        for (int r = 0; r < rows; ++r) {
            T* const row = reinterpret_cast<T*>(get_sl_pointer(image, first + r));
            const T* const plane = source + static_cast<std::size_t>(r) * width;
            if (channels == 1) {
                for (int x = 0; x < width; ++x)
                    row[x] = MemoryForm<T, Swap>(plane[x], flip);
                continue;
            }
            if (stream && reinterpret_cast<std::uintptr_t>(row) % 16 == 0)
                MoveRow<T, Swap, true, true>(row, const_cast<T*>(plane), planeSamples, width, channels, flip);
            else
                MoveRow<T, Swap, true>(row, const_cast<T*>(plane), planeSamples, width, channels, flip);
        }
        _mm_sfence();
        return;
    }
    const std::ptrdiff_t pixel = image.pixel_pitch / 8, channel = image.channel_pitch / 8;
    for (int r = 0; r < rows; ++r) {
        unsigned char* const row = get_sl_pointer(image, first + r);
        for (int c = 0; c < channels; ++c) {
            const T* const plane = source + c * planeSamples + static_cast<std::size_t>(r) * width;
            for (int x = 0; x < width; ++x) {
                const T v = MemoryForm<T, Swap>(plane[x], flip);
                std::memcpy(row + x * pixel + c * channel, &v, sizeof(T));
            }
        }
    }
}

template <typename T, bool Swap>
[[gnu::always_inline]] inline void ImageToPlanes(const raster_descriptor_t& image, int first, int rows,
                                                 unsigned char* planes, std::size_t planeSamples, T flip)
{
    const int width = image.size.x, channels = image.channels;
    T* const target = reinterpret_cast<T*>(planes);
    if (TypedRows<T>(image)) {
        for (int r = 0; r < rows; ++r) {
            const T* const row = reinterpret_cast<const T*>(get_sl_pointer(image, first + r));
            T* const out = target + static_cast<std::size_t>(r) * width;
            if (channels == 1) {
                for (int x = 0; x < width; ++x)
                    out[x] = FileForm<T, Swap>(row[x], flip);
                continue;
            }
            MoveRow<T, Swap, false>(const_cast<T*>(row), out, planeSamples, width, channels, flip);
        }
        return;
    }
    const std::ptrdiff_t pixel = image.pixel_pitch / 8, channel = image.channel_pitch / 8;
    for (int r = 0; r < rows; ++r) {
        const unsigned char* const row = get_sl_pointer(image, first + r);
        for (int c = 0; c < channels; ++c) {
            T* const out = target + c * planeSamples + static_cast<std::size_t>(r) * width;
            for (int x = 0; x < width; ++x) {
                T v;
                std::memcpy(&v, row + x * pixel + c * channel, sizeof(T));
                out[x] = FileForm<T, Swap>(v, flip);
            }
        }
    }
}

template <typename T, T Flip, bool Swap>
StripCopies CopiesOf()
{
    return {[](const raster_descriptor_t& image, int first, int rows, const unsigned char* planes,
               std::size_t planeSamples) {
                avx2_clones<PlanesToImage<T, Swap>>::in(kernel_forms())(image, first, rows, planes, planeSamples,
                                                                        Flip);
            },
            [](const raster_descriptor_t& image, int first, int rows, unsigned char* planes,
               std::size_t planeSamples) {
                avx2_clones<ImageToPlanes<T, Swap>>::in(kernel_forms())(image, first, rows, planes, planeSamples,
                                                                        Flip);
            }};
}

} // namespace

StripCopies CopiesFor(int bits, bool fileForm, bool offset)
{
    if (!fileForm)
        return bits == 8 ? CopiesOf<std::uint8_t, 0, false>()
               : bits == 16 ? CopiesOf<std::uint16_t, 0, false>()
                            : CopiesOf<std::uint32_t, 0, false>();
    switch (bits) {
    case 8: return offset ? CopiesOf<std::uint8_t, 0x80, true>() : CopiesOf<std::uint8_t, 0, true>();
    case 16: return offset ? CopiesOf<std::uint16_t, 0x8000, true>() : CopiesOf<std::uint16_t, 0, true>();
    default: return offset ? CopiesOf<std::uint32_t, 0x80000000u, true>() : CopiesOf<std::uint32_t, 0, true>();
    }
}

int StripRows(int blockRows, const raster_descriptor_t& d)
{
    const std::size_t rowBytes = static_cast<std::size_t>(d.size.x) * d.channels * (d.bits_per_sample / 8);
    return static_cast<int>(std::clamp<std::size_t>(StripBytes / rowBytes, 1, blockRows));
}

std::size_t PlaneStride(int stripRows, const raster_descriptor_t& d)
{
    constexpr std::size_t Apart = 192;
    return static_cast<std::size_t>(stripRows) * d.size.x + Apart / (d.bits_per_sample / 8);
}

} // namespace qxapi::fits

namespace qxapi {

int FITSBlockRows(int height)
{
    return std::min(height, std::max(512, height / 20));
}

int FITSBlockCount(int height)
{
    const std::int64_t blockRows = FITSBlockRows(height);
    return blockRows > 0 ? static_cast<int>((height + blockRows - 1) / blockRows) : 0;
}

} // namespace qxapi
