// The tile registration test of two fixed scans: FFT phase correlation of
// 128 x 32 tiles, eight worker threads over the tile rows.
#pragma once

#include <memory>
#include <utility>

#include <fftw3.h>

#include <opencv2/core.hpp>

#include <lattix/image.h>
#include <lattix/raster_descriptor.h>

namespace qxapi {

// The shift of a correlation peak at `index` of a W x H transform: column
// and row, those above W / 2 and H / 2 wrapped to negative values, the row
// divided by the vertical stretch.
std::pair<double, double> PeakShift(int index, int width, int height, double stretchY);

// Phase correlation of a x b tiles of 8-bit samples, stretched to a x 4b.
// The FFTW plans (real-input transforms on aligned buffers) are made by the
// constructor (on the calling thread); Correlate only executes them, so one
// engine per thread may run at once.
class CAutoRegister {
public:
    CAutoRegister(int a, int b);
    ~CAutoRegister();
    CAutoRegister(const CAutoRegister&) = delete;
    CAutoRegister& operator=(const CAutoRegister&) = delete;

    // (dx, dy) of the correlation peak of the first tile against the second
    // (a tile whose content is the first's moved by (x, y) gives (-x, -y));
    // dy in rows of the tiles. Both tiles are a x b, one channel, 8-bit.
    std::pair<double, double> Correlate(const raster_descriptor_t& tile1, const raster_descriptor_t& tile2);

private:
    int width_;
    int height_;
    cv::Mat image1_;
    cv::Mat image2_;
    double* in1_;
    double* in2_;
    fftw_complex* out1_; // half spectra, height x (width / 2 + 1)
    fftw_complex* out2_;
    double* surface_;    // the correlation surface, height x width
    fftw_plan forward1_;
    fftw_plan forward2_;
    fftw_plan backward_;
};

// Pixels whose first byte is not zero, over width x height.
float NonZeroFraction(const raster_descriptor_t& d);

// The 8-bit edge image saturate(0.5 |gx| + 0.5 |gy|) of the 16-bit signed
// Sobel derivatives (aperture 3) of a one-channel 8-bit image.
std::shared_ptr<image_t> MakeEdgeImage(const raster_descriptor_t& d);

// Loads "000216/000216_0004_WD+000000000um_10211.tif" (A) and "..._10221.tif"
// (B) from the developer folder (both stay registered), registers every
// 128 x 32 tile of A's channel 1 (channel 0 of a one-channel image) on B's
// and writes the tables "popcount.tab" (fill fraction of A's edges above
// 48), "cocor.tab" (dy) and "cocor_x.tab" (dx), a line per tile row. A and
// B must be 8-bit with B at least as large as A, else qxapi::Exception.
void RunAutoRegisterTest();

} // namespace qxapi
