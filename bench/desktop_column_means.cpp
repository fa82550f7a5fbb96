// Column means of every channel of a 12-channel float image (the white
// reference's profiles) against cv::reduce averaging the rows of the same
// data.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <test_support/raster_mat.h>

#include "core/white_reference.h"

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
    for (auto _ : state) {
        std::vector<std::vector<double>> means = vistaro::ComputeAllColumnMeans(image);
        benchmark::DoNotOptimize(means.data());
    }
}
BENCHMARK(BM_ColumnMeans)->Unit(benchmark::kMillisecond);

// The same sums: every row of width x channels samples averaged.
void BM_ColumnMeansOpenCV(benchmark::State& state)
{
    const cv::Mat rows = ChartScan().reshape(1, Height);
    cv::Mat means;
    for (auto _ : state) {
        cv::reduce(rows, means, 0, cv::REDUCE_AVG, CV_64F);
        benchmark::DoNotOptimize(means.data);
    }
}
BENCHMARK(BM_ColumnMeansOpenCV)->Unit(benchmark::kMillisecond);

} // namespace
