// The dense warp (warp2_t) against cv::remap on the same displacement, and
// its ring-buffer path against the whole-image one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <lattix/warp2.h>

#include "test_support/raster_fixture.h"

#include "ratio_reporter.h"

namespace {

using test_support::layout;
using test_support::test_raster;
using vi = libutil::vector2t_t<int>;

constexpr int side = 8000;
constexpr int grid = 20;
constexpr unsigned ring_mask = 63; // a ring of 64 source lines
// The engine evaluates the field on every step-th row and at segment ends
// only, keeps 8-bit fractions where cv::remap keeps 5-bit ones, and
// truncates its weighted sum where cv::remap rounds (half a level on
// average); the outputs agree to within these (grey levels).
constexpr double max_mean_difference = 0.75;
constexpr double max_difference = 4.0;
// Columns and rows at the border that the smooth field may move outside.
constexpr int margin = 16;

struct dense_fixture {
    test_raster src{side, side, 1, 8, layout::interleaved, 0, 0, 0};
    test_raster dst{side, side, 1, 8, layout::interleaved, 0, 0, 0};
    warp2_field_t field{vi{grid, grid}};
    std::unique_ptr<warp2_t> engine;
    cv::Mat map_xy;   // CV_16SC2
    cv::Mat map_frac; // CV_16UC1

    dense_fixture()
    {
            for (int y = 0; y < side; ++y) {
            unsigned char* row = src.at(0, y, 0);
            for (int x = 0; x < side; ++x)
                row[x] = static_cast<unsigned char>(128.0 + 100.0 * std::sin(x / 37.0) * std::cos(y / 53.0));
        }
        // A smooth field of a few pixels.
        for (unsigned r = 0; r < grid; ++r)
            for (unsigned c = 0; c < grid; ++c)
                field.get_offset_at(c, r) = {6.0 * std::sin(0.4 * c + 0.3 * r), 5.0 * std::cos(0.35 * c - 0.25 * r)};
        engine = std::make_unique<warp2_t>(field, src.desc, dst.desc, false);

        // cv::remap's maps from the same field, converted band by band.
        map_xy.create(side, side, CV_16SC2);
        map_frac.create(side, side, CV_16UC1);
        const int band = 256;
        cv::Mat fx(band, side, CV_32FC1), fy(band, side, CV_32FC1);
        for (int y0 = 0; y0 < side; y0 += band) {
            const int rows = std::min(band, side - y0);
            for (int i = 0; i < rows; ++i)
                for (int j = 0; j < side; ++j) {
                    libutil::vector2t_t<double> o{0, 0};
                    double factor = 0;
                    field.get_interpolated_values_at(vi{side, side}, vi{j, y0 + i}, o, factor);
                    fx.at<float>(i, j) = static_cast<float>(j + o.x);
                    fy.at<float>(i, j) = static_cast<float>(y0 + i + o.y);
                }
            cv::Mat xy = map_xy.rowRange(y0, y0 + rows);
            cv::Mat frac = map_frac.rowRange(y0, y0 + rows);
            cv::convertMaps(fx.rowRange(0, rows), fy.rowRange(0, rows), xy, frac, CV_16SC2);
        }
    }

    cv::Mat src_mat() const { return cv::Mat(side, side, CV_8UC1, src.desc.data); }

    // Resamples the whole destination from a ring of 64 source lines, loading
    // each source row once, as a line-scan source delivers them.
    void engage_from_ring(test_raster& ring, raster_descriptor_t& out) const
    {
        raster_descriptor_t ring_desc = src.desc;
        ring_desc.data = ring.desc.data;
        int loaded = -1;
        for (int i = 0; i < side; ++i) {
            int lo = 0, hi = 0;
            engine->get_src_input_range(static_cast<unsigned>(i), lo, hi);
            for (int r = std::max(loaded + 1, 0), last = std::min(hi, side - 1); r <= last; ++r)
                std::memcpy(ring.at(0, static_cast<int>(static_cast<unsigned>(r) & ring_mask), 0), src.at(0, r, 0), side);
            loaded = std::max(loaded, std::min(hi, side - 1));
            engine->engage_modulo(ring_desc, out, i, i, ring_mask, nullptr);
        }
    }
};

dense_fixture& fixture()
{
    static dense_fixture f;
    return f;
}

void fail(const char* what)
{
    std::fprintf(stderr, "dense warp cross-check: %s\n", what);
    std::exit(1);
}

// Before any timing: engage against cv::remap, and the ring path against
// engage, over the same field.
void cross_check()
{
    static bool checked = false;
    if (checked)
        return;
    checked = true;
    dense_fixture& f = fixture();
    if (f.engine->engage(f.src.desc, f.dst.desc) != 0)
        fail("engage refused");
    cv::Mat peer;
    cv::remap(f.src_mat(), peer, f.map_xy, f.map_frac, cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    double sum = 0;
    double worst = 0;
    for (int y = margin; y < side - margin; ++y) {
        const unsigned char* ours = f.dst.at(0, y, 0);
        const unsigned char* theirs = peer.ptr<unsigned char>(y);
        for (int x = margin; x < side - margin; ++x) {
            const double d = std::abs(static_cast<int>(ours[x]) - static_cast<int>(theirs[x]));
            sum += d;
            worst = std::max(worst, d);
        }
    }
    const double mean = sum / (static_cast<double>(side - 2 * margin) * (side - 2 * margin));
    std::printf("engage vs cv::remap: mean |difference| %.3f, max %.0f\n", mean, worst);
    if (mean > max_mean_difference || worst > max_difference)
        fail("engage differs from cv::remap");

    test_raster ring(side, static_cast<int>(ring_mask) + 1, 1, 8, layout::interleaved, 0, 0, 0);
    test_raster from_ring(side, side, 1, 8, layout::interleaved, 0, 0, 0);
    f.engage_from_ring(ring, from_ring.desc);
    if (from_ring.memory != f.dst.memory)
        fail("engage_modulo from the ring differs from engage");
}

void BM_warp2_engage(benchmark::State& state)
{
    cross_check();
    dense_fixture& f = fixture();
    bench::Loop(state, [&] { benchmark::DoNotOptimize(f.engine->engage(f.src.desc, f.dst.desc)); });
}

void BM_cv_remap_dense_grey(benchmark::State& state)
{
    cross_check();
    dense_fixture& f = fixture();
    const cv::Mat src = f.src_mat();
    cv::Mat out(side, side, CV_8UC1);
    bench::Loop(state, [&] { cv::remap(src, out, f.map_xy, f.map_frac, cv::INTER_LINEAR, cv::BORDER_CONSTANT); });
}

void BM_warp2_engage_modulo(benchmark::State& state)
{
    cross_check();
    dense_fixture& f = fixture();
    test_raster ring(side, static_cast<int>(ring_mask) + 1, 1, 8, layout::interleaved, 0, 0, 0);
    bench::Loop(state, [&] { f.engage_from_ring(ring, f.dst.desc); });
}

// Seconds per repetition: an iteration takes 0.04 to 0.3 s, and the first
// repetition's iteration count holds for all of them.
constexpr double min_time = 4.0;

BENCHMARK(BM_warp2_engage)->Apply(bench::Long)->MinTime(min_time);
BENCHMARK(BM_cv_remap_dense_grey)->Apply(bench::Long)->MinTime(min_time);
BENCHMARK(BM_warp2_engage_modulo)->Apply(bench::Long)->MinTime(min_time);

} // namespace
