// Sample reads of the averaging kernels: alignment-free loads of one sample.
#pragma once

#include <cstdint>
#include <cstring>

namespace qxapi {

template <typename T>
inline double LoadSample(const unsigned char* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return static_cast<double>(v);
}

} // namespace qxapi
