// The whole road of a raw scan, as the desktop program takes it per scan:
// QVEX_TransformImage with multichannel, spectral, XYZ, L*a*b* and sRGB
// requests over the whole image, the results fetched and deleted, against
// memcpy of every byte the road must read and write at least once (the raw
// scan and every result image; the intermediate images are not counted),
// on one thread and on as many threads as the road's stripes: a floor, not
// a peer doing the same work.
// Headline: both warm (our scans after the first, the pool holding their
// blocks; memcpy between buffers filled before the timed loop); then our
// scan cold (the pool emptied before each, untimed) against warm memcpy.
// Last, each step's share of a warm scan, the steps called one by one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core/utility.hpp>

#include <qxapi/qxapi_base.h>
#include <qxapi/qxapi_images.h>
#include <qxapi/qxapi_jobs.h>

#include "base/block_pool.h"
#include "base/channel_threads.h"
#include "jobs/job_descriptor.h"
#include "jobs/job_evaluation.h"
#include "qxapi_test/road_checks.h"
#include "qxapi_test/test_rig.h"
#include "raw/raw_pipeline.h"
#include "rectify/split_raw.h"
#include "rectify/transformation_registry.h"
#include "references/black_reference.h"
#include "references/white_reference.h"
#include "store/image_store.h"
#include "test_support/raw_scan_synth.h"
#include "test_support/scratch_dir.h"

#include "ratio_reporter.h"

namespace {

constexpr int Channels = 12;
constexpr double TargetLevel = 240.0;

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::size_t ImageBytes(unsigned handle)
{
    const raster_descriptor_t& d = qxapi::ImageManager().GetDescriptor(handle);
    return static_cast<std::size_t>(d.size.x) * static_cast<std::size_t>(d.size.y) * d.channels *
           (d.bits_per_sample / 8);
}

struct Road {
    test_support::scratch_dir dir;
    test_support::raw_scan scan;
    unsigned raw = 0;
    unsigned rig = 0;
    unsigned job = 0;

    explicit Road(const test_support::raw_scan_layout& layout)
    {
        scan = test_support::synthesise_raw_scan(layout);
        const test_support::raw_scan_layout& l = scan.layout;
        road_checks::SetUpFlatRoad(scan, dir, Channels, TargetLevel);
        raw = road_checks::RegisterScan(scan);
        rig = test_rig::RegisterTestRig(test_rig::ConstantTables(Channels, l.segment_width, 0.0, 0.0),
                                        {l.segment_width, l.height});
        job = QVEX_CreateJobDescriptor();
        QVEX_JobDescriptorAddRequest(job, RequestMultichannel, 0, 0, 100000, 100000);
        QVEX_JobDescriptorAddRequest(job, RequestSpectral, 0, 0, 100000, 100000);
        QVEX_JobDescriptorAddRequest(job, RequestXYZ, 0, 0, 100000, 100000);
        QVEX_JobDescriptorAddRequestEx(job, RequestLab, SampleFormatFloat, 0, 0, 100000, 100000);
        QVEX_JobDescriptorAddRequestEx(job, RequestRGB, SampleFormatU8, 0, 0, 100000, 100000);
    }

    static constexpr int Requests = 5;

    // One scan: transform, fetch and delete the results. Returns the bytes
    // of the results.
    std::size_t Scan()
    {
        if (QVEX_TransformImage(raw, rig, job) != 0) {
            std::fprintf(stderr, "the road failed\n");
            std::exit(1);
        }
        std::size_t bytes = 0;
        for (int i = 0; i < Requests; ++i) {
            const unsigned result = QVEX_JobDescriptorGetResult(job, i);
            bytes += ImageBytes(result);
            QVEX_DeleteObject(result);
        }
        return bytes;
    }
};

Road& TheRoad()
{
    static Road road = [] {
        test_support::raw_scan_layout layout;
        layout.segments = 4;
        layout.segment_width = 512;
        layout.height = 3000;
        return Road(layout);
    }();
    return road;
}

// Bytes of the raw scan and of every result image.
std::size_t TouchedBytes()
{
    static const std::size_t bytes = ImageBytes(TheRoad().raw) + TheRoad().Scan();
    return bytes;
}

void BM_RoadScan(benchmark::State& state)
{
    Road& road = TheRoad();
    bench::Loop(state, [&] { benchmark::DoNotOptimize(road.Scan()); });
}

void BM_RoadScanCold(benchmark::State& state)
{
    Road& road = TheRoad();
    road.Scan();
    for (auto _ : state) {
        state.PauseTiming();
        qxapi::ReleaseIdleBlocks();
        state.ResumeTiming();
        benchmark::DoNotOptimize(road.Scan());
    }
}

// Arg: threads, each copying a stripe of the bytes.
void BM_MemcpyTouched(benchmark::State& state)
{
    const std::size_t touched = TouchedBytes();
    std::vector<unsigned char> from(touched, 1);
    std::vector<unsigned char> to(touched, 0);
    const int threads = static_cast<int>(state.range(0));
    const auto copy = [&](int k) {
        const std::size_t first = touched * k / threads;
        const std::size_t last = touched * (k + 1) / threads;
        std::memcpy(to.data() + first, from.data() + first, last - first);
    };
    bench::Loop(state, [&] {
        if (threads == 1) {
            copy(0);
            return;
        }
        std::vector<std::jthread> running;
        for (int k = 0; k < threads; ++k)
            running.emplace_back(copy, k);
    });
}

// A scan takes 1 to 3 s on a loaded machine.
BENCHMARK(BM_RoadScan)->Apply(bench::Slow);
BENCHMARK(BM_RoadScanCold)->Apply(bench::Slow);
BENCHMARK(BM_MemcpyTouched)->Apply(bench::Short)->Arg(1)->Arg(qxapi::MaxStripeThreads);

} // namespace

int main(int argc, char** argv)
{
    // OpenCV inside the road on as many threads as the road's stripes.
    cv::setNumThreads(qxapi::MaxStripeThreads);
    Road& road = TheRoad();
    const test_support::raw_scan_layout& layout = road.scan.layout;
    const std::size_t raw_bytes = ImageBytes(road.raw);
    const std::size_t touched = TouchedBytes();
    std::printf("scan: %d x %d raw pixels, %d channels; touched bytes %.1f MB (raw %.1f MB, results %.1f MB; "
                "intermediate images not counted)\n",
                layout.segments * layout.segment_width, layout.raw_rows(), Channels, touched / 1e6, raw_bytes / 1e6,
                (touched - raw_bytes) / 1e6);

    bench::Initialize(&argc, argv);
    bench::PrintHeader("The road of a raw scan, QVEX_TransformImage with 5 requests (ours), against memcpy of every "
                       "byte it must read and write (the floor, not the same work).",
                       "Headline both warm (scans after the first; memcpy between buffers filled before); then our "
                       "scan cold (pool emptied, untimed).");
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::string threads = std::to_string(qxapi::MaxStripeThreads);
    reporter.PrintRatios({
        {"BM_RoadScan", "BM_MemcpyTouched/1", "road scan",
         "floor, not the same work: memcpy of the touched bytes on one thread",
         "both warm; ours on its stripe and channel threads, OpenCV on " + threads},
        {"BM_RoadScan", "BM_MemcpyTouched/" + threads, "road scan",
         "floor, not the same work: memcpy of the touched bytes on " + threads + " threads", "both warm"},
        {"BM_RoadScanCold", "BM_MemcpyTouched/1", "road scan cold",
         "floor, not the same work: memcpy of the touched bytes on one thread",
         "ours cold (pool emptied, untimed), memcpy warm"},
        {"BM_RoadScanCold", "BM_RoadScan", "road scan cold", "road scan warm (ours)", "cold against warm"},
    });

    // Each step once more, warm, called one by one as the road calls them:
    // medians of kRepetitions runs.
    const raster_descriptor_t& raw = qxapi::ImageManager().GetDescriptor(road.raw);
    std::vector<double> raw_step, split_step, rectify_step, job_step;
    for (int i = 0; i < bench::kRepetitions; ++i) {
        Clock::time_point start = Clock::now();
        std::shared_ptr<image_t> processed =
            qxapi::RawToMultichannel(raw, qxapi::GetDefaultWhiteReference(), qxapi::GetBlackReference(0));
        raw_step.push_back(SecondsSince(start));
        start = Clock::now();
        const qxapi::ChannelImages channels = qxapi::SplitRawViews(processed, Channels);
        processed.reset();
        split_step.push_back(SecondsSince(start));
        start = Clock::now();
        std::shared_ptr<image_t> rectified;
        qxapi::ApplyTransformation(rectified, qxapi::TransformationFromHandle(road.rig), channels,
                                   qxapi::GetDefaultWhiteReference());
        rectify_step.push_back(SecondsSince(start));
        start = Clock::now();
        qxapi::EvaluateJob(*qxapi::JobFromHandle(road.job), rectified, qxapi::ProcessedImage::HandedOver);
        job_step.push_back(SecondsSince(start));
        for (int r = 0; r < Road::Requests; ++r)
            QVEX_DeleteObject(QVEX_JobDescriptorGetResult(road.job, r));
    }
    const struct {
        const char* name;
        double seconds;
    } shares[] = {{"raw pipeline", bench::Median(raw_step)}, {"split", bench::Median(split_step)},
                  {"rectification", bench::Median(rectify_step)}, {"job evaluation", bench::Median(job_step)}};
    double steps = 0.0;
    for (const auto& s : shares)
        steps += s.seconds;
    std::printf("\nsteps of a warm scan, medians of %d runs:\n", bench::kRepetitions);
    for (const auto& s : shares)
        std::printf("step %-15s %8.1f ms  %5.1f %% of the steps\n", s.name, s.seconds * 1e3, 100.0 * s.seconds / steps);
    benchmark::Shutdown();
    return 0;
}
