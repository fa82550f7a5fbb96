// fast_gauss, sobel and dilate_image against the OpenCV calls that do the
// same work. Each of ours first checks its interior against OpenCV's result
// (computed in the set-up, not timed) and refuses to time a different result.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <lattix/filters.h>

#include "test_support/raster_fixture.h"

namespace {

using test_support::layout;
using test_support::test_raster;

constexpr int side = 8000;

// A packed one-channel 8-bit raster of random levels and a matrix over its
// memory.
struct random_grey {
    test_raster raster{side, side, 1, 8, layout::interleaved, 0, 0};
    cv::Mat view{side, side, CV_8U, raster.memory.data()};

    random_grey()
    {
        cv::setNumThreads(1);
        cv::theRNG().state = 12345;
        cv::randu(view, 0, 256);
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
    random_grey image;
    cv::Mat expected;
    cv::GaussianBlur(image.view, expected, cv::Size(5, 5), 0, 0);
    fast_gauss(image.raster.desc, 1);
    // Output (i, j) is centred; rows and columns 4 to size - 3 see their whole window.
    if (!interior_equal(image.view, expected, 4, 2))
        state.SkipWithError("fast_gauss differs from cv::GaussianBlur");
    for (auto _ : state) {
        benchmark::DoNotOptimize(fast_gauss(image.raster.desc, 1));
        benchmark::ClobberMemory();
    }
}

void BM_cv_GaussianBlur(benchmark::State& state)
{
    random_grey image;
    cv::Mat result(side, side, CV_8U);
    for (auto _ : state) {
        cv::GaussianBlur(image.view, result, cv::Size(5, 5), 0, 0);
        benchmark::ClobberMemory();
    }
}

void BM_sobel(benchmark::State& state)
{
    random_grey image;
    cv::Mat gx, gy;
    cv::Sobel(image.view, gx, CV_16S, 1, 0, 3);
    cv::Sobel(image.view, gy, CV_16S, 0, 1, 3);
    cv::Mat expected(side, side, CV_8U);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            expected.at<std::uint8_t>(y, x) = static_cast<std::uint8_t>(
                (std::abs(gx.at<short>(y, x)) | std::abs(gy.at<short>(y, x))) / 4);
    sobel(image.raster.desc);
    if (!interior_equal(image.view, expected, 1, 1))
        state.SkipWithError("sobel differs from (|cv::Sobel dx| OR |cv::Sobel dy|) / 4");
    for (auto _ : state) {
        sobel(image.raster.desc);
        benchmark::ClobberMemory();
    }
}

void BM_cv_Sobel(benchmark::State& state)
{
    random_grey image;
    cv::Mat gx, gy, ax, ay, result;
    for (auto _ : state) {
        cv::Sobel(image.view, gx, CV_16S, 1, 0, 3);
        cv::Sobel(image.view, gy, CV_16S, 0, 1, 3);
        cv::convertScaleAbs(gx, ax);
        cv::convertScaleAbs(gy, ay);
        cv::add(ax, ay, result);
        benchmark::ClobberMemory();
    }
}

constexpr int window = 15;

void BM_dilate_image(benchmark::State& state)
{
    random_grey image;
    cv::Mat expected;
    cv::dilate(image.view, expected, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(window, window)));
    dilate_image(image.raster.desc, nullptr, window, window);
    if (!interior_equal(image.view, expected, window / 2, window / 2))
        state.SkipWithError("dilate_image differs from cv::dilate");
    for (auto _ : state) {
        benchmark::DoNotOptimize(dilate_image(image.raster.desc, nullptr, window, window));
        benchmark::ClobberMemory();
    }
}

void BM_cv_dilate(benchmark::State& state)
{
    random_grey image;
    const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(window, window));
    cv::Mat result(side, side, CV_8U);
    for (auto _ : state) {
        cv::dilate(image.view, result, kernel);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_fast_gauss)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cv_GaussianBlur)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sobel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cv_Sobel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_dilate_image)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cv_dilate)->Unit(benchmark::kMillisecond);

} // namespace
