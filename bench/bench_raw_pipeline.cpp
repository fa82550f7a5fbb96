// The raw pipeline on a 7296 x 1000 8-bit raw scan (four segments of 1824
// columns) against OpenCV doing the same arithmetic on the same data:
// bins of rows summed in float, cv::subtract of the dark row, cv::resize to
// square pixels (where the size changes), cv::reduce of the band and
// cv::multiply by the shading gain; and the gamma step against cv::pow on
// the same three threads.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "base/config_store.h"
#include "raw/raw_pipeline.h"
#include "raw/raw_steps.h"
#include "test_support/raw_scan_synth.h"

#include "ratio_reporter.h"

namespace {

constexpr int kSegments = 4;
constexpr int kSegmentWidth = 1824;
constexpr int kRawRows = 1000;
constexpr double kTarget = 240.0;
constexpr double kBandStart = 3.5; // mm after the marker centre
constexpr double kBandEnd = 8.0;
constexpr double kGamma = 2.2;
constexpr double kSameImage = 1e-3; // relative; gain-then-multiply rounds differently

// A synthesised scan with its references; binned = resY twice resX.
struct Scene {
    test_support::raw_scan scan;
    std::shared_ptr<CBlackReference> black = qxapi::MakeBlackReference("dark");
    std::shared_ptr<CWhiteReference> white;
    cv::Mat dark; // 1 x w, CV_32FC3

    explicit Scene(bool binned)
    {
        test_support::raw_scan_layout layout;
        layout.segments = kSegments;
        layout.segment_width = kSegmentWidth;
        layout.res_y = binned ? 2 * layout.res_x : layout.res_x;
        layout.height = binned ? kRawRows / 2 : kRawRows;
        layout.samples = {{cv::Rect(400, 300, 600, 300), 0.5}, {cv::Rect(1100, 300, 400, 300), 0.25}};
        scan = test_support::synthesise_raw_scan(layout);
        black->CreateFromImage(scan.dark_frame, false);
        WhiteReferenceParameters band;
        band.start = kBandStart;
        band.end = kBandEnd;
        white = qxapi::MakeWhiteReferenceFromParameters("band", true, 1, 0, band);
        dark = cv::Mat(1, scan.raw.size.x, CV_32FC3, scan.dark_memory.data()).clone();
        qxapi::SetConfigString("camoutputmode", "8bit/ch");
        qxapi::SetConfigInt("use_syncmarker", 1);
        qxapi::SetConfigInt("rawmarkerfrom", scan.strip_from(1));
        qxapi::SetConfigInt("rawmarkerto", scan.strip_to(1));
        qxapi::SetConfigInt("gamma_correction", 0);
    }

    std::shared_ptr<image_t> Run() const { return qxapi::RawToMultichannel(scan.raw, white.get(), black.get()); }
};

cv::Mat Wrap(const raster_descriptor_t& d)
{
    return cv::Mat(d.size.y, d.size.x, CV_32FC3, d.data, static_cast<std::size_t>(d.line_pitch / 8));
}

// The same arithmetic in OpenCV; the band is placed at the pipeline's syncpos
// (the marker search is the pipeline's only extra work).
cv::Mat OpenCVPipeline(const Scene& s, double syncpos)
{
    const raster_descriptor_t& r = s.scan.raw;
    const cv::Mat raw(r.size.y, r.size.x, CV_8UC3, r.data, static_cast<std::size_t>(r.line_pitch / 8));
    const double m = r.resolution.y / r.resolution.x;
    const int t = static_cast<int>(std::max(m, 1.0));
    // Bins of t rows: the rows summed in float, then scaled by 1 / t.
    cv::Mat binned(r.size.y / t, r.size.x, CV_32FC3);
    for (int i = 0; i < binned.rows; ++i) {
        cv::Mat row = binned.row(i);
        raw.row(i * t).convertTo(row, CV_32F);
        for (int k = 1; k < t; ++k)
            cv::add(row, raw.row(i * t + k), row, cv::noArray(), CV_32F);
        if (t > 1)
            row.convertTo(row, -1, 1.0 / t);
    }
    for (int y = 0; y < binned.rows; ++y) {
        cv::Mat row = binned.row(y);
        cv::subtract(row, s.dark, row);
    }
    // Square pixels; a resize to the same size is a copy and is left out.
    const cv::Size square(r.size.x, static_cast<int>(binned.rows / (m / t) + 0.5));
    cv::Mat out = binned;
    if (square != binned.size())
        cv::resize(binned, out, square, 0, 0, cv::INTER_CUBIC);
    const double ppmm = r.resolution.x / 25.4;
    const int first = static_cast<int>(ppmm * kBandStart + syncpos + 0.5);
    const int last = static_cast<int>(ppmm * kBandEnd + syncpos + 0.5);
    cv::Mat means;
    cv::reduce(out.rowRange(first, last + 1), means, 0, cv::REDUCE_AVG);
    cv::Mat gain;
    cv::divide(kTarget, means, gain);
    for (int y = 0; y < out.rows; ++y) {
        cv::Mat row = out.row(y);
        cv::multiply(row, gain, row);
    }
    return out;
}

// 256 (x / 256)^gamma with cv::pow on a third of the rows per thread.
void OpenCVGamma(const cv::Mat& image, double gamma)
{
    std::vector<std::jthread> threads;
    for (int k = 0; k < 3; ++k)
        threads.emplace_back([&image, gamma, k] {
            cv::Mat rows = image.rowRange(image.rows * k / 3, image.rows * (k + 1) / 3);
            cv::pow(rows, gamma, rows);
            rows.convertTo(rows, -1, std::pow(256.0, 1.0 - gamma));
        });
}

bool SameResults(const Scene& s)
{
    const auto ours = s.Run();
    if (!ours)
        return false;
    const cv::Mat a = Wrap(ours->get_descriptor());
    const cv::Mat b = OpenCVPipeline(s, qxapi::GetConfigDouble(qxapi::config_keys::SyncPos, -1.0));
    if (a.size() != b.size())
        return false;
    return cv::norm(a, b, cv::NORM_INF) <= kSameImage * kTarget;
}

void BM_RawPipeline(benchmark::State& state)
{
    const Scene scene(state.range(0) != 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(scene.Run());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * scene.scan.raw_memory.size());
}

void BM_OpenCVPipeline(benchmark::State& state)
{
    const Scene scene(state.range(0) != 0);
    scene.Run();
    const double syncpos = qxapi::GetConfigDouble(qxapi::config_keys::SyncPos, -1.0);
    for (auto _ : state)
        benchmark::DoNotOptimize(OpenCVPipeline(scene, syncpos));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * scene.scan.raw_memory.size());
}

// gamma, then 1 / gamma: the levels stay where they were between iterations.
void BM_Gamma(benchmark::State& state)
{
    const Scene scene(false);
    const auto image = scene.Run();
    for (auto _ : state) {
        qxapi::ApplyGamma(image->get_descriptor(), kGamma);
        qxapi::ApplyGamma(image->get_descriptor(), 1.0 / kGamma);
    }
}

void BM_OpenCVPow(benchmark::State& state)
{
    const Scene scene(false);
    const auto image = scene.Run();
    const cv::Mat wrapped = Wrap(image->get_descriptor());
    for (auto _ : state) {
        OpenCVGamma(wrapped, kGamma);
        OpenCVGamma(wrapped, 1.0 / kGamma);
    }
}

// Fresh output images make page faults a large part of the time, which
// other processes disturb: the repetitions of all benchmarks run randomly
// interleaved, and the ratios use the medians of the repetitions.
constexpr int kRepetitions = 7;
BENCHMARK(BM_RawPipeline)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepetitions);
BENCHMARK(BM_OpenCVPipeline)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepetitions);
BENCHMARK(BM_Gamma)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepetitions);
BENCHMARK(BM_OpenCVPow)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepetitions);

} // namespace

int main(int argc, char** argv)
{
    for (bool binned : {false, true})
        if (!SameResults(Scene(binned))) {
            std::fprintf(stderr, "raw pipeline and OpenCV disagree on the corrected image\n");
            return 1;
        }
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_RawPipeline/0/repeats:7/real_time", "BM_OpenCVPipeline/0/repeats:7/real_time",
                        "raw pipeline / OpenCV, square pixels (no gamma)");
    reporter.PrintRatio("BM_RawPipeline/1/repeats:7/real_time", "BM_OpenCVPipeline/1/repeats:7/real_time",
                        "raw pipeline / OpenCV, rows binned by 2 (no gamma)");
    reporter.PrintRatio("BM_Gamma/repeats:7/real_time", "BM_OpenCVPow/repeats:7/real_time",
                        "gamma / cv::pow, three threads");
    benchmark::Shutdown();
    return 0;
}
