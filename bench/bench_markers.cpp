// The calibration's marker search on one channel against OpenCV's aruco
// detector on the same image: a 1536 x 4096 8-bit channel of chart 3
// (13 markers). Prints the time ratio of each pair at the end.
//
// The colour chart's tiled marker search on a 1824 x 2400 preview holding
// three markers (so every tiling runs) against one aruco pass over the
// whole preview, both on one thread; the ratio divides by the passes.
// From the second tiling on, ours skips the tiles in which the detector can
// find no candidate (on this chart, the plain paper between the markers);
// on a preview with contrast in every tile it searches every tile.
//
// Headline: both warm, large blocks kept on the heap (mallopt), so the
// working images of a search reuse memory touched before; then the channel
// search with both cold, every large block mapped anew (the mmap threshold
// fixed at 128 KiB), as glibc does for the first searches of a process, and
// every call on a thread started for it: ours keeps its threshold image in
// a thread_local between searches, which goes with the thread. Starting and
// joining the thread (tens of microseconds on an idle machine) is timed on
// both sides.
// One thread at a time on both sides; each side runs once untimed first.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <iostream>
#include <sstream>

#include <opencv2/aruco.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include "aruco/marker_set.h"
#include "colour/color_calib/chart_markers.h"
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

// Arg 1: freed large blocks stay on the heap (warm); arg 0: every large
// block is mapped anew and given back when freed (cold). Each benchmark sets
// its state, as the repetitions run interleaved.
void KeepLargeBlocks(bool keep)
{
    mallopt(M_MMAP_THRESHOLD, keep ? 64 << 20 : 128 << 10);
    mallopt(M_TRIM_THRESHOLD, keep ? 256 << 20 : 128 << 10);
}

// Warm: the call on this thread. Cold: on a thread of its own, so that
// nothing a thread keeps between calls is reused.
template <class Work>
void Call(bool warm, Work&& work)
{
    if (warm)
        work();
    else
        std::thread([&] { work(); }).join();
}

// aruco as close to ours as it goes: one adaptive threshold scale (ours uses
// one fixed threshold, which aruco does not offer) and ours' corner
// refinement, cornerSubPix over 3 x 3 for 3 iterations or 0.05 pixels.
constexpr int kArucoWindow = 23;

cv::Ptr<cv::aruco::DetectorParameters> OneScaleParameters()
{
    cv::Ptr<cv::aruco::DetectorParameters> p = cv::aruco::DetectorParameters::create();
    p->adaptiveThreshWinSizeMin = kArucoWindow;
    p->adaptiveThreshWinSizeMax = kArucoWindow;
    p->cornerRefinementMethod = cv::aruco::CORNER_REFINE_SUBPIX;
    p->cornerRefinementWinSize = 1;
    p->cornerRefinementMaxIterations = 3;
    p->cornerRefinementMinAccuracy = 0.05;
    return p;
}

void BM_DetectChannelMarkers(benchmark::State& state)
{
    const bool warm = state.range(0) == 1;
    KeepLargeBlocks(warm);
    const raster_descriptor_t channel = Descriptor(Channel());
    qxapi::CMarkerSet set;
    bench::Loop(state, [&] {
        Call(warm, [&] { set.DetectChannelMarkers(channel); });
        benchmark::DoNotOptimize(set.markers.size());
    });
    if (set.markers.size() != 13)
        state.SkipWithError("not all 13 markers found");
}

void BM_ArucoDetectMarkers(benchmark::State& state)
{
    const bool warm = state.range(0) == 1;
    KeepLargeBlocks(warm);
    const cv::Mat& image = Channel();
    const cv::Ptr<cv::aruco::Dictionary> dictionary =
        cv::aruco::getPredefinedDictionary(cv::aruco::DICT_ARUCO_ORIGINAL);
    const cv::Ptr<cv::aruco::DetectorParameters> parameters = OneScaleParameters();
    std::vector<std::vector<cv::Point2f>> corners;
    std::vector<int> ids;
    bench::Loop(state, [&] {
        Call(warm, [&] { cv::aruco::detectMarkers(image, dictionary, corners, ids, parameters); });
        benchmark::DoNotOptimize(ids.data());
    });
    if (ids.size() != 13)
        state.SkipWithError("aruco did not find all 13 markers");
}

constexpr int kPreviewWidth = 1824;
constexpr int kPreviewHeight = 2400;

// Three corner markers of a colour chart; the bottom-right one is missing.
const cv::Mat& ChartPreview()
{
    static const cv::Mat preview = [] {
        test_support::chart_layout layout;
        layout.width = kPreviewWidth;
        layout.height = kPreviewHeight;
        const double cell = 12.0, far_x = kPreviewWidth - 200.0, far_y = kPreviewHeight - 200.0;
        for (const auto& [id, x, y] : {std::tuple{226, 100.0, 100.0}, std::tuple{500, far_x, 100.0},
                                       std::tuple{1000, 100.0, far_y}}) {
            test_support::chart_marker m;
            m.id = id;
            m.cell = cell;
            m.origin = {x, y};
            layout.markers.push_back(m);
        }
        cv::Mat bgr;
        cv::cvtColor(test_support::render_chart(layout), bgr, cv::COLOR_GRAY2BGR);
        return bgr;
    }();
    return preview;
}

int ChartPasses()
{
    return static_cast<int>(qxapi::ChartTilings(kPreviewWidth, kPreviewHeight).size());
}

void BM_DetectChartMarkers(benchmark::State& state)
{
    KeepLargeBlocks(true);
    const cv::Mat& preview = ChartPreview();
    std::ostringstream quiet;
    std::streambuf* const console = std::cout.rdbuf(quiet.rdbuf());
    std::size_t found = 0;
    bench::Loop(state, [&] {
        qxapi::ColorCalibrator calibrator;
        qxapi::DetectChartMarkers(calibrator, preview);
        found = calibrator.markers.size();
        quiet.str({});
    });
    std::cout.rdbuf(console);
    if (found != 3)
        state.SkipWithError("not the three markers");
}

void BM_ArucoChartPass(benchmark::State& state)
{
    KeepLargeBlocks(true);
    const cv::Mat& preview = ChartPreview();
    const cv::Ptr<cv::aruco::Dictionary> dictionary =
        cv::aruco::getPredefinedDictionary(cv::aruco::DICT_ARUCO_ORIGINAL);
    const cv::Ptr<cv::aruco::DetectorParameters> parameters = cv::aruco::DetectorParameters::create();
    std::vector<std::vector<cv::Point2f>> corners;
    std::vector<int> ids;
    bench::Loop(state, [&] {
        cv::aruco::detectMarkers(preview, dictionary, corners, ids, parameters);
        benchmark::DoNotOptimize(ids.data());
    });
    if (ids.size() != 3)
        state.SkipWithError("aruco did not find the three markers");
}

BENCHMARK(BM_DetectChannelMarkers)->Apply(bench::Short)->Arg(1);
BENCHMARK(BM_ArucoDetectMarkers)->Apply(bench::Short)->Arg(1);
// A cold call takes from tens of milliseconds to a second or more on a
// loaded machine.
BENCHMARK(BM_DetectChannelMarkers)->Apply(bench::Slow)->Arg(0);
BENCHMARK(BM_ArucoDetectMarkers)->Apply(bench::Slow)->Arg(0);
BENCHMARK(BM_DetectChartMarkers)->Apply(bench::Long);
BENCHMARK(BM_ArucoChartPass)->Apply(bench::Long);

} // namespace

int main(int argc, char** argv)
{
    cv::setNumThreads(1);
    bench::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    bench::PrintHeader("The marker searches (ours) against aruco detectMarkers on the same images (peer).",
                       "Headline both warm (large blocks kept on the heap); then both cold (large blocks mapped "
                       "anew, every call on a thread started for it); one thread at a time each.");
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::string aruco = "aruco detectMarkers, one adaptive threshold scale (" + std::to_string(kArucoWindow) +
                              " px; ours: one fixed threshold), the same sub-pixel corner refinement";
    reporter.PrintRatios({
        {"BM_DetectChannelMarkers/1", "BM_ArucoDetectMarkers/1", "DetectChannelMarkers 1536 x 4096", aruco,
         "both warm (large blocks kept), one thread"},
        {"BM_DetectChannelMarkers/0", "BM_ArucoDetectMarkers/0", "DetectChannelMarkers 1536 x 4096", aruco,
         "both cold (large blocks mapped anew, every call on a new thread), one thread at a time"},
        {"BM_DetectChartMarkers", "BM_ArucoChartPass", "DetectChartMarkers, every tiling of a 1824 x 2400 preview",
         "aruco detectMarkers with its default parameters (3 threshold scales, no refinement) x " +
             std::to_string(ChartPasses()) + " passes",
         "both warm (large blocks kept), one thread", static_cast<double>(ChartPasses())},
    });
    benchmark::Shutdown();
    return 0;
}
