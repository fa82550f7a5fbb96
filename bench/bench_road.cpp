// The whole road of a raw scan, as the desktop program takes it per scan:
// QVEX_TransformImage with multichannel, spectral, XYZ, L*a*b* and sRGB
// requests over the whole image, the results fetched and deleted. Timed
// cold (the first scan of the process) and warm (the tenth, and the median
// of the second to the tenth, less swayed by other load), each against
// one memcpy of every byte the road must read and write at least once
// (the raw scan and every result image); then each step's share of a warm
// scan, the steps called one by one.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <qxapi/qxapi_base.h>
#include <qxapi/qxapi_images.h>
#include <qxapi/qxapi_jobs.h>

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

namespace {

constexpr int Channels = 12;
constexpr double TargetLevel = 240.0;
constexpr int WarmScan = 10;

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

} // namespace

int main()
{
    test_support::raw_scan_layout layout;
    layout.segments = 4;
    layout.segment_width = 512;
    layout.height = 3000;
    Road road(layout);
    const std::size_t raw_bytes = ImageBytes(road.raw);

    Clock::time_point start = Clock::now();
    const std::size_t result_bytes = road.Scan();
    const double cold = SecondsSince(start);
    std::vector<double> warm_scans;
    for (int i = 2; i <= WarmScan; ++i) {
        start = Clock::now();
        road.Scan();
        warm_scans.push_back(SecondsSince(start));
    }
    const double warm = warm_scans.back();
    std::nth_element(warm_scans.begin(), warm_scans.begin() + warm_scans.size() / 2, warm_scans.end());
    const double warm_median = warm_scans[warm_scans.size() / 2];

    // The physical limit: one memcpy of every touched byte, buffers warm.
    const std::size_t touched = raw_bytes + result_bytes;
    std::vector<unsigned char> from(touched, 1);
    std::vector<unsigned char> to(touched, 0);
    double copy = 1e30;
    for (int i = 0; i < 5; ++i) {
        start = Clock::now();
        std::memcpy(to.data(), from.data(), touched);
        copy = std::min(copy, SecondsSince(start));
    }

    // Each step once more, warm, called one by one as the road calls them.
    const raster_descriptor_t& raw = qxapi::ImageManager().GetDescriptor(road.raw);
    start = Clock::now();
    std::shared_ptr<image_t> processed =
        qxapi::RawToMultichannel(raw, qxapi::GetDefaultWhiteReference(), qxapi::GetBlackReference(0));
    const double raw_step = SecondsSince(start);
    start = Clock::now();
    const qxapi::ChannelImages channels = qxapi::SplitRawViews(processed, Channels);
    processed.reset();
    const double split_step = SecondsSince(start);
    start = Clock::now();
    std::shared_ptr<image_t> rectified;
    qxapi::ApplyTransformation(rectified, qxapi::TransformationFromHandle(road.rig), channels,
                               qxapi::GetDefaultWhiteReference());
    const double rectify_step = SecondsSince(start);
    start = Clock::now();
    qxapi::EvaluateJob(*qxapi::JobFromHandle(road.job), rectified, qxapi::ProcessedImage::HandedOver);
    const double job_step = SecondsSince(start);
    const double steps = raw_step + split_step + rectify_step + job_step;

    std::printf("scan: %d x %d raw pixels, %d channels; touched bytes %.1f MB (raw %.1f MB, results %.1f MB)\n",
                layout.segments * layout.segment_width, road.scan.layout.raw_rows(), Channels, touched / 1e6,
                raw_bytes / 1e6, result_bytes / 1e6);
    std::printf("memcpy of touched bytes: %.1f ms\n", copy * 1e3);
    std::printf("road cold: %.1f ms\n", cold * 1e3);
    std::printf("road warm (scan %d): %.1f ms\n", WarmScan, warm * 1e3);
    std::printf("road warm (median of scans 2 to %d): %.1f ms\n", WarmScan, warm_median * 1e3);
    const struct {
        const char* name;
        double seconds;
    } shares[] = {{"raw pipeline", raw_step}, {"split", split_step}, {"rectification", rectify_step},
                  {"job evaluation", job_step}};
    for (const auto& s : shares)
        std::printf("step %-15s %8.1f ms  %5.1f %% of the steps\n", s.name, s.seconds * 1e3, 100.0 * s.seconds / steps);
    std::printf("road warm median / memcpy of touched bytes: %.2f\n", warm_median / copy);
    std::printf("road cold / road warm median: %.2f\n", cold / warm_median);
    std::printf("road warm / memcpy of touched bytes: %.2f\n", warm / copy);
    std::printf("road cold / road warm: %.2f\n", cold / warm);
    return 0;
}
