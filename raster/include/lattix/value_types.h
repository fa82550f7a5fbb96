// Small value types of the raster library's interface.
#pragma once

#include <lattix/export.h>

namespace libutil {

// A 2-D position or size: x then y.
template <typename T>
struct vector2t_t {
    T x;
    T y;
};

// A rectangle with both corners inclusive: a one-pixel rectangle has
// x0 == x1 and y0 == y1.
template <typename T>
struct rectt_t {
    T x0;
    T y0;
    T x1;
    T y1;
};

} // namespace libutil

// Three bytes red, green, blue. Drawn as the colour value r | g << 8 | b << 16.
struct rgb8_t {
    unsigned char r;
    unsigned char g;
    unsigned char b;

    LATTIX_API rgb8_t();
    LATTIX_API rgb8_t(unsigned char red, unsigned char green, unsigned char blue);
    rgb8_t(const rgb8_t&) = default;
    LATTIX_API rgb8_t& operator=(const rgb8_t& other);
};
