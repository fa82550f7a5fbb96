// In-place kernels of the chart calibration and the smoothing: Sobel
// gradient, simple binarisation and a 5 x 5 binomial smoothing with running
// sums. Each works on the first sample of every pixel (the descriptor's
// pixel and line pitches) of 8-bit unsigned, 16-bit unsigned or 32-bit
// float samples; the dispatchers refuse any other format with
// qxapi::Exception "<operation>: unsupported raster format" (origin
// "src\rig5", lines 542, 562, 582).
#pragma once

#include <cstdint>
#include <cstring>

#include <lattix/raster_descriptor.h>

namespace qxapi {

// View of the first sample of every pixel of a raster. Samples may sit at
// any byte (padded layouts): Load and Store copy bytes; Row is for rasters
// that are Packed.
template <typename T>
struct SampleView {
    unsigned char* data;
    std::ptrdiff_t pixelStep; // bytes
    std::ptrdiff_t lineStep;  // bytes
    int width;
    int height;

    unsigned char* Address(int x, int y) const { return data + y * lineStep + x * pixelStep; }
    T Load(int x, int y) const
    {
        T value;
        std::memcpy(&value, Address(x, y), sizeof(T));
        return value;
    }
    void Store(int x, int y, T value) const { std::memcpy(Address(x, y), &value, sizeof(T)); }

    // Adjacent, aligned samples in every row.
    bool Packed() const
    {
        return pixelStep == static_cast<std::ptrdiff_t>(sizeof(T)) &&
               reinterpret_cast<std::uintptr_t>(data) % alignof(T) == 0 && lineStep % alignof(T) == 0;
    }
    T* Row(int y) const { return reinterpret_cast<T*>(data + y * lineStep); }
};

// |gx| + |gy| of the 3 x 3 Sobel operator from a packed copy, saturated to
// the sample range (integers truncated); the outermost rows and columns
// keep their values, as does an image narrower or lower than 3 pixels.
void SobelKernel(const raster_descriptor_t& d);
void SobelKernel16(const raster_descriptor_t& d);
void SobelFloatKernel(const raster_descriptor_t& d);

// Every sample above the threshold becomes 255, every other 0. The integer
// kernels compare with the low 8 (16) bits of the threshold.
void BinarizeKernel(const raster_descriptor_t& d, int threshold);
void BinarizeKernel16(const raster_descriptor_t& d, int threshold);
void BinarizeFloatKernel(const raster_descriptor_t& d, float threshold);

// `iterations` passes of the 1-4-6-4-1 binomial in both directions, the sum
// written two rows and two columns up and left of its newest sample:
// (sum + 128) / 256 for integers, sum / 256 for float. The running sums
// start at row 2, column 2 of each pass and carry on from one row into the
// next, so rows 0 to 3 are partial sums and the first columns of a row see
// the end of the row above; the last two rows and columns keep their
// values. -1 (nothing changed) when the width is below 6 or the image has
// more than one channel, else 0.
int FastGaussKernel(const raster_descriptor_t& d, int iterations);
int FastGaussKernel16(const raster_descriptor_t& d, int iterations);
int FastGaussFloatKernel(const raster_descriptor_t& d, int iterations);

// The dispatchers by sample format.
void __sobel(const raster_descriptor_t& d);
// Integer thresholds are truncated (NaN as 0, saturated to the int range).
void __simple_binarize(const raster_descriptor_t& d, const double threshold);
void __fast_gauss(const raster_descriptor_t& d, int iterations);

} // namespace qxapi
