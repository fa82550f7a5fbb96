// Rectification of 12 float channels of 1536 x 8192 through
// CRig::CreateMultichannel against cv::remap (bilinear) with the same
// per-pixel maps, one thread per channel on both sides, on one core and on
// every core the process may use.
// Both warm: our result from the block pool, the peer's outputs made on the
// untimed first call and reused.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "base/config_store.h"
#include "rectify/rig.h"
#include "qxapi_test/test_rig.h"

#include "ratio_reporter.h"

namespace {

constexpr int kChannels = 12;
constexpr int kWidth = 1536;
constexpr int kHeight = 8192;
// cv::remap quantises fractions to 1/32 pixel: on the smooth test content
// (slope below 16 per pixel) both may differ by up to 16 / 32.
constexpr float kSameSample = 0.6f;

// Displacements of a few pixels that drift across the width, as the
// calibration finds them; channel 7 is the reference.
std::vector<qxapi::WarpTable> Tables(int width)
{
    std::vector<qxapi::WarpTable> tables(kChannels);
    for (int k = 0; k < kChannels; ++k)
        for (int j = 0; j < width; ++j) {
            const double t = static_cast<double>(j) / width;
            tables[k].push_back(k == 7 ? libutil::vector2t_t<double>{0.0, 0.0}
                                       : libutil::vector2t_t<double>{0.37 * (k - 7) + 1.3 * t * t,
                                                                     2.1 - 0.29 * k + 0.8 * t});
        }
    return tables;
}

struct Scene {
    int width;
    int height;
    std::vector<qxapi::WarpTable> tables;
    qxapi::ChannelImages channels;
    std::vector<cv::Mat> sources; // views of the channel images
    std::vector<cv::Mat> map_x;
    std::vector<cv::Mat> map_y;
};

Scene MakeScene(int width, int height)
{
    Scene s{width, height, Tables(width), {}, {}, {}, {}};
    for (int k = 0; k < kChannels; ++k) {
        raster_descriptor_t d;
        d.size = {width, height};
        d.resolution = {600.0, 600.0};
        d.channels = 1;
        d.bits_per_sample = 32;
        d.sample_encoding = encoding_float;
        d.channel_pitch = d.pixel_pitch = 32;
        d.line_pitch = 32 * width;
        s.channels.emplace_back(new image_t(d));
        cv::Mat view(height, width, CV_32F, s.channels.back()->get_descriptor().data);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                view.at<float>(y, x) =
                    static_cast<float>(100.0 + 50.0 * std::sin(x / 7.0 + k) + 40.0 * std::cos(y / 5.0));
        s.sources.push_back(view);

        cv::Mat mx(height, width, CV_32F), my(height, width, CV_32F);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                mx.at<float>(y, x) = static_cast<float>(x + s.tables[k][x].x);
                my.at<float>(y, x) = static_cast<float>(y + s.tables[k][x].y);
            }
        s.map_x.push_back(mx);
        s.map_y.push_back(my);
    }
    return s;
}

std::shared_ptr<image_t> Rectify(const Scene& s)
{
    test_rig::TestRig rig(s.tables, {kWidth, kHeight});
    std::shared_ptr<image_t> result;
    rig.CreateMultichannel(result, s.channels, nullptr);
    return result;
}

// Into `out`, whose images are made on the first call.
void Remap(const Scene& s, std::vector<cv::Mat>& out)
{
    out.resize(kChannels);
    std::vector<std::thread> threads;
    for (int k = 0; k < kChannels; ++k)
        threads.emplace_back([&, k] {
            cv::remap(s.sources[k], out[k], s.map_x[k], s.map_y[k], cv::INTER_LINEAR, cv::BORDER_CONSTANT, 0);
        });
    for (std::thread& t : threads)
        t.join();
}

// Both agree wherever the whole neighbourhood lies inside the source.
bool SameSamples()
{
    const Scene s = MakeScene(96, 80);
    const std::shared_ptr<image_t> ours = Rectify(s);
    if (!ours)
        return false;
    std::vector<cv::Mat> peer;
    Remap(s, peer);
    const raster_descriptor_t& d = ours->get_descriptor();
    for (int k = 0; k < kChannels; ++k)
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) {
                const double sx = x + s.tables[k][x].x;
                const double sy = y + s.tables[k][x].y;
                if (sx < 0.0 || sy < 0.0 || sx >= s.width - 1 || sy >= s.height - 1)
                    continue;
                const float a = reinterpret_cast<const float*>(d.data)[(y * s.width + x) * kChannels + k];
                if (std::abs(a - peer[k].at<float>(y, x)) > kSameSample)
                    return false;
            }
    return true;
}

const Scene& FullScene()
{
    static const Scene scene = MakeScene(kWidth, kHeight);
    return scene;
}

// Arg: cores (0: every core the process may use).
void BM_CreateMultichannel(benchmark::State& state)
{
    const bench::Cores cores(static_cast<int>(state.range(0)));
    const Scene& s = FullScene();
    bench::Loop(state, [&] { benchmark::DoNotOptimize(Rectify(s)); });
}

void BM_OpenCVRemap(benchmark::State& state)
{
    const bench::Cores cores(static_cast<int>(state.range(0)));
    const Scene& s = FullScene();
    std::vector<cv::Mat> out;
    bench::Loop(state, [&] { Remap(s, out); });
}

// An iteration takes 1 to 3 s on a loaded machine, on one core or on a few.
BENCHMARK(BM_CreateMultichannel)->Apply(bench::Slow)->Arg(1)->Arg(0);
BENCHMARK(BM_OpenCVRemap)->Apply(bench::Slow)->Arg(1)->Arg(0);

} // namespace

int main(int argc, char** argv)
{
    // One thread per channel on both sides: cv::remap runs inside its thread.
    cv::setNumThreads(1);
    if (!SameSamples()) {
        std::fprintf(stderr, "CreateMultichannel and cv::remap disagree\n");
        return 1;
    }
    bench::Initialize(&argc, argv);
    bench::PrintHeader("CreateMultichannel of 12 float channels (ours) against cv::remap per channel with the same "
                       "maps (peer), a thread per channel.",
                       "Both warm: our result from the pool, the peer's outputs reused; on one core and on every "
                       "core.");
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::string cores = std::to_string(bench::Cores::Available());
    reporter.PrintRatios({
        {"BM_CreateMultichannel/1", "BM_OpenCVRemap/1", "CreateMultichannel 12 x 1536 x 8192 float",
         "cv::remap per channel", "both warm, 12 channel threads on one core"},
        {"BM_CreateMultichannel/0", "BM_OpenCVRemap/0", "CreateMultichannel 12 x 1536 x 8192 float",
         "cv::remap per channel", "both warm, 12 channel threads on " + cores + " cores"},
    });
    benchmark::Shutdown();
    return 0;
}
