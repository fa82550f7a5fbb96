// XYZ to L*a*b* for runs of pixels, written for the vectoriser: scalar code
// without calls or branches in the loop, built for AVX2 beside the baseline.
// XYZToLab in colorimetry.cpp is the plain form of the same conversion.
//
// The library builds with trapping floating-point math, under which g++
// keeps the branch select of f(t) as control flow and leaves the loop
// scalar. No code here traps or reads the exception flags.
#pragma GCC optimize("no-trapping-math")

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "colour/colorimetry.h"

namespace qxapi {

namespace {

constexpr double Epsilon = 216.0 / 24389.0;
constexpr double Kappa = 24389.0 / 27.0;
constexpr int Chunk = XYZToLabRows::Chunk;

// CIE 1976 f(t) for `count` ratios t = value / white, the division taken as
// a product with the white's reciprocal (as (κ t + 16) / 116 is), which
// moves t by at most an ulp of a double. The cube root starts from an
// estimate of t^(-1/3) read off the bit pattern of t in float, takes three
// Newton steps r (4 - t r^3) / 3 in float and one in double (relative error
// about 1e-14, far below a float's), and is t r^2. Lanes with t < ε compute
// a meaningless root and take the linear branch. Built for AVX2 beside the
// baseline and chosen at load; without FMA both give the same results.
__attribute__((target_clones("avx2", "default"))) void LabF(const float* values, const float* inverse_white_f,
                                                            const double* inverse_white, double* f, int count)
{
    for (int k = 0; k < count; ++k) {
        const double t = values[k] * inverse_white[k];
        const float tf = values[k] * inverse_white_f[k];
        const std::int32_t estimate =
            0x54A2FA8C - static_cast<std::int32_t>(static_cast<float>(std::bit_cast<std::int32_t>(tf)) * (1.0f / 3.0f));
        float r = std::bit_cast<float>(estimate);
        r = r * (4.0f - tf * r * r * r) * (1.0f / 3.0f);
        r = r * (4.0f - tf * r * r * r) * (1.0f / 3.0f);
        r = r * (4.0f - tf * r * r * r) * (1.0f / 3.0f);
        double rd = r;
        rd = rd * (4.0 - t * rd * rd * rd) * (1.0 / 3.0);
        const double cube_root = t * rd * rd;
        const double linear = t * (Kappa / 116.0) + 16.0 / 116.0;
        f[k] = t < Epsilon ? linear : cube_root;
    }
}

// L*, a*, b* of `count` values of f (f[-1] and f[count] readable):
// 116 f(Y) - 16 where `lead` is 1, else scale × (f before - f here), i.e.
// 500 (f(X) - f(Y)) and 200 (f(Y) - f(Z)). Both are computed in every lane
// and one is taken, so the loop has no stride.
__attribute__((target_clones("avx2", "default"))) void LabFromF(const double* f, const double* lead,
                                                                const double* scale, float* lab, int count)
{
    for (int k = 0; k < count; ++k) {
        const double lightness = 116.0 * f[k + 1] - 16.0;
        const double difference = scale[k] * (f[k - 1] - f[k]);
        lab[k] = static_cast<float>(lead[k] > 0.0 ? lightness : difference);
    }
}

} // namespace

XYZToLabRows::XYZToLabRows()
{
    for (int k = 0; k < 3 * Chunk; ++k) {
        inverse_white_[k] = 1.0 / D50WhitePoint[k % 3];
        inverse_white_f_[k] = static_cast<float>(inverse_white_[k]);
        lead_[k] = k % 3 == 0 ? 1.0 : 0.0;
        scale_[k] = k % 3 == 1 ? 500.0 : k % 3 == 2 ? 200.0 : 0.0;
    }
}

void XYZToLabRows::operator()(const float* xyz, float* lab, int pixels) const
{
    // f of the chunk's values at 1 .. 3 n, zeros around them.
    double f[3 * Chunk + 2];
    for (int first = 0; first < pixels; first += Chunk) {
        const int values = 3 * std::min(Chunk, pixels - first);
        f[0] = 0.0;
        f[values + 1] = 0.0;
        LabF(xyz + 3 * static_cast<std::ptrdiff_t>(first), inverse_white_f_, inverse_white_, f + 1, values);
        LabFromF(f + 1, lead_, scale_, lab + 3 * static_cast<std::ptrdiff_t>(first), values);
    }
}

} // namespace qxapi
