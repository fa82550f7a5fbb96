// Rectangular maximum filter, in place.
//
// The maximum is separable: each row's maxima over kw columns (by doubling:
// maxima over 1, 2, 4, ... columns, then two overlapping ones), then the
// maximum of kh such rows, in a constant number of steps per row (van Herk /
// Gil-Werman): rows fall in blocks of kh, a window spans the tail of one block
// and the head of the next, so it is the larger of the first block's suffix
// maximum and the next block's running prefix maximum. The working copy keeps
// kh rows, each taken before its row is written. The maximum starts at 0, so
// a NaN sample never wins and negative windows give 0; with neither NaN nor
// -0 left, the order in which maxima are taken never changes a result.
#include <lattix/filters.h>

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "algorithms/sample_dispatch.h"
#include "raster_core/cpu_clones.h"
#include "raster_core/row_samples.h"

namespace {

// b when it is greater than a (a is never NaN here).
template <typename T>
inline T larger(T a, T b)
{
    return b > a ? b : a;
}

// out[k] = larger(a[k], b[k]) for k below n. Called through its clones
// (as raise_to), out of line, so that g++ keeps the restrict promise and
// vectorises the loop.
template <typename T>
[[gnu::always_inline]] inline void larger_of(const T* __restrict a, const T* __restrict b, T* __restrict out, int n)
{
    for (int k = 0; k < n; ++k)
        out[k] = larger(a[k], b[k]);
}

// acc[k] = larger(acc[k], b[k]) for k below n.
template <typename T>
[[gnu::always_inline]] inline void raise_to(T* __restrict acc, const T* __restrict b, int n)
{
    for (int k = 0; k < n; ++k)
        acc[k] = larger(acc[k], b[k]);
}

// Maxima of kw x kh windows over the first-channel samples of a raster.
template <typename T>
class window_maximum {
public:
    window_maximum(const raster_descriptor_t& raster, int kw, int kh)
        : raster_(raster), step_(raster.pixel_pitch / 8), width_(raster.size.x), kw_(kw), kh_(kh),
          count_(raster.size.x - kw + 1), samples_(static_cast<std::size_t>(width_)),
          spare_(static_cast<std::size_t>(width_)), prefix_(static_cast<std::size_t>(count_)),
          ring_(static_cast<std::size_t>(kh) * static_cast<std::size_t>(count_))
    {
    }

    // Row r's maxima over every run of kw columns, hm[k] over columns k to
    // k + kw - 1, kept in the ring slot of row r (r % kh). Rows are added in
    // order from row 0. The prefix row holds the maximum of the rows of r's
    // block added so far; once a block is whole, its slots turn into suffix
    // maxima: slot of row r = maximum of rows r to the block's last.
    void add_row(int r)
    {
        T* a = samples_.data();
        T* b = spare_.data();
        load_row(get_sl_pointer(raster_, r), step_, a, width_);
        for (int k = 0; k < width_; ++k)
            a[k] = larger(T{0}, a[k]);
        int run = 1; // a[k] is the maximum over columns k to k + run - 1
        for (; 2 * run <= kw_; run *= 2) {
            larger_of_(a, a + run, b, width_ - 2 * run + 1);
            std::swap(a, b);
        }
        const int offset = r % kh_;
        larger_of_(a, a + (kw_ - run), slot(offset), count_);
        if (offset == kh_ - 1) {
            for (int k = kh_ - 2; k >= 0; --k)
                raise_to_(slot(k), slot(k + 1), count_);
        } else if (offset == 0) {
            std::copy_n(slot(0), count_, prefix_.data());
        } else {
            raise_to_(prefix_.data(), slot(offset), count_);
        }
    }

    // The maxima of the windows whose top row is `top`, once row
    // top + kh - 1 is added: a whole block's suffix maximum, or the larger of
    // the suffix of top's block and the prefix of the next.
    const T* window_maxima(int top, T* __restrict out)
    {
        const int offset = top % kh_;
        if (offset == 0)
            return slot(0);
        larger_of_(slot(offset), prefix_.data(), out, count_);
        return out;
    }

private:
    T* slot(int k) { return ring_.data() + static_cast<std::size_t>(k) * static_cast<std::size_t>(count_); }

    const raster_descriptor_t& raster_;
    std::ptrdiff_t step_;
    int width_, kw_, kh_, count_;
    std::vector<T> samples_, spare_, prefix_, ring_;
    const typename avx2_clones<larger_of<T>>::form larger_of_ = avx2_clones<larger_of<T>>::in(kernel_forms());
    const typename avx2_clones<raise_to<T>>::form raise_to_ = avx2_clones<raise_to<T>>::in(kernel_forms());
};

template <typename T>
int dilate(const raster_descriptor_t& raster, int kw, int kh)
{
    const int width = raster.size.x;
    const int height = raster.size.y;
    const int left = kw / 2;
    const int top = kh / 2;
    const int n = width - 2 * left; // interior columns
    const std::ptrdiff_t step = raster.pixel_pitch / 8;

    window_maximum<T> maxima(raster, kw, kh);
    std::vector<T> out(static_cast<std::size_t>(width - kw + 1));
    for (int r = 0; r + 1 < kh; ++r)
        maxima.add_row(r);
    for (int y = top; y < height - top; ++y) {
        // The window's lowest row, not yet written (y - top + kh - 1 >= y).
        maxima.add_row(y - top + kh - 1);
        store_row(maxima.window_maxima(y - top, out.data()), get_sl_pointer(raster, y) + left * step, step, n);
    }
    return 0;
}

} // namespace

int dilate_image(const raster_descriptor_t& raster, const int*, int kw, int kh)
{
    if (kw < 2 || kh < 2 || raster.channels != 1 || raster.size.x <= kw || raster.size.y <= kh)
        return -1;
    return dispatch_sample_type(raster, [&](auto type) {
        using T = typename decltype(type)::type;
        if (!raster.data)
            return -1;
        return dilate<T>(raster, kw, kh);
    });
}
