// The horizontal selection profile of every channel of a 12-channel float
// section against cv::reduce averaging the rows of the same samples. One
// thread on both sides; the peer's means are made on the untimed first call
// and reused (both warm).
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <test_support/raster_mat.h>

#include "core/plot_profile.h"

#include "ratio_reporter.h"

namespace {

constexpr int kWidth = 4000, kHeight = 3000, kChannels = 12;

const cv::Mat& Section()
{
    static const cv::Mat image = [] {
        cv::Mat m(kHeight, kWidth, CV_32FC(kChannels));
        cv::Mat flat = m.reshape(1);
        cv::randu(flat, 0.0, 1.0);
        return m;
    }();
    return image;
}

void BM_ComputeProfile(benchmark::State& state)
{
    const raster_descriptor_t section = test_support::mat_descriptor(Section());
    bench::Loop(state, [&] {
        benchmark::DoNotOptimize(
            vistaro::SelectionProfiles(section, {0, 0, kWidth - 1, kHeight - 1}, vistaro::ProfileHorizontal));
    });
}
BENCHMARK(BM_ComputeProfile)->Apply(bench::Short);

void BM_OpenCVReduceAvg(benchmark::State& state)
{
    cv::Mat mean;
    bench::Loop(state, [&] { cv::reduce(Section(), mean, 0, cv::REDUCE_AVG, CV_64F); });
}
BENCHMARK(BM_OpenCVReduceAvg)->Apply(bench::Short);

} // namespace
