// Thresholding of a raster into 0 and the maximum level.
//
// binarisation_t thresholds a one-channel 8-bit raster, either with one
// threshold for the whole raster (mode 0) or with one threshold per tile
// derived from the tile's brightest sample (mode 1). Its settings are public
// fields a caller may change between construction and run. The operation
// keeps a pointer to the caller's descriptor: that record must outlive it.
// Tile operations cut at "at least" the threshold.
//
// simple_binarise_image thresholds the first channel of a raster of any of
// seven integer and float formats into a new 8-bit image, cutting at
// "greater than".
#pragma once

#include <cstddef>

#include <lattix/export.h>
#include <lattix/image.h>
#include <lattix/raster_descriptor.h>

// An operation that can be run and cancelled.
class operation_t {
public:
    virtual int run() = 0;
    virtual bool cancel() = 0;
    virtual ~operation_t() = default;
};

class impl_binarisation_t;

class LATTIX_API binarisation_t : public operation_t {
public:
    // mode 0, tile_size (128, 128), factor 0.5. Works in the source raster
    // itself when in_place, otherwise into a result image of its own.
    binarisation_t(const raster_descriptor_t& source, bool in_place);

    // A deep copy of the settings, the implementation and the result image.
    binarisation_t(const binarisation_t& other);
    binarisation_t& operator=(const binarisation_t&) = delete;

    ~binarisation_t() override;

    // 0 done. -1: the source is not one channel of 8 bits per sample or has
    // no pixel memory, mode is 2 (not available), factor is not finite, or a
    // tile size below 1 in a mode other than 0; nothing is allocated or
    // written then. -2: the raster is empty or smaller than one tile.
    int run() override;

    // A running binarisation cannot be cancelled: always false.
    bool cancel() override;

    // The result of the last run that did not work in place; null before the
    // first run and for an operation in place. Owned by the operation, valid
    // until the next run or its destruction.
    const image_t* get_result_image() const;

    static void* operator new(std::size_t size);
    static void operator delete(void* p);

    // 0 simple (one threshold), 1 tile maximum, 2 background tracking (not
    // available); any other value lays out the tiles and runs no tile
    // operation (the result image stays zero).
    int mode;
    // Tile width and height for every mode but 0.
    libutil::vector2t_t<int> tile_size;
    // Relative threshold: a fraction of the maximum level.
    double factor;

private:
    friend class impl_binarisation_t;
    impl_binarisation_t* impl;
};

class LATTIX_API impl_binarisation_t : public operation_t {
public:
    // result_image null, working_factor the owner's factor.
    impl_binarisation_t(binarisation_t& owner, const raster_descriptor_t& source, bool in_place);

    // Copies the owner, the source and the factors; the result image is
    // copied, not shared.
    impl_binarisation_t(const impl_binarisation_t& other);
    impl_binarisation_t& operator=(const impl_binarisation_t&) = delete;

    ~impl_binarisation_t() override;

    int run() override;
    bool cancel() override;
    const image_t* get_result_image() const;

protected:
    // The tile operations: source and destination tiles of one size, each
    // one channel of 8 bits per sample with pixel memory, else -1. Each
    // destination pixel becomes 255 when the source pixel is at least the
    // threshold 255 x working_factor (truncated, saturated to the int range),
    // else 0; a working_factor that is not finite is refused (-1).

    // Thresholds at working_factor.
    int binarise_tile_simple(const raster_descriptor_t& source, const raster_descriptor_t& destination);

    // working_factor = (tile maximum x the owner's factor) / 255, then simple.
    int binarise_tile_minmax(const raster_descriptor_t& source, const raster_descriptor_t& destination);

    // Cuts midway between the most frequent level at or below the tile's
    // average and the most frequent level at or above it; -1 for a tile
    // without pixels. run does not use it.
    int binarise_tile_histogram(const raster_descriptor_t& source, const raster_descriptor_t& destination);

    // Background tracking is not available: always -1.
    int binarise_bgtrack(const raster_descriptor_t& source, const raster_descriptor_t& destination);

    binarisation_t* owner;
    const raster_descriptor_t* source_raster;
    image_t* result_image;
    bool in_place;
    double working_factor;

private:
    friend class binarisation_t;
};

// A new packed one-channel 8-bit image: 255 where the first sample of the
// source pixel is greater than the threshold (compared in the sample type;
// a NaN float sample gives 255), else 0. Unsigned and signed 8, 16 and 32
// bits: the threshold is truncated toward zero and wraps to the sample type
// (through a 64-bit integer, saturated first); 32-bit float: rounded to
// single precision. Null for any other format, a source without pixel memory
// or a threshold that is not finite. The flag has no effect. The caller
// deletes the image.
LATTIX_API image_t* simple_binarise_image(const raster_descriptor_t& source, double threshold, bool flag);
