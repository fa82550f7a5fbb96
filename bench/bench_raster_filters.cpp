// The raster algorithms of lattix against OpenCV doing the same work on
// 8000 x 8000 one-channel 8-bit rasters (the segmentation against a budget:
// OpenCV also writes a label image), one thread on both sides (the raster
// library starts no threads). The benchmarks live beside this file:
// raster_filters_kernels.cpp (Gaussian, Sobel, dilation) and
// raster_filters_regions.cpp (histogram, segmentation).
#include <benchmark/benchmark.h>

#include <opencv2/core/utility.hpp>

#include "ratio_reporter.h"

int main(int argc, char** argv)
{
    cv::setNumThreads(1);
    bench::Initialize(&argc, argv);
    bench::PrintHeader("lattix filters, histogram and segmentation (ours) against the OpenCV calls doing the same "
                       "work (peer), 8000 x 8000 8-bit.",
                       "Both warm: outputs made and touched before the timed loop (or by the untimed first call) "
                       "and reused; one thread each.");
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const char* warm = "both warm, one thread";
    reporter.PrintRatios({
        {"BM_fast_gauss", "BM_cv_GaussianBlur", "fast_gauss 5x5 in place", "cv::GaussianBlur 5x5 into its output",
         warm},
        {"BM_sobel", "BM_cv_Sobel", "sobel in place",
         "cv::Sobel x2 + absdiff + OR + convertTo, the same (|dx| OR |dy|) / 4", warm},
        {"BM_dilate_image", "BM_cv_dilate", "dilate_image 15x15", "cv::dilate 15x15", warm},
        {"BM_histogram", "BM_cv_calcHist", "histogram_t::create", "cv::calcHist 256 bins", warm},
        {"BM_segmentation", "BM_cv_connectedComponents", "segmentation_t::run (regions only)",
         "budget, not the same work: cv::connectedComponentsWithStats 4-connected, which also writes a 32-bit "
         "label image (its 16-bit labels overflow here)",
         warm},
    });
    benchmark::Shutdown();
    return 0;
}
