// Recently freed large pixel blocks, kept for the next image of a similar
// size instead of being returned to the system and faulted in again.
//
// Blocks of at least MinPooledBytes are rounded up to a size class (four
// classes per doubling) and handed out from the idle blocks of that class,
// the most recently returned first. Idle blocks stay below the byte cap of
// "blockpool_mb" (megabytes, default 1024, 0 keeps none; read as blocks
// are taken), the oldest going back to the system first. QVEX_DeInitialize returns every idle
// block. Under AddressSanitizer idle blocks are poisoned, so a block used
// after it was given back is reported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <lattix/image.h>
#include <lattix/raster_descriptor.h>

namespace qxapi {

inline constexpr std::size_t MinPooledBytes = std::size_t{1} << 20;

// The bytes a block of `bytes` takes: `bytes` below MinPooledBytes, else
// the smallest class m x 2^k (m = 4..7) that holds them.
std::size_t BlockClassBytes(std::size_t bytes);

// A block of at least `bytes`; throws std::bad_alloc (after returning the
// idle blocks and trying once more).
unsigned char* TakeBlock(std::size_t bytes);

// Gives back a block of TakeBlock(bytes).
void GiveBlock(unsigned char* block, std::size_t bytes) noexcept;

// A work buffer of at least `bytes` (MinPooledBytes at least, so that it is
// pooled) kept between calls, so repeated work reuses pages already faulted
// in. Throws std::bad_alloc.
class PooledBuffer {
public:
    explicit PooledBuffer(std::size_t bytes)
        : bytes_(bytes < MinPooledBytes ? MinPooledBytes : bytes), data_(TakeBlock(bytes_))
    {
    }
    ~PooledBuffer() { GiveBlock(data_, bytes_); }
    PooledBuffer(const PooledBuffer&) = delete;
    PooledBuffer& operator=(const PooledBuffer&) = delete;

    unsigned char* data() const { return data_; }

private:
    std::size_t bytes_;
    unsigned char* data_;
};

// Returns every idle block to the system.
void ReleaseIdleBlocks() noexcept;

// Bytes held in idle blocks.
std::size_t IdleBlockBytes() noexcept;

// image_t(d) with its pixels in a pooled block when d has no memory of its
// own and a packed buffer of at least MinPooledBytes; the block goes back
// to the pool with the image.
std::shared_ptr<image_t> MakePooledImage(const raster_descriptor_t& d);

} // namespace qxapi
