// FITS files: LoadFITSImage and SaveFITSImage (CFITSIO).
//
// One primary image, NAXIS 2 (one channel) or 3; channel k is plane k + 1.
// Beside the library's own cards the header holds ENCODING, CHANNELORG and
// two XRESOLUTION cards (horizontal, then vertical resolution: the second
// card keeps the keyword of the first, as stored files have it).
// Data moves in blocks of FITSBlockRows rows, progress reported per block
// and plane. Both directions go strip by strip, rows of every plane at a
// time in a pooled buffer, split from or joined into interleaved rows. A
// writer takes its header from CFITSIO (built in memory) and writes the
// big-endian planes itself, each strip at its place in the file: CFITSIO
// pads with fill records whenever a write lands beyond the end of the file,
// so its writes cannot hop between planes. A reader moves the file's bytes
// itself when CFITSIO would only swap them and flip the sign bit of the
// offset types (BZERO); other files go through CFITSIO.
#include "files/image_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fitsio.h>
#include <immintrin.h>

#include <platform/replacement_file.h>
#include <qxapi/qxapi_exception.h>

#include "base/block_pool.h"
#include "files/image_file_support.h"
#include "raster_core/cpu_clones.h"
#include "raster_core/packed_layout.h"
#include "store/image_store.h"
#include "store/registered_image.h"
#include "base/logging.h"

namespace qxapi {
namespace {

[[noreturn]] void Unsupported()
{
    QXAPI_THROW("Unsupported FITS format");
}

void CheckRead(int status)
{
    if (status != 0)
        QXAPI_THROW("FITS error: " + std::to_string(status));
}

void CheckWrite(int status)
{
    if (status != 0)
        QXAPI_THROW("FITS error " + std::to_string(status) + ".");
}

// Closes the file on every way out; Close reports the status of an explicit
// close.
class FITSFile {
public:
    explicit FITSFile(fitsfile* f) : f_(f) {}
    ~FITSFile()
    {
        if (f_) {
            int ignored = 0;
            fits_close_file(f_, &ignored);
        }
    }
    FITSFile(const FITSFile&) = delete;
    FITSFile& operator=(const FITSFile&) = delete;

    fitsfile* get() const { return f_; }

    int Close()
    {
        int status = 0;
        fits_close_file(std::exchange(f_, nullptr), &status);
        return status;
    }

private:
    fitsfile* f_;
};

// Reads one keyword; false when the header has no such card.
template <typename T>
bool ReadKey(fitsfile* f, int datatype, const char* keyword, T& value)
{
    int status = 0;
    fits_read_key(f, datatype, keyword, &value, nullptr, &status);
    if (status == KEY_NO_EXIST) {
        fits_clear_errmsg();
        return false;
    }
    CheckRead(status);
    return true;
}

struct FITSLayout {
    int bitpix;   // of the image created
    int datatype; // of the values moved
};

// Unsigned 16- and 32-bit and signed 8-bit samples go through CFITSIO's
// offset types (BITPIX with BZERO), so every value of the range survives.
std::optional<FITSLayout> WriteLayoutOf(const raster_descriptor_t& image)
{
    const bool isUnsigned = image.sample_encoding == encoding_unsigned;
    switch (image.bits_per_sample) {
    case 8: return isUnsigned ? FITSLayout{BYTE_IMG, TBYTE} : FITSLayout{SBYTE_IMG, TSBYTE};
    case 16: return isUnsigned ? FITSLayout{USHORT_IMG, TUSHORT} : FITSLayout{SHORT_IMG, TSHORT};
    case 32:
        if (image.sample_encoding == encoding_float)
            return FITSLayout{FLOAT_IMG, TFLOAT};
        return isUnsigned ? FITSLayout{ULONG_IMG, TUINT} : FITSLayout{LONG_IMG, TINT};
    default: return std::nullopt;
    }
}

int ReadDatatypeOf(int bitpix, int encoding)
{
    const bool isUnsigned = encoding == encoding_unsigned;
    switch (bitpix) {
    case BYTE_IMG: return isUnsigned ? TBYTE : TSBYTE;
    case SHORT_IMG: return isUnsigned ? TUSHORT : TSHORT;
    case LONG_IMG: return isUnsigned ? TUINT : TINT;
    default: return TFLOAT;
    }
}

// Without ENCODING: unsigned for 8 and 16 bits, float for -32; 32-bit
// integers are signed unless BZERO marks them unsigned.
int DefaultEncoding(fitsfile* f, int bitpix)
{
    if (bitpix == FLOAT_IMG)
        return encoding_float;
    if (bitpix != LONG_IMG)
        return encoding_unsigned;
    double zero = 0.0;
    return ReadKey(f, TDOUBLE, "BZERO", zero) && zero == 2147483648.0 ? encoding_unsigned : encoding_signed;
}

std::uint32_t DefaultChannelOrg(long planes)
{
    switch (planes) {
    case 1: return org_grey;
    case 2: return org_rgb;
    case 4: return org_rgb32;
    case 36: return org_spectral;
    default: return org_multichannel;
    }
}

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
constexpr std::uint64_t StreamBytes = std::uint64_t{16} << 20;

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
TEMPLATE_AVX2_CLONES void PlanesToImage(const raster_descriptor_t& image, int first, int rows,
                                        const unsigned char* planes, std::size_t planeSamples, T flip)
{
    const int width = image.size.x, channels = image.channels;
    const T* const source = reinterpret_cast<const T*>(planes);
    if (TypedRows<T>(image)) {
        // Images larger than the caches are written past them, in whole
        // blocks of 16-byte pixels.
        const std::size_t pixelBytes = static_cast<std::size_t>(channels) * sizeof(T);
        const bool stream = sizeof(T) > 1 && pixelBytes % 16 == 0 &&
                            (sizeof(T) == 4 || channels % 8 == 0) &&
                            static_cast<std::uint64_t>(image.size.y) * width * pixelBytes >= StreamBytes;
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
TEMPLATE_AVX2_CLONES void ImageToPlanes(const raster_descriptor_t& image, int first, int rows, unsigned char* planes,
                                        std::size_t planeSamples, T flip)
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

// The copies of a sample width, with the sign flip of an offset type.
struct StripCopies {
    void (*join)(const raster_descriptor_t&, int, int, const unsigned char*, std::size_t);
    void (*split)(const raster_descriptor_t&, int, int, unsigned char*, std::size_t);
};

template <typename T, T Flip, bool Swap>
StripCopies CopiesOf()
{
    return {[](const raster_descriptor_t& image, int first, int rows, const unsigned char* planes,
               std::size_t planeSamples) { PlanesToImage<T, Swap>(image, first, rows, planes, planeSamples, Flip); },
            [](const raster_descriptor_t& image, int first, int rows, unsigned char* planes,
               std::size_t planeSamples) { ImageToPlanes<T, Swap>(image, first, rows, planes, planeSamples, Flip); }};
}

// The copies between the file's form and memory (bits 8, 16 or 32), or,
// without `fileForm`, plain copies of the samples CFITSIO moves.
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

// The offset types: unsigned 16 and 32 bits, signed 8 bits.
bool IsOffsetType(int datatype)
{
    return datatype == TSBYTE || datatype == TUSHORT || datatype == TUINT;
}

// Rows of a strip: about StripBytes for all planes, at least one row, at
// most a block. Few large reads and writes: every system call costs far
// more than the copy through a buffer that outgrows the second-level cache.
constexpr std::size_t StripBytes = std::size_t{16} << 20;

constexpr std::size_t FITSRecordBytes = 2880;

int StripRows(int blockRows, const raster_descriptor_t& d)
{
    const std::size_t rowBytes = static_cast<std::size_t>(d.size.x) * d.channels * (d.bits_per_sample / 8);
    return static_cast<int>(std::clamp<std::size_t>(StripBytes / rowBytes, 1, blockRows));
}

void Report(IProgressReceiver* progress, std::int64_t n, std::int64_t total)
{
    if (progress)
        progress->SetProgress(static_cast<double>(n) * 100.0 / static_cast<double>(total));
}

// Bytes padded to whole records, as a header or data unit fills the file.
std::uint64_t WholeRecords(std::uint64_t bytes)
{
    return (bytes + FITSRecordBytes - 1) / FITSRecordBytes * FITSRecordBytes;
}

// The offset of the data unit in the file.
std::uint64_t DataStart(fitsfile* f)
{
    int status = 0;
    LONGLONG headerStart = 0, dataStart = 0, dataEnd = 0;
    fits_get_hduaddrll(f, &headerStart, &dataStart, &dataEnd, &status);
    CheckRead(status);
    return static_cast<std::uint64_t>(std::max<LONGLONG>(dataStart, 0));
}

// Refuses a file that ends before the data unit its header declares, so no
// image is sized from a header alone and no pixels are read shifted: data
// cut short is unsupported, a last record cut short is the read error the
// FITS library reports for it.
void CheckDataUnit(const std::string& path, std::uint64_t dataStart, std::uint64_t dataBytes)
{
    std::error_code error;
    const std::uintmax_t fileBytes = std::filesystem::file_size(path, error);
    const std::uint64_t held = !error && dataStart <= fileBytes ? fileBytes - dataStart : 0;
    if (held < dataBytes)
        Unsupported();
    if (held < WholeRecords(dataBytes))
        CheckRead(READ_ERROR);
}

// A file descriptor closed on every way out.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }

    // False when the close reports an error.
    bool Close() { return ::close(std::exchange(fd_, -1)) == 0; }

private:
    int fd_;
};

bool ReadAt(int fd, unsigned char* data, std::size_t n, std::uint64_t offset)
{
    while (n > 0) {
        const ssize_t got = ::pread(fd, data, n, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        data += got;
        n -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}

bool WriteAt(int fd, const unsigned char* data, std::size_t n, std::uint64_t offset)
{
    while (n > 0) {
        const ssize_t put = ::pwrite(fd, data, n, static_cast<off_t>(offset));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        data += put;
        n -= static_cast<std::size_t>(put);
        offset += static_cast<std::uint64_t>(put);
    }
    return true;
}

// True when reading `datatype` through CFITSIO only swaps the bytes (and
// flips the sign bit of an offset type): no scaling, no other zero, no
// undefined-value card.
bool PlainData(fitsfile* f, int datatype)
{
    double scale = 1.0, zero = 0.0;
    long blank = 0;
    ReadKey(f, TDOUBLE, "BSCALE", scale);
    ReadKey(f, TDOUBLE, "BZERO", zero);
    const double offset = datatype == TSBYTE ? -128.0 : datatype == TUSHORT ? 32768.0 : datatype == TUINT ? 2147483648.0 : 0.0;
    return scale == 1.0 && zero == offset && !ReadKey(f, TLONG, "BLANK", blank);
}

// The header CFITSIO writes for the image, its last record padded with
// blanks, built in memory.
std::string HeaderOf(const raster_descriptor_t& image, int bitpix)
{
    int status = 0;
    std::size_t memorySize = 2 * FITSRecordBytes;
    void* memory = std::malloc(memorySize);
    struct Free {
        void** memory;
        ~Free() { std::free(*memory); }
    } freeMemory{&memory};
    fitsfile* created = nullptr;
    fits_create_memfile(&created, &memory, &memorySize, 0, std::realloc, &status);
    CheckWrite(status);
    FITSFile file(created);
    fitsfile* const f = file.get();

    long axes[3] = {image.size.x, image.size.y, image.channels};
    fits_create_img(f, bitpix, image.channels == 1 ? 2 : 3, axes, &status);
    int encoding = static_cast<int>(image.sample_encoding);
    long channelOrg = image.channel_org;
    double xResolution = image.resolution.x, yResolution = image.resolution.y;
    fits_write_key(f, TINT, "ENCODING", &encoding, "sample encoding", &status);
    fits_write_key(f, TLONG, "CHANNELORG", &channelOrg, "channel organisation", &status);
    fits_write_key(f, TDOUBLE, "XRESOLUTION", &xResolution, "XRESOLUTION", &status);
    fits_write_key(f, TDOUBLE, "XRESOLUTION", &yResolution, "YRESOLUTION", &status);
    char* cards = nullptr;
    int keys = 0;
    fits_hdr2str(f, 0, nullptr, 0, &cards, &keys, &status);
    CheckWrite(status);
    std::string header(cards);
    fits_free_memory(cards, &status);
    header.resize(WholeRecords(header.size()), ' ');
    // Axes of one sample, so closing does not fill the image's data in
    // memory (fits_resize_img would move it).
    long one = 1;
    for (const char* axis : {"NAXIS1", "NAXIS2", "NAXIS3"})
        if (axis[5] != '3' || image.channels > 1)
            fits_update_key(f, TLONG, axis, &one, nullptr, &status);
    CheckWrite(status);
    CheckWrite(file.Close());
    return header;
}

} // namespace

int FITSBlockRows(int height)
{
    return std::min(height, std::max(512, height / 20));
}

int FITSBlockCount(int height)
{
    const std::int64_t blockRows = FITSBlockRows(height);
    return blockRows > 0 ? static_cast<int>((height + blockRows - 1) / blockRows) : 0;
}

unsigned LoadFITSImage(const std::string& utf8Path, IProgressReceiver* progress)
{
    int status = 0;
    fitsfile* opened = nullptr;
    fits_open_diskfile(&opened, utf8Path.c_str(), READONLY, &status);
    CheckRead(status);
    FITSFile file(opened);
    fitsfile* const f = file.get();

    int bitpix = 0, naxis = 0;
    long axes[3] = {0, 0, 0};
    fits_get_img_param(f, 3, &bitpix, &naxis, axes, &status);
    CheckRead(status);
    if (naxis != 2 && naxis != 3)
        Unsupported();
    const long width = axes[0], height = axes[1], planes = naxis == 3 ? axes[2] : 1;
    if (bitpix != BYTE_IMG && bitpix != SHORT_IMG && bitpix != LONG_IMG && bitpix != FLOAT_IMG)
        Unsupported();
    const int bits = bitpix == FLOAT_IMG ? 32 : bitpix;

    // The keyword reads go in this order: each search starts after the card
    // read last, so the two XRESOLUTION reads find the two cards after
    // CHANNELORG (or one card twice).
    const int defaultEncoding = DefaultEncoding(f, bitpix);
    int encoding = 0;
    if (!ReadKey(f, TINT, "ENCODING", encoding)) {
        LogLine("Warning: ENCODING key not found. Assuming default");
        encoding = defaultEncoding;
    }
    if (encoding != encoding_unsigned && encoding != encoding_signed && encoding != encoding_float)
        Unsupported();
    if ((encoding == encoding_float) != (bitpix == FLOAT_IMG))
        Unsupported();
    const int datatype = ReadDatatypeOf(bitpix, encoding);

    long channelOrg = 0;
    if (!ReadKey(f, TLONG, "CHANNELORG", channelOrg)) {
        LogLine("Warning: CHANNELORG key not found. Assuming default.");
        channelOrg = DefaultChannelOrg(planes);
    }

    libutil::vector2t_t<double> resolution{100.0, 100.0};
    if (!ReadKey(f, TDOUBLE, "XRESOLUTION", resolution.x))
        LogLine("warning: resolution field not found, assuming default");
    if (!ReadKey(f, TDOUBLE, "XRESOLUTION", resolution.y))
        LogLine("warning: resolution field not found, assuming default");

    if (!ReadableImageSize(width, height, planes, bits))
        Unsupported();
    // Within MaxImageBytes after the check above.
    const std::uint64_t dataBytes = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) *
                                    static_cast<std::uint64_t>(planes) * static_cast<std::uint64_t>(bits / 8);
    const std::uint64_t dataStart = DataStart(f);
    CheckDataUnit(utf8Path, dataStart, dataBytes);

    // ReadableImageSize saw that the rows fit their pitch.
    const raster_descriptor_t d =
        make_packed_descriptor({static_cast<int>(width), static_cast<int>(height)}, static_cast<int>(planes), bits,
                               static_cast<std::uint32_t>(encoding), static_cast<std::uint32_t>(channelOrg),
                               resolution)
            .value();

    CImageManager& store = ImageManager();
    const int bytes = bits / 8;
    const int blockRows = FITSBlockRows(d.size.y);
    const int stripRows = StripRows(blockRows, d);
    const std::size_t planeSamples = static_cast<std::size_t>(stripRows) * d.size.x;
    std::optional<PooledBuffer> buffer;
    unsigned handle = 0;
    try {
        buffer.emplace(planeSamples * d.channels * bytes);
        handle = store.AddImage(d);
    } catch (const std::bad_alloc&) {
        Unsupported();
    }
    RegisteredImage pending(handle);
    const raster_descriptor_t& image = store.GetDescriptor(handle);

    // Plain data is read straight from the file, each plane's rows of a
    // strip in one read.
    const bool plain = PlainData(f, datatype);
    Descriptor raw(plain ? ::open(utf8Path.c_str(), O_RDONLY | O_CLOEXEC) : -1);
    const bool direct = raw.get() >= 0;
    const std::uint64_t rowBytes = static_cast<std::uint64_t>(d.size.x) * bytes;

    // Rows are counted in 64 bits: a block's end can pass 2^31 - 1.
    const int blocks = FITSBlockCount(d.size.y);
    const std::int64_t steps = static_cast<std::int64_t>(blocks) * d.channels;
    const StripCopies copies = CopiesFor(bits, direct, IsOffsetType(datatype));
    std::uint64_t zero = 0; // undefined pixels read as 0
    std::int64_t n = 0;
    for (int block = 0; block < blocks; ++block) {
        const std::int64_t end = std::min<std::int64_t>(d.size.y, (block + std::int64_t{1}) * blockRows);
        for (std::int64_t first = static_cast<std::int64_t>(block) * blockRows; first < end; first += stripRows) {
            const int rows = static_cast<int>(std::min<std::int64_t>(stripRows, end - first));
            for (int p = 0; p < d.channels; ++p) {
                unsigned char* const target = buffer->data() + p * planeSamples * bytes;
                if (direct) {
                    const std::uint64_t at = dataStart + (static_cast<std::uint64_t>(p) * d.size.y + first) * rowBytes;
                    if (!ReadAt(raw.get(), target, rows * rowBytes, at))
                        CheckRead(READ_ERROR);
                    continue;
                }
                long pixel[3] = {1, static_cast<long>(first + 1), p + 1L};
                int anyNull = 0;
                fits_read_pix(f, datatype, pixel, static_cast<LONGLONG>(rows) * d.size.x, &zero, target, &anyNull,
                              &status);
                CheckRead(status);
            }
            copies.join(image, static_cast<int>(first), rows, buffer->data(), planeSamples);
        }
        for (int p = 0; p < d.channels; ++p)
            Report(progress, n++, steps);
    }
    return pending.Keep();
}

void SaveFITSImage(const raster_descriptor_t& image, const std::string& utf8Path, IProgressReceiver* progress)
{
    const auto layout = WriteLayoutOf(image);
    if (!layout) {
        const std::string text = "encountered unsupported bit depth: " + std::to_string(image.bits_per_sample);
        LogLine(text);
        QXAPI_THROW(text);
    }
    if (!WritableImage(image))
        QXAPI_THROW("image has no pixels that can be saved");

    const std::string header = HeaderOf(image, layout->bitpix);
    platform::ReplacementFile replacement(utf8Path);
    errno = 0;
    Descriptor out(replacement.Created()
                       ? ::open(replacement.TemporaryPath().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC)
                       : -1);
    if (out.get() < 0) {
        const std::error_code reason = replacement.Created() ? std::error_code(errno, std::generic_category())
                                                             : replacement.Error();
        QXAPI_THROW("can't open file for writing: " + utf8Path + " (FITS status: " +
                    std::to_string(FILE_NOT_CREATED) + ")\n" + reason.message());
    }
    const auto written = [](bool done) {
        if (!done)
            CheckWrite(WRITE_ERROR);
    };
    written(WriteAt(out.get(), reinterpret_cast<const unsigned char*>(header.data()), header.size(), 0));

    // Each strip's rows of every plane at their places in the file.
    const int width = image.size.x, height = image.size.y, channels = image.channels;
    const int bytes = image.bits_per_sample / 8;
    const int blockRows = FITSBlockRows(height);
    const int blocks = FITSBlockCount(height);
    const int stripRows = StripRows(blockRows, image);
    const std::size_t planeSamples = static_cast<std::size_t>(stripRows) * width;
    const std::uint64_t rowBytes = static_cast<std::uint64_t>(width) * bytes;
    const std::uint64_t dataBytes = rowBytes * static_cast<std::uint64_t>(height) * channels;
    const PooledBuffer buffer(planeSamples * channels * bytes);
    const StripCopies copies = CopiesFor(image.bits_per_sample, true, IsOffsetType(layout->datatype));
    const std::int64_t steps = static_cast<std::int64_t>(blocks) * channels;
    std::int64_t n = 0;
    for (int block = 0; block < blocks; ++block) {
        const int end = static_cast<int>(std::min<std::int64_t>(height, (block + std::int64_t{1}) * blockRows));
        for (int first = block * blockRows; first < end; first += stripRows) {
            const int rows = std::min(stripRows, end - first);
            copies.split(image, first, rows, buffer.data(), planeSamples);
            for (int c = 0; c < channels; ++c) {
                const std::uint64_t at =
                    header.size() + (static_cast<std::uint64_t>(c) * height + first) * rowBytes;
                written(WriteAt(out.get(), buffer.data() + c * planeSamples * bytes, rows * rowBytes, at));
            }
        }
        for (int c = 0; c < channels; ++c)
            Report(progress, n++, steps);
    }
    // The data unit ends with zeros up to a whole record.
    const std::uint64_t fileBytes = header.size() + WholeRecords(dataBytes);
    written(::ftruncate(out.get(), static_cast<off_t>(fileBytes)) == 0);
    if (progress)
        progress->SetProgress(100.0);
    written(out.Close());
    if (!replacement.Commit()) {
        const std::string text = NotReplacedText(utf8Path, replacement.Error());
        LogLine(text.ends_with("(Is the file still open?)") ? "FITS: can't overwrite file. Locked?\n"
                                                            : "FITS: can't overwrite file: " +
                                                                  replacement.Error().message() + "\n");
        QXAPI_THROW(text);
    }
}

} // namespace qxapi
