// Column means of every channel of a 12-channel float image (the white
// reference's profiles) against cv::reduce averaging the rows of the same
// data. One thread on both sides; the peer's means are made on the untimed
// first call and reused (both warm).
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <test_support/raster_mat.h>

#include "core/camera_reference_white.h"

#include "ratio_reporter.h"

namespace {

constexpr int Width = 2000;
constexpr int Height = 4000;
constexpr int Channels = 12;

const cv::Mat& ChartScan()
{
    static const cv::Mat scan = [] {
        cv::Mat samples(Height, Width * Channels, CV_32F);
        cv::randu(samples, 0.0f, 255.0f);
        return samples.reshape(Channels, Height);
    }();
    return scan;
}

void BM_ColumnMeans(benchmark::State& state)
{
    const raster_descriptor_t image = test_support::mat_descriptor(ChartScan());
    bench::Loop(state, [&] { benchmark::DoNotOptimize(vistaro::ComputeAllColumnMeans(image)); });
}
BENCHMARK(BM_ColumnMeans)->Apply(bench::Short);

// The same sums: every row of width x channels samples averaged.
void BM_ColumnMeansOpenCV(benchmark::State& state)
{
    const cv::Mat rows = ChartScan().reshape(1, Height);
    cv::Mat means;
    bench::Loop(state, [&] { cv::reduce(rows, means, 0, cv::REDUCE_AVG, CV_64F); });
}
BENCHMARK(BM_ColumnMeansOpenCV)->Apply(bench::Short);

} // namespace
