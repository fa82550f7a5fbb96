// The warps of lattix against cv::remap (INTER_LINEAR, maps converted once
// to CV_16SC2/CV_16UC1 outside the timed loop) on 8000 x 8000 8-bit images
// with a smooth field, one thread on both sides. The benchmarks live beside
// this file: raster_warp_grid.cpp (grid warp) and raster_warp_dense.cpp
// (dense warp).
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_warp_g", "BM_cv_remap_grid_grey", "warp_g / cv::remap (grey)");
    reporter.PrintRatio("BM_warp_colour", "BM_cv_remap_grid_colour", "warp_colour / cv::remap (3 channels)");
    reporter.PrintRatio("BM_warp2_engage", "BM_cv_remap_dense_grey", "warp2_t::engage / cv::remap (grey)");
    reporter.PrintRatio("BM_warp2_engage_modulo", "BM_warp2_engage",
                        "warp2_t::engage_modulo (64-line ring) / engage");
    benchmark::Shutdown();
    return 0;
}
