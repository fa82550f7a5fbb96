// Shared helpers of the image-processing tests.
#pragma once

#include <cstddef>
#include <cstring>

#include <lattix/raster_descriptor.h>

#include "processing/image_processing.h"
#include "store/image_store.h"
#include "test_support/raster_fixture.h"

namespace processing_tests {

// Processing and ImageCount only forward to the qxapi singletons; ImageCount sizes the handle list
// the image manager reports, so tests can compare counts before and after a call.
inline IImageProcessing& Processing()
{
    return qxapi::ImageProcessing();
}

inline std::size_t ImageCount()
{
    return qxapi::ImageManager().GetHandles().size();
}

// Put and Get move raw bytes with memcpy, so T must have exactly the sample size of the raster.
template <typename T>
void Put(const test_support::test_raster& r, int x, int y, int c, T v)
{
    std::memcpy(r.at(x, y, c), &v, sizeof v);
}

template <typename T>
T Get(const raster_descriptor_t& d, int x, int y, int c)
{
    T v;
    std::memcpy(&v, access_sample_at(d, static_cast<unsigned>(x), static_cast<unsigned>(y), c), sizeof v);
    return v;
}

} // namespace processing_tests
