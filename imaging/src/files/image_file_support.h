// Shared steps of the image readers and writers: size limits, memory for
// an image read, row gathering, whole transfers at an offset and the
// reasons of a file that cannot be written.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>

#include <lattix/raster_descriptor.h>

namespace qxapi {

// True when a packed image of this size fits the descriptor (width, height
// and channels at least 1, 8, 16 or 32 bits, a row pitch within 32 bits)
// and MaxImageBytes.
bool ReadableImageSize(std::int64_t width, std::int64_t height, std::int64_t channels, int bits);

// A reader's answer to memory that cannot be had for the image it reads (a
// header that passed every check): IImageManager::Exception 9 (as the
// exports answer allocation failure for a size the caller asked for)
// "not enough memory: the image needs <ByteSizeText>", from "imgio:<reader>".
[[noreturn]] void NoMemoryForImage(const raster_descriptor_t& image, const char* reader);

// True when the image has memory, a size of at least one sample, samples
// of 8, 16, 32 or 64 bits and packed rows that fit a 32-bit pitch (as every
// image the readers accept), so its rows can be gathered.
bool WritableImage(const raster_descriptor_t& image);

// Bytes of one packed row: width x channels x bits / 8.
std::size_t PackedRowBytes(const raster_descriptor_t& image);

// Copies row y into `row` as packed interleaved samples, whatever the
// image's pitches. The image must be WritableImage.
void GatherRow(const raster_descriptor_t& image, int y, unsigned char* row);

// n bytes at `offset` of the file through `move` (::pread or ::pwrite),
// again after an interruption or a short transfer. False when a call moves
// nothing, errno then set (0 when the system reported no error).
template <typename Byte, typename Move>
bool WholeAt(Move move, int fd, Byte* data, std::size_t n, std::uint64_t offset)
{
    errno = 0;
    while (n > 0) {
        const ssize_t moved = move(fd, data, n, static_cast<off_t>(offset));
        if (moved < 0 && errno == EINTR)
            continue;
        if (moved <= 0)
            return false;
        data += moved;
        n -= static_cast<std::size_t>(moved);
        offset += static_cast<std::uint64_t>(moved);
    }
    return true;
}

inline bool ReadAt(int fd, unsigned char* data, std::size_t n, std::uint64_t offset)
{
    return WholeAt(::pread, fd, data, n, offset);
}

// The reason a failed system call left in errno; EIO when it left none.
std::error_code LastSystemError();

// The system's reason of a file that cannot be written or put in place,
// and below it the likely cause where the code tells one: "(Is the file
// still open?)" for a busy target, "(The folder cannot be written, or the
// file is read-only.)" for a refused one.
std::string ReasonText(std::error_code reason);

// True for the reasons of a busy target.
bool TargetBusy(std::error_code reason);

// The failure of a finished file that cannot take the target's place:
// "can't overwrite file: <path>" and a line with ReasonText.
std::string NotReplacedText(const std::string& utf8Path, std::error_code reason);

} // namespace qxapi
