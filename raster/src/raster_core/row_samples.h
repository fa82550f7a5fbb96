// Rows of one channel's samples gathered into, and scattered from, a
// contiguous buffer: n samples of type T, `step` bytes apart (pixel_pitch /
// 8). With T = unsigned char these are the first bytes of the pixels.
#pragma once

#include <cstddef>
#include <cstring>

template <typename T>
void load_row(const unsigned char* row, std::ptrdiff_t step, T* samples, int n)
{
    if (step == static_cast<std::ptrdiff_t>(sizeof(T))) {
        std::memcpy(samples, row, static_cast<std::size_t>(n) * sizeof(T));
        return;
    }
    for (int k = 0; k < n; ++k)
        std::memcpy(samples + k, row + k * step, sizeof(T));
}

template <typename T>
void store_row(const T* samples, unsigned char* row, std::ptrdiff_t step, int n)
{
    if (step == static_cast<std::ptrdiff_t>(sizeof(T))) {
        std::memcpy(row, samples, static_cast<std::size_t>(n) * sizeof(T));
        return;
    }
    for (int k = 0; k < n; ++k)
        std::memcpy(row + k * step, samples + k, sizeof(T));
}
