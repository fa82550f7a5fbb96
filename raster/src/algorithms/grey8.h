// The one raster format of the histogram, binarisation and segmentation.
#pragma once

#include <lattix/raster_descriptor.h>

// One channel of 8 bits per sample, any encoding.
inline bool is_grey8(const raster_descriptor_t& d)
{
    return d.channels == 1 && d.bits_per_sample == 8;
}
