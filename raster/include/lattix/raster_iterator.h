// A position iterator over a raster.
//
// The iterator refers to the caller's descriptor, which must outlive it.
#pragma once

#include <cstdint>

#include <lattix/export.h>
#include <lattix/raster_descriptor.h>

struct impl_raster_iterator_t;
class raster_iterator_t;

// The per-channel element operator[] returns.
struct subpixel_t {
    std::uint64_t reserved = 0;
    raster_iterator_t* iterator = nullptr;
};

class raster_iterator_t {
public:
    // Goes to (0, 0).
    LATTIX_API explicit raster_iterator_t(const raster_descriptor_t& d);
    LATTIX_API ~raster_iterator_t();

    raster_iterator_t(const raster_iterator_t&) = delete;
    raster_iterator_t& operator=(const raster_iterator_t&) = delete;

    // Moves to p with x clamped to 0..width and y to 0..height. A position
    // equal to the width or height is an end position whose scan line must
    // not be read. Returns 0.
    LATTIX_API int go_to(const libutil::vector2t_t<int>& p);
    LATTIX_API const libutil::vector2t_t<int>& get_position() const;

    // The element of a channel; an index beyond the last gives the last.
    LATTIX_API subpixel_t& operator[](unsigned channel);

    // Steps are not implemented: each returns 0 and keeps the position.
    LATTIX_API int up();
    LATTIX_API int down();
    LATTIX_API int left();
    LATTIX_API int right();

private:
    std::uint64_t reserved0_ = 0;
    std::uint64_t reserved1_ = 0;
    impl_raster_iterator_t* impl_;
};
