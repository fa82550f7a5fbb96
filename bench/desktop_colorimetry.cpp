// The colorimetry window's working-space RGB against Little CMS converting
// the same XYZ (D50) colours to sRGB. One thread on both sides; the peer's
// output is made and touched before the timed loop (both warm).
#include <benchmark/benchmark.h>

#include <lcms2.h>

#include <array>
#include <vector>

#include "core/colorimetry_values.h"

#include "ratio_reporter.h"

namespace {

constexpr int Colours = 1 << 16;

// XYZ on the Y = 100 scale, spread over the gamut.
const std::vector<std::array<double, 3>>& XYZColours()
{
    static const std::vector<std::array<double, 3>> colours = [] {
        std::vector<std::array<double, 3>> all(Colours);
        for (int i = 0; i < Colours; ++i)
            all[i] = {(i % 41) * 2.35, (i / 41 % 41) * 2.44, (i / 1681 % 41) * 2.01};
        return all;
    }();
    return colours;
}

void BM_WorkingSpaceRGB(benchmark::State& state)
{
    vistaro::BuildWorkingSpaceTable();
    const auto& colours = XYZColours();
    bench::Loop(state, [&] {
        for (const auto& xyz : colours)
            benchmark::DoNotOptimize(vistaro::WorkingSpaceRGB("sRGB", xyz.data()));
    });
}
BENCHMARK(BM_WorkingSpaceRGB)->Apply(bench::Short);

void BM_LittleCmsXYZToSRGB(benchmark::State& state)
{
    // Little CMS reads XYZ doubles on the Y = 1 scale.
    std::vector<double> xyz;
    for (const auto& colour : XYZColours())
        for (double v : colour)
            xyz.push_back(v / 100);
    std::vector<double> rgb(xyz.size());
    cmsHPROFILE xyzProfile = cmsCreateXYZProfile();
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform =
        cmsCreateTransform(xyzProfile, TYPE_XYZ_DBL, srgb, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    bench::Loop(state, [&] { cmsDoTransform(transform, xyz.data(), rgb.data(), Colours); });
    cmsDeleteTransform(transform);
    cmsCloseProfile(srgb);
    cmsCloseProfile(xyzProfile);
}
BENCHMARK(BM_LittleCmsXYZToSRGB)->Apply(bench::Short);

} // namespace
