// Allocation failure on demand for the boundary tests.
//
// A test binary that links allocation_ceiling.cpp replaces the global
// allocation functions: a request above AllocationCeiling (far more than any
// test of these binaries needs) fails with std::bad_alloc, as it does on a
// machine without that much memory, and every other request is served by
// malloc. So the library's answer to allocation failure shows the same way in
// every build and on every machine; AddressSanitizer's own operator new ends
// the process instead of throwing.
#pragma once

#include <cstddef>

namespace boundary_test {

inline constexpr std::size_t AllocationCeiling = std::size_t{1} << 30;

// An address range of `bytes` that reads as zeros and costs no memory
// (private, read-only and never backed): pixel memory of a size no test
// machine has, for an image the library is expected to refuse or never read.
class ReservedMemory {
public:
    explicit ReservedMemory(std::size_t bytes);
    ~ReservedMemory();
    ReservedMemory(const ReservedMemory&) = delete;
    ReservedMemory& operator=(const ReservedMemory&) = delete;

    // Null when the system would not reserve the range.
    void* data() const { return data_; }

private:
    void* data_;
    std::size_t bytes_;
};

} // namespace boundary_test
