// TIFF files: LoadTIFFImage and the TIFF writer of the store (libtiff).
#include "files/image_files.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <tiffio.h>

#include <platform/replacement_file.h>

#include "base/api_error.h"
#include "base/config_store.h"
#include "base/block_pool.h"
#include "files/image_file_support.h"
#include "raster_core/cpu_clones.h"
#include "raster_core/kernel_forms.h"
#include "raster_core/packed_layout.h"
#include "store/image_store.h"
#include "store/registered_image.h"
#include "base/logging.h"

namespace qxapi {
namespace {

[[noreturn]] void ReadFailure(const std::string& text, int code)
{
    throw IImageManager::Exception(OriginText(text, "imgio", "LoadTIFFImage"), code);
}

// Bytes a writer moves in one write: few enough that a run checked (or
// copied) just before stays in the second-level cache while the system
// copies it into the file (a quarter of it; 256 KiB where none is reported).
std::size_t RunBytes()
{
    const std::size_t l2 = kernel_forms().l2;
    return l2 ? std::max<std::size_t>(l2 / 4, 64 << 10) : std::size_t{256} << 10;
}

// libtiff's own messages about the files of the library go to the
// library's log in libtiff's form, errors at level 4 and warnings at level
// 3, never to the process's handlers (the host's standard error unless it
// set others).
void LogTIFFMessage(const char* module, const char* kind, const char* format, va_list arguments, int level)
{
    char text[1024];
    std::vsnprintf(text, sizeof text, format, arguments);
    const std::size_t length = std::strlen(text);
    const char* end = length > 0 && text[length - 1] == '.' ? "" : ".";
    try {
        LogLine((module ? std::string(module) + ": " : std::string()) + kind + text + end, level);
    } catch (...) {
        // Called from C; a line that cannot be made is lost.
    }
}

int LogTIFFError(TIFF*, void*, const char* module, const char* format, va_list arguments)
{
    LogTIFFMessage(module, "", format, arguments, 4);
    return 1;
}

int LogTIFFWarning(TIFF*, void*, const char* module, const char* format, va_list arguments)
{
    LogTIFFMessage(module, "Warning, ", format, arguments, 3);
    return 1;
}

// The options of every file the library opens: its messages to the log.
class LoggedTIFFOptions {
public:
    LoggedTIFFOptions() : options_(TIFFOpenOptionsAlloc())
    {
        if (!options_)
            throw std::bad_alloc();
        TIFFOpenOptionsSetErrorHandlerExtR(options_, &LogTIFFError, nullptr);
        TIFFOpenOptionsSetWarningHandlerExtR(options_, &LogTIFFWarning, nullptr);
    }
    ~LoggedTIFFOptions() { TIFFOpenOptionsFree(options_); }
    LoggedTIFFOptions(const LoggedTIFFOptions&) = delete;
    LoggedTIFFOptions& operator=(const LoggedTIFFOptions&) = delete;

    TIFFOpenOptions* get() const { return options_; }

private:
    TIFFOpenOptions* options_;
};

// A new TIFF written through a duplicate of the replacement's descriptor
// (TIFFClose closes it), named `name` in libtiff's messages. Null with
// errno set when it cannot be made.
TIFF* CreateTIFF(const platform::ReplacementFile& file, const std::string& name)
{
    const int fd = file.Duplicate();
    if (fd < 0)
        return nullptr;
    TIFF* tif = TIFFFdOpenExt(fd, name.c_str(), "w", LoggedTIFFOptions().get());
    if (!tif) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return tif;
}

[[noreturn]] void WriteFailure(const std::string& text, int code)
{
    ThrowStoreError(text, "SaveImage", code);
}

// A write of the file that failed part-way (a full disk), with the reason
// the system gave.
[[noreturn]] void NotWritten()
{
    WriteFailure("could not write image data.\n" + ReasonText(LastSystemError()), FileAccessError);
}

// Closes the file on every way out. A writer's guard holds the progress
// receiver and reports 100 once the file is closed, failures included.
class CloseTIFF {
public:
    explicit CloseTIFF(TIFF* tif, IProgressReceiver* progress = nullptr) : tif_(tif), progress_(progress) {}
    ~CloseTIFF()
    {
        if (!tif_)
            return;
        TIFFClose(tif_);
        try {
            if (progress_)
                progress_->SetProgress(100.0);
        } catch (...) {
        }
    }
    CloseTIFF(const CloseTIFF&) = delete;
    CloseTIFF& operator=(const CloseTIFF&) = delete;

    // Flushes and closes, then reports 100; false when the flush failed.
    bool Close()
    {
        const bool flushed = TIFFFlush(tif_) == 1;
        TIFFClose(tif_);
        tif_ = nullptr;
        if (progress_)
            progress_->SetProgress(100.0);
        return flushed;
    }

private:
    TIFF* tif_;
    IProgressReceiver* progress_;
};

[[noreturn]] void MissingTag()
{
    throw IImageManager::Exception("required TIFF tag not found.", -1);
}

// The three forms of reading a tag; a missing required tag fails with -1.
std::uint32_t GetRequiredTIFFTag(TIFF* tif, ttag_t tag)
{
    std::uint32_t value = 0;
    if (TIFFGetField(tif, tag, &value) != 1)
        MissingTag();
    return value;
}

bool GetRequiredTIFFTag(TIFF* tif, ttag_t tag, std::uint16_t& value, bool required)
{
    if (TIFFGetField(tif, tag, &value) == 1)
        return true;
    if (required)
        MissingTag();
    return false;
}

bool GetRequiredTIFFTag(TIFF* tif, ttag_t tag, float& value, bool required)
{
    if (TIFFGetField(tif, tag, &value) == 1)
        return true;
    if (required)
        MissingTag();
    return false;
}

libutil::vector2t_t<double> ReadResolution(TIFF* tif, bool hasXResolution, float xResolution)
{
    const libutil::vector2t_t<double> defaults{GetConfigDouble("defaultresx", 300.0),
                                               GetConfigDouble("defaultresy", 300.0)};
    libutil::vector2t_t<double> resolution = defaults;
    if (hasXResolution && xResolution != 0.0f) {
        float yResolution = 0.0f;
        std::uint16_t unit = 0;
        GetRequiredTIFFTag(tif, TIFFTAG_YRESOLUTION, yResolution, true);
        GetRequiredTIFFTag(tif, TIFFTAG_RESOLUTIONUNIT, unit, true);
        resolution = {xResolution, yResolution};
        if (unit == RESUNIT_CENTIMETER) {
            resolution.x *= 2.54;
            resolution.y *= 2.54;
        } else if (unit != RESUNIT_INCH) {
            LogLine("Warning: resolution unit " + std::to_string(unit) + "is not supported.\n" +
                        "image resolution will be incorrect\n",
                    3);
        }
    }
    if (GetConfigInt("override_resolution", 0) != 0)
        resolution = defaults;
    return resolution;
}

std::optional<std::uint32_t> EncodingOf(bool hasSampleFormat, std::uint16_t sampleFormat, int bits)
{
    if (!hasSampleFormat)
        return encoding_unsigned;
    switch (sampleFormat) {
    case SAMPLEFORMAT_UINT: return encoding_unsigned;
    case SAMPLEFORMAT_INT: return encoding_signed;
    // Float samples are 32 bits wide everywhere in the library.
    case SAMPLEFORMAT_IEEEFP: return bits == 32 ? std::optional<std::uint32_t>(encoding_float) : std::nullopt;
    default: return std::nullopt;
    }
}

std::uint32_t SeparatedChannelOrg(TIFF* tif, int samples)
{
    std::uint16_t inkSet = 0;
    const bool hasInkSet = GetRequiredTIFFTag(tif, TIFFTAG_INKSET, inkSet, false);
    if (samples == 4) {
        if (!hasInkSet)
            LogLine("warning: assuming CMYK from spp=4 in absence of INKSET tag");
        return !hasInkSet || inkSet == INKSET_CMYK ? org_cmyk : org_multichannel;
    }
    if (hasInkSet && inkSet == INKSET_CMYK)
        LogLine("warning: invalid number of samples for inkset CMYK");
    return samples == 36 ? org_spectral : org_multichannel;
}

std::optional<std::uint32_t> ChannelOrgOfPhotometric(TIFF* tif, std::uint16_t photometric, int samples)
{
    switch (photometric) {
    case PHOTOMETRIC_MINISWHITE: return samples > 1 ? org_multichannel : org_grey_inverted;
    case PHOTOMETRIC_MINISBLACK: return samples > 1 ? org_multichannel : org_grey;
    case PHOTOMETRIC_RGB: return org_rgb;
    case PHOTOMETRIC_PALETTE: return samples > 1 ? org_multichannel : org_grey; // indices as grey values
    case PHOTOMETRIC_SEPARATED: return SeparatedChannelOrg(tif, samples);
    case PHOTOMETRIC_CIELAB: return org_lab;
    default: return std::nullopt;
    }
}

// The most bytes one byte of a strip can decode to, per compression scheme:
// - PackBits: a run of 2 bytes repeats one byte at most 128 times;
// - LZW: a code of 9 to 12 bits names an entry below 4096, whose string is
//   at most 3839 bytes (entry k is at most k - 256 bytes: each new entry is
//   one byte longer than an earlier one);
// - Deflate: a match of 258 bytes takes at least 2 bits;
// - PixarLog: Deflate of 16-bit values, each at most 4 bytes decoded;
// - ZSTD: a block gives at most 128 KiB from at least 4 bytes;
// - LZMA (xz): a match gives at most 273 bytes from at least 14 range-coded
//   decisions of at least 0.022 bits each (under 7100:1).
constexpr std::uint64_t PackBitsMaxExpansion = 64;
constexpr std::uint64_t LZWMaxExpansion = 3413; // 3839 x 8 / 9, rounded up
constexpr std::uint64_t DeflateMaxExpansion = 1032;
constexpr std::uint64_t PixarLogMaxExpansion = 2 * DeflateMaxExpansion;
constexpr std::uint64_t ZSTDMaxExpansion = 32768;
constexpr std::uint64_t LZMAMaxExpansion = 8192;

// Empty for schemes whose decoding has no such bound (JPEG with arithmetic
// coding, LERC, WebP and the others libtiff decodes).
std::optional<std::uint64_t> MaxExpansion(std::uint16_t compression)
{
    switch (compression) {
    case COMPRESSION_NONE: return 1;
    case COMPRESSION_PACKBITS: return PackBitsMaxExpansion;
    case COMPRESSION_LZW: return LZWMaxExpansion;
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE: return DeflateMaxExpansion;
    case COMPRESSION_PIXARLOG: return PixarLogMaxExpansion;
    case COMPRESSION_ZSTD: return ZSTDMaxExpansion;
    case COMPRESSION_LZMA: return LZMAMaxExpansion;
    default: return std::nullopt;
    }
}

// True when every strip lies inside the file and its bytes can decode to
// the rows it holds, so the image is not sized from the tags alone.
bool StripsHoldTheirRows(TIFF* tif, std::uint16_t compression, std::uint32_t height)
{
    std::uint64_t* offsets = nullptr;
    std::uint64_t* byteCounts = nullptr;
    std::uint32_t rowsPerStrip = 0;
    if (TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets) != 1 ||
        TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &byteCounts) != 1 || !offsets || !byteCounts ||
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip) != 1 || rowsPerStrip == 0)
        return false;
    const std::uint32_t strips = TIFFNumberOfStrips(tif);
    if (static_cast<std::uint64_t>(strips) * rowsPerStrip < height)
        return false;
    const std::uint64_t fileBytes = TIFFGetSizeProc(tif)(TIFFClientdata(tif));
    const std::uint64_t rowBytes = TIFFScanlineSize64(tif);
    const std::optional<std::uint64_t> expansion = MaxExpansion(compression);
    for (std::uint32_t strip = 0; strip < strips; ++strip) {
        const std::uint64_t first = static_cast<std::uint64_t>(strip) * rowsPerStrip;
        if (first >= height)
            break;
        // Below 2^31 rows of below 2^31 bytes each.
        const std::uint64_t decoded = std::min<std::uint64_t>(rowsPerStrip, height - first) * rowBytes;
        const std::uint64_t count = byteCounts[strip];
        if (count == 0 || count > fileBytes || offsets[strip] > fileBytes - count)
            return false;
        if (expansion && (decoded + *expansion - 1) / *expansion > count)
            return false;
    }
    return true;
}

// Uncompressed strip bytes read straight from the file, as libtiff's strip
// reader gives them: bits reversed for the other fill order, samples swapped
// for the other byte order.
class UncompressedRows {
public:
    UncompressedRows(TIFF* tif, int bits) : fd_(TIFFFileno(tif)), bits_(bits), swapped_(TIFFIsByteSwapped(tif) != 0)
    {
        std::uint16_t fillOrder = FILLORDER_MSB2LSB;
        TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fillOrder);
        reversed_ = fillOrder == FILLORDER_LSB2MSB;
    }

    bool Read(unsigned char* target, std::size_t bytes, std::uint64_t offset) const
    {
        if (!ReadAt(fd_, target, bytes, offset))
            return false;
        if (reversed_)
            TIFFReverseBits(target, static_cast<tmsize_t>(bytes));
        if (swapped_ && bits_ == 16)
            TIFFSwabArrayOfShort(reinterpret_cast<std::uint16_t*>(target), static_cast<tmsize_t>(bytes / 2));
        else if (swapped_ && bits_ == 32)
            TIFFSwabArrayOfLong(reinterpret_cast<std::uint32_t*>(target), static_cast<tmsize_t>(bytes / 4));
        return true;
    }

private:
    int fd_;
    int bits_;
    bool swapped_;
    bool reversed_ = false;
};

// Rows read between two reports: a hundredth of the image, at least
// MinPieceBytes (whole rows, at least one).
constexpr std::uint64_t MinPieceBytes = std::uint64_t{1} << 20;

std::uint32_t PieceRows(std::uint64_t rowBytes, std::uint32_t height)
{
    const std::uint64_t piece = std::max(MinPieceBytes, rowBytes * height / 100);
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(piece / rowBytes, 1, height));
}

std::optional<std::uint16_t> PhotometricOf(std::uint32_t channelOrg)
{
    switch (channelOrg) {
    case org_grey_inverted: return PHOTOMETRIC_MINISWHITE;
    case org_grey: return PHOTOMETRIC_MINISBLACK;
    case org_rgb:
    case 4:
    case org_rgb_spectral: return PHOTOMETRIC_RGB;
    case org_lab: return PHOTOMETRIC_CIELAB;
    case org_xyz:
    case org_spectral:
    case org_multichannel: return PHOTOMETRIC_SEPARATED;
    default: return std::nullopt;
    }
}

} // namespace

unsigned LoadTIFFImage(const std::string& utf8Path, IProgressReceiver* progress)
{
    // Read, not mapped: a strip is read straight into the image's rows. Not
    // chopped: libtiff would split one large uncompressed strip (the files
    // this store writes) into strips of about 8 KB, at least a row each,
    // each its own system call.
    TIFF* tif = TIFFOpenExt(utf8Path.c_str(), "rmc", LoggedTIFFOptions().get());
    if (!tif)
        ReadFailure("Cannot open file: " + utf8Path + "\nTIFF invalid or file not found.", FileNotFound);
    CloseTIFF closer(tif);

    std::uint16_t planar = 0, compression = 0, bits = 0;
    GetRequiredTIFFTag(tif, TIFFTAG_PLANARCONFIG, planar, true);
    if (planar == PLANARCONFIG_SEPARATE)
        ReadFailure("planar configuration is not supported", FileFormatError);
    GetRequiredTIFFTag(tif, TIFFTAG_COMPRESSION, compression, true);
    GetRequiredTIFFTag(tif, TIFFTAG_BITSPERSAMPLE, bits, true);
    if (bits != 8 && bits != 16 && bits != 32)
        ReadFailure("number of bits per sample not supported", FileFormatError);

    std::uint16_t sampleFormat = 0, samples = 0;
    float xResolution = 0.0f;
    const bool hasSampleFormat = GetRequiredTIFFTag(tif, TIFFTAG_SAMPLEFORMAT, sampleFormat, false);
    const std::uint32_t width = GetRequiredTIFFTag(tif, TIFFTAG_IMAGEWIDTH);
    const std::uint32_t height = GetRequiredTIFFTag(tif, TIFFTAG_IMAGELENGTH);
    GetRequiredTIFFTag(tif, TIFFTAG_SAMPLESPERPIXEL, samples, true);
    const bool hasXResolution = GetRequiredTIFFTag(tif, TIFFTAG_XRESOLUTION, xResolution, false);

    const libutil::vector2t_t<double> resolution = ReadResolution(tif, hasXResolution, xResolution);

    const auto encoding = EncodingOf(hasSampleFormat, sampleFormat, bits);
    if (!encoding)
        ReadFailure("sample format is not supported", FileFormatError);

    std::uint16_t photometric = 0;
    GetRequiredTIFFTag(tif, TIFFTAG_PHOTOMETRIC, photometric, true);
    const auto channelOrg = ChannelOrgOfPhotometric(tif, photometric, samples);
    if (!channelOrg)
        ReadFailure("Photometric interpretation not supported", FileFormatError);

    if (!ReadableImageSize(width, height, samples, bits))
        ReadFailure("image dimensions not supported", FileFormatError);
    // Rows cannot be read one by one from tiles.
    if (TIFFIsTiled(tif))
        ReadFailure("image data could not be read", FileFormatError);
    if (!StripsHoldTheirRows(tif, compression, height))
        ReadFailure("image dimensions not supported", FileFormatError);

    const tmsize_t scanline = TIFFScanlineSize(tif);
    if (scanline <= 0)
        ReadFailure("image dimensions not supported", FileFormatError);

    // ReadableImageSize saw that the rows fit their pitch.
    const raster_descriptor_t d = make_packed_descriptor({static_cast<int>(width), static_cast<int>(height)}, samples,
                                                         bits, *encoding, *channelOrg, resolution)
                                      .value();
    const std::uint64_t rowBytes = static_cast<std::uint64_t>(d.line_pitch / 8);
    const std::size_t copied = std::min<std::uint64_t>(static_cast<std::uint64_t>(scanline), rowBytes);

    CImageManager& store = ImageManager();
    unsigned handle = 0;
    try {
        handle = store.AddImage(d);
    } catch (const std::bad_alloc&) {
        NoMemoryForImage(d, "LoadTIFFImage");
    }
    RegisteredImage pending(handle);
    store.SetImageLabel(handle, utf8Path);
    const raster_descriptor_t& image = store.GetDescriptor(handle);
    const auto reportRows = [&](std::uint32_t first, std::uint32_t end) {
        if (progress)
            for (std::uint32_t y = first; y < end; ++y)
                progress->SetProgress((y + 1) * 100.0 / height);
    };

    // Uncompressed strips of rows that fill the image's packed rows are read
    // in place, in pieces of whole rows with their reports, so that a
    // one-strip file (as this store writes them) shows its progress.
    std::uint32_t rowsPerStrip = 0;
    if (compression == COMPRESSION_NONE && copied == rowBytes && is_packed(image) &&
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip) == 1 && rowsPerStrip > 0) {
        const UncompressedRows file(tif, bits);
        const std::uint32_t pieceRows = PieceRows(rowBytes, height);
        for (std::uint32_t y = 0, strip = 0; y < height; ++strip) {
            const std::uint32_t stripEnd = y + std::min<std::uint32_t>(rowsPerStrip, height - y);
            // StripsHoldTheirRows saw the strip's rows inside the file.
            for (std::uint64_t offset = TIFFGetStrileOffset(tif, strip); y < stripEnd;) {
                const std::uint32_t rows = std::min(pieceRows, stripEnd - y);
                const std::size_t bytes = static_cast<std::size_t>(rows * rowBytes);
                if (!file.Read(get_sl_pointer(image, static_cast<int>(y)), bytes, offset))
                    ReadFailure("image data could not be read", FileFormatError);
                offset += bytes;
                reportRows(y, y + rows);
                y += rows;
            }
        }
        return pending.Keep();
    }
    std::vector<unsigned char> row;
    try {
        row.resize(static_cast<std::size_t>(scanline));
    } catch (const std::bad_alloc&) {
        NoMemoryForImage(d, "LoadTIFFImage");
    }
    for (std::uint32_t y = 0; y < height; ++y) {
        if (TIFFReadScanline(tif, row.data(), y, 0) < 0)
            ReadFailure("image data could not be read", FileFormatError);
        unsigned char* target = get_sl_pointer(image, static_cast<int>(y));
        std::memcpy(target, row.data(), copied);
        if (copied < rowBytes)
            std::memset(target + copied, 0, rowBytes - copied);
        reportRows(y, y + 1);
    }
    return pending.Keep();
}

namespace {

[[gnu::always_inline]] inline std::size_t ClampRun(const float* source, float* target, std::size_t count, float low,
                                                   float high)
{
    std::size_t marked = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const float v = source[i];
        const bool kept = v >= low && v <= high; // NaN fails both tests
        target[i] = kept ? v : -2000.0f;
        // A sample that already was the mark keeps its value.
        marked += !kept && v != -2000.0f;
    }
    return marked;
}

[[gnu::always_inline]] inline bool RunWithin(const float* samples, std::size_t count, float low, float high)
{
    unsigned outside = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const float v = samples[i];
        outside |= static_cast<unsigned>(!((v >= low) & (v <= high))); // NaN fails both tests
    }
    return outside == 0;
}

} // namespace

std::size_t ClampFloatSamples(const float* source, float* target, std::size_t count, float low, float high)
{
    return avx2_clones<ClampRun>::in(kernel_forms())(source, target, count, low, high);
}

// True when every sample lies within [low, high]; NaN does not.
bool AllWithin(const float* samples, std::size_t count, float low, float high)
{
    return avx2_clones<RunWithin>::in(kernel_forms())(samples, count, low, high);
}

std::uint64_t SaveTIFFImage(const raster_descriptor_t& image, const std::string& utf8Path, IProgressReceiver* progress)
{
    if (!WritableImage(image))
        WriteFailure("image has no pixels that can be saved", FileFormatError);
    // Classic TIFF addresses 32-bit offsets; beyond 2^33 - 1 bytes no
    // writing is tried (larger files under that bound fail while writing).
    std::uint64_t bits = 0;
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(image.size.x), static_cast<std::uint64_t>(image.size.y),
                               &bits) ||
        __builtin_mul_overflow(bits, static_cast<std::uint64_t>(image.channels), &bits) ||
        __builtin_mul_overflow(bits, static_cast<std::uint64_t>(image.bits_per_sample), &bits) ||
        bits / 8 >= 8589934591ull)
        WriteFailure("Image can't be saved in TIFF format because it exceeds the limits of the format.\n"
                     "consider using the FITS image format.",
                     FileFormatError);
    const auto photometric = PhotometricOf(image.channel_org);
    if (!photometric)
        WriteFailure("fixme: descriptor has bogus channel_org", BugCheck);

    platform::ReplacementFile file(utf8Path, LogLeftoverFile);
    errno = 0;
    TIFF* tif = file.Created() ? CreateTIFF(file, utf8Path) : nullptr;
    if (!tif)
        WriteFailure("could not open file for writing.\n" + ReasonText(file.Created() ? LastSystemError() : file.Error()),
                     FileAccessError);
    CloseTIFF closer(tif, progress);

    const int width = image.size.x, height = image.size.y;
    const std::uint16_t sampleFormat = image.sample_encoding == encoding_unsigned ? SAMPLEFORMAT_UINT
                                       : image.sample_encoding == encoding_signed ? SAMPLEFORMAT_INT
                                                                                  : SAMPLEFORMAT_IEEEFP;
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, image.bits_per_sample);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, sampleFormat);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, image.channels);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<double>(static_cast<float>(image.resolution.x)));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<double>(static_cast<float>(image.resolution.y)));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, *photometric);

    const std::size_t rowBytes = PackedRowBytes(image);
    const tmsize_t scanline = TIFFScanlineSize(tif);
    if (scanline <= 0 || static_cast<std::uint64_t>(scanline) != rowBytes)
        WriteFailure("could not write image data.", FileAccessError);
    const bool clamp = image.sample_encoding == encoding_float && image.bits_per_sample == 32;
    // Packed rows one after another, as the file holds them.
    const bool contiguous =
        is_packed(image) && static_cast<std::int64_t>(image.line_pitch) == static_cast<std::int64_t>(rowBytes) * 8;

    // The image is one strip (no ROWSPERSTRIP is set), written in runs of
    // rows appended to it: a file in the machine's byte order without
    // compression holds the rows as they are, so contiguous rows go from
    // the image in one write per run, once their floats are seen to be in
    // range. Runs with out-of-range floats and rows of other layouts are
    // copied into a pooled run buffer first.
    const int runRows = static_cast<int>(std::clamp<std::size_t>(RunBytes() / rowBytes, 1, height));
    std::optional<PooledBuffer> buffer;
    std::uint64_t marked = 0;
    if (clamp || !contiguous)
        buffer.emplace(static_cast<std::size_t>(runRows) * rowBytes);
    for (int y = 0; y < height; y += runRows) {
        const int rows = std::min(runRows, height - y);
        const std::size_t bytes = static_cast<std::size_t>(rows) * rowBytes;
        unsigned char* source = get_sl_pointer(image, y);
        const bool direct =
            contiguous && (!clamp || AllWithin(reinterpret_cast<const float*>(source), bytes / 4, -1000.0f, 1000.0f));
        if (!direct) {
            if (contiguous) {
                marked += ClampFloatSamples(reinterpret_cast<const float*>(source),
                                            reinterpret_cast<float*>(buffer->data()), bytes / 4, -1000.0f, 1000.0f);
            } else {
                for (int r = 0; r < rows; ++r)
                    GatherRow(image, y + r, buffer->data() + r * rowBytes);
                if (clamp)
                    marked += ClampFloatSamples(reinterpret_cast<const float*>(buffer->data()),
                                                reinterpret_cast<float*>(buffer->data()), bytes / 4, -1000.0f, 1000.0f);
            }
            source = buffer->data();
        }
        errno = 0;
        if (TIFFWriteRawStrip(tif, 0, source, static_cast<tmsize_t>(bytes)) != static_cast<tmsize_t>(bytes))
            NotWritten();
        if (progress)
            for (int r = y; r < y + rows; ++r)
                progress->SetProgress(r * 100.0 / height);
    }
    errno = 0;
    if (!closer.Close())
        NotWritten();
    if (!file.Commit())
        WriteFailure(NotReplacedText(utf8Path, file.Error()), FileAccessError);
    return marked;
}

} // namespace qxapi
