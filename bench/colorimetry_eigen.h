// The Eigen peers of the colorimetry benchmark, built twice like our
// kernels' AVX2 clones (baseline and -mavx2) and chosen when first called.
#pragma once

#include <cstddef>

namespace eigen_peer {

inline constexpr int Channels = 12;
inline constexpr int Bands = 36;

// Per column x: out(band, y) = rounded 255 * sum_c transposed_x(band, c) *
// pixels(c, x, y), accumulated in double. `transposed` holds `width`
// column-major Bands x Channels blocks; pixels and out are packed rows.
struct Reconstruction {
    const float* pixels;
    const double* transposed;
    float* out;
    int width;
    int height;
};
void Reconstruct(const Reconstruction& r);

// xyz(k, p) = factor * sum_band weights(k, band) * spectra(band, p) in
// double, in runs of pixels; weights is column-major 3 x Bands.
struct SpectraToXYZ {
    const float* spectra;
    const double* weights;
    float* xyz;
    std::ptrdiff_t pixels;
    double factor;
};
void ToXYZ(const SpectraToXYZ& s);

// "AVX2" or "baseline": the build the calls above take.
const char* InstructionSet();

} // namespace eigen_peer
