// The image owner.
//
// An image_t either wraps the caller's pixel memory (constructed from a
// descriptor whose data pointer is set: nothing is copied, and the caller
// keeps the memory alive until the image is destroyed) or owns a packed
// buffer: interleaved samples, rows without padding.
#pragma once

#include <cstddef>

#include <lattix/export.h>
#include <lattix/raster_descriptor.h>

struct impl_image_t;

class image_t {
public:
    // An empty image: default descriptor, no memory.
    LATTIX_API image_t();

    // Wraps d's memory when d.data is set; otherwise allocates a packed,
    // uninitialised buffer of d's size and format.
    LATTIX_API explicit image_t(const raster_descriptor_t& d);

    // Always a packed deep copy: a copy of a wrapping image owns its pixels.
    LATTIX_API image_t(const image_t& other);

    image_t& operator=(const image_t&) = delete;

    // Frees owned pixel memory; borrowed memory is never freed.
    LATTIX_API ~image_t();

    // The image's descriptor; data points into the owned or wrapped memory.
    // Valid as long as the image lives.
    LATTIX_API const raster_descriptor_t& get_descriptor() const;

    // The raster library reads and writes no files: both return -1.
    LATTIX_API int load_image(const wchar_t* file_name);
    LATTIX_API int save_image(const wchar_t* file_name, const wchar_t* format) const;

    // Objects created with new by another module are freed by the heap that
    // allocated them.
    LATTIX_API static void* operator new(std::size_t size);
    LATTIX_API static void operator delete(void* p);

private:
    impl_image_t* impl_;
};
