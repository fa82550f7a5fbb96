// The raster algorithms of lattix against OpenCV doing the same work on
// 8000 x 8000 one-channel 8-bit rasters, one thread on both sides (the raster
// library starts no threads). The benchmarks live beside this file:
// raster_filters_kernels.cpp (Gaussian, Sobel, dilation) and
// raster_filters_regions.cpp (histogram, segmentation).
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_fast_gauss", "BM_cv_GaussianBlur", "fast_gauss one pass / cv::GaussianBlur 5x5");
    reporter.PrintRatio("BM_sobel", "BM_cv_Sobel", "sobel / cv::Sobel x2 + convertScaleAbs + add");
    reporter.PrintRatio("BM_dilate_image", "BM_cv_dilate", "dilate_image 15x15 / cv::dilate 15x15");
    reporter.PrintRatio("BM_histogram", "BM_cv_calcHist", "histogram_t::create / cv::calcHist 256 bins");
    reporter.PrintRatio("BM_segmentation", "BM_cv_connectedComponents",
                        "segmentation_t::run / cv::connectedComponentsWithStats (4-connected)");
    benchmark::Shutdown();
    return 0;
}
