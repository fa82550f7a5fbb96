// The vtable slot of a virtual operation, for tests that guard the slot
// order of the private interfaces the host program calls.
#pragma once

#include <cstddef>
#include <cstring>

namespace vtable_slot {

// Itanium C++ ABI: a pointer to a virtual member function holds 1 + the
// slot's byte offset in the vtable, followed by the this-adjustment.
template <typename F>
std::ptrdiff_t Slot(F operation)
{
    struct {
        std::ptrdiff_t ptr, adj;
    } bits;
    static_assert(sizeof(operation) == sizeof(bits));
    std::memcpy(&bits, &operation, sizeof bits);
    return (bits.ptr - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

} // namespace vtable_slot
