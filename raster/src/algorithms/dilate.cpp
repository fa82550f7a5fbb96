// Rectangular maximum filter, in place.
//
// The maximum is separable: each row's maxima over kw columns (by doubling:
// maxima over 1, 2, 4, ... columns, then two overlapping ones), then the
// maximum of kh such rows. The working copy keeps only the row maxima of the
// kh rows a window spans, each taken before its row is written. The maximum
// starts at 0, so a NaN sample never wins and negative windows give 0.
#include <lattix/filters.h>

#include <cstddef>
#include <utility>
#include <vector>

#include "algorithms/row_samples.h"
#include "algorithms/sample_dispatch.h"

namespace {

// b when it is greater than a (a is never NaN here).
template <typename T>
inline T larger(T a, T b)
{
    return b > a ? b : a;
}

// Row maxima of a kw x kh window over the first-channel samples of a raster.
template <typename T>
class window_maximum {
public:
    window_maximum(const raster_descriptor_t& raster, int kw, int kh)
        : raster_(raster), step_(raster.pixel_pitch / 8), width_(raster.size.x), kw_(kw), kh_(kh),
          count_(raster.size.x - kw + 1), samples_(static_cast<std::size_t>(width_)),
          spare_(static_cast<std::size_t>(width_)),
          ring_(static_cast<std::size_t>(kh) * static_cast<std::size_t>(count_))
    {
    }

    // Row r's maxima over every run of kw columns, hm[k] over columns k to
    // k + kw - 1, kept in the ring slot of row r.
    void add_row(int r)
    {
        T* a = samples_.data();
        T* b = spare_.data();
        load_row(get_sl_pointer(raster_, r), step_, a, width_);
        for (int k = 0; k < width_; ++k)
            a[k] = larger(T{0}, a[k]);
        int run = 1; // a[k] is the maximum over columns k to k + run - 1
        for (; 2 * run <= kw_; run *= 2) {
            for (int k = 0; k + 2 * run <= width_; ++k)
                b[k] = larger(a[k], a[k + run]);
            std::swap(a, b);
        }
        T* hm = slot(r);
        const int tail = kw_ - run;
        for (int k = 0; k < count_; ++k)
            hm[k] = larger(a[k], a[k + tail]);
    }

    // The window maxima of the kh rows from `top` into out[0..n).
    void column_maxima(int top, T* __restrict out, int n) const
    {
        const T* first = slot(top);
        for (int k = 0; k < n; ++k)
            out[k] = first[k];
        for (int r = top + 1; r < top + kh_; ++r) {
            const T* __restrict hm = slot(r);
            for (int k = 0; k < n; ++k)
                out[k] = larger(out[k], hm[k]);
        }
    }

private:
    T* slot(int r) { return ring_.data() + static_cast<std::size_t>(r % kh_) * static_cast<std::size_t>(count_); }
    const T* slot(int r) const
    {
        return ring_.data() + static_cast<std::size_t>(r % kh_) * static_cast<std::size_t>(count_);
    }

    const raster_descriptor_t& raster_;
    std::ptrdiff_t step_;
    int width_, kw_, kh_, count_;
    std::vector<T> samples_, spare_, ring_;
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
    std::vector<T> out(static_cast<std::size_t>(n));
    for (int r = 0; r + 1 < kh; ++r)
        maxima.add_row(r);
    for (int y = top; y < height - top; ++y) {
        // The window's lowest row, not yet written (y - top + kh - 1 >= y).
        maxima.add_row(y - top + kh - 1);
        maxima.column_maxima(y - top, out.data(), n);
        store_row(out.data(), get_sl_pointer(raster, y) + left * step, step, n);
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
