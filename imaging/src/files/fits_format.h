// FITS files of the store: what the reader (fits_read.cpp) and the writer
// (fits_write.cpp) share. The header cards in fits_header.cpp, the moves of
// samples between the file's planes and interleaved rows in
// fits_planes.cpp, the checks and failures in fits_checks.cpp.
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
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <fitsio.h>

#include <lattix/raster_descriptor.h>
#include <qxapi/IProgressReceiver.h>

#include "files/image_file_support.h"

namespace qxapi::fits {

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

inline bool WriteAt(int fd, const unsigned char* data, std::size_t n, std::uint64_t offset)
{
    return WholeAt(::pwrite, fd, data, n, offset);
}

// n x 100 / total to the receiver, when there is one.
inline void Report(IProgressReceiver* progress, std::int64_t n, std::int64_t total)
{
    if (progress)
        progress->SetProgress(static_cast<double>(n) * 100.0 / static_cast<double>(total));
}

// ---- checks and failures (fits_checks.cpp) ----

// Each failure throws qxapi::Exception with the text, its origin the
// calling source file and line ("src\fits_read", as QXAPI_THROW names it).
[[noreturn]] void Fail(const std::string& text, const char* file = __builtin_FILE(), int line = __builtin_LINE());

// "Unsupported FITS format".
[[noreturn]] void Unsupported(const char* file = __builtin_FILE(), int line = __builtin_LINE());

// A status of CFITSIO other than 0 ends the read with "FITS error: <status>".
void CheckRead(int status, const char* file = __builtin_FILE(), int line = __builtin_LINE());

// A status of CFITSIO other than 0 ends the write with "FITS error <status>.".
void CheckWrite(int status, const char* file = __builtin_FILE(), int line = __builtin_LINE());

// Refuses a file that ends before the data unit its header declares, so no
// image is sized from a header alone and no pixels are read shifted: data
// cut short is unsupported, a last record cut short is the read error the
// FITS library reports for it.
void CheckDataUnit(const std::string& path, std::uint64_t dataStart, std::uint64_t dataBytes);

// ---- header cards (fits_header.cpp) ----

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
std::optional<FITSLayout> WriteLayoutOf(const raster_descriptor_t& image);

// The data type in which the samples of a BITPIX and encoding are read.
int ReadDatatypeOf(int bitpix, int encoding);

// Without ENCODING: unsigned for 8 and 16 bits, float for -32; 32-bit
// integers are signed unless BZERO marks them unsigned.
int DefaultEncoding(fitsfile* f, int bitpix);

// Without CHANNELORG, by the number of planes.
std::uint32_t DefaultChannelOrg(long planes);

// The offset types: unsigned 16 and 32 bits, signed 8 bits.
bool IsOffsetType(int datatype);

// True when reading `datatype` through CFITSIO only swaps the bytes (and
// flips the sign bit of an offset type): no scaling, no other zero, no
// undefined-value card.
bool PlainData(fitsfile* f, int datatype);

constexpr std::size_t FITSRecordBytes = 2880;

// Bytes padded to whole records, as a header or data unit fills the file.
std::uint64_t WholeRecords(std::uint64_t bytes);

// The offset of the data unit in the file.
std::uint64_t DataStart(fitsfile* f);

// The header CFITSIO writes for the image, its last record padded with
// blanks, built in memory.
std::string HeaderOf(const raster_descriptor_t& image, int bitpix);

// ---- samples between the file's planes and interleaved rows (fits_planes.cpp) ----

// The copies of a sample width, with the sign flip of an offset type:
// rows [first, first + rows) of the image and the planar strip buffer
// (plane c at c x planeSamples, rows of `width` samples in the file's form).
struct StripCopies {
    void (*join)(const raster_descriptor_t&, int, int, const unsigned char*, std::size_t);
    void (*split)(const raster_descriptor_t&, int, int, unsigned char*, std::size_t);
};

// The copies between the file's form and memory (bits 8, 16 or 32), or,
// without `fileForm`, plain copies of the samples CFITSIO moves.
StripCopies CopiesFor(int bits, bool fileForm, bool offset);

// Rows of a strip: about StripBytes for all planes, at least one row, at
// most a block. Few large reads and writes: every system call costs far
// more than the copy through a buffer that outgrows the second-level cache.
constexpr std::size_t StripBytes = std::size_t{16} << 20;
int StripRows(int blockRows, const raster_descriptor_t& d);

// Samples from the start of one plane of a strip buffer to the next: the
// strip's rows and 192 bytes more. Planes a multiple of 4 KiB apart put
// every plane's samples of a block in the same sets of the first-level
// cache, where the planes' loads and stores evict one another.
std::size_t PlaneStride(int stripRows, const raster_descriptor_t& d);

} // namespace qxapi::fits
