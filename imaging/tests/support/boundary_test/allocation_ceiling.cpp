/*
 * Replaces every global operator new and delete form without an alignment with malloc and free,
 * failing requests above AllocationCeiling with std::bad_alloc, and implements ReservedMemory over
 * an anonymous read-only mapping. The throwing forms call Allocate and the nothrow forms call
 * AllocateOrNull, which turns bad_alloc into null. Every replaced delete calls free, which matches
 * because every replaced new gets its memory from malloc; the aligned forms stay as the
 * implementation provides them.
 */
#include "boundary_test/allocation_ceiling.h"

#include <cstdlib>
#include <new>

#include <sys/mman.h>

namespace {

void* Allocate(std::size_t bytes)
{
    // The ceiling is checked before malloc, so an oversized request fails the same way on every
    // machine.
    if (bytes > boundary_test::AllocationCeiling)
        throw std::bad_alloc();
    // A zero-byte request asks malloc for 1 byte, so new(0) still returns a distinct non-null
    // pointer.
    if (void* p = std::malloc(bytes != 0 ? bytes : 1))
        return p;
    throw std::bad_alloc();
}

void* AllocateOrNull(std::size_t bytes) noexcept
{
    try {
        return Allocate(bytes);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace

// Every form that allocates or frees without an alignment: the scalar and
// array forms, with and without size and nothrow.
void* operator new(std::size_t bytes)
{
    return Allocate(bytes);
}

void* operator new[](std::size_t bytes)
{
    return Allocate(bytes);
}

void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept
{
    return AllocateOrNull(bytes);
}

void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept
{
    return AllocateOrNull(bytes);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

namespace boundary_test {

ReservedMemory::ReservedMemory(std::size_t bytes) : data_(nullptr), bytes_(bytes)
{
    // Read-only, private and MAP_NORESERVE: no memory or swap is reserved, and pages read as
    // zeros. On failure data_ stays null.
    void* p = mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p != MAP_FAILED)
        data_ = p;
}

ReservedMemory::~ReservedMemory()
{
    // Unmaps only a mapping that succeeded, with the length it was created with.
    if (data_)
        munmap(data_, bytes_);
}

} // namespace boundary_test
