// CAutoRegister::Correlate on 128 x 32 tile pairs against cv::resize
// (bilinear, to 128 x 128) plus cv::phaseCorrelate (no window), one thread
// on both sides, both warm (each side run once untimed; buffers of their own,
// the peer's stretched and converted tiles reused, freed large blocks kept on
// the heap so that phaseCorrelate's own work images reuse touched memory).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "processing/auto_register.h"
#include "qxapi_test/mat_view.h"
#include "ratio_reporter.h"

namespace {

constexpr int TileWidth = 128;
constexpr int TileHeight = 32;
constexpr int Stretch = 4;

struct TilePair {
    cv::Mat texture;
    cv::Mat tile1;
    cv::Mat tile2;
};

// Two tiles of a smooth random texture, the second's content moved by (3, 2).
const TilePair& Pair()
{
    static const TilePair pair = [] {
        TilePair p;
        cv::RNG rng(7);
        cv::Mat noise(200, 300, CV_8U);
        rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
        cv::GaussianBlur(noise, p.texture, cv::Size(0, 0), 2.0);
        cv::normalize(p.texture, p.texture, 0, 255, cv::NORM_MINMAX);
        p.tile1 = p.texture(cv::Rect(100, 80, TileWidth, TileHeight));
        p.tile2 = p.texture(cv::Rect(97, 78, TileWidth, TileHeight));
        return p;
    }();
    return pair;
}

using mat_view::MatView;

// The peer's stretched 8-bit and converted tiles, made once and reused.
struct PeerBuffers {
    cv::Mat s1;
    cv::Mat s2;
    cv::Mat f1;
    cv::Mat f2;
};

cv::Point2d OpenCVShift(const cv::Mat& tile1, const cv::Mat& tile2, PeerBuffers& b)
{
    cv::resize(tile1, b.s1, cv::Size(TileWidth, TileHeight * Stretch), 0, 0, cv::INTER_LINEAR);
    cv::resize(tile2, b.s2, cv::Size(TileWidth, TileHeight * Stretch), 0, 0, cv::INTER_LINEAR);
    b.s1.convertTo(b.f1, CV_64F);
    b.s2.convertTo(b.f2, CV_64F);
    return cv::phaseCorrelate(b.f1, b.f2);
}

void BM_Correlate(benchmark::State& state)
{
    const TilePair& p = Pair();
    qxapi::CAutoRegister engine(TileWidth, TileHeight);
    const raster_descriptor_t a = MatView(p.tile1);
    const raster_descriptor_t b = MatView(p.tile2);
    bench::Loop(state, [&] { benchmark::DoNotOptimize(engine.Correlate(a, b)); });
}
BENCHMARK(BM_Correlate)->Apply(bench::Short)->Unit(benchmark::kMicrosecond);

void BM_OpenCVPhaseCorrelate(benchmark::State& state)
{
    const TilePair& p = Pair();
    PeerBuffers buffers;
    bench::Loop(state, [&] { benchmark::DoNotOptimize(OpenCVShift(p.tile1, p.tile2, buffers)); });
}
BENCHMARK(BM_OpenCVPhaseCorrelate)->Apply(bench::Short)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    cv::setNumThreads(1);
    // Freed large blocks stay on the heap: neither side maps or trims memory
    // in the timed loop.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    // Both measure the same shift first (rounded; OpenCV's sign is the opposite).
    const TilePair& p = Pair();
    qxapi::CAutoRegister engine(TileWidth, TileHeight);
    const auto ours = engine.Correlate(MatView(p.tile1), MatView(p.tile2));
    PeerBuffers buffers;
    const cv::Point2d peer = OpenCVShift(p.tile1, p.tile2, buffers);
    if (std::lround(ours.first) != std::lround(-peer.x) || std::lround(ours.second * Stretch) != std::lround(-peer.y)) {
        std::fprintf(stderr, "shifts differ: (%g, %g) vs OpenCV (%g, %g)\n", ours.first, ours.second * Stretch, peer.x,
                     peer.y);
        return 1;
    }
    bench::Initialize(&argc, argv);
    bench::PrintHeader("CAutoRegister::Correlate (ours) against cv::resize + cv::phaseCorrelate (peer).",
                       "Both warm: outputs made and touched before the timed loop (or by the untimed first call) "
                       "and reused; one thread each.");
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios({
        {"BM_Correlate", "BM_OpenCVPhaseCorrelate", "CAutoRegister::Correlate 128 x 32",
         "cv::resize to 128 x 128 + cv::phaseCorrelate", "both warm, one thread"},
    });
    benchmark::Shutdown();
    return 0;
}
