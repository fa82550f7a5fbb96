// The grid warp (warp_g, warp_colour) against cv::remap on the same
// displacement: 8000 x 8000 8-bit images, a smooth 10 x 10 field.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <lattix/warp.h>

#include "ratio_reporter.h"

namespace {

constexpr int side = 8000;
constexpr int nodes = 10;
// cv::remap samples with 5-bit fractions and exact weights, the warp with
// 8-bit fractions and weights summing to 65025 / 65536: on a smooth image
// they agree within a few levels.
constexpr int max_level_difference = 4;

warp_field_t smooth_field()
{
    warp_field_t g(nodes, nodes);
    for (int r = 0; r < nodes; ++r)
        for (int c = 0; c < nodes; ++c)
            g.get_at(c, r) = {3.0 * std::sin(0.7 * c + 0.3 * r), 2.5 * std::cos(0.4 * c - 0.6 * r)};
    return g;
}

cv::Mat make_smooth_image(int type)
{
    cv::Mat m(side, side, type);
    const int channels = m.channels();
    for (int y = 0; y < side; ++y) {
        auto* row = m.ptr<unsigned char>(y);
        for (int x = 0; x < side; ++x)
            for (int k = 0; k < channels; ++k)
                row[x * channels + k] = static_cast<unsigned char>(
                    128.0 + 100.0 * std::sin(x / (40.0 + 7 * k)) * std::cos(y / (55.0 + 5 * k)));
    }
    return m;
}

// Made once per type.
const cv::Mat& smooth_image(int type)
{
    static const cv::Mat grey = make_smooth_image(CV_8UC1);
    static const cv::Mat colour = make_smooth_image(CV_8UC3);
    return type == CV_8UC1 ? grey : colour;
}

// One prepared warp and cv::remap's maps of the same displacement, converted
// to fixed point once, as prepare is.
struct grid_case {
    std::unique_ptr<warp_desc_t> warp;
    cv::Mat map1;
    cv::Mat map2;

    grid_case()
    {
        warp = std::make_unique<warp_desc_t>(smooth_field(), image_desc_t(side, side, 1));
        if (warp->prepare() != 0)
            std::abort();
        cv::Mat mx(side, side, CV_32FC1);
        cv::Mat my(side, side, CV_32FC1);
        const int cw = warp->cell_width;
        for (int i = 0; i < side; ++i) {
            const line_support_d_t& s = *warp->supports_d[i];
            for (int j = 0; j < side; ++j) {
                const int seg = j / cw;
                const int k = j % cw;
                mx.at<float>(i, j) = static_cast<float>(j + s.start[seg].x + k * s.step[seg].x);
                my.at<float>(i, j) = static_cast<float>(i + s.start[seg].y + k * s.step[seg].y);
            }
        }
        cv::convertMaps(mx, my, map1, map2, CV_16SC2);
    }

    // Whether the warp's output agrees with cv::remap's inside the region
    // both write.
    bool agrees(const cv::Mat& ours, const cv::Mat& peer) const
    {
        const cv::Rect inner(warp->first_col + 3, warp->first_row + 3, warp->last_col - warp->first_col - 8,
                             warp->last_row - warp->first_row - 8);
        cv::Mat diff;
        cv::absdiff(ours(inner), peer(inner), diff);
        double worst = 0;
        cv::minMaxLoc(diff.reshape(1), nullptr, &worst);
        return worst <= max_level_difference;
    }
};

const grid_case& the_case()
{
    static const grid_case c;
    return c;
}

void run_warp(benchmark::State& state, int type)
{
    const grid_case& c = the_case();
    const cv::Mat& src = smooth_image(type);
    cv::Mat dst(side, side, type, cv::Scalar::all(0));
    auto run = [&] {
        return type == CV_8UC1 ? c.warp->warp_g(src.data, dst.data) : c.warp->warp_colour(src.data, dst.data);
    };
    // Checked once per type.
    static bool checked[2] = {false, false};
    static bool same[2] = {false, false};
    const int k = type == CV_8UC1 ? 0 : 1;
    if (!checked[k]) {
        cv::Mat peer;
        cv::remap(src, peer, c.map1, c.map2, cv::INTER_LINEAR);
        same[k] = run() == 0 && c.agrees(dst, peer);
        checked[k] = true;
    }
    if (!same[k]) {
        state.SkipWithError("the grid warp disagrees with cv::remap");
        return;
    }
    bench::Loop(state, [&] { benchmark::DoNotOptimize(run()); });
}

void run_remap(benchmark::State& state, int type)
{
    const grid_case& c = the_case();
    const cv::Mat& src = smooth_image(type);
    cv::Mat dst(side, side, type);
    bench::Loop(state, [&] { cv::remap(src, dst, c.map1, c.map2, cv::INTER_LINEAR); });
}

void BM_warp_g(benchmark::State& s) { run_warp(s, CV_8UC1); }
void BM_cv_remap_grid_grey(benchmark::State& s) { run_remap(s, CV_8UC1); }
void BM_warp_colour(benchmark::State& s) { run_warp(s, CV_8UC3); }
void BM_cv_remap_grid_colour(benchmark::State& s) { run_remap(s, CV_8UC3); }

// Seconds per repetition: an iteration takes 0.1 to 0.5 s, and the first
// repetition's iteration count holds for all of them.
constexpr double min_time = 4.0;

BENCHMARK(BM_warp_g)->Apply(bench::Long)->MinTime(min_time);
BENCHMARK(BM_cv_remap_grid_grey)->Apply(bench::Long)->MinTime(min_time);
BENCHMARK(BM_warp_colour)->Apply(bench::Long)->MinTime(min_time);
BENCHMARK(BM_cv_remap_grid_colour)->Apply(bench::Long)->MinTime(min_time);

} // namespace
