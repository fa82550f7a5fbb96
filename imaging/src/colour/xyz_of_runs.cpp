// SpectrumToXYZ for runs of spectra, written for the vectoriser: X, Y and Z
// of one pixel are the lanes of one vector, four pixels at a time so their
// sums run side by side. Built for AVX2 beside the baseline, the build
// the kernel forms name chosen per call; neither contracts a product into a
// sum, so both give the results of SpectrumToXYZ bit for bit.

#include <cstddef>

#include "colour/colorimetry.h"
#include "raster_core/cpu_clones.h"

namespace qxapi {

namespace {

typedef double Double4 __attribute__((vector_size(32)));

// (100 x sum) / sy of the X, Y and Z lanes, each rounded to float.
[[gnu::always_inline]] inline void Store(const Double4& sum, double sy, float* xyz)
{
    const Double4 scaled = 100.0 * sum / sy;
    for (int k = 0; k < 3; ++k)
        xyz[k] = static_cast<float>(scaled[k]);
}

[[gnu::always_inline]] inline void SpectraRunToXYZ(const float* spectra, double sy, float* xyz, int pixels)
{
    constexpr int Pixels = 4;
    Double4 w[SpectralBands];
    for (int i = 0; i < SpectralBands; ++i)
        w[i] = Double4{D50WeightX[i], D50WeightY[i], D50WeightZ[i], 0.0};
    const double scale = InverseSampleScale;

    int p = 0;
    for (; p + Pixels <= pixels; p += Pixels) {
        const float* s = spectra + static_cast<std::ptrdiff_t>(p) * SpectralBands;
        Double4 sum[Pixels];
        for (int k = 0; k < Pixels; ++k)
            sum[k] = Double4{0.0, 0.0, 0.0, 0.0};
        for (int i = 0; i < SpectralBands; ++i)
            for (int k = 0; k < Pixels; ++k)
                sum[k] += static_cast<double>(s[k * SpectralBands + i]) * w[i] * scale;
        for (int k = 0; k < Pixels; ++k)
            Store(sum[k], sy, xyz + 3 * static_cast<std::ptrdiff_t>(p + k));
    }
    for (; p < pixels; ++p) {
        const float* s = spectra + static_cast<std::ptrdiff_t>(p) * SpectralBands;
        Double4 sum{0.0, 0.0, 0.0, 0.0};
        for (int i = 0; i < SpectralBands; ++i)
            sum += static_cast<double>(s[i]) * w[i] * scale;
        Store(sum, sy, xyz + 3 * static_cast<std::ptrdiff_t>(p));
    }
}

} // namespace

void SpectraToXYZ(const float* spectra, double sy, float* xyz, int pixels)
{
    avx2_clones<SpectraRunToXYZ>::in(kernel_forms())(spectra, sy, xyz, pixels);
}

} // namespace qxapi
