// The L*a*b* display conversion against Little CMS alone on the same
// pixels, already offset.
#include <benchmark/benchmark.h>

#include <lcms2.h>

#include <cstdint>
#include <vector>

#include <test_support/patchwork.h>

#include "core/display_images.h"

namespace {

constexpr int Side = 4096;

// A 4096 x 4096 16-bit L*a*b* image: the patchwork in patches of 1365.
const test_support::test_raster& LabImage()
{
    static const test_support::test_raster image = test_support::lab16_patchwork(Side / 3 + 1);
    return image;
}

void BM_MakeLabDisplayImage(benchmark::State& state)
{
    raster_descriptor_t lab = LabImage().desc;
    lab.size = {Side, Side};
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(Side) * Side * 3);
    raster_descriptor_t rgb({Side, Side}, 3);
    rgb.data = pixels.data();
    for (auto _ : state) {
        vistaro::ConvertLabToRgb(lab, rgb);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_MakeLabDisplayImage)->Unit(benchmark::kMillisecond);

void BM_LittleCmsLab16ToRgb8(benchmark::State& state)
{
    // The same samples, a* and b* offset beforehand, in one packed buffer.
    const raster_descriptor_t& lab = LabImage().desc;
    std::vector<std::uint16_t> offset(static_cast<std::size_t>(Side) * Side * 3);
    for (int y = 0; y < Side; ++y) {
        const auto* row = reinterpret_cast<const std::uint16_t*>(get_sl_pointer(lab, y));
        for (int i = 0; i < Side * 3; ++i)
            offset[static_cast<std::size_t>(y) * Side * 3 + i] =
                static_cast<std::uint16_t>(i % 3 == 0 ? row[i] : row[i] + 32768u);
    }
    std::vector<std::uint8_t> pixels(offset.size());
    cmsHPROFILE labProfile = cmsCreateLab4Profile(nullptr);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform = cmsCreateTransform(labProfile, TYPE_Lab_16, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    for (auto _ : state) {
        cmsDoTransform(transform, offset.data(), pixels.data(), static_cast<cmsUInt32Number>(Side) * Side);
        benchmark::DoNotOptimize(pixels.data());
    }
    cmsDeleteTransform(transform);
    cmsCloseProfile(srgb);
    cmsCloseProfile(labProfile);
}
BENCHMARK(BM_LittleCmsLab16ToRgb8)->Unit(benchmark::kMillisecond);

} // namespace
