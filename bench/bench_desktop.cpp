// The desktop program's per-pixel work against a peer doing the same work in
// the same binary, one thread on both sides, both warm (outputs made and
// touched before the timed loop). The benchmarks live beside this file in
// desktop_*.cpp.
#include <benchmark/benchmark.h>

#include <opencv2/core/utility.hpp>

#include "ratio_reporter.h"

int main(int argc, char** argv)
{
    cv::setNumThreads(1);
    bench::Initialize(&argc, argv);
    bench::PrintHeader("The desktop program's L*a*b* display, column means, profiles and working-space RGB (ours) "
                       "against Little CMS and cv::reduce doing the same work (peer).",
                       "Both warm: outputs made and touched before the timed loop (or by the untimed first call) "
                       "and reused; one thread each.");
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const char* warm = "both warm, one thread";
    reporter.PrintRatios({
        {"BM_MakeLabDisplayImage", "BM_LittleCmsLab16ToRgb8", "ConvertLabToRgb 4096 x 4096 varied 16-bit L*a*b*",
         "cmsDoTransform Lab16 -> sRGB 8-bit of the same pixels, a* b* offset beforehand", warm},
        {"BM_ColumnMeans", "BM_ColumnMeansOpenCV", "ComputeAllColumnMeans 2000 x 4000, 12 float channels",
         "cv::reduce REDUCE_AVG to double", warm},
        {"BM_ComputeProfile", "BM_OpenCVReduceAvg", "SelectionProfiles 4000 x 3000, 12 float channels",
         "cv::reduce REDUCE_AVG to double", warm},
        {"BM_WorkingSpaceRGB", "BM_LittleCmsXYZToSRGB", "WorkingSpaceRGB of 65536 XYZ colours",
         "cmsDoTransform XYZ -> sRGB of the same colours", warm},
    });
    benchmark::Shutdown();
    return 0;
}
