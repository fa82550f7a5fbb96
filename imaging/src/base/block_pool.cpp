#include "base/block_pool.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <list>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "base/config_keys.h"
#include "base/config_store.h"
#include "raster_core/packed_layout.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define QXAPI_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define QXAPI_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define QXAPI_POISON(p, n) ((void)(p), (void)(n))
#define QXAPI_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace qxapi {

namespace {

constexpr int DefaultCapMegabytes = 1024;

struct IdleBlock {
    unsigned char* block;
    std::size_t bytes; // class bytes
};

struct Pool {
    std::mutex mutex;
    std::list<IdleBlock> idle; // oldest first
    std::size_t idle_bytes = 0;
    // The cap as TakeBlock last read it: blocks come back while static
    // objects (the configuration among them) are destroyed.
    std::size_t cap = static_cast<std::size_t>(DefaultCapMegabytes) << 20;
};

// Never destroyed: images of other static registries give their blocks
// back during exit.
Pool& ThePool()
{
    static Pool* const pool = new Pool;
    return *pool;
}

std::size_t CapBytes()
{
    const int megabytes = GetConfigInt(config_keys::BlockPoolMegabytes, DefaultCapMegabytes);
    return megabytes > 0 ? static_cast<std::size_t>(megabytes) << 20 : 0;
}

void FreeBlock(unsigned char* block, std::size_t bytes) noexcept
{
    QXAPI_UNPOISON(block, bytes);
    ::operator delete(block);
}

void FreeAll(const std::vector<IdleBlock>& blocks) noexcept
{
    for (const IdleBlock& b : blocks)
        FreeBlock(b.block, b.bytes);
}

std::vector<IdleBlock> TakeAllIdle()
{
    Pool& pool = ThePool();
    std::lock_guard lock(pool.mutex);
    std::vector<IdleBlock> all(pool.idle.begin(), pool.idle.end());
    pool.idle.clear();
    pool.idle_bytes = 0;
    return all;
}

// Releases the image, then gives its block back.
struct PooledImageDeleter {
    unsigned char* block;
    std::size_t bytes;

    void operator()(image_t* image) const noexcept
    {
        delete image;
        GiveBlock(block, bytes);
    }
};

} // namespace

std::size_t BlockClassBytes(std::size_t bytes)
{
    if (bytes < MinPooledBytes)
        return bytes;
    // 4..7 times a power of two: the top three bits, rounded up.
    const int shift = std::bit_width(bytes) - 3;
    const std::size_t step = std::size_t{1} << shift;
    return (bytes + step - 1) / step * step;
}

unsigned char* TakeBlock(std::size_t bytes)
{
    const std::size_t size = BlockClassBytes(bytes);
    if (size >= MinPooledBytes) {
        const std::size_t cap = CapBytes();
        Pool& pool = ThePool();
        std::lock_guard lock(pool.mutex);
        pool.cap = cap;
        for (auto it = pool.idle.rbegin(); it != pool.idle.rend(); ++it) {
            if (it->bytes == size) {
                unsigned char* block = it->block;
                pool.idle_bytes -= size;
                pool.idle.erase(std::next(it).base());
                QXAPI_UNPOISON(block, size);
                return block;
            }
        }
    }
    try {
        return static_cast<unsigned char*>(::operator new(size));
    } catch (const std::bad_alloc&) {
        FreeAll(TakeAllIdle());
        return static_cast<unsigned char*>(::operator new(size));
    }
}

void GiveBlock(unsigned char* block, std::size_t bytes) noexcept
{
    const std::size_t size = BlockClassBytes(bytes);
    std::vector<IdleBlock> evicted;
    if (size >= MinPooledBytes) {
        Pool& pool = ThePool();
        std::lock_guard lock(pool.mutex);
        try {
            // Evict down to the cap (it may have been lowered), leaving room
            // for the block when it is kept.
            const bool keep = size <= pool.cap;
            while (pool.idle_bytes + (keep ? size : 0) > pool.cap && !pool.idle.empty()) {
                evicted.push_back(pool.idle.front());
                pool.idle_bytes -= pool.idle.front().bytes;
                pool.idle.pop_front();
            }
            if (keep) {
                pool.idle.push_back({block, size});
                pool.idle_bytes += size;
                QXAPI_POISON(block, size);
                block = nullptr;
            }
        } catch (const std::bad_alloc&) {
            // No list node: the block goes back to the system.
        }
    }
    if (block)
        FreeBlock(block, size);
    FreeAll(evicted);
}

void ReleaseIdleBlocks() noexcept
{
    try {
        FreeAll(TakeAllIdle());
    } catch (...) {
    }
}

std::size_t IdleBlockBytes() noexcept
{
    Pool& pool = ThePool();
    std::lock_guard lock(pool.mutex);
    return pool.idle_bytes;
}

std::shared_ptr<image_t> MakePooledImage(const raster_descriptor_t& d)
{
    const std::int64_t bytes = d.data ? -1 : packed_buffer_size(d);
    // image_t brings its own allocation operators; delete pairs with them.
    if (bytes < static_cast<std::int64_t>(MinPooledBytes))
        return std::shared_ptr<image_t>(new image_t(d));
    const auto n = static_cast<std::size_t>(bytes);
    unsigned char* block = TakeBlock(n);
    image_t* image = nullptr;
    try {
        image = new image_t(packed_descriptor(d, block));
    } catch (...) {
        GiveBlock(block, n);
        throw;
    }
    // On failure the deleter releases both.
    return std::shared_ptr<image_t>(image, PooledImageDeleter{block, n});
}

} // namespace qxapi
