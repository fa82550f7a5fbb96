// FITS files: LoadFITSImage and SaveFITSImage (CFITSIO).
//
// One primary image, NAXIS 2 (one channel) or 3; channel k is plane k + 1.
// Beside the library's own cards the header holds ENCODING, CHANNELORG and
// two XRESOLUTION cards (horizontal, then vertical resolution: the second
// card keeps the keyword of the first, as stored files have it).
// Data moves in blocks of FITSBlockRows rows, progress reported per block
// and plane. A writer goes plane by plane in file order, one block of one
// plane at a time through a one-plane buffer: CFITSIO pads with fill
// records whenever a write lands beyond the end of the file, so writes that
// hop between planes would write the file twice. A reader goes strip by
// strip, a few rows of every plane at a time, and joins the planes into
// interleaved rows while those are in cache.
#include "files/image_files.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fitsio.h>

#include <qxapi/qxapi_exception.h>

#include "files/image_file_support.h"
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

// Rows [first, first + rows) of the image and the planar strip buffer
// (plane c at c x planeSamples, rows of `width` samples) of samples T.
// Images with packed, aligned rows take typed loops, one plane at a time
// over a row held in cache; others go sample by sample through the pitches.
template <typename T>
bool TypedRows(const raster_descriptor_t& image)
{
    return is_packed(image) && reinterpret_cast<std::uintptr_t>(image.data) % alignof(T) == 0 &&
           (image.line_pitch / 8) % static_cast<std::int32_t>(sizeof(T)) == 0;
}

template <typename T>
void PlanesToImage(const raster_descriptor_t& image, int first, int rows, const unsigned char* planes,
                   std::size_t planeSamples)
{
    const int width = image.size.x, channels = image.channels;
    const T* const source = reinterpret_cast<const T*>(planes);
    if (TypedRows<T>(image)) {
        for (int r = 0; r < rows; ++r) {
            T* const row = reinterpret_cast<T*>(get_sl_pointer(image, first + r));
            for (int c = 0; c < channels; ++c) {
                const T* const plane = source + c * planeSamples + static_cast<std::size_t>(r) * width;
                for (int x = 0; x < width; ++x)
                    row[static_cast<std::size_t>(x) * channels + c] = plane[x];
            }
        }
        return;
    }
    const std::ptrdiff_t pixel = image.pixel_pitch / 8, channel = image.channel_pitch / 8;
    for (int r = 0; r < rows; ++r) {
        unsigned char* const row = get_sl_pointer(image, first + r);
        for (int c = 0; c < channels; ++c) {
            const T* const plane = source + c * planeSamples + static_cast<std::size_t>(r) * width;
            for (int x = 0; x < width; ++x)
                std::memcpy(row + x * pixel + c * channel, plane + x, sizeof(T));
        }
    }
}

// Channel c of rows [first, first + rows) of the image into `plane`
// (rows of `width` samples T).
template <typename T>
void ChannelToPlane(const raster_descriptor_t& image, int c, int first, int rows, unsigned char* plane)
{
    const int width = image.size.x, channels = image.channels;
    T* const target = reinterpret_cast<T*>(plane);
    if (TypedRows<T>(image)) {
        for (int r = 0; r < rows; ++r) {
            const T* const row = reinterpret_cast<const T*>(get_sl_pointer(image, first + r)) + c;
            T* const out = target + static_cast<std::size_t>(r) * width;
            for (int x = 0; x < width; ++x)
                out[x] = row[static_cast<std::size_t>(x) * channels];
        }
        return;
    }
    const std::ptrdiff_t pixel = image.pixel_pitch / 8, channel = image.channel_pitch / 8;
    for (int r = 0; r < rows; ++r) {
        const unsigned char* const row = get_sl_pointer(image, first + r) + c * channel;
        T* const out = target + static_cast<std::size_t>(r) * width;
        for (int x = 0; x < width; ++x)
            std::memcpy(out + x, row + x * pixel, sizeof(T));
    }
}

using PlanesToImageCopy = void (*)(const raster_descriptor_t&, int, int, const unsigned char*, std::size_t);
using ChannelToPlaneCopy = void (*)(const raster_descriptor_t&, int, int, int, unsigned char*);

// The sample width's copies, chosen once per file.
PlanesToImageCopy PlanesToImageFor(int bits)
{
    switch (bits) {
    case 8: return &PlanesToImage<std::uint8_t>;
    case 16: return &PlanesToImage<std::uint16_t>;
    default: return &PlanesToImage<std::uint32_t>;
    }
}

ChannelToPlaneCopy ChannelToPlaneFor(int bits)
{
    switch (bits) {
    case 8: return &ChannelToPlane<std::uint8_t>;
    case 16: return &ChannelToPlane<std::uint16_t>;
    default: return &ChannelToPlane<std::uint32_t>;
    }
}

// Rows of a reader's strip: about StripBytes for all planes, at least one
// row, at most a block.
constexpr std::size_t StripBytes = std::size_t{2} << 20;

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

// True when the file holds the data its header declares (the padding of
// the last record aside), so no image is sized from a header alone.
bool HoldsDeclaredData(fitsfile* f, const std::string& path, std::uint64_t dataBytes)
{
    int status = 0;
    LONGLONG headerStart = 0, dataStart = 0, dataEnd = 0;
    fits_get_hduaddrll(f, &headerStart, &dataStart, &dataEnd, &status);
    CheckRead(status);
    std::error_code error;
    const std::uintmax_t fileBytes = std::filesystem::file_size(path, error);
    return !error && dataStart >= 0 && static_cast<std::uint64_t>(dataStart) <= fileBytes &&
           dataBytes <= fileBytes - static_cast<std::uint64_t>(dataStart);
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
    if (!HoldsDeclaredData(f, utf8Path, dataBytes))
        Unsupported();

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
    std::vector<unsigned char> buffer;
    unsigned handle = 0;
    try {
        buffer.resize(planeSamples * d.channels * bytes);
        handle = store.AddImage(d);
    } catch (const std::bad_alloc&) {
        Unsupported();
    }
    RegisteredImage pending(handle);
    const raster_descriptor_t& image = store.GetDescriptor(handle);

    // Rows are counted in 64 bits: a block's end can pass 2^31 - 1.
    const int blocks = FITSBlockCount(d.size.y);
    const std::int64_t steps = static_cast<std::int64_t>(blocks) * d.channels;
    const PlanesToImageCopy copy = PlanesToImageFor(bits);
    std::uint64_t zero = 0; // undefined pixels read as 0
    std::int64_t n = 0;
    for (int block = 0; block < blocks; ++block) {
        const std::int64_t end = std::min<std::int64_t>(d.size.y, (block + std::int64_t{1}) * blockRows);
        for (std::int64_t first = static_cast<std::int64_t>(block) * blockRows; first < end; first += stripRows) {
            const int rows = static_cast<int>(std::min<std::int64_t>(stripRows, end - first));
            for (int p = 0; p < d.channels; ++p) {
                long pixel[3] = {1, static_cast<long>(first + 1), p + 1L};
                int anyNull = 0;
                fits_read_pix(f, datatype, pixel, static_cast<LONGLONG>(rows) * d.size.x, &zero,
                              buffer.data() + p * planeSamples * bytes, &anyNull, &status);
                CheckRead(status);
            }
            copy(image, static_cast<int>(first), rows, buffer.data(), planeSamples);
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

    ReplacementFile replacement(utf8Path);
    int status = replacement.Created() ? 0 : FILE_NOT_CREATED;
    fitsfile* created = nullptr;
    if (status == 0) {
        replacement.Vacate();
        fits_create_diskfile(&created, replacement.TemporaryPath().c_str(), &status);
    }
    if (status != 0)
        QXAPI_THROW("can't open file for writing: " + utf8Path + " (FITS status: " + std::to_string(status) + ")");
    FITSFile file(created);
    fitsfile* const f = file.get();

    const int width = image.size.x, height = image.size.y, channels = image.channels;
    long axes[3] = {width, height, channels};
    fits_create_img(f, layout->bitpix, channels == 1 ? 2 : 3, axes, &status);
    int encoding = static_cast<int>(image.sample_encoding);
    long channelOrg = image.channel_org;
    double xResolution = image.resolution.x, yResolution = image.resolution.y;
    fits_write_key(f, TINT, "ENCODING", &encoding, "sample encoding", &status);
    fits_write_key(f, TLONG, "CHANNELORG", &channelOrg, "channel organisation", &status);
    fits_write_key(f, TDOUBLE, "XRESOLUTION", &xResolution, "XRESOLUTION", &status);
    fits_write_key(f, TDOUBLE, "XRESOLUTION", &yResolution, "YRESOLUTION", &status);
    CheckWrite(status);

    const int bytes = image.bits_per_sample / 8;
    const int blockRows = FITSBlockRows(height);
    const int blocks = FITSBlockCount(height);
    const std::int64_t steps = static_cast<std::int64_t>(blocks) * channels;
    std::vector<unsigned char> plane(static_cast<std::size_t>(blockRows) * width * bytes);
    const ChannelToPlaneCopy copy = ChannelToPlaneFor(image.bits_per_sample);
    std::int64_t n = 0;
    for (int c = 0; c < channels; ++c) {
        for (int block = 0; block < blocks; ++block) {
            const int first = block * blockRows; // below height
            const int rows = std::min(blockRows, height - first);
            copy(image, c, first, rows, plane.data());
            long pixel[3] = {1, first + 1L, c + 1L};
            fits_write_pix(f, layout->datatype, pixel, static_cast<LONGLONG>(rows) * width, plane.data(), &status);
            CheckWrite(status);
            Report(progress, n++, steps);
        }
    }
    if (progress)
        progress->SetProgress(100.0);
    CheckWrite(file.Close());
    if (!replacement.Commit()) {
        LogLine("FITS: can't overwrite file. Locked?\n");
        QXAPI_THROW("can't overwrite file: " + utf8Path + "\n(Is the file still open?)");
    }
}

} // namespace qxapi
