// histogram_t and segmentation_t against the OpenCV calls that do the same
// work. Each of ours first checks its result against OpenCV's (computed in
// the set-up, not timed) and refuses to time a different result.
// Both sides warm: results and work copies made before the timed loop and
// reused; one thread on both.
#include <benchmark/benchmark.h>

#include <cstring>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <lattix/histogram.h>
#include <lattix/segmentation.h>

#include "ratio_reporter.h"

namespace {

constexpr int side = 8000;

// A descriptor of a continuous one-channel 8-bit matrix's memory.
raster_descriptor_t describe(const cv::Mat& m)
{
    raster_descriptor_t d({m.cols, m.rows}, 1);
    d.data = m.data;
    d.data_size = static_cast<std::int32_t>(m.total());
    return d;
}

const cv::Mat& random_levels()
{
    static const cv::Mat m = [] {
        cv::Mat levels(side, side, CV_8UC1);
        cv::RNG(14).fill(levels, cv::RNG::UNIFORM, 0, 256);
        return levels;
    }();
    return m;
}

// A binarised raster: dark discs of radius 2 to 40 (0, possibly touching) in
// a bright field (255), about a third of the pixels.
const cv::Mat& random_blobs()
{
    static const cv::Mat m = [] {
        cv::Mat blobs(side, side, CV_8UC1, cv::Scalar(255));
        cv::RNG rng(5);
        for (int i = 0; i < 60000; ++i)
            cv::circle(blobs, {rng.uniform(0, side), rng.uniform(0, side)}, rng.uniform(2, 41), cv::Scalar(0),
                       cv::FILLED);
        return blobs;
    }();
    return m;
}

cv::Mat calc_hist(const cv::Mat& levels)
{
    cv::Mat hist;
    const int bins = 256;
    const float range[] = {0.0f, 256.0f};
    const float* ranges[] = {range};
    cv::calcHist(&levels, 1, nullptr, cv::Mat(), hist, 1, &bins, ranges);
    return hist;
}

void BM_histogram(benchmark::State& state)
{
    const raster_descriptor_t d = describe(random_levels());
    histogram_t histogram;
    histogram.create(d);
    const cv::Mat expected = calc_hist(random_levels());
    for (int k = 0; k < 256; ++k)
        if (histogram.get_abs_freq(k) != static_cast<int>(expected.at<float>(k))) {
            state.SkipWithError("histogram_t differs from cv::calcHist");
            return;
        }
    bench::Loop(state, [&] { benchmark::DoNotOptimize(histogram.create(d)); });
}

void BM_cv_calcHist(benchmark::State& state)
{
    bench::Loop(state, [&] { benchmark::DoNotOptimize(calc_hist(random_levels())); });
}

// The run destroys its input (every region pixel becomes 255), OpenCV's does
// not; both sides get a fresh copy per iteration, outside the timing. The
// peer also writes a 32-bit label image (made on the untimed first call):
// its 16-bit labels overflow on this image, whose provisional labels pass
// 65535.
void BM_segmentation(benchmark::State& state)
{
    const cv::Mat& blobs = random_blobs();
    cv::Mat work = blobs.clone();
    const raster_descriptor_t d = describe(work);
    segmentation_t segmentation;
    segmentation.run(d, 0.5, true, false);

    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(blobs == 0, labels, stats, centroids, 4, CV_32S);
    double area = 0.0, ours = 0.0;
    for (int i = 1; i < n; ++i)
        area += stats.at<int>(i, cv::CC_STAT_AREA);
    for (int i = 0; i < segmentation.get_result_size(); ++i)
        ours += segmentation[i]->count;
    if (segmentation.get_result_size() != n - 1 || ours != area) {
        state.SkipWithError("segmentation_t differs from cv::connectedComponentsWithStats");
        return;
    }

    // The untimed first run of the loop was the check above.
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(work.data, blobs.data, blobs.total());
        state.ResumeTiming();
        benchmark::DoNotOptimize(segmentation.run(d, 0.5, true, false));
        benchmark::ClobberMemory();
    }
}

void BM_cv_connectedComponents(benchmark::State& state)
{
    const cv::Mat mask = random_blobs() == 0; // OpenCV labels the non-zero pixels
    cv::Mat work = mask.clone(), labels, stats, centroids;
    cv::connectedComponentsWithStats(work, labels, stats, centroids, 4, CV_32S); // untimed, makes the outputs
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(work.data, mask.data, mask.total());
        state.ResumeTiming();
        benchmark::DoNotOptimize(cv::connectedComponentsWithStats(work, labels, stats, centroids, 4, CV_32S));
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_histogram)->Apply(bench::Short);
BENCHMARK(BM_cv_calcHist)->Apply(bench::Short);
BENCHMARK(BM_segmentation)->Apply(bench::Long);
// Its iterations take a second, up to 3 s on a loaded machine.
BENCHMARK(BM_cv_connectedComponents)->Apply(bench::Slow);

} // namespace
