// The horizontal selection profile of every channel of a 12-channel float
// section against cv::reduce averaging the rows of the same samples.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <test_support/raster_mat.h>

#include "core/profile.h"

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
    for (auto _ : state) {
        auto profiles = vistaro::SelectionProfiles(section, {0, 0, kWidth - 1, kHeight - 1}, vistaro::ProfileHorizontal);
        benchmark::DoNotOptimize(profiles.data());
    }
}
BENCHMARK(BM_ComputeProfile)->Unit(benchmark::kMillisecond);

void BM_OpenCVReduceAvg(benchmark::State& state)
{
    cv::Mat mean;
    for (auto _ : state) {
        cv::reduce(Section(), mean, 0, cv::REDUCE_AVG, CV_64F);
        benchmark::DoNotOptimize(mean.data);
    }
}
BENCHMARK(BM_OpenCVReduceAvg)->Unit(benchmark::kMillisecond);

} // namespace
