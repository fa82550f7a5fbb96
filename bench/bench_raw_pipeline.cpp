// The raw pipeline on a 7296 x 1000 8-bit raw scan (four segments of 1824
// columns) against OpenCV doing the same arithmetic on the same data:
// bins of rows summed in float, cv::subtract of the dark row, cv::resize to
// square pixels (where the size changes), cv::reduce of the band and
// cv::multiply by the shading gain, the row loops on OpenCV's threads; and
// the gamma step against cv::pow on the same three threads.
// Headline: both warm (our images from the block pool, the peer's outputs
// made on the untimed first call and reused), both on one core and both on
// one thread per core (our stripes, at most 8); then both cold (our pool emptied and the
// peer's outputs made anew in every iteration).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "base/block_pool.h"
#include "base/channel_threads.h"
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
        Configure();
    }

    // The pipeline's settings for this scan.
    void Configure() const
    {
        qxapi::SetConfigString("camoutputmode", "8bit/ch");
        qxapi::SetConfigInt("use_syncmarker", 1);
        qxapi::SetConfigInt("rawmarkerfrom", scan.strip_from(1));
        qxapi::SetConfigInt("rawmarkerto", scan.strip_to(1));
        qxapi::SetConfigInt("gamma_correction", 0);
    }

    // Our corrected image, and the pipeline's syncpos of it.
    std::shared_ptr<image_t> Run() const { return qxapi::RawToMultichannel(scan.raw, white.get(), black.get()); }
};

cv::Mat Wrap(const raster_descriptor_t& d)
{
    return cv::Mat(d.size.y, d.size.x, CV_32FC3, d.data, static_cast<std::size_t>(d.line_pitch / 8));
}

// The same arithmetic in OpenCV; the band is placed at the pipeline's syncpos
// (the marker search is the pipeline's only extra work). The outputs are made
// on the first call and reused; the row loops run in stripes on OpenCV's
// threads (serially when it has one).
struct OpenCVPipeline {
    cv::Mat binned; // CV_32FC3
    cv::Mat resized;
    cv::Mat means;
    cv::Mat gain;

    const cv::Mat& operator()(const Scene& s, double syncpos)
    {
        const raster_descriptor_t& r = s.scan.raw;
        const cv::Mat raw(r.size.y, r.size.x, CV_8UC3, r.data, static_cast<std::size_t>(r.line_pitch / 8));
        const double m = r.resolution.y / r.resolution.x;
        const int t = static_cast<int>(std::max(m, 1.0));
        const int stripes = cv::getNumThreads();
        // Bins of t rows: the rows summed in float, scaled by 1 / t, less the dark row.
        binned.create(r.size.y / t, r.size.x, CV_32FC3);
        cv::parallel_for_(cv::Range(0, binned.rows), [&](const cv::Range& rows) {
            for (int i = rows.start; i < rows.end; ++i) {
                cv::Mat row = binned.row(i);
                raw.row(i * t).convertTo(row, CV_32F);
                for (int k = 1; k < t; ++k)
                    cv::add(row, raw.row(i * t + k), row, cv::noArray(), CV_32F);
                if (t > 1)
                    row.convertTo(row, -1, 1.0 / t);
                cv::subtract(row, s.dark, row);
            }
        }, stripes);
        // Square pixels; a resize to the same size is a copy and is left out.
        const cv::Size square(r.size.x, static_cast<int>(binned.rows / (m / t) + 0.5));
        cv::Mat& out = square != binned.size() ? resized : binned;
        if (square != binned.size())
            cv::resize(binned, resized, square, 0, 0, cv::INTER_CUBIC);
        const double ppmm = r.resolution.x / 25.4;
        const int first = static_cast<int>(ppmm * kBandStart + syncpos + 0.5);
        const int last = static_cast<int>(ppmm * kBandEnd + syncpos + 0.5);
        cv::reduce(out.rowRange(first, last + 1), means, 0, cv::REDUCE_AVG);
        cv::divide(kTarget, means, gain);
        cv::parallel_for_(cv::Range(0, out.rows), [&](const cv::Range& rows) {
            for (int y = rows.start; y < rows.end; ++y) {
                cv::Mat row = out.row(y);
                cv::multiply(row, gain, row);
            }
        }, stripes);
        return out;
    }
};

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

double SyncPos()
{
    return qxapi::GetConfigDouble(qxapi::config_keys::SyncPos, -1.0);
}

bool SameResults(const Scene& s)
{
    const auto ours = s.Run();
    if (!ours)
        return false;
    const cv::Mat a = Wrap(ours->get_descriptor());
    OpenCVPipeline peer;
    const cv::Mat& b = peer(s, SyncPos());
    if (a.size() != b.size())
        return false;
    return cv::norm(a, b, cv::NORM_INF) <= kSameImage * kTarget;
}

const Scene& TheScene(bool binned)
{
    static const Scene square(false);
    static const Scene rows_binned(true);
    const Scene& s = binned ? rows_binned : square;
    s.Configure();
    return s;
}

// Our stripe threads on every core the process may use: one per core, at
// most qxapi::MaxStripeThreads.
int Stripes()
{
    return std::min(qxapi::MaxStripeThreads, bench::Cores::Available());
}

// Arguments: rows binned (0 or 1), cores (1: both on one core, OpenCV on one
// thread; 0: every core the process may use, OpenCV on as many threads as
// our stripes).
struct Threads {
    bench::Cores cores;

    explicit Threads(const benchmark::State& state) : cores(static_cast<int>(state.range(1)))
    {
        cv::setNumThreads(state.range(1) == 1 ? 1 : Stripes());
    }
};

void SetBytes(benchmark::State& state, const Scene& scene)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * scene.scan.raw_memory.size());
}

void BM_RawPipeline(benchmark::State& state)
{
    const Threads threads(state);
    const Scene& scene = TheScene(state.range(0) != 0);
    bench::Loop(state, [&] { benchmark::DoNotOptimize(scene.Run()); });
    SetBytes(state, scene);
}

void BM_OpenCVPipeline(benchmark::State& state)
{
    const Threads threads(state);
    const Scene& scene = TheScene(state.range(0) != 0);
    scene.Run();
    const double syncpos = SyncPos();
    OpenCVPipeline peer;
    bench::Loop(state, [&] { benchmark::DoNotOptimize(peer(scene, syncpos).data); });
    SetBytes(state, scene);
}

// Cold: every iteration's images are new to the process.
void BM_RawPipelineCold(benchmark::State& state)
{
    const Threads threads(state);
    const Scene& scene = TheScene(state.range(0) != 0);
    scene.Run();
    for (auto _ : state) {
        state.PauseTiming();
        qxapi::ReleaseIdleBlocks();
        state.ResumeTiming();
        benchmark::DoNotOptimize(scene.Run());
        benchmark::ClobberMemory();
    }
    SetBytes(state, scene);
}

void BM_OpenCVPipelineCold(benchmark::State& state)
{
    const Threads threads(state);
    const Scene& scene = TheScene(state.range(0) != 0);
    scene.Run();
    const double syncpos = SyncPos();
    OpenCVPipeline()(scene, syncpos);
    for (auto _ : state) {
        OpenCVPipeline peer;
        benchmark::DoNotOptimize(peer(scene, syncpos).data);
        benchmark::ClobberMemory();
    }
    SetBytes(state, scene);
}

// gamma, then 1 / gamma: the levels stay where they were between iterations.
void BM_Gamma(benchmark::State& state)
{
    const bench::Cores cores(static_cast<int>(state.range(0)));
    const auto image = TheScene(false).Run();
    bench::Loop(state, [&] {
        qxapi::ApplyGamma(image->get_descriptor(), kGamma);
        qxapi::ApplyGamma(image->get_descriptor(), 1.0 / kGamma);
    });
}

void BM_OpenCVPow(benchmark::State& state)
{
    const bench::Cores cores(static_cast<int>(state.range(0)));
    cv::setNumThreads(1);
    const auto image = TheScene(false).Run();
    const cv::Mat wrapped = Wrap(image->get_descriptor());
    bench::Loop(state, [&] {
        OpenCVGamma(wrapped, kGamma);
        OpenCVGamma(wrapped, 1.0 / kGamma);
    });
}

// Seconds each repetition of the cold pipelines and of gamma runs at least:
// the first repetition fixes the iteration count of all, so one slow first
// iteration must not leave the others at one or two.
constexpr double kLongMinTime = 4.0;

void PipelineArgs(benchmark::internal::Benchmark* b)
{
    bench::Short(b);
    b->ArgsProduct({{0, 1}, {1, 0}});
}

void ColdArgs(benchmark::internal::Benchmark* b)
{
    bench::Long(b);
    b->MinTime(kLongMinTime);
    b->ArgsProduct({{0, 1}, {0}});
}

BENCHMARK(BM_RawPipeline)->Apply(PipelineArgs);
BENCHMARK(BM_OpenCVPipeline)->Apply(PipelineArgs);
BENCHMARK(BM_RawPipelineCold)->Apply(ColdArgs);
BENCHMARK(BM_OpenCVPipelineCold)->Apply(ColdArgs);
// Arg: cores (0: all the process may use).
BENCHMARK(BM_Gamma)->Apply(bench::Long)->MinTime(kLongMinTime)->Arg(1)->Arg(0);
BENCHMARK(BM_OpenCVPow)->Apply(bench::Long)->MinTime(kLongMinTime)->Arg(1)->Arg(0);

} // namespace

int main(int argc, char** argv)
{
    cv::setNumThreads(1);
    for (bool binned : {false, true})
        if (!SameResults(TheScene(binned))) {
            std::fprintf(stderr, "raw pipeline and OpenCV disagree on the corrected image\n");
            return 1;
        }
    bench::Initialize(&argc, argv);
    bench::PrintHeader("The raw pipeline on a 7296 x 1000 raw scan (ours) against the same arithmetic in OpenCV "
                       "calls (peer); gamma against cv::pow.",
                       "Headline both warm (our pool blocks, the peer's reused outputs) on one core and on one "
                       "thread per core (at most 8); then both cold (pool emptied, outputs made anew).");
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::string stripes = std::to_string(Stripes());
    const std::string cores = std::to_string(bench::Cores::Available());
    const std::string threads = "both warm, both on " + stripes + " threads on " + cores + " cores";
    const std::string cold = "both cold, both on " + stripes + " threads on " + cores + " cores";
    const std::string n = "/0";
    reporter.PrintRatios({
        {"BM_RawPipeline/0/1", "BM_OpenCVPipeline/0/1", "raw pipeline, square pixels", "the same in OpenCV",
         "both warm, both on one core"},
        {"BM_RawPipeline/0" + n, "BM_OpenCVPipeline/0" + n, "raw pipeline, square pixels", "the same in OpenCV",
         threads},
        {"BM_RawPipeline/1/1", "BM_OpenCVPipeline/1/1", "raw pipeline, rows binned by 2", "the same in OpenCV",
         "both warm, both on one core"},
        {"BM_RawPipeline/1" + n, "BM_OpenCVPipeline/1" + n, "raw pipeline, rows binned by 2", "the same in OpenCV",
         threads},
        {"BM_RawPipelineCold/0" + n, "BM_OpenCVPipelineCold/0" + n, "raw pipeline, square pixels",
         "the same in OpenCV", cold},
        {"BM_RawPipelineCold/1" + n, "BM_OpenCVPipelineCold/1" + n, "raw pipeline, rows binned by 2",
         "the same in OpenCV", cold},
        {"BM_Gamma/1", "BM_OpenCVPow/1", "gamma on 3 row-stripe threads", "cv::pow on 3 threads",
         "both warm, both on one core"},
        {"BM_Gamma/0", "BM_OpenCVPow/0", "gamma on 3 row-stripe threads", "cv::pow on 3 threads",
         "both warm, both on 3 threads"},
    });
    benchmark::Shutdown();
    return 0;
}
