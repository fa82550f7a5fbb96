// Sample access through byte addresses: raster pitches may put a sample at
// any byte, so strided kernels load and store through memcpy, and
// contiguous fast paths run only on aligned rows.
#pragma once

#include <cstdint>
#include <cstring>

namespace qxapi {

template <typename T>
T LoadSample(const unsigned char* at)
{
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

template <typename T>
void StoreSample(unsigned char* at, T v)
{
    std::memcpy(at, &v, sizeof v);
}

template <typename T>
bool IsAlignedFor(const unsigned char* at)
{
    return reinterpret_cast<std::uintptr_t>(at) % alignof(T) == 0;
}

} // namespace qxapi
