// Regions of zero pixels in a binarised raster.
//
// segmentation_t labels the 4-connected regions of pixels whose first byte
// is 0 in a one-channel 8-bit raster (neighbours above, below, left and
// right; never diagonal) and lists each region's barycentre, bounding box
// and pixel count in the order in which a row-major scan meets the region's
// first pixel. The scan sets every region pixel to 255: run in place, it
// leaves no zero pixel in the caller's raster.
#pragma once

#include <vector>

#include <lattix/export.h>
#include <lattix/raster_descriptor.h>

// One region.
struct seg_element_t {
    double bary_center_x; // mean column of the region's pixels
    double bary_center_y; // mean row
    double min_x;         // inclusive bounding box in columns and rows
    double min_y;
    double max_x;
    double max_y;
    double count; // number of pixels

    // All seven 0.
    LATTIX_API seg_element_t();
    seg_element_t(const seg_element_t&) = default;
    LATTIX_API seg_element_t& operator=(const seg_element_t& other);

    // The barycentre truncated toward zero (saturated at the int range, NaN
    // gives 0).
    LATTIX_API libutil::vector2t_t<int> get_bary_center_i() const;
};

class segmentation_t {
public:
    // An empty region list.
    LATTIX_API segmentation_t();

    // An empty list, then run(source, threshold, binarised, on_copy); its
    // result is not reported.
    LATTIX_API segmentation_t(const raster_descriptor_t& source, double threshold, bool binarised, bool on_copy);

    segmentation_t(const segmentation_t&) = delete;
    segmentation_t& operator=(const segmentation_t&) = delete;

    LATTIX_API ~segmentation_t();

    // Replaces the region list and returns 0, or returns -1 and keeps it.
    // When binarised is false the raster is first binarised (mode 0,
    // "at least" 255 x |threshold|; see binarisation_t). With on_copy the
    // caller's raster is left unchanged: the work runs on a packed copy (the
    // binarisation's result image, smoothed with three fast_gauss passes
    // before the scan; or, for a binarised raster, a plain copy); otherwise
    // the raster itself is binarised and scanned.
    // -1: the raster is not one channel of 8 bits per sample (any encoding),
    // or the binarisation failed (no pixel memory, a threshold that is not
    // finite, an empty raster). A binarised raster without pixel memory gives
    // 0 and an empty list.
    LATTIX_API int run(const raster_descriptor_t& source, double threshold, bool binarised, bool on_copy);

    // Number of regions in the list.
    LATTIX_API int get_result_size() const;

    // The region at the index; null when the index is negative or not below
    // the size. Valid until the next run or the destruction.
    LATTIX_API const seg_element_t* operator[](int index) const;

private:
    std::vector<seg_element_t>* elements;
};
