// The L*a*b* display conversion against Little CMS alone on the same
// pixels, already offset. One thread on both sides, both into 8-bit RGB
// made and touched before the timed loop (both warm).
#include <benchmark/benchmark.h>

#include <lcms2.h>

#include <cstdint>
#include <vector>

#include <test_support/raster_fixture.h>

#include "core/display_images.h"

#include "ratio_reporter.h"

namespace {

constexpr int Side = 4096;

// A 4096 x 4096 16-bit L*a*b* image of varied colours (no run of equal
// pixels for a cache to catch): L* 0..100, a* and b* -100..100.
const test_support::test_raster& LabImage()
{
    static const test_support::test_raster image = [] {
        test_support::test_raster r(Side, Side, 3, 16, test_support::layout::interleaved, encoding_signed);
        r.desc.channel_org = org_lab;
        auto* samples = reinterpret_cast<std::uint16_t*>(r.memory.data());
        for (std::size_t i = 0; i < static_cast<std::size_t>(Side) * Side; ++i) {
            const std::uint32_t h = static_cast<std::uint32_t>(i) * 2654435761u;
            samples[3 * i] = static_cast<std::uint16_t>((h >> 16) % 65536u);
            const auto signed16 = [](std::uint32_t v) {
                return static_cast<std::uint16_t>(static_cast<std::int16_t>(static_cast<int>(v % 51201u) - 25600));
            };
            samples[3 * i + 1] = signed16(h);
            samples[3 * i + 2] = signed16(h >> 7);
        }
        return r;
    }();
    return image;
}

void BM_MakeLabDisplayImage(benchmark::State& state)
{
    raster_descriptor_t lab = LabImage().desc;
    lab.size = {Side, Side};
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(Side) * Side * 3);
    raster_descriptor_t rgb({Side, Side}, 3);
    rgb.data = pixels.data();
    bench::Loop(state, [&] { vistaro::ConvertLabToRgb(lab, rgb); });
}
BENCHMARK(BM_MakeLabDisplayImage)->Apply(bench::Long);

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
    bench::Loop(state,
                [&] { cmsDoTransform(transform, offset.data(), pixels.data(), static_cast<cmsUInt32Number>(Side) * Side); });
    cmsDeleteTransform(transform);
    cmsCloseProfile(srgb);
    cmsCloseProfile(labProfile);
}
BENCHMARK(BM_LittleCmsLab16ToRgb8)->Apply(bench::Long);

} // namespace
