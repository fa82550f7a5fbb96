// The calibration's marker search on one channel against OpenCV's aruco
// detector on the same image: a 1536 x 4096 8-bit channel of chart 3
// (13 markers). Prints the time ratio of each pair at the end.
//
// Both run twice: first with the allocator's defaults, where a search pays
// for the first touch of its fresh full-size working images (glibc maps
// large blocks anew for every search; page faults are slow on some virtual
// machines), then with large blocks kept on the heap (mallopt), which shows
// the work of the two detectors themselves.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <opencv2/aruco.hpp>

#include "aruco/marker_set.h"
#include "test_support/chart_synth.h"

#include "ratio_reporter.h"

namespace {

constexpr int kWidth = 1536;
constexpr int kHeight = 4096;

const cv::Mat& Channel()
{
    static const cv::Mat image = test_support::render_chart(test_support::chart3_layout(kWidth, kHeight));
    return image;
}

raster_descriptor_t Descriptor(const cv::Mat& image)
{
    raster_descriptor_t d;
    d.size = {image.cols, image.rows};
    d.resolution = {1.0, 1.0};
    d.channels = 1;
    d.bits_per_sample = 8;
    d.sample_encoding = encoding_unsigned;
    d.channel_pitch = d.pixel_pitch = 8;
    d.line_pitch = static_cast<std::int32_t>(image.step[0] * 8);
    d.data = image.data;
    d.channel_org = org_grey;
    return d;
}

// Arg 1: keep freed large blocks on the heap from now on (for both peers;
// the defaults cannot be restored, so these runs come last).
void KeepLargeBlocks(const benchmark::State& state)
{
    if (state.range(0) == 1) {
        mallopt(M_MMAP_THRESHOLD, 64 << 20);
        mallopt(M_TRIM_THRESHOLD, 256 << 20);
    }
}

void BM_DetectChannelMarkers(benchmark::State& state)
{
    KeepLargeBlocks(state);
    const raster_descriptor_t channel = Descriptor(Channel());
    qxapi::CMarkerSet set;
    for (auto _ : state) {
        set.DetectChannelMarkers(channel);
        benchmark::DoNotOptimize(set.markers.size());
    }
    if (set.markers.size() != 13)
        state.SkipWithError("not all 13 markers found");
}

void BM_ArucoDetectMarkers(benchmark::State& state)
{
    KeepLargeBlocks(state);
    const cv::Mat& image = Channel();
    const cv::Ptr<cv::aruco::Dictionary> dictionary =
        cv::aruco::getPredefinedDictionary(cv::aruco::DICT_ARUCO_ORIGINAL);
    std::vector<std::vector<cv::Point2f>> corners;
    std::vector<int> ids;
    for (auto _ : state) {
        cv::aruco::detectMarkers(image, dictionary, corners, ids);
        benchmark::DoNotOptimize(ids.data());
    }
    if (ids.size() != 13)
        state.SkipWithError("aruco did not find all 13 markers");
}

BENCHMARK(BM_DetectChannelMarkers)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ArucoDetectMarkers)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DetectChannelMarkers)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ArucoDetectMarkers)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_DetectChannelMarkers/0/real_time", "BM_ArucoDetectMarkers/0/real_time",
                        "DetectChannelMarkers / aruco detectMarkers (allocator defaults)");
    reporter.PrintRatio("BM_DetectChannelMarkers/1/real_time", "BM_ArucoDetectMarkers/1/real_time",
                        "DetectChannelMarkers / aruco detectMarkers (large blocks kept)");
    benchmark::Shutdown();
    return 0;
}
