// The shared Gauss kernel (a folder of its own, on the include path of
// lattix's algorithms and of the imaging library, neither of which sees the
// other's private folders): 5 x 5 binomial smoothing by cascaded two-tap
// running sums, in place; the kernel of fast_gauss and of the imaging
// library's chart kernels. It builds only on raster_core/.
//
// Four two-tap stages give the weights 1, 4, 6, 4, 1 (sum 16) in each
// direction. Horizontally the stages run over the stream of all samples read
// in a pass (columns 2 to width - 1 of rows 2 to height - 1, row after row),
// so the sum at a row's first columns still holds the end of the row above;
// vertically each column keeps its four stages in arrays. Both equal the
// five-tap sums of that stream, which is how they are computed here: a row's
// horizontal sums from the row and the last four samples of the one before,
// then the column stages, all in a type that holds 256 times any sample.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include <lattix/raster_descriptor.h>

#include "raster_core/cpu_clones.h"
#include "raster_core/row_samples.h"

namespace gauss_rows {

// The running-sum type of a sample type: wide enough for 256 x any sample
// (8-bit samples in 16 bits, 16-bit ones in 32, 32-bit ones in 64), float
// for float.
template <typename T>
using gauss_sum_t = std::conditional_t<
    std::is_floating_point_v<T>, float,
    std::conditional_t<sizeof(T) == 1, std::conditional_t<std::is_signed_v<T>, std::int16_t, std::uint16_t>,
                       std::conditional_t<sizeof(T) == 2, std::int32_t, std::int64_t>>>;

// The five-tap sum whose newest sample is e[4]. Integers add the weights
// directly; floats keep the cascade's order of additions, so a constant
// raster stays exact.
template <typename S>
inline S five_tap(const S* e)
{
    if constexpr (std::is_integral_v<S>) {
        return static_cast<S>(e[0] + e[4] + 4 * (e[1] + e[3]) + 6 * e[2]);
    } else {
        const S p0 = e[0] + e[1], p1 = e[1] + e[2], p2 = e[2] + e[3], p3 = e[3] + e[4];
        const S q0 = p0 + p1, q1 = p1 + p2, q2 = p2 + p3;
        return (q0 + q1) + (q1 + q2);
    }
}

// Integers: (t4 + 128) / 256 truncated toward zero, then truncated to the
// sample width; floats: t4 / 256.
template <typename T, typename S>
inline T scale_back(S t4)
{
    if constexpr (std::is_integral_v<S>) {
        using wide = std::conditional_t<(sizeof(S) < sizeof(int)), int, S>;
        return static_cast<T>((static_cast<wide>(t4) + 128) / 256);
    } else {
        return t4 / 256;
    }
}

// One row of n outputs. `stream` holds the four samples read before this
// row, then its n samples; c0..c3 are the column stages (previous h, t1, t2,
// t3), updated; `out` receives the results. Built for AVX2 beside the
// baseline: the same operations, twice as many lanes.
template <typename T, typename S>
[[gnu::always_inline]] inline void smooth_row(const S* __restrict stream, S* __restrict c0, S* __restrict c1,
                                              S* __restrict c2, S* __restrict c3, T* __restrict out, int n)
{
    for (int k = 0; k < n; ++k) {
        const S h = five_tap(stream + k);
        const S t1 = static_cast<S>(h + c0[k]);
        const S t2 = static_cast<S>(t1 + c1[k]);
        const S t3 = static_cast<S>(t2 + c2[k]);
        const S t4 = static_cast<S>(t3 + c3[k]);
        c0[k] = h;
        c1[k] = t1;
        c2[k] = t2;
        c3[k] = t3;
        out[k] = scale_back<T>(t4);
    }
}

template <typename T>
int gauss_passes(const raster_descriptor_t& d, int passes)
{
    using S = gauss_sum_t<T>;
    const int n = d.size.x - 2; // samples read and outputs written per row
    const std::ptrdiff_t step = d.pixel_pitch / 8;
    if (passes <= 0)
        return 0;

    std::vector<S> stream(static_cast<std::size_t>(n) + 4);
    std::vector<S> stages(4 * static_cast<std::size_t>(n));
    std::vector<T> samples(static_cast<std::size_t>(n));
    S* const c0 = stages.data();
    S* const c1 = c0 + n;
    S* const c2 = c1 + n;
    S* const c3 = c2 + n;
    const auto smooth = avx2_clones<smooth_row<T, S>>::in(kernel_forms());

    for (int pass = 0; pass < passes; ++pass) {
        std::fill(stream.begin(), stream.end(), S{});
        std::fill(stages.begin(), stages.end(), S{});
        for (int i = 0; i + 2 < d.size.y; ++i) {
            // Input row i + 2 is read before output row i is written.
            load_row(get_sl_pointer(d, i + 2) + 2 * step, step, samples.data(), n);
            std::copy(samples.begin(), samples.end(), stream.begin() + 4);
            smooth(stream.data(), c0, c1, c2, c3, samples.data(), n);
            store_row(samples.data(), get_sl_pointer(d, i), step, n);
            std::copy(stream.end() - 4, stream.end(), stream.begin());
        }
    }
    return 0;
}

} // namespace gauss_rows
