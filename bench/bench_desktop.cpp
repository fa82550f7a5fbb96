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
    benchmark::Shutdown();
    return 0;
}
