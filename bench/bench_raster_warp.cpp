// The warps of lattix against cv::remap (INTER_LINEAR, maps converted once
// to CV_16SC2/CV_16UC1 outside the timed loop) on 8000 x 8000 8-bit images
// with a smooth field, one thread on both sides. Both write into outputs
// made and touched before the timed loop: both warm. The benchmarks live
// beside this file: raster_warp_grid.cpp (grid warp) and
// raster_warp_dense.cpp (dense warp).
#include <benchmark/benchmark.h>

#include <opencv2/core/utility.hpp>

#include "ratio_reporter.h"

int main(int argc, char** argv)
{
    cv::setNumThreads(1);
    bench::Initialize(&argc, argv);
    bench::PrintHeader("lattix grid and dense warps (ours) against cv::remap with the same displacement (peer), "
                       "8000 x 8000 8-bit.",
                       "Both warm: outputs made and touched before the timed loop (or by the untimed first call) "
                       "and reused; one thread each.");
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const char* warm = "both warm, one thread";
    reporter.PrintRatios({
        {"BM_warp_g", "BM_cv_remap_grid_grey", "warp_g", "cv::remap grey", warm},
        {"BM_warp_colour", "BM_cv_remap_grid_colour", "warp_colour", "cv::remap 3 channels", warm},
        {"BM_warp2_engage", "BM_cv_remap_dense_grey", "warp2_t::engage", "cv::remap grey", warm},
        {"BM_warp2_engage_modulo", "BM_warp2_engage", "warp2_t::engage_modulo from a 64-line ring",
         "warp2_t::engage (ours, whole image)", warm},
    });
    benchmark::Shutdown();
    return 0;
}
