// fast_gauss, sobel and dilate_image against the OpenCV calls that do the
// same work. Each of ours first checks its interior against OpenCV's result
// (computed in the set-up, not timed) and refuses to time a different result.
// Ours works in place, each peer into an output made and touched before the
// timed loop and reused: both warm.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <lattix/filters.h>

#include "test_support/raster_fixture.h"

#include "ratio_reporter.h"

namespace {

using test_support::layout;
using test_support::test_raster;

constexpr int side = 8000;

// A packed one-channel 8-bit raster of random levels and a matrix over its
// memory.
struct random_grey {
    test_raster raster{side, side, 1, 8, layout::interleaved, 0, 0};
    cv::Mat view{side, side, CV_8U, raster.memory.data()};

    random_grey() { levels().copyTo(view); }

    // The levels, drawn once.
    static const cv::Mat& levels()
    {
        static const cv::Mat m = [] {
            cv::Mat l(side, side, CV_8U);
            cv::theRNG().state = 12345;
            cv::randu(l, 0, 256);
            return l;
        }();
        return m;
    }
};

// True when a and b agree in rows and columns from `low` to size - 1 - `high`.
bool interior_equal(const cv::Mat& a, const cv::Mat& b, int low, int high)
{
    const cv::Rect inner(low, low, a.cols - low - high, a.rows - low - high);
    return cv::countNonZero(a(inner) != b(inner)) == 0;
}

void BM_fast_gauss(benchmark::State& state)
{
    // Checked once: output (i, j) is centred; rows and columns 4 to size - 3
    // see their whole window.
    static const bool same = [] {
        random_grey image;
        cv::Mat expected;
        cv::GaussianBlur(image.view, expected, cv::Size(5, 5), 0, 0);
        fast_gauss(image.raster.desc, 1);
        return interior_equal(image.view, expected, 4, 2);
    }();
    if (!same)
        state.SkipWithError("fast_gauss differs from cv::GaussianBlur");
    random_grey image;
    bench::Loop(state, [&] { benchmark::DoNotOptimize(fast_gauss(image.raster.desc, 1)); });
}

void BM_cv_GaussianBlur(benchmark::State& state)
{
    random_grey image;
    cv::Mat result(side, side, CV_8U);
    bench::Loop(state, [&] { cv::GaussianBlur(image.view, result, cv::Size(5, 5), 0, 0); });
}

// sobel's output rule, (|dx| OR |dy|) / 4, in OpenCV calls; the buffers are
// made on the first call and reused.
struct cv_sobel {
    cv::Mat gx, gy, ax, ay, either;

    void operator()(const cv::Mat& in, cv::Mat& out)
    {
        cv::Sobel(in, gx, CV_16S, 1, 0, 3);
        cv::Sobel(in, gy, CV_16S, 0, 1, 3);
        cv::absdiff(gx, cv::Scalar::all(0), ax);
        cv::absdiff(gy, cv::Scalar::all(0), ay);
        cv::bitwise_or(ax, ay, either);
        // floor(v / 4) = round(v / 4 - 3 / 8) for integers v
        either.convertTo(out, CV_8U, 0.25, -0.375);
    }
};

void BM_sobel(benchmark::State& state)
{
    static const bool same = [] {
        random_grey image;
        cv::Mat expected(side, side, CV_8U);
        cv_sobel()(image.view, expected);
        sobel(image.raster.desc);
        return interior_equal(image.view, expected, 1, 1);
    }();
    if (!same)
        state.SkipWithError("sobel differs from (|cv::Sobel dx| OR |cv::Sobel dy|) / 4");
    random_grey image;
    bench::Loop(state, [&] { sobel(image.raster.desc); });
}

void BM_cv_Sobel(benchmark::State& state)
{
    random_grey image;
    cv_sobel peer;
    cv::Mat result(side, side, CV_8U);
    bench::Loop(state, [&] { peer(image.view, result); });
}

constexpr int window = 15;

void BM_dilate_image(benchmark::State& state)
{
    static const bool same = [] {
        random_grey image;
        cv::Mat expected;
        cv::dilate(image.view, expected, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(window, window)));
        dilate_image(image.raster.desc, nullptr, window, window);
        return interior_equal(image.view, expected, window / 2, window / 2);
    }();
    if (!same)
        state.SkipWithError("dilate_image differs from cv::dilate");
    random_grey image;
    bench::Loop(state, [&] { benchmark::DoNotOptimize(dilate_image(image.raster.desc, nullptr, window, window)); });
}

void BM_cv_dilate(benchmark::State& state)
{
    random_grey image;
    const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(window, window));
    cv::Mat result(side, side, CV_8U);
    bench::Loop(state, [&] { cv::dilate(image.view, result, kernel); });
}

BENCHMARK(BM_fast_gauss)->Apply(bench::Short);
BENCHMARK(BM_cv_GaussianBlur)->Apply(bench::Short);
BENCHMARK(BM_sobel)->Apply(bench::Short);
BENCHMARK(BM_cv_Sobel)->Apply(bench::Short);
BENCHMARK(BM_dilate_image)->Apply(bench::Short);
BENCHMARK(BM_cv_dilate)->Apply(bench::Short);

} // namespace
