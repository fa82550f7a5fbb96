// The desktop program's per-pixel work against a peer doing the same work in
// the same binary. The benchmarks live beside this file in desktop_*.cpp.
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_MakeLabDisplayImage", "BM_LittleCmsLab16ToRgb8",
                        "MakeLabDisplayImage / cmsDoTransform (16-bit L*a*b*, 4096 x 4096)");
    reporter.PrintRatio("BM_ColumnMeans", "BM_ColumnMeansOpenCV", "column means / cv::reduce (target <= 1.5)");
    reporter.PrintRatio("BM_ComputeProfile", "BM_OpenCVReduceAvg", "ComputeProfile / cv::reduce (4000 x 3000, 12 float channels)");
    reporter.PrintRatio("BM_WorkingSpaceRGB", "BM_LittleCmsXYZToSRGB",
                        "WorkingSpaceRGB / cmsDoTransform (XYZ to sRGB, 65536 colours)");
    benchmark::Shutdown();
    return 0;
}
